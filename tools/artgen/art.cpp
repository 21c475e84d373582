// tools/artgen/art.cpp - canvases, 5-6-5 conversion, outline, text faces.
#include "tools/artgen/art.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

// Splits 0xRRGGBB into components 0..1 and ignores the bits above 24: 0xFF8000 gives (1, 0.502,
// 0).
rgb hex(uint32_t v) {
  return rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}
rgb mix(rgb a, rgb b, double t) {
  return rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Factors up to 1 scale towards black; above 1 the excess mixes towards white and saturates at 2,
// so shade(c, 1.5) lies halfway to white.
rgb shade(rgb a, double f) {
  if (f <= 1.0) return rgb{a.r * f, a.g * f, a.b * f};
  return mix(a, rgb{1, 1, 1}, std::min(1.0, f - 1.0));
}

// Clamps each channel to 0..255, then rounds it to the nearest 5- or 6-bit level: r = 128 gives
// (128 * 31 + 127) / 255 = 16.
uint16_t to565(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  const int r5 = (r * 31 + 127) / 255;
  const int g6 = (g * 63 + 127) / 255;
  const int b5 = (b * 31 + 127) / 255;
  uint16_t v = static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
  if (v == key) v = 0x001E;  // a visible pure blue must not turn transparent
  return v;
}
uint16_t to565(rgb c) {
  return to565(static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
               static_cast<int>(std::lround(c.b * 255)));
}
// Spreads each field back over 0..1, so from565 after to565 is close to the input but not always
// equal.
rgb from565(uint16_t v) {
  const int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
  return rgb{r5 / 31.0, g6 / 63.0, b5 / 31.0};
}

canvas::canvas(int width, int height) : w(width), h(height) {
  surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(surf);
}
// The context is destroyed before the surface it draws on.
canvas::~canvas() {
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

picture to_picture(const std::string& name, canvas& c, bool keyed) {
  // Flushes cairo's pending drawing so that the pixel data read below is current.
  cairo_surface_flush(c.surf);
  picture p;
  p.name = name;
  p.w = c.w;
  p.h = c.h;
  p.px.resize(static_cast<size_t>(c.w * c.h));
  const unsigned char* data = cairo_image_surface_get_data(c.surf);
  // Rows are `stride` bytes apart, which can exceed 4 * w; each pixel is a native-endian ARGB word
  // with premultiplied colour.
  const int stride = cairo_image_surface_get_stride(c.surf);
  for (int y = 0; y < c.h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < c.w; ++x) {
      const uint32_t v = row[x];
      const int a = static_cast<int>(v >> 24);
      int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF),
          b = static_cast<int>(v & 0xFF);
      if (keyed) {
        // Below half coverage the pixel becomes the key; from a = 128 up it is kept.
        if (a < 128) {
          p.at(x, y) = key;
          continue;
        }
        // Un-premultiply: the edge pixel takes its full colour.
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      // Opaque pictures: premultiplied values are the colour laid over black.
      p.at(x, y) = to565(r, g, b);
    }
  }
  return p;
}

void outline(picture& p, rgb ink, double strength, bool border) {
  // Edges are marked in a mask first and painted afterwards; painted pixels never become the key,
  // since to565 avoids it.
  std::vector<uint8_t> edge(p.px.size(), 0);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      if (p.at(x, y) == key) continue;
      const int nx[4] = {x - 1, x + 1, x, x};
      const int ny[4] = {y, y, y - 1, y + 1};
      for (int i = 0; i < 4; ++i) {
        const bool inside = nx[i] >= 0 && ny[i] >= 0 && nx[i] < p.w && ny[i] < p.h;
        // A neighbour outside the picture counts as key only when border is set.
        if (inside ? p.at(nx[i], ny[i]) == key : border) edge[static_cast<size_t>(y * p.w + x)] = 1;
      }
    }
  }
  for (size_t i = 0; i < p.px.size(); ++i) {
    if (edge[i]) p.px[i] = to565(mix(from565(p.px[i]), ink, strength));
  }
}

