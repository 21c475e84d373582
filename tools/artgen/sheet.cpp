// tools/artgen/sheet.cpp - the contact sheet: every IMAG file of the
// resource folder at the game's own scale, on a neutral and on a dark
// ground and as protanopia, deuteranopia and tritanopia see it, with its
// name and size; the balls and pots magnified under each colour vision;
// and a composed frame of each theme in play, at 1x under each vision.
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

// Each picture is shown five times at 1x: on the neutral ground, on the
// dark ground, and on the neutral ground as each deficiency sees it.
constexpr int variants = 5;

// Flow layout: each cell holds the five variants side by side and a label.
// Returns the y below the last row.
int lay_out(const std::vector<loaded>& imgs, std::vector<place>& places) {
  int x = pad, y = pad, row_h = 0;
  for (const loaded& l : imgs) {
    const int scale = 1;
    const int cw = std::max(variants * (l.w + 4), 150), ch = l.h + label_h + 4;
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

// Each picture at 1x on the neutral and the dark ground and under each
// deficiency, with its name and size.
void draw_cells(cairo_t* cr, const std::vector<loaded>& imgs, const std::vector<place>& places) {
  for (size_t i = 0; i < imgs.size(); ++i) {
    const loaded& l = imgs[i];
    const place& p = places[i];
    const rgb neutral = hex(0x9a9a9a), dark = hex(0x161620);
    paint_scaled(cr, over(l, neutral), p.x, p.y, 1);
    paint_scaled(cr, over(l, dark), p.x + (l.w + 4), p.y, 1);
    for (int e = 1; e < 4; ++e)
      paint_scaled(cr, over(l, neutral, vision::all_sights[e]), p.x + (e + 1) * (l.w + 4), p.y, 1);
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

// A composed frame of a theme in play: its background, middle layer and
// ground strip where levels put them, two platforms, the four kinds of rope
// hanging from pins, a ball on each, and pots with balls in them.
struct frame {
  std::vector<uint16_t> px = std::vector<uint16_t>(240 * 320, 0);
  void put(const loaded* l, int x0, int y0) {
    if (!l) return;
    for (int y = 0; y < l->h; ++y)
      for (int x = 0; x < l->w; ++x) {
        const uint16_t v = l->px[static_cast<size_t>(y * l->w + x)];
        if (v != key && x0 + x >= 0 && x0 + x < 240 && y0 + y >= 0 && y0 + y < 320)
          px[static_cast<size_t>((y0 + y) * 240 + x0 + x)] = v;
      }
  }
  // A vertical rope: the texture's eight rows run along the rope.
  void rope(const loaded* t, int cx, int y0, int y1) {
    if (!t) return;
    for (int y = y0; y < y1; ++y)
      for (int k = 0; k < 8; ++k) {
        const uint16_t v = t->px[static_cast<size_t>(k * t->w + (y - y0) % t->w)];
        if (v != key) px[static_cast<size_t>(y * 240 + cx - 4 + k)] = v;
      }
  }
};

struct theme_look {
  const char* name;
  const char* layer1;
  double ground_offset;
  const char* platform;
};
const theme_look theme_looks[] = {
    {"Space", "Theme_Space_Layer1", -8.5, "Platform1"},   {"Forest", nullptr, 14.5, "Platform3"},
    {"Clouds", nullptr, 7.5, "Platform5"},                {"Dungeon", nullptr, -12.5, "Platform7"},
    {"Cliff", "Theme_Cliff_Layer1", -3.5, "Platform9"},   {"Ice", nullptr, -7.5, "Platform_Special1"},
    {"Marble", nullptr, -14.5, "Platform11"},
};

int draw_theme_frames(cairo_t* cr, const std::vector<loaded>& imgs, int y0) {
  const auto get = [&](const std::string& n) -> const loaded* {
    for (const loaded& l : imgs)
      if (l.name == n) return &l;
    return nullptr;
  };
  set(cr, hex(0x202020));
  cairo_move_to(cr, pad, y0 - 8);
  cairo_show_text(cr, "Each theme in play at 1x: normal vision, protanopia, deuteranopia, tritanopia");
  int y = y0;
  for (const theme_look& t : theme_looks) {
    frame f;
    f.put(get(std::string("Theme_") + t.name + "_Background"), 0, 0);
    if (t.layer1) f.put(get(t.layer1), 0, 0);
    const loaded* ground = get(std::string("Theme_") + t.name + "_Layer2");
    if (ground) f.put(ground, 0, static_cast<int>(300.0 - t.ground_offset - ground->h / 2.0 + 0.5));
    f.put(get(t.platform), 8, 150);
    f.put(get("Platform2"), 170, 196);
    const char* ropes[4] = {"Rope_Hemp", "Rope_Chain", "Rope_Pole", "Rope_Strong"};
    const char* balls[4] = {"Ball_32_Blue", "Ball_24_Purple", "Ball_32_Red", "Ball_24_Green"};
    for (int i = 0; i < 4; ++i) {
      const int cx = 36 + i * 56;
      const loaded* b = get(balls[i]);
      f.put(get("Ball_32_Steel"), cx - 8, 14);
      f.rope(get(ropes[i]), cx, 30, 96 + i * 6);
      if (b) f.put(b, cx - b->w / 2, 96 + i * 6);
    }
    const char* pots[3] = {"Pot_Gold", "Pot_Blue", "Pot_Purple"};
    const char* potted[3] = {"Ball_32_Gold", "Ball_32_Blue", "Ball_24_Purple"};
    for (int i = 0; i < 3; ++i) {
      const int cx = 44 + i * 76;
      f.put(get(pots[i]), cx - 32, 268 - 32);
      const loaded* b = get(potted[i]);
      if (b && i != 2) f.put(b, cx - b->w / 2, 268 + 24 - b->h);
    }
    loaded l;
    l.name = t.name;
    l.w = 240;
    l.h = 320;
    l.px = f.px;
    for (int e = 0; e < 4; ++e)
      paint_scaled(cr, over(l, hex(0), vision::all_sights[e]), pad + e * 250, y, 1);
    set(cr, hex(0x202020));
    cairo_move_to(cr, pad + 4 * 250, y + 12);
    cairo_show_text(cr, t.name);
    y += 330;
  }
  return y;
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
  const int themes_y = pieces_y + 4 * piece_row_h + pad + 24;
  const int sheet_h = themes_y + 7 * 330 + pad;

  canvas sheet(sheet_w, sheet_h);
  cairo_t* cr = sheet.cr;
  set(cr, hex(0xf4f1ea));
  cairo_paint(cr);
  use_face(cr, sans, 11);
  draw_cells(cr, imgs, places);
  draw_vision_rows(cr, piece_imgs, pieces_y);
  draw_theme_frames(cr, imgs, themes_y);
  cairo_surface_flush(sheet.surf);
  if (cairo_surface_write_to_png(sheet.surf, png_path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "talvex-artgen: cannot write %s\n", png_path.c_str());
    return -1;
  }
  std::printf("talvex-artgen: contact sheet of %zu pictures in %s\n", imgs.size(), png_path.c_str());
  return 0;
}
