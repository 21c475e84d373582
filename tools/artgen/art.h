// tools/artgen/art.h - the picture generator's shared kit: cairo canvases,
// conversion to keyed 5-6-5 pictures, the pixel outline, text with the
// DejaVu faces, and the list of finished pictures.
//
// Every drawing routine makes a canvas at the picture's exact size, paints
// it with cairo, and hands it to `finish`, which converts it to 5-6-5
// (keyed or opaque) and files it under its resource name. main() writes
// them all out as NAME.IMAG files. Build time only; the game never links it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace art {

constexpr uint16_t key = 0x001F;

// A finished picture: width x height pixels of 5-6-5, key = transparent.
struct picture {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint16_t> px;
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
  uint16_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  bool opaque(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && at(x, y) != key;
  }
};

// An RGB colour with components 0..1.
struct rgb {
  double r, g, b;
};
rgb hex(uint32_t v);
rgb mix(rgb a, rgb b, double t);  // a + (b - a) * t
rgb shade(rgb a, double f);       // f < 1 darker, f > 1 lighter (towards white)

// Converts an 8-bit colour to 5-6-5, never giving the key.
uint16_t to565(int r, int g, int b);
uint16_t to565(rgb c);
rgb from565(uint16_t v);

struct canvas {
  int w, h;
  cairo_surface_t* surf;
  cairo_t* cr;
  canvas(int width, int height);  // fully transparent
  ~canvas();
  canvas(const canvas&) = delete;
  canvas& operator=(const canvas&) = delete;
};

// Converts a canvas: pixels under half coverage become the key (keyed) or are
// laid over black (opaque pictures have no key at all).
picture to_picture(const std::string& name, canvas& c, bool keyed);

// Darkens every visible pixel that touches a key pixel (4-neighbours; the
// border counts as key when `border` is set) towards `ink`: the crisp
// 1-pixel outline of a keyed sprite, drawn inside its shape so that the
// silhouette does not grow.
void outline(picture& p, rgb ink, double strength = 0.8, bool border = true);

// Files a picture for output.
void add(picture p);
const std::vector<picture>& all();
picture* find(const std::string& name);

// Deterministic small random numbers for scattering stars, grain and such.
struct rng {
  uint32_t s;
  explicit rng(uint32_t seed) : s(seed ? seed : 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double uniform() { return (next() & 0xFFFFFF) / double(0x1000000); }
  double range(double a, double b) { return a + (b - a) * uniform(); }
};

// Cairo helpers.
void set(cairo_t* cr, rgb c, double a = 1.0);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
void vgrad(cairo_t* cr, double y0, double y1, rgb top, rgb bottom);
void radial(cairo_t* cr, double cx, double cy, double r0, double r1, rgb inner, rgb outer);

enum face_id { sans = 0, sans_bold = 1, serif_bold = 2, sans_condensed_bold = 3 };
void use_face(cairo_t* cr, face_id f, double size);
// Width and height (ink) of a text in the current face.
void text_ink(cairo_t* cr, const char* text, double& x_bearing, double& y_bearing, double& w,
              double& h);
// Draws `text` centred on (cx, cy) by its ink box: fill `fill`, with an
// outline of `stroke_w` pixels in `ink` behind the fill (0: none).
void centred_text(cairo_t* cr, const char* text, double cx, double cy, rgb fill, rgb ink,
                  double stroke_w);

// Big lively lettering: `text` scaled to fit the box (x, y, w, h) and
// centred in it, filled with a top-to-bottom gradient, a shine on its upper
// half and a round outline `stroke` pixels wide in `ink_c`. With `bounce`
// (font units at size 100) the letters hop up and down and tilt; `stretch`
// makes them taller.
void lettering(cairo_t* cr, const char* text, face_id f, double x, double y, double w, double h,
               rgb top, rgb bottom, rgb ink_c, double stroke, double bounce = 0,
               double stretch = 1);

// Releases the fonts (at exit).
void release_faces();

}  // namespace art

// Picture groups, each adding its pictures with art::add.
void draw_sprites();  // balls, pin, pots, slings, ropes, selection, platforms
void draw_themes();   // seven backgrounds, ground strips, middle layers
void draw_screens();  // logo, title, menus, planks, keyboard, instructions, endgame
void draw_buttons();  // buttons and the big gameplay texts
// Fonts: the large and the small ones from the pixel font file.
bool draw_fonts(const std::string& small_font_path);
// Writes with the pixel font (after draw_fonts) into a picture: `text` with
// its top left at (x, y), each font pixel `scale` x `scale`, in `ink` with a
// `lip` one font pixel below. Returns the width; pixel_text_width measures.
int pixel_text(art::picture& p, int x, int y, const std::string& text, art::rgb ink, art::rgb lip,
               int scale);
int pixel_text_width(const std::string& text, int scale);
// The How to Play screen, drawn in the pixels of the play pieces, buttons,
// planks and font (after all of them).
void draw_instructions();

// The review sheet: every IMAG file of `res_dir` on a neutral and a dark
// ground with its name. Returns 0 or -1.
int write_contact_sheet(const std::string& res_dir, const std::string& png_path);
