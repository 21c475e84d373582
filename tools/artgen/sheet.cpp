// tools/artgen/sheet.cpp - the contact sheet: every IMAG file of the
// resource folder, each shown on a neutral and on a dark ground (small
// pictures magnified) with its name and size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/chunk.h"
#include "pack/writer.h"
#include "tools/artgen/art.h"
#include "tools/vision/vision.h"

using namespace art;

namespace {

struct loaded {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint16_t> px;
};

// Reads HEAD and DATA from an IMAG resource's content.
bool parse_imag(const byte_block& b, loaded& out) {
  size_t pos = 0;
  bool head = false;
  while (pos + 9 <= b.size()) {
    const uint8_t* p = b.data() + pos;
    const uint32_t tag = read_u32le(p), size = read_u32le(p + 4), n = p[8];
    const size_t data = pos + chunk_data_offset(n);
    if (data + size > b.size()) return false;
    if (tag == fourcc("HEAD") && size >= 8) {
      if (read_u16le(b.data() + data + 2) != 1) return false;
      out.w = read_u16le(b.data() + data + 4);
      out.h = read_u16le(b.data() + data + 6);
      head = true;
    } else if (tag == fourcc("DATA") && head) {
      const size_t n_px = static_cast<size_t>(out.w) * static_cast<size_t>(out.h);
      if (size < n_px * 2) return false;
      out.px.resize(n_px);
      for (size_t i = 0; i < n_px; ++i) out.px[i] = read_u16le(b.data() + data + 2 * i);
      return true;
    }
    pos = data + size + chunk_data_padding(size);
  }
  return false;
}

// The picture laid over a ground colour, as an eye with the given colour
// vision sees it; the large font darkens it.
cairo_surface_t* over(const loaded& img, rgb ground, vision::sight eye = vision::sight::normal) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.w, img.h);
  uint8_t* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool shade_font = img.name == "Font_Regular";
  for (int y = 0; y < img.h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(d + y * stride);
    for (int x = 0; x < img.w; ++x) {
      const uint16_t v = img.px[static_cast<size_t>(y * img.w + x)];
      rgb c = ground;
      if (shade_font) {
        if (v != key) c = shade(ground, std::min(32, static_cast<int>(v)) / 32.0);
      } else if (v != key) {
        c = from565(v);
      }
      const vision::srgb seen = vision::simulate(vision::srgb{c.r, c.g, c.b}, eye);
      c = rgb{seen.r, seen.g, seen.b};
      row[x] = (static_cast<uint32_t>(c.r * 255 + 0.5) << 16) |
               (static_cast<uint32_t>(c.g * 255 + 0.5) << 8) | static_cast<uint32_t>(c.b * 255 + 0.5);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Every IMAG file of the folder, sorted by name. false when the folder
// cannot be read.
bool load_pictures(const std::string& res_dir, std::vector<loaded>& imgs) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(res_dir, ec)) {
    if (e.path().extension() != ".IMAG") continue;
    byte_block b;
    loaded l;
    l.name = e.path().stem().string();
    if (read_file(e.path().string(), b) && parse_imag(b, l)) imgs.push_back(std::move(l));
  }
  if (ec) return false;
  std::sort(imgs.begin(), imgs.end(), [](const loaded& a, const loaded& b) { return a.name < b.name; });
  return true;
}

constexpr int sheet_w = 1400, pad = 10, label_h = 16;
// The vision rows: a row a colour vision, 64 pixels at double size.
constexpr int piece_row_h = 64 * 2 + 8;

struct place {
  int x, y, scale;
};

// Flow layout: each cell holds the two grounds side by side and a label.
// Returns the y below the last row.
int lay_out(const std::vector<loaded>& imgs, std::vector<place>& places) {
  int x = pad, y = pad, row_h = 0;
  for (const loaded& l : imgs) {
    const int scale = std::max(l.w, l.h) <= 32 ? 3 : (std::max(l.w, l.h) <= 64 ? 2 : 1);
    const int cw = std::max(2 * l.w * scale + 6, 150), ch = l.h * scale + label_h + 4;
    if (x + cw > sheet_w - pad && x > pad) {
      x = pad;
      y += row_h + pad;
      row_h = 0;
    }
    places.push_back(place{x, y, scale});
    x += cw + pad;
    row_h = std::max(row_h, ch);
  }
  return y + row_h;
}

