// tools/iconsgen/iconsgen.cpp - the desktop icon: the game's blue ball,
// with its mark of two horizontal bars, hanging on a rope from a pin above
// the game's blue pot (straight glazed walls, a lit rim round a dark mouth,
// bars along its foot), on a rounded night-blue tile. Drawn as vectors, so
// every size is sharp; the smallest sizes draw thicker and leave out the
// foot's marks.
//
//   talvex-iconsgen OUTDIR NAME SIZE...
// writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE and the scalable
// OUTDIR/scalable/apps/NAME.svg. Build time only.
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

struct rgb {
  double r, g, b;
};
constexpr rgb hex(unsigned v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
void set(cairo_t* cr, rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

const rgb ball_blue = hex(0x2458c8);
const rgb ball_dark = hex(0x17408a);
const rgb rope = hex(0xd8b47a);
const rgb pin = hex(0xd8dce6);
const rgb ink = hex(0x221830);
const rgb sky_top = hex(0x2a3a6e);
const rgb sky_bottom = hex(0x121832);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Draws the icon in a 256 x 256 design space scaled to `size`.
void draw(cairo_t* cr, int size) {
  const bool small = size <= 24;
  const double s = size / 256.0;
  cairo_scale(cr, s, s);

  // The tile.
  rounded_rect(cr, 8, 8, 240, 240, 44);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 8, 0, 248);
  cairo_pattern_add_color_stop_rgb(sky, 0, sky_top.r, sky_top.g, sky_top.b);
  cairo_pattern_add_color_stop_rgb(sky, 1, sky_bottom.r, sky_bottom.g, sky_bottom.b);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);

  // The pot, below the ball: as in play, straight walls, the glaze lit
  // from the left, the dark inside showing through the open front, a lit
  // rim round an elliptical mouth and a foot with the blue pot's bars.
  const double px0 = 58, px1 = 198, pyt = 168, pyb = 240;
  cairo_pattern_t* glaze = cairo_pattern_create_linear(px0, 0, px1, 0);
  const rgb lit = hex(0x6f95e6), dark = hex(0x163a88);
  cairo_pattern_add_color_stop_rgb(glaze, 0, lit.r, lit.g, lit.b);
  cairo_pattern_add_color_stop_rgb(glaze, 0.3, ball_blue.r, ball_blue.g, ball_blue.b);
  cairo_pattern_add_color_stop_rgb(glaze, 1, dark.r, dark.g, dark.b);
  rounded_rect(cr, px0, pyt, px1 - px0, pyb - pyt, 6);
  cairo_set_source(cr, glaze);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(glaze);
  set(cr, ink);
  cairo_set_line_width(cr, small ? 10 : 6);
  cairo_stroke(cr);
  // The inside between the walls, down to the foot.
  const double wall = small ? 16 : 12, foot = small ? 20 : 24;
  cairo_rectangle(cr, px0 + wall, pyt + 8, px1 - px0 - 2 * wall, pyb - pyt - 8 - foot);
  set(cr, hex(0x0d1c44));
  cairo_fill(cr);
  // The rim: a lit ring round the dark mouth.
  cairo_save(cr);
  cairo_translate(cr, 128, pyt + 8);
  cairo_scale(cr, (px1 - px0) / 2 + 2, 12);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  set(cr, hex(0xb8cdf5));
  cairo_fill_preserve(cr);
  set(cr, ink);
  cairo_set_line_width(cr, small ? 6 : 4);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 128, pyt + 7);
  cairo_scale(cr, (px1 - px0) / 2 - wall + 2, 7);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  set(cr, hex(0x081434));
  cairo_fill(cr);
  // The foot's lit top edge and its marks.
  cairo_rectangle(cr, px0 + 3, pyb - foot, px1 - px0 - 6, small ? 5 : 4);
  set(cr, hex(0x9db8ee));
  cairo_fill(cr);
  if (!small) {
    set(cr, ink);
    for (double mx = px0 + 18; mx + 20 <= px1 - 10; mx += 30) {
      cairo_rectangle(cr, mx, pyb - foot + 7, 20, 4);
      cairo_rectangle(cr, mx, pyb - foot + 14, 20, 4);
    }
    cairo_fill(cr);
  }

  // The rope from the pin to the ball, sagging a little to one side.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 128, 40);
  cairo_curve_to(cr, 118, 56, 118, 66, 128, 80);
  set(cr, rope);
  cairo_set_line_width(cr, small ? 16 : 9);
  cairo_stroke(cr);

  // The pin.
  cairo_arc(cr, 128, 38, small ? 18 : 14, 0, 2 * M_PI);
  set(cr, pin);
  cairo_fill_preserve(cr);
  set(cr, ink);
  cairo_set_line_width(cr, small ? 6 : 4);
  cairo_stroke(cr);

  // The ball: glossy blue with its mark (two bars).
  const double bx = 128, by = small ? 112 : 118, br = small ? 46 : 40;
  cairo_pattern_t* shine = cairo_pattern_create_radial(bx - br * 0.35, by - br * 0.35, br * 0.1, bx, by, br);
  cairo_pattern_add_color_stop_rgb(shine, 0, 0.85, 0.92, 1.0);
  cairo_pattern_add_color_stop_rgb(shine, 0.35, ball_blue.r, ball_blue.g, ball_blue.b);
  cairo_pattern_add_color_stop_rgb(shine, 1, ball_dark.r, ball_dark.g, ball_dark.b);
  cairo_arc(cr, bx, by, br, 0, 2 * M_PI);
  cairo_set_source(cr, shine);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(shine);
  set(cr, ink);
  cairo_set_line_width(cr, small ? 8 : 5);
  cairo_stroke(cr);
  // The mark: two horizontal bars in the ball's dark ink, each with a light
  // edge below it, as the game cuts it.
  const double bar_w = br * 1.25, bar_h = br * (small ? 0.26 : 0.2), gap = br * 0.2;
  for (double y : {by - gap - bar_h, by + gap}) {
    set(cr, hex(0x8fb0ec));
    cairo_rectangle(cr, bx - bar_w / 2, y + bar_h, bar_w, bar_h * 0.35);
    cairo_fill(cr);
    set(cr, hex(0x0c1a3e));
    cairo_rectangle(cr, bx - bar_w / 2, y, bar_w, bar_h);
    cairo_fill(cr);
  }
}

int write_icon(const std::string& out_dir, const std::string& name, int size) {
  const std::string dir = out_dir + "/" + std::to_string(size) + "x" + std::to_string(size);
  mkdir(out_dir.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/apps").c_str(), 0755);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr, size);
  cairo_destroy(cr);
  const std::string path = dir + "/apps/" + name + ".png";
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "talvex-iconsgen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return 1;
  }
  return 0;
}

// The scalable icon, drawn at the design size of 256.
int write_svg(const std::string& out_dir, const std::string& name) {
  const std::string dir = out_dir + "/scalable";
  mkdir(out_dir.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/apps").c_str(), 0755);
  const std::string path = dir + "/apps/" + name + ".svg";
  cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), 256, 256);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  draw(cr, 256);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "talvex-iconsgen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: talvex-iconsgen OUTDIR NAME SIZE...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "talvex-iconsgen: bad size %s\n", argv[i]);
      return 2;
    }
    if (write_icon(argv[1], argv[2], size) != 0) return 1;
  }
  return write_svg(argv[1], argv[2]);
}
