// tools/artgen/fonts.cpp - the three fonts, all from one pixel font.
//
// Text is proportional: a glyph advances the pen by its rightmost visible
// column + 2, and drawing starts at the cell's left edge. So every glyph
// sits against the left of its cell (the large one from column 1, for a
// two-pixel gap).
//
// "Font_Regular": 16 x 16 cells, 16 a row, codes 0..127 (256 x 128), drawn in
// shade mode: a pixel is a darkening factor 0..30 (0 black), 31 is the key,
// 32 leaves the ground as it is. The pixel font of the art folder at twice
// its size; the space carries one value-32 pixel to get its width.
// "Font_Small" and "font_sys": 8 x 8 cells (128 x 64) in key mode, from the
// pixel font in the art folder, each stroke with a shade row beneath it
// (adding no width). The game writes the small font only on the light
// wooden planks, under and beside large-font text that darkens them, so
// "Font_Small" is dark ink with a light lip; "font_sys", the fallback for
// any ground, is white with a dark shade.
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

// The large font: the small pixel font's glyphs at twice the size, so that
// both read as one family with the pictures' pixels. A glyph's row y lands
// on cell rows 1 + 2y and 2 + 2y, its column x on cell columns 1 + 2x and
// 2 + 2x; ink is a darkening factor of 2 (near black on any ground).
void large_font(const std::map<int, glyph>& glyphs) {
  constexpr int cell = 16;
  constexpr uint16_t ink_shade = 2;
  picture p;
  p.name = "Font_Regular";
  p.w = 16 * cell;
  p.h = 8 * cell;
  p.px.assign(static_cast<size_t>(p.w * p.h), key);
  for (const auto& [code, g] : glyphs) {
    if (code < 33 || code > 126) continue;
    const int cx = (code % 16) * cell, cy = (code / 16) * cell;
    for (size_t y = 0; y < g.size(); ++y)
      for (size_t x = 0; x < g[y].size(); ++x)
        if (g[y][x] == '#')
          for (int k = 0; k < 4; ++k)
            p.at(cx + 1 + 2 * static_cast<int>(x) + (k & 1), cy + 1 + 2 * static_cast<int>(y) + (k >> 1)) = ink_shade;
  }
  // The space: an invisible value-32 pixel gives it a width of 8, twice the
  // small font's.
  p.at((32 % 16) * cell + 6, (32 / 16) * cell + 12) = 32;
  add(std::move(p));
}

// The pixel font's glyphs, kept for the pictures that write with it.
std::map<int, glyph> font_glyphs;

}  // namespace

int pixel_text_width(const std::string& text, int scale) {
  int w = 0;
  for (char c : text) {
    const auto it = font_glyphs.find(static_cast<unsigned char>(c));
    if (it == font_glyphs.end() || it->second.empty()) continue;
    w += (static_cast<int>(it->second[0].size()) + 1) * scale;
  }
  return w > 0 ? w - scale : 0;
}

int pixel_text(picture& p, int x, int y, const std::string& text, rgb ink, rgb lip, int scale) {
  const auto put = [&](int px, int py, rgb c) {
    for (int k = 0; k < scale * scale; ++k) {
      const int xx = px + k % scale, yy = py + k / scale;
      if (xx >= 0 && yy >= 0 && xx < p.w && yy < p.h) p.at(xx, yy) = to565(c);
    }
  };
  int pen = x;
  for (char c : text) {
    const auto it = font_glyphs.find(static_cast<unsigned char>(c));
    if (it == font_glyphs.end() || it->second.empty()) continue;
    const glyph& g = it->second;
    for (int pass = 0; pass < 2; ++pass)  // the lip one pixel row below, then the ink
      for (size_t gy = 0; gy < g.size(); ++gy)
        for (size_t gx = 0; gx < g[gy].size(); ++gx)
          if (g[gy][gx] == '#')
            put(pen + static_cast<int>(gx) * scale, y + static_cast<int>(gy) * scale + (pass == 0 ? scale : 0),
                pass == 0 ? lip : ink);
    pen += (static_cast<int>(g[0].size()) + 1) * scale;
  }
  return pen - x;
}

bool draw_fonts(const std::string& small_font_path) {
  std::map<int, glyph> glyphs;
  if (!read_pixel_font(small_font_path, glyphs)) return false;
  for (int c = 32; c < 127; ++c) {
    if (!glyphs.count(c)) {
      std::fprintf(stderr, "talvex-artgen: the small font has no '%c'\n", c);
      return false;
    }
  }
  large_font(glyphs);
  font_glyphs = glyphs;
  small_font("Font_Small", glyphs, hex(0x3a2414), hex(0x1e1008), hex(0xfff2d0));
  small_font("font_sys", glyphs, hex(0xffffff), hex(0xd8e4f0), hex(0x101018));
  return true;
}
