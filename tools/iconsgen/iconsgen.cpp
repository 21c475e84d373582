// tools/iconsgen/iconsgen.cpp - the desktop icon: a blue ball hanging on a
// rope from a pin above a pot of its colour, on a rounded night-blue tile,
// in the colours of the game's pieces. Drawn as vectors, so every size is
// sharp; the smallest sizes leave out the pot's rim and the ball's mark.
//
//   talvex-iconsgen OUTDIR NAME SIZE...
// writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE. Build time only.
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

const rgb ball_blue = hex(0x2f7cf0);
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

  // The pot, below the ball.
  cairo_move_to(cr, 70, 178);
  cairo_line_to(cr, 186, 178);
  cairo_line_to(cr, 172, 236);
  cairo_line_to(cr, 84, 236);
  cairo_close_path(cr);
  set(cr, ball_blue);
  cairo_fill_preserve(cr);
  set(cr, ink);
  cairo_set_line_width(cr, small ? 10 : 6);
  cairo_stroke(cr);
  if (!small) {
    rounded_rect(cr, 62, 170, 132, 18, 6);
    set(cr, hex(0x8fb4e8));
    cairo_fill_preserve(cr);
    set(cr, ink);
    cairo_stroke(cr);
  }

  // The rope from the pin to the ball, sagging a little to one side.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 128, 40);
  cairo_curve_to(cr, 118, 70, 118, 90, 128, 104);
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
  const double bx = 128, by = 130, br = small ? 46 : 40;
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
  if (!small) {
    set(cr, hex(0xd7e4f7), 0.9);
    cairo_rectangle(cr, bx - 14, by - 4, 10, 26);
    cairo_rectangle(cr, bx + 4, by - 4, 10, 26);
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
  return 0;
}
