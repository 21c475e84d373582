// tools/artgen/screens.cpp - the full screens and the menu furniture: logo,
// title background and layers, menu background, planks, name keyboards,
// instructions and the end of the game.
//
// Where the screens put them (all at x 0):
//   Title_Layer3 at y 30 (the title), Title_Layer1 at y 212 (pots on the
//   ground), Title_Layer2 at y 262 (the ground; also under every menu, where
//   its top right stays clear for the DONE button of the name entry);
//   Plank2 at y 42, 62, 80, 207 and 248 (30 high, one row of text or
//   buttons); Plank1 at y 96 (106 high: four player rows, the pause menu,
//   the dialog's lines); the keyboards at y 112, keys from 5 rows down.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/artgen/art.h"

using namespace art;

namespace {

const rgb ink = hex(0x221830);
const rgb ball_colours[5] = {hex(0x2458c8), hex(0xf3b112), hex(0xe92734), hex(0x3cae6a),
                             hex(0xc888ff)};

void ball(cairo_t* cr, double cx, double cy, double r, rgb base) {
  set(cr, ink);
  cairo_arc(cr, cx, cy, r + 1, 0, 2 * M_PI);
  cairo_fill(cr);
  radial(cr, cx - r * 0.35, cy - r * 0.4, r * 0.1, r * 1.25, shade(base, 1.45), shade(base, 0.55));
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, rgb{1, 1, 1}, 0.9);
  cairo_save(cr);
  cairo_translate(cr, cx - r * 0.36, cy - r * 0.42);
  cairo_rotate(cr, -0.6);
  cairo_scale(cr, r * 0.3, r * 0.19);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

// A ball of colour i (0..4, as ball_colours) with that colour's mark, as
// the play pieces carry it: bars (blue), a triangle (gold), a plus (red), a
// ring (green), a cross (purple), cut in dark ink.
void marked_ball(cairo_t* cr, double cx, double cy, double r, int i) {
  const rgb base = ball_colours[i];
  ball(cr, cx, cy, r, base);
  const double s = r * 0.52;
  cairo_save(cr);
  cairo_new_path(cr);
  switch (i) {
    case 0:
      cairo_move_to(cr, cx - s, cy - s * 0.5);
      cairo_line_to(cr, cx + s, cy - s * 0.5);
      cairo_move_to(cr, cx - s, cy + s * 0.5);
      cairo_line_to(cr, cx + s, cy + s * 0.5);
      break;
    case 1:
      cairo_move_to(cr, cx, cy - s);
      cairo_line_to(cr, cx + s, cy + s * 0.8);
      cairo_line_to(cr, cx - s, cy + s * 0.8);
      cairo_close_path(cr);
      break;
    case 2:
      cairo_move_to(cr, cx, cy - s);
      cairo_line_to(cr, cx, cy + s);
      cairo_move_to(cr, cx - s, cy);
      cairo_line_to(cr, cx + s, cy);
      break;
    case 3:
      cairo_arc(cr, cx, cy, s, 0, 2 * M_PI);
      break;
    default:
      cairo_move_to(cr, cx - s * 0.8, cy - s * 0.8);
      cairo_line_to(cr, cx + s * 0.8, cy + s * 0.8);
      cairo_move_to(cr, cx + s * 0.8, cy - s * 0.8);
      cairo_line_to(cr, cx - s * 0.8, cy + s * 0.8);
      break;
  }
  set(cr, mix(shade(base, 0.22), ink, 0.45));
  cairo_set_line_width(cr, std::max(1.2, r * 0.16));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A small pot standing with its bottom at y, walls `t` thick, drawn as the
// play pieces are: glazed walls lit from the left, the dark inside showing
// through the open front, a lit rim round an elliptical mouth, a lit foot.
void cup(cairo_t* cr, double cx, double bottom, double w, double h, double t, rgb base) {
  const double x0 = cx - w / 2, top = bottom - h;
  set(cr, ink);
  cairo_rectangle(cr, x0 - 1, top - 1, w + 2, h + 2);
  cairo_fill(cr);
  cairo_pattern_t* pat = cairo_pattern_create_linear(x0, 0, x0 + w, 0);
  const rgb l = shade(base, 1.4), d = shade(base, 0.62);
  cairo_pattern_add_color_stop_rgb(pat, 0, l.r, l.g, l.b);
  cairo_pattern_add_color_stop_rgb(pat, 0.3, base.r, base.g, base.b);
  cairo_pattern_add_color_stop_rgb(pat, 1, d.r, d.g, d.b);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  cairo_rectangle(cr, x0, top, w, h);
  cairo_fill(cr);
  const rgb deep = mix(shade(base, 0.3), ink, 0.55);
  vgrad(cr, top, bottom - t, mix(deep, ink, 0.3), mix(shade(base, 0.5), ink, 0.35));
  cairo_rectangle(cr, x0 + t, top + 2, w - 2 * t, h - 2 - t);
  cairo_fill(cr);
  // The rim and the mouth.
  const double ry = std::max(2.0, h * 0.1);
  cairo_save(cr);
  cairo_translate(cr, cx, top + ry);
  cairo_scale(cr, w / 2, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  set(cr, shade(base, 1.7));
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, top + ry - 0.5);
  cairo_scale(cr, w / 2 - t, ry - 1);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  set(cr, mix(deep, ink, 0.4));
  cairo_fill(cr);
  set(cr, shade(base, 1.6));
  cairo_rectangle(cr, x0, bottom - t, w, 1);
  cairo_fill(cr);
}

void rope_line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  set(cr, ink);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  set(cr, hex(0xd8b070));
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void pin(cairo_t* cr, double x, double y) {
  set(cr, ink);
  cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
  cairo_fill(cr);
  radial(cr, x - 1, y - 1, 0.3, 3.5, hex(0xd0e4ff), hex(0x4a78b8));
  cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
  cairo_fill(cr);
}

void puff(cairo_t* cr, double x, double y, double s, rgb c) {
  set(cr, c);
  cairo_arc(cr, x - s, y, s * 0.6, 0, 2 * M_PI);
  cairo_arc(cr, x, y - s * 0.35, s * 0.8, 0, 2 * M_PI);
  cairo_arc(cr, x + s, y, s * 0.6, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_rectangle(cr, x - s, y, 2 * s, s * 0.6);
  cairo_fill(cr);
}

// Soft sky with sun glow: the friendly ground of the menus and the title.
void sky(cairo_t* cr, int w, int h) {
  cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(pat, 0, 0.36, 0.66, 0.95);
  cairo_pattern_add_color_stop_rgb(pat, 0.7, 0.72, 0.88, 1.0);
  cairo_pattern_add_color_stop_rgb(pat, 1, 0.93, 0.97, 0.9);
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
}

// ---- planks ----

void plank(const char* name, int h, int boards) {
  canvas c(240, h);
  cairo_t* cr = c.cr;
  rng rnd(static_cast<uint32_t>(h * 17));
  const double bh = static_cast<double>(h) / boards;
  for (int b = 0; b < boards; ++b) {
    const double y0 = std::round(b * bh), y1 = std::round((b + 1) * bh);
    const rgb base = mix(hex(0xe9c48c), hex(0xdcb27a), rnd.uniform());
    set(cr, base);
    cairo_rectangle(cr, 0, y0, 240, y1 - y0);
    cairo_fill(cr);
    for (int i = 0; i < static_cast<int>((y1 - y0) * 2.2); ++i) {
      set(cr, shade(base, rnd.uniform() < 0.7 ? 0.9 : 1.08));
      cairo_rectangle(cr, std::floor(rnd.range(-20, 240)), std::floor(rnd.range(y0 + 2, y1 - 2)),
                      std::floor(rnd.range(12, 60)), 1);
      cairo_fill(cr);
    }
    set(cr, shade(base, 1.12));
    cairo_rectangle(cr, 0, y0 + 1, 240, 1);
    cairo_fill(cr);
    set(cr, hex(0x8a5a30));
    cairo_rectangle(cr, 0, y1 - 1, 240, 1);
    cairo_fill(cr);
    set(cr, hex(0xb07a44));
    cairo_rectangle(cr, 0, y1 - 2, 240, 1);
    cairo_fill(cr);
    // Nails in the corners, clear of the text that starts at x 4.
    for (int side = 0; side < 2; ++side) {
      const double x = side ? 236 : 1, y = y0 + 2;
      set(cr, hex(0x5a4a40));
      cairo_rectangle(cr, x, y, 3, 3);
      cairo_fill(cr);
      set(cr, hex(0xd8d0c8));
      cairo_rectangle(cr, x, y, 1, 1);
      cairo_fill(cr);
    }
  }
  set(cr, hex(0x5a3618));
  cairo_rectangle(cr, 0, 0, 240, 1);
  cairo_rectangle(cr, 0, h - 1, 240, 1);
  cairo_fill(cr);
  add(to_picture(name, c, false));
}

// ---- keyboard ----

// Keys of the name entry: row k, column c at (24c, 5 + 24k), 24 x 24.
void keyboard(const char* name, const char* keys, bool shifted) {
  canvas c(240, 128);
  cairo_t* cr = c.cr;
  vgrad(cr, 0, 128, hex(0x3a4e7a), hex(0x24304e));
  cairo_paint(cr);
  set(cr, hex(0x1a2238));
  cairo_rectangle(cr, 0, 0, 240, 2);
  cairo_rectangle(cr, 0, 126, 240, 2);
  cairo_fill(cr);
  auto cap = [&](double x, double y, double w, rgb face, rgb edge) {
    rounded_rect(cr, x + 1.5, y + 1.5, w - 3, 21, 4);
    set(cr, ink);
    cairo_set_line_width(cr, 1);
    cairo_stroke_preserve(cr);
    set(cr, edge);
    cairo_fill(cr);
    rounded_rect(cr, x + 2.5, y + 2.5, w - 5, 16, 3);
    vgrad(cr, y + 2, y + 19, shade(face, 1.1), face);
    cairo_fill(cr);
  };
  use_face(cr, sans_bold, 13);
  for (int k = 0; k < 4; ++k) {
    for (int col = 0; col < 10; ++col) {
      const double x = col * 24, y = 5 + k * 24;
      cap(x, y, 24, hex(0xf4eee0), hex(0xb8ac98));
      const char t[2] = {keys[k * 10 + col], 0};
      centred_text(cr, t, x + 12, y + 11, hex(0x2a2038), ink, 0);
    }
  }
  const double y = 5 + 4 * 24;
  cap(0, y, 144, hex(0xf4eee0), hex(0xb8ac98));
  use_face(cr, sans_bold, 10);
  centred_text(cr, "SPACE", 72, y + 11, hex(0x6a6070), ink, 0);
  cap(144, y, 48, shifted ? hex(0xffd060) : hex(0xcfe0f4), shifted ? hex(0xb88a20) : hex(0x8aa0bc));
  // Shift: a hollow up arrow; backspace: a left arrow with a tail.
  cairo_move_to(cr, 168, y + 4);
  cairo_line_to(cr, 176, y + 12);
  cairo_line_to(cr, 171.5, y + 12);
  cairo_line_to(cr, 171.5, y + 17);
  cairo_line_to(cr, 164.5, y + 17);
  cairo_line_to(cr, 164.5, y + 12);
  cairo_line_to(cr, 160, y + 12);
  cairo_close_path(cr);
  set(cr, shifted ? hex(0x2a2038) : hex(0x2a2038));
  cairo_fill(cr);
  cap(192, y, 48, hex(0xffc0b8), hex(0xc07870));
  cairo_move_to(cr, 204, y + 11);
  cairo_line_to(cr, 212, y + 5);
  cairo_line_to(cr, 212, y + 8.5);
  cairo_line_to(cr, 228, y + 8.5);
  cairo_line_to(cr, 228, y + 13.5);
  cairo_line_to(cr, 212, y + 13.5);
  cairo_line_to(cr, 212, y + 17);
  cairo_close_path(cr);
  set(cr, hex(0x2a2038));
  cairo_fill(cr);
  add(to_picture(name, c, false));
}

// ---- title ----

void title_background() {
  canvas c(480, 320);
  cairo_t* cr = c.cr;
  sky(cr, 480, 320);
  // Everything repeats every 480 pixels: clouds are drawn three times over,
  // hills are sums of sines whose periods divide 480.
  const double clouds[5][3] = {{40, 60, 14}, {170, 110, 10}, {300, 40, 16}, {400, 140, 12}, {460, 90, 9}};
  for (const auto& cl : clouds)
    for (int k = -1; k <= 1; ++k) puff(cr, cl[0] + k * 480, cl[1], cl[2], hex(0xffffff));
  auto ridge = [&](double base, double a1, int n1, double a2, int n2, double ph, rgb col) {
    cairo_move_to(cr, 0, 320);
    for (int x = 0; x <= 480; ++x) {
      const double t = x / 480.0 * 2 * M_PI;
      cairo_line_to(cr, x, base - a1 * std::sin(n1 * t + ph) - a2 * std::sin(n2 * t + ph * 2));
    }
    cairo_line_to(cr, 480, 320);
    cairo_close_path(cr);
    set(cr, col);
    cairo_fill(cr);
  };
  ridge(215, 16, 3, 7, 7, 0.4, hex(0xa8d8b0));
  ridge(245, 12, 4, 6, 9, 1.7, hex(0x84c888));
  ridge(275, 9, 5, 4, 12, 2.9, hex(0x5fb05c));
  add(to_picture("Title_Background", c, false));
}

// The game's name as its logo, the same on every screen that shows it:
// each letter in one of the ball colours, every other one dropped a little,
// centred on cx with its top at `top`, `height` pixels tall (62 at full
// size, about 205 wide).
void logo(cairo_t* cr, double cx, double top, double height) {
  const char* word = "TALVEX";
  const double k = height / 62.0;
  use_face(cr, sans_bold, 46 * k);
  double total = 0;
  for (int i = 0; word[i]; ++i) {
    const char t[2] = {word[i], 0};
    double xb, yb, w, h;
    text_ink(cr, t, xb, yb, w, h);
    total += w + 3 * k;
  }
  double x = cx - total / 2;
  for (int i = 0; word[i]; ++i) {
    const char t[2] = {word[i], 0};
    use_face(cr, sans_bold, 46 * k);
    double xb, yb, w, h;
    text_ink(cr, t, xb, yb, w, h);
    const rgb col = ball_colours[i % 5];
    const double dy = (i % 2) ? 6 * k : 0;
    lettering(cr, t, sans_bold, x - 3 * k, top + dy, w + 6 * k, 56 * k, shade(col, 1.45),
              shade(col, 0.8), ink, 3.5 * k);
    x += w + 3 * k;
  }
}

void title_layer3() {
  canvas c(240, 130);
  cairo_t* cr = c.cr;
  logo(cr, 120, 34, 62);
  // A ball hangs on a rope from a pin beside the title.
  pin(cr, 214, 5);
  rope_line(cr, 214, 5, 214, 20);
  marked_ball(cr, 214, 27, 7, 1);
  use_face(cr, sans_bold, 11);
  centred_text(cr, "cut the rope, drop the ball", 120, 112, hex(0xffffff), ink, 3);
  picture p = to_picture("Title_Layer3", c, true);
  add(std::move(p));
}

void title_layer1() {
  canvas c(240, 50);
  cairo_t* cr = c.cr;
  // Five pots standing on the ground line (the bottom of this picture), a
  // ball of the pot's colour dropping into each.
  for (int i = 0; i < 5; ++i) {
    const double cx = 28 + i * 46;
    cup(cr, cx, 49, 30, 26, 4, ball_colours[i]);
    // Clear of the rims (at y 23): none sits on its pot.
    marked_ball(cr, cx, 36 - (i % 2) * 24 - (i == 2 ? 6 : 0), 7, i);
  }
  add(to_picture("Title_Layer1", c, true));
}

void title_layer2() {
  canvas c(240, 58);
  cairo_t* cr = c.cr;
  // Grass and earth; the top 14 rows hold only tufts and flowers left of
  // x 180, so the DONE button of the name entry stays clear.
  vgrad(cr, 20, 58, hex(0x6cbf4a), hex(0x3a7a30));
  cairo_rectangle(cr, 0, 20, 240, 38);
  cairo_fill(cr);
  set(cr, hex(0x9ee070));
  cairo_rectangle(cr, 0, 20, 240, 2);
  cairo_fill(cr);
  rng rnd(77);
  for (int i = 0; i < 50; ++i) {
    set(cr, hex(0x4a9a3a));
    cairo_rectangle(cr, std::floor(rnd.range(0, 240)), std::floor(rnd.range(26, 56)), 2, 1);
    cairo_fill(cr);
  }
  for (int x = 2; x < 240; x += 5) {  // tufts on the edge
    set(cr, hex(0x6cbf4a));
    cairo_move_to(cr, x, 21);
    cairo_line_to(cr, x + 1.5, 15 + (x * 7) % 4);
    cairo_line_to(cr, x + 3, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  const double flowers[6][2] = {{14, 12}, {46, 8}, {90, 13}, {120, 6}, {150, 11}, {172, 9}};
  for (int i = 0; i < 6; ++i) {
    const double fx = flowers[i][0], fy = flowers[i][1];
    set(cr, hex(0x3a8a30));
    cairo_rectangle(cr, fx, fy, 1, 21 - fy);
    cairo_fill(cr);
    const rgb petal = i % 2 ? hex(0xffe24a) : hex(0xff8fb8);
    set(cr, petal);
    cairo_arc(cr, fx + 0.5, fy, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_rectangle(cr, fx, fy - 0.5, 1, 1);
    cairo_fill(cr);
  }
  picture p = to_picture("Title_Layer2", c, true);
  outline(p, ink, 0.6, false);
  add(std::move(p));
}

// ---- full screens ----

void logo_screen() {
  canvas c(240, 320);
  cairo_t* cr = c.cr;
  vgrad(cr, 0, 320, hex(0xfff4dc), hex(0xffd9a0));
  cairo_paint(cr);
  set(cr, hex(0xffffff), 0.5);
  for (int i = 0; i < 12; ++i) {
    cairo_move_to(cr, 120, 130);
    cairo_arc(cr, 120, 130, 260, i * M_PI / 6, i * M_PI / 6 + M_PI / 12);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  pin(cr, 120, 40);
  rope_line(cr, 120, 40, 120, 112);
  marked_ball(cr, 120, 124, 14, 0);
  cup(cr, 120, 208, 64, 46, 7, ball_colours[0]);
  logo(cr, 120, 214, 62);
  use_face(cr, sans_bold, 11);
  centred_text(cr, "a puzzle of ropes and balls", 120, 286, hex(0x6a3e18), ink, 0);
  use_face(cr, sans_bold, 9);
  centred_text(cr, "tap to continue", 120, 306, hex(0x6a4018), ink, 0);
  add(to_picture("Logo_Screen", c, false));
}

void menu_background() {
  canvas c(240, 320);
  cairo_t* cr = c.cr;
  sky(cr, 240, 320);
  // Soft clouds and small balls, like a wallpaper behind the menus.
  puff(cr, 40, 70, 16, hex(0xf4faff));
  puff(cr, 200, 250, 18, hex(0xf4faff));
  puff(cr, 180, 40, 10, hex(0xeef6ff));
  rng rnd(91);
  for (int i = 0; i < 18; ++i) {
    const rgb col = mix(ball_colours[i % 5], hex(0xffffff), 0.45);
    const double x = 10 + (i % 6) * 44 + rnd.range(-6, 6), y = 20 + (i / 6) * 110 + rnd.range(-10, 30);
    if (y < 48) continue;  // clear of the name at the top
    set(cr, mix(col, hex(0x6a88b8), 0.3), 0.6);
    cairo_arc(cr, x, y, 5.5, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, col, 0.8);
    cairo_arc(cr, x, y, 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xffffff), 0.8);
    cairo_arc(cr, x - 1.5, y - 1.5, 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // The name at the top, above the first plank (from y 42).
  logo(cr, 120, 4, 36);
  add(to_picture("Menu_Background", c, false));
}

void endgame() {
  canvas c(240, 320);
  cairo_t* cr = c.cr;
  vgrad(cr, 0, 320, hex(0x2a1c5a), hex(0x8a3a7a));
  cairo_paint(cr);
  rng rnd(2024);
  for (int i = 0; i < 90; ++i) {  // confetti
    const rgb col = ball_colours[i % 5];
    cairo_save(cr);
    cairo_translate(cr, rnd.range(0, 240), rnd.range(0, 320));
    cairo_rotate(cr, rnd.range(0, M_PI));
    set(cr, shade(col, 1.2));
    cairo_rectangle(cr, -2, -1, 4, 2);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  set(cr, hex(0xfff4a0), 0.35);
  for (int i = 0; i < 16; ++i) {
    cairo_move_to(cr, 120, 110);
    cairo_arc(cr, 120, 110, 300, i * M_PI / 8, i * M_PI / 8 + M_PI / 16);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  lettering(cr, "WELL DONE!", sans_bold, 10, 36, 220, 62, hex(0xfff6a0), hex(0xffa000), ink, 4, 6, 1.3);
  use_face(cr, sans_bold, 14);
  centred_text(cr, "Every puzzle solved!", 120, 118, hex(0xffffff), ink, 3);
  for (int i = 0; i < 5; ++i) {
    const double cx = 28 + i * 46;
    cup(cr, cx, 250, 34, 34, 4, ball_colours[i]);
    marked_ball(cr, cx, 236, 9, i);
  }
  set(cr, hex(0x3a2050));
  cairo_rectangle(cr, 0, 251, 240, 69);
  cairo_fill(cr);
  set(cr, hex(0x6a4a90));
  cairo_rectangle(cr, 0, 251, 240, 2);
  cairo_fill(cr);
  logo(cr, 120, 258, 32);
  use_face(cr, sans_bold, 11);
  centred_text(cr, "Thank you for playing", 120, 298, hex(0xffe8a0), ink, 0);
  use_face(cr, sans, 9);
  centred_text(cr, "tap to return", 120, 312, hex(0xc0a8e0), ink, 0);
  add(to_picture("Endgame", c, false));
}

}  // namespace

void draw_screens() {
  logo_screen();
  title_background();
  title_layer1();
  title_layer2();
  title_layer3();
  menu_background();
  plank("Plank1", 106, 1);
  plank("Plank2", 30, 1);
  keyboard("Keyboard_Lowercase", "1234567890qwertyuiopasdfghjkl:zxcvbnm,./", false);
  keyboard("Keyboard_Uppercase", "!@#$%^&*()QWERTYUIOPASDFGHJKL:ZXCVBNM<>/", true);
  endgame();
}

namespace {

// Copies a picture's visible pixels with its top left at (x0, y0), rows
// from `row0` and at most `rows` of them.
void blit(picture& dst, const picture* src, int x0, int y0, int row0 = 0, int rows = 1 << 20) {
  if (!src) return;
  for (int y = row0; y < src->h && y < row0 + rows; ++y)
    for (int x = 0; x < src->w; ++x) {
      const int dx = x0 + x, dy = y0 + y - row0;
      if (src->opaque(x, y) && dx >= 0 && dy >= 0 && dx < dst.w && dy < dst.h) dst.at(dx, dy) = src->at(x, y);
    }
}

}  // namespace

void draw_instructions() {
  canvas c(240, 320);
  sky(c.cr, 240, 320);
  picture p = to_picture("Instructions", c, false);
  const rgb text = hex(0x3a2a20), lip = hex(0xfff2d0), warn = hex(0x74200f);
  const auto line = [&](int x, int y, const char* s, rgb colour) { pixel_text(p, x, y, s, colour, lip, 1); };
  // The title on a plank, in the large letters.
  blit(p, find("Plank2"), 0, 4);
  pixel_text(p, (240 - pixel_text_width("How to Play", 2)) / 2, 12, "How to Play", text, lip, 2);
  // Three boards, one a step.
  for (int k = 0; k < 3; ++k) {
    const int y0 = 42 + k * 78;
    blit(p, find("Plank1"), 0, y0, 0, 70);
    for (int x = 0; x < 240; ++x) p.at(x, y0 + 69) = to565(hex(0x5a3618));
  }
  // 1: a rope from a pin to the blue ball, selected, and where to tap.
  {
    const picture* rope = find("Rope_Hemp");
    const picture* band = find("Rope_Selection");
    for (int y = 56; y < 96; ++y)
      for (int k = 0; k < 8; ++k) {
        const int tx = (y - 56) % 64;
        if (rope && rope->opaque(tx, k)) p.at(36 + k, y) = rope->at(tx, k);
        if (band && band->opaque(tx, k)) p.at(36 + k, y) = band->at(tx, k);
      }
    blit(p, find("Ball_4_Blue"), 37, 50);
    blit(p, find("Ball_32_Blue"), 32, 94);
    // The tap: a red ring two pixels wide on the rope's middle.
    for (int y = -8; y <= 8; ++y)
      for (int x = -8; x <= 8; ++x) {
        const double d = std::hypot(x, y);
        if (d >= 5.5 && d <= 7.5) p.at(40 + x, 74 + y) = to565(hex(0xe8302c));
      }
    line(86, 62, "1. Tap a rope", text);
    line(86, 74, "to select it.", text);
  }
  // 2: the scissors button.
  blit(p, find("Button_Scissors"), 24, 133);
  line(86, 140, "2. Tap the scissors", text);
  line(86, 152, "to cut it.", text);
  // 3: a ball in a pot of its colour.
  blit(p, find("Pot_Red"), 8, 201);
  blit(p, find("Ball_32_Red"), 32, 241);
  line(86, 207, "3. Drop every ball", text);
  line(86, 218, "in a pot of its", text);
  line(86, 229, "colour!", text);
  line(86, 243, "Don't let balls", warn);
  line(86, 254, "fall away.", warn);
  // Going on: a plank with the words and a green arrow button in the tap
  // area (x > 180, 280 < y <= 304).
  blit(p, find("Plank2"), 0, 278);
  line(110, 290, "Tap to go on", text);
  {
    canvas b(52, 23);
    cairo_t* cr = b.cr;
    rounded_rect(cr, 0.5, 0.5, 51, 22, 6);
    vgrad(cr, 0, 23, hex(0x8ae070), hex(0x2a9a3a));
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_move_to(cr, 14, 8);
    cairo_line_to(cr, 26, 8);
    cairo_line_to(cr, 26, 3);
    cairo_line_to(cr, 39, 11.5);
    cairo_line_to(cr, 26, 20);
    cairo_line_to(cr, 26, 15);
    cairo_line_to(cr, 14, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
    picture arrow = to_picture("", b, true);
    outline(arrow, ink, 0.9);
    blit(p, &arrow, 184, 282);
  }
  add(std::move(p));
}