namespace {
// A function-local static, so the list exists on the first add, all or find.
std::vector<picture>& store() {
  static std::vector<picture> pictures;
  return pictures;
}
}  // namespace

// A picture whose name is already filed replaces the old one in place; a new name is appended.
void add(picture p) {
  for (picture& q : store()) {
    if (q.name == p.name) {
      q = std::move(p);
      return;
    }
  }
  store().push_back(std::move(p));
}
const std::vector<picture>& all() { return store(); }
// The pointer points into the store's vector and stays valid only until a later add appends.
picture* find(const std::string& name) {
  for (picture& q : store())
    if (q.name == name) return &q;
  return nullptr;
}

void set(cairo_t* cr, rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The radius is clamped to half the shorter side, so a 10 × 6 box with r = 5 gets r = 3; the arcs
// run clockwise on screen from the top-right corner, and the new sub-path keeps the shape from
// joining the previous point.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// The pattern can be released right after it is set, because the cairo context keeps its own
// reference.
void vgrad(cairo_t* cr, double y0, double y1, rgb top, rgb bottom) {
  cairo_pattern_t* pat = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(pat, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(pat, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
}

void radial(cairo_t* cr, double cx, double cy, double r0, double r1, rgb inner, rgb outer) {
  cairo_pattern_t* pat = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
  cairo_pattern_add_color_stop_rgb(pat, 0, inner.r, inner.g, inner.b);
  cairo_pattern_add_color_stop_rgb(pat, 1, outer.r, outer.g, outer.b);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
}

namespace {
FT_Library ft_lib = nullptr;
// Faces open on first use and stay cached per face_id, with the enum value as the index into these
// four tables.
cairo_font_face_t* faces[4] = {};
FT_Face ft_faces[4] = {};
const char* face_files[4] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
};

cairo_font_face_t* face(face_id f) {
  // Failing to start FreeType or to open a font file ends the process with status 1.
  if (!ft_lib && FT_Init_FreeType(&ft_lib) != 0) {
    std::fprintf(stderr, "talvex-artgen: FreeType does not start\n");
    std::exit(1);
  }
  if (!faces[f]) {
    if (FT_New_Face(ft_lib, face_files[f], 0, &ft_faces[f]) != 0) {
      std::fprintf(stderr, "talvex-artgen: cannot open %s\n", face_files[f]);
      std::exit(1);
    }
    faces[f] = cairo_ft_font_face_create_for_ft_face(ft_faces[f], 0);
  }
  return faces[f];
}
}  // namespace

void use_face(cairo_t* cr, face_id f, double size) {
  cairo_set_font_face(cr, face(f));
  cairo_set_font_size(cr, size);
}

// Measures in the context's current face, size and transform.
void text_ink(cairo_t* cr, const char* text, double& xb, double& yb, double& w, double& h) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  xb = e.x_bearing;
  yb = e.y_bearing;
  w = e.width;
  h = e.height;
}

// Centres the ink box on (cx, cy): with w = 40, x bearing 2 and cx = 100 the pen starts at 78 and
// the ink spans 80..120. The outline is stroked with the path preserved, then filled over, so only
// its outer half shows.
void centred_text(cairo_t* cr, const char* text, double cx, double cy, rgb fill, rgb ink,
                  double stroke_w) {
  double xb, yb, w, h;
  text_ink(cr, text, xb, yb, w, h);
  const double x = cx - w / 2 - xb, y = cy - h / 2 - yb;
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, text);
  if (stroke_w > 0) {
    set(cr, ink);
    cairo_set_line_width(cr, stroke_w);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  set(cr, fill);
  cairo_fill(cr);
}

// The pointers are reset, so a later face() call opens the face again.
void release_faces() {
  for (int i = 0; i < 4; ++i) {
    if (faces[i]) cairo_font_face_destroy(faces[i]);
    faces[i] = nullptr;
  }
  // The FT faces belong to the cairo faces' lifetimes; cairo may keep them
  // cached, so the library is left to the process exit.
}

}  // namespace art