// Paints a picture surface magnified `scale` times (nearest neighbour) with
// its top left at (x, y), and frees the surface.
void paint_scaled(cairo_t* cr, cairo_surface_t* s, double x, double y, int scale) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

// Each picture on the neutral and the dark ground, with its name and size.
void draw_cells(cairo_t* cr, const std::vector<loaded>& imgs, const std::vector<place>& places) {
  for (size_t i = 0; i < imgs.size(); ++i) {
    const loaded& l = imgs[i];
    const place& p = places[i];
    const rgb grounds[2] = {hex(0x9a9a9a), hex(0x161620)};
    for (int g = 0; g < 2; ++g) paint_scaled(cr, over(l, grounds[g]), p.x + g * (l.w * p.scale + 6), p.y, p.scale);
    char label[160];
    std::snprintf(label, sizeof label, "%s  %dx%d", l.name.c_str(), l.w, l.h);
    set(cr, hex(0x202020));
    cairo_move_to(cr, p.x, p.y + l.h * p.scale + label_h - 3);
    cairo_show_text(cr, label);
  }
}

// Every ball and pot of the five colours under each colour vision, a row an
// eye, from `pieces_y` down.
void draw_vision_rows(cairo_t* cr, const std::vector<const loaded*>& piece_imgs, int pieces_y) {
  set(cr, hex(0x202020));
  cairo_move_to(cr, pad, pieces_y - 8);
  cairo_show_text(cr, "Balls and pots as seen with normal vision, protanopia, deuteranopia, tritanopia");
  for (int row = 0; row < 4; ++row) {
    const vision::sight eye = vision::all_sights[row];
    const int ry = pieces_y + row * piece_row_h;
    set(cr, hex(0x202020));
    cairo_move_to(cr, pad, ry + 64);
    cairo_show_text(cr, vision::sight_name(eye));
    int px = pad + 90;
    for (const loaded* l : piece_imgs) {
      const int scale = l->w <= 32 ? 4 : 2;
      paint_scaled(cr, over(*l, hex(0x9a9a9a), eye), px, ry + (64 * 2 - l->h * scale) / 2, scale);
      px += l->w * scale + 4;
      px += 8;
    }
  }
}

}  // namespace

int write_contact_sheet(const std::string& res_dir, const std::string& png_path) {
  std::vector<loaded> imgs;
  if (!load_pictures(res_dir, imgs)) {
    std::fprintf(stderr, "talvex-artgen: cannot read %s\n", res_dir.c_str());
    return -1;
  }
  std::vector<place> places;
  const int cells_bottom = lay_out(imgs, places);
  const char* const pieces[] = {"Ball_32_Blue", "Ball_32_Gold", "Ball_32_Red", "Ball_24_Green",
                                "Ball_24_Purple", "Pot_Blue", "Pot_Gold", "Pot_Red",
                                "Pot_Green", "Pot_Purple"};
  std::vector<const loaded*> piece_imgs;
  for (const char* n : pieces)
    for (const loaded& l : imgs)
      if (l.name == n) piece_imgs.push_back(&l);
  const int pieces_y = cells_bottom + pad + 24;
  const int sheet_h = pieces_y + 4 * piece_row_h + pad;

  canvas sheet(sheet_w, sheet_h);
  cairo_t* cr = sheet.cr;
  set(cr, hex(0xf4f1ea));
  cairo_paint(cr);
  use_face(cr, sans, 11);
  draw_cells(cr, imgs, places);
  draw_vision_rows(cr, piece_imgs, pieces_y);
  cairo_surface_flush(sheet.surf);
  if (cairo_surface_write_to_png(sheet.surf, png_path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "talvex-artgen: cannot write %s\n", png_path.c_str());
    return -1;
  }
  std::printf("talvex-artgen: contact sheet of %zu pictures in %s\n", imgs.size(), png_path.c_str());
  return 0;
}
