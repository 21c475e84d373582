// tools/artgen/fonts.cpp - the three fonts.
//
// Text is proportional: a glyph advances the pen by its rightmost visible
// column + 2, and drawing starts at the cell's left edge. So every glyph
// sits against the left of its cell (the large one from column 1, for a
// two-pixel gap).
//
// "Font_Regular": 16 x 16 cells, 16 a row, codes 0..127 (256 x 128), drawn in
// shade mode: a pixel is a darkening factor 0..30 (0 black), 31 is the key,
// 32 leaves the ground as it is. Rasterised from DejaVu Sans Bold with
// FreeType; the space carries one value-32 pixel to get its width.
// "Font_Small" and "font_sys": 8 x 8 cells (128 x 64) in key mode, from the
// pixel font in the art folder, each stroke with a shade row beneath it
// (adding no width). The game writes the small font only on the light
// wooden planks, under and beside large-font text that darkens them, so
// "Font_Small" is dark ink with a light lip; "font_sys", the fallback for
// any ground, is white with a dark shade.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/art.h"

using namespace art;

namespace {

constexpr int big_cell = 16, big_baseline = 12, big_px = 14;

bool large_font() {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face;
  if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, &face) != 0) {
    std::fprintf(stderr, "talvex-artgen: cannot open DejaVuSans-Bold.ttf\n");
    FT_Done_FreeType(lib);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, big_px);
  picture p;
  p.name = "Font_Regular";
  p.w = 16 * big_cell;
  p.h = 8 * big_cell;
  p.px.assign(static_cast<size_t>(p.w * p.h), key);
  for (int code = 33; code < 127; ++code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
      continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // The ink's column range, so the glyph can start at column 1 of its cell.
    int first = static_cast<int>(bm.width), last = -1;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x)
        if (bm.buffer[y * static_cast<unsigned>(bm.pitch) + x] >= 24) {
          first = std::min(first, static_cast<int>(x));
          last = std::max(last, static_cast<int>(x));
        }
    if (last < 0) continue;
    const int cx = (code % 16) * big_cell, cy = (code / 16) * big_cell;
    const int top = big_baseline - face->glyph->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y) {
      const int row = top + static_cast<int>(y);
      if (row < 0 || row >= big_cell) continue;
      for (int x = first; x <= last; ++x) {
        const int col = 1 + x - first;
        if (col >= big_cell) continue;
        const int a = bm.buffer[y * static_cast<unsigned>(bm.pitch) + static_cast<unsigned>(x)];
        if (a < 24) continue;
        const double cover = std::min(1.0, a / 255.0 * 1.15);
        const int s = std::clamp(static_cast<int>(std::lround(32 * (1 - cover))), 0, 30);
        p.at(cx + col, cy + row) = static_cast<uint16_t>(s);
      }
    }
  }
  // The space: an invisible value-32 pixel gives it a width of 6.
  p.at((32 % 16) * big_cell + 4, (32 / 16) * big_cell + big_baseline) = 32;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  add(std::move(p));
  return true;
}

using glyph = std::vector<std::string>;

bool read_pixel_font(const std::string& path, std::map<int, glyph>& out) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "talvex-artgen: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  int current = -1;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || (line[0] == '#' && current < 0)) continue;
    if (line.rfind("= ", 0) == 0) {
      const std::string what = line.substr(2);
      current = what == "space" ? ' ' : static_cast<unsigned char>(what[0]);
      out[current] = glyph{};
      continue;
    }
    if (current < 0) continue;
    glyph& g = out[current];
    if (!g.empty() && g[0].size() != line.size()) {
      std::fprintf(stderr, "%s:%d: rows of one glyph differ in width\n", path.c_str(), line_no);
      return false;
    }
    if (g.size() >= 7 || line.size() > 6) {
      std::fprintf(stderr, "%s:%d: a glyph is at most 6 wide and 7 rows\n", path.c_str(), line_no);
      return false;
    }
    g.push_back(line);
  }
  return true;
}

void small_font(const char* name, const std::map<int, glyph>& glyphs, rgb top, rgb bottom,
                rgb shadow) {
  picture p;
  p.name = name;
  p.w = 128;
  p.h = 64;
  p.px.assign(static_cast<size_t>(p.w * p.h), key);
  const uint16_t dark = to565(shadow);
  for (const auto& [code, g] : glyphs) {
    if (code < 0 || code > 127) continue;
    const int cx = (code % 16) * 8, cy = (code / 16) * 8;
    // The shade first, one row below the ink, then the ink over it.
    for (size_t y = 0; y < g.size(); ++y)
      for (size_t x = 0; x < g[y].size(); ++x)
        if (g[y][x] == '#') p.at(cx + static_cast<int>(x), cy + static_cast<int>(y) + 1) = dark;
    for (size_t y = 0; y < g.size(); ++y) {
      const uint16_t c = to565(mix(top, bottom, static_cast<double>(y) / 6.0));
      for (size_t x = 0; x < g[y].size(); ++x)
        if (g[y][x] == '#') p.at(cx + static_cast<int>(x), cy + static_cast<int>(y)) = c;
    }
  }
  add(std::move(p));
}

}  // namespace

bool draw_fonts(const std::string& small_font_path) {
  if (!large_font()) return false;
  std::map<int, glyph> glyphs;
  if (!read_pixel_font(small_font_path, glyphs)) return false;
  for (int c = 32; c < 127; ++c) {
    if (!glyphs.count(c)) {
      std::fprintf(stderr, "talvex-artgen: the small font has no '%c'\n", c);
      return false;
    }
  }
  small_font("Font_Small", glyphs, hex(0x3a2414), hex(0x1e1008), hex(0xfff2d0));
  small_font("font_sys", glyphs, hex(0xffffff), hex(0xd8e4f0), hex(0x101018));
  return true;
}