namespace art {

namespace {
// Lays the text's outline into the current path, letter by letter, at font
// size 100 in the current user space: letters alternate up and down by
// `bounce` (in font units) and tilt with it, and are stretched `stretch`
// times in height.
void lettering_path(cairo_t* cr, const char* text, double bounce, double stretch) {
  double x = 0;
  for (int i = 0; text[i]; ++i) {
    const char t[2] = {text[i], 0};
    cairo_text_extents_t e;
    cairo_text_extents(cr, t, &e);
    // Odd letters move down and even ones up, since cairo's y grows downward; the 0.06-radian tilt
    // and the 2-unit extra gap apply only when bounce is positive.
    const double up = (i % 2) ? bounce : -bounce;
    // Each letter's transform is undone after its outline is added; the path keeps the outline
    // already transformed.
    cairo_save(cr);
    cairo_translate(cr, x + e.x_advance / 2, up);
    cairo_rotate(cr, bounce > 0 ? ((i % 2) ? 0.06 : -0.06) : 0);
    cairo_scale(cr, 1, stretch);
    // Starting half an advance to the left centres the glyph on the translated origin, so tilt and
    // stretch pivot on its middle.
    cairo_move_to(cr, -e.x_advance / 2, 0);
    cairo_text_path(cr, t);
    cairo_restore(cr);
    x += e.x_advance + (bounce > 0 ? 2 : 0);
  }
}
}  // namespace

// Lays the path twice: first at size 100 to measure its extents, then scaled and moved to fit the
// box.
void lettering(cairo_t* cr, const char* text, face_id f, double x, double y, double w, double h,
               rgb top, rgb bottom, rgb ink_c, double stroke, double bounce, double stretch) {
  cairo_save(cr);
  use_face(cr, f, 100);
  cairo_new_path(cr);
  lettering_path(cr, text, bounce, stretch);
  double x0, y0, x1, y1;
  cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  // Fits the letters in the box less the stroke on each side: a 200 × 60 box, stroke 4 and letters
  // 400 × 100 give min(192 / 400, 52 / 100) = 0.48.
  const double s = std::min((w - 2 * stroke) / (x1 - x0), (h - 2 * stroke) / (y1 - y0));
  // Offsets that centre the scaled extents in the box, after removing their scaled origin (x0,
  // y0).
  const double ox = x + (w - (x1 - x0) * s) / 2 - x0 * s, oy = y + (h - (y1 - y0) * s) / 2 - y0 * s;
  cairo_new_path(cr);
  cairo_translate(cr, ox, oy);
  cairo_scale(cr, s, s);
  lettering_path(cr, text, bounce, stretch);
  // With the identity matrix the line width below counts in device pixels; it is doubled because
  // the fill covers the stroke's inner half.
  cairo_identity_matrix(cr);
  // Copied because stroking consumes the path, which is needed again for the fill and the clip.
  cairo_path_t* path = cairo_copy_path(cr);
  set(cr, ink_c);
  cairo_set_line_width(cr, stroke * 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  const double top_y = oy + y0 * s, bottom_y = oy + y1 * s;
  cairo_append_path(cr, path);
  vgrad(cr, top_y, bottom_y, top, bottom);
  cairo_fill_preserve(cr);
  // The clip keeps the white band, at 0.35 opacity over the top 42% of the letters' height, on the
  // letters only; the final restore drops the clip, the face and the transform.
  cairo_clip(cr);
  set(cr, rgb{1, 1, 1}, 0.35);
  cairo_rectangle(cr, x, top_y, w, (bottom_y - top_y) * 0.42);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_path_destroy(path);
}

}  // namespace art
