// tools/artgen/themes.cpp - the seven level themes: a 240 x 320 background
// each, a 240 x 80 ground strip ("Layer2") each and a full-screen middle
// layer ("Layer1") for Space and Cliff.
//
// A ground strip is drawn centred on its position. Levels put it at y
// 300 - d, a half pixel since the outline offset d is one, so the outline
// lies on the screen's pixel edge y = 300 and the strip's row d + 40.5 is
// the first row of ground; every row above is clear, and the ground fills
// the strip to its last row (80 rows reach below the screen for every d).
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/art.h"
#include "tools/vision/vision.h"

using namespace art;

namespace {

constexpr int strip_h = 80;
const rgb ink = hex(0x221830);

// Rounds d to the nearest whole row and adds half the strip height. For the half-pixel offsets the
// levels use, the result is exactly d + 40.5: for example, d = 14.5 gives floor(15) + 40 = 55, and
// d = -8.5 gives floor(-8) + 40 = 32.
int surface_row(double d) { return static_cast<int>(std::floor(d + 0.5)) + strip_h / 2; }

// The whole canvas is painted with the gradient vgrad sets between rows 0 and h.
void fill_sky(cairo_t* cr, int h, rgb top, rgb bottom) {
  vgrad(cr, 0, h, top, bottom);
  cairo_paint(cr);
}

// The radial pattern runs from alpha a at the centre to zero at radius r, and only the disc of
// radius r is filled, so the blob fades to nothing at its edge. The pattern is released after the
// fill because cairo_set_source keeps its own reference.
void soft_blob(cairo_t* cr, double cx, double cy, double r, rgb c, double a) {
  cairo_pattern_t* pat = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(pat, 0, c.r, c.g, c.b, a);
  cairo_pattern_add_color_stop_rgba(pat, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, pat);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
}

// Coordinates are floored so each star covers exactly one pixel. The brightness b both picks its
// colour and decides whether it gets a twinkle.
void stars(cairo_t* cr, int w, int h, int n, uint32_t seed) {
  rng rnd(seed);
  for (int i = 0; i < n; ++i) {
    const double x = std::floor(rnd.range(0, w)), y = std::floor(rnd.range(0, h));
    const double b = rnd.uniform();
    set(cr, mix(hex(0x8890c0), hex(0xffffff), b));
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    if (b > 0.93) {  // a twinkle
      set(cr, hex(0xfff4c0), 0.8);
      // The two rectangles form a 3 x 3 plus around the star, filled together.
      cairo_rectangle(cr, x - 1, y, 3, 1);
      cairo_rectangle(cr, x, y - 1, 1, 3);
      cairo_fill(cr);
    }
  }
}

// A row of rounded hills along y, with bumps from a seed.
void hills(cairo_t* cr, int w, double y, double amp, double period, double phase, rgb c, int h) {
  // The path starts at the bottom left corner, traces the ridge every 2 px and closes along the
  // bottom, so everything below the ridge is filled. The two sines are weighted 0.6 and 0.4, so
  // the ridge stays within amp of y.
  cairo_move_to(cr, 0, h);
  for (int x = 0; x <= w; x += 2) {
    const double t = x / period * 2 * M_PI + phase;
    cairo_line_to(cr, x, y - amp * (0.6 * std::sin(t) + 0.4 * std::sin(2.3 * t + 1.3)));
  }
  cairo_line_to(cr, w, h);
  cairo_close_path(cr);
  set(cr, c);
  cairo_fill(cr);
}

// Each row of b is an x offset, a y offset and a radius, all in units of s. The first pass draws
// the five circles and the base rectangle in the shade colour, 0.12 s lower. The second pass draws
// the body on top, so the shade shows only as a rim along the bottom.
void puff_cloud(cairo_t* cr, double x, double y, double s, rgb body, rgb shade_c) {
  const double b[5][3] = {{-1.0, 0.2, 0.55}, {-0.45, -0.25, 0.7}, {0.2, -0.4, 0.8},
                          {0.85, -0.1, 0.6}, {1.3, 0.25, 0.45}};
  for (int pass = 0; pass < 2; ++pass) {
    set(cr, pass == 0 ? shade_c : body);
    for (const auto& k : b) {
      cairo_arc(cr, x + k[0] * s, y + k[1] * s + (pass == 0 ? s * 0.12 : 0), k[2] * s, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    cairo_rectangle(cr, x - 1.0 * s, y + (pass == 0 ? s * 0.12 : 0), 2.3 * s, 0.55 * s);
    cairo_fill(cr);
  }
}

// The trunk stands on ground, 0.24 s wide and 1.2 s tall. Three circles filled together make the
// crown over its top.
void tree(cairo_t* cr, double x, double ground, double s, rgb crown, rgb trunk) {
  set(cr, trunk);
  cairo_rectangle(cr, x - s * 0.12, ground - s * 1.2, s * 0.24, s * 1.2);
  cairo_fill(cr);
  set(cr, crown);
  cairo_arc(cr, x, ground - s * 1.45, s * 0.6, 0, 2 * M_PI);
  cairo_arc(cr, x - s * 0.4, ground - s * 1.1, s * 0.45, 0, 2 * M_PI);
  cairo_arc(cr, x + s * 0.42, ground - s * 1.15, s * 0.45, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Every background shares the 240 x 320 canvas. The painter draws on it, and the result is turned
// into a picture and registered under name.
void background(const char* name, void (*paint)(cairo_t*)) {
  canvas c(240, 320);
  paint(c.cr);
  add(to_picture(name, c, false));
}

// ---- backgrounds ----

void bg_space(cairo_t* cr) {
  // Drawn back to front: the sky, three faint nebula blobs, 170 stars, then the planet and its
  // ring over them.
  fill_sky(cr, 320, hex(0x070a24), hex(0x231446));
  soft_blob(cr, 60, 90, 110, hex(0x6a3fb0), 0.35);
  soft_blob(cr, 190, 210, 120, hex(0x1f7a9a), 0.30);
  soft_blob(cr, 150, 60, 60, hex(0xb04a8a), 0.22);
  stars(cr, 240, 320, 170, 7);
  // A small ringed planet far away.
  radial(cr, 196, 58, 1, 14, hex(0xffcf8a), hex(0xc0603a));
  cairo_arc(cr, 200, 62, 11, 0, 2 * M_PI);
  cairo_fill(cr);
  // The ring is traced as a unit circle under a scale of 20 by 4.5. The state is restored before
  // stroking, so the 1.5 px line width is not stretched by that scale.
  cairo_save(cr);
  cairo_translate(cr, 200, 62);
  cairo_rotate(cr, -0.35);
  cairo_scale(cr, 20, 4.5);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  set(cr, hex(0xf0d8b0), 0.85);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void bg_forest(cairo_t* cr) {
  // Layers go from far to near: the sun's glow and disc, clouds, far hills, pale far trees, middle
  // hills, dark near trees and near hills. Each layer covers the bases of the one before.
  fill_sky(cr, 320, hex(0x8fd3f4), hex(0xe8f6d0));
  soft_blob(cr, 185, 70, 60, hex(0xfff6b0), 0.9);
  set(cr, hex(0xfff3a0));
  cairo_arc(cr, 185, 70, 16, 0, 2 * M_PI);
  cairo_fill(cr);
  puff_cloud(cr, 50, 60, 14, hex(0xffffff), hex(0xd8eef8));
  puff_cloud(cr, 150, 120, 10, hex(0xffffff), hex(0xd8eef8));
  hills(cr, 240, 205, 18, 170, 0.5, hex(0xc4e0d4), 320);
  // Trees sit 28 px apart, odd ones 7 px further right, with bases stepping 0, 3 and 6 px lower by
  // i % 3. For example, i = 1 gives x = 45 and ground 225.
  for (int i = 0; i < 9; ++i) tree(cr, 10 + i * 28 + (i % 2) * 7, 222 + (i % 3) * 3, 22, hex(0xb8d6dc), hex(0x9a9a96));
  hills(cr, 240, 250, 14, 130, 2.0, hex(0x94aab0), 320);
  for (int i = 0; i < 6; ++i) tree(cr, 22 + i * 42, 268 + (i % 2) * 4, 30, hex(0x2c5a40), hex(0x4a3424));
  hills(cr, 240, 290, 8, 90, 1.0, hex(0x3a6e48), 320);
}

void bg_clouds(cairo_t* cr) {
  fill_sky(cr, 320, hex(0x9fd6f6), hex(0xe6f5ff));
  soft_blob(cr, 60, 40, 80, hex(0xffffff), 0.35);
  puff_cloud(cr, 190, 50, 16, hex(0xffffff), hex(0xcfe2f6));
  puff_cloud(cr, 50, 120, 20, hex(0xffffff), hex(0xcfe2f6));
  puff_cloud(cr, 180, 175, 14, hex(0xffffff), hex(0xd6e8fa));
  puff_cloud(cr, 70, 235, 18, hex(0xf6fbff), hex(0xd6e8fa));
  puff_cloud(cr, 200, 275, 22, hex(0xf6fbff), hex(0xd6e8fa));
  // Birds, far away.
  set(cr, hex(0x355f90));
  cairo_set_line_width(cr, 1.2);
  // Each bird is two curves meeting at its point, with wing tips 4 px to each side and 2 px up.
  const double birds[3][2] = {{120, 80}, {132, 86}, {112, 90}};
  for (const auto& b : birds) {
    cairo_move_to(cr, b[0] - 4, b[1] - 2);
    cairo_curve_to(cr, b[0] - 2, b[1] - 3, b[0] - 1, b[1] - 1, b[0], b[1]);
    cairo_curve_to(cr, b[0] + 1, b[1] - 1, b[0] + 2, b[1] - 3, b[0] + 4, b[1] - 2);
    cairo_stroke(cr);
  }
}

void bg_dungeon(cairo_t* cr) {
  fill_sky(cr, 320, hex(0x2a2438), hex(0x1a1624));
  rng rnd(41);
  // Rows are 12 px apart. 320 / 12 + 1 = 27 rows reach y 324, so the bottom edge is covered.
  for (int row = 0; row < 320 / 12 + 1; ++row) {
    // Odd rows shift by half a 24 px brick so the joints stagger; starting at x = -12 also covers
    // the left edge.
    const int off = (row & 1) ? 12 : 0;
    for (int x = -off; x < 240; x += 24) {
      const rgb b = mix(hex(0x37304a), hex(0x3f3855), rnd.uniform());
      set(cr, b);
      // Each brick is 22 x 10 inside its 24 x 12 cell, so a 1 px gap of the backdrop shows as
      // mortar. A lighter 1 px line marks its top.
      cairo_rectangle(cr, x + 1, row * 12 + 1, 22, 10);
      cairo_fill(cr);
      set(cr, shade(b, 1.1));
      cairo_rectangle(cr, x + 1, row * 12 + 1, 22, 1);
      cairo_fill(cr);
    }
  }
  // An arched window with a moonlit sky.
  cairo_save(cr);
  cairo_move_to(cr, 96, 120);
  cairo_line_to(cr, 96, 80);
  // Angles from pi to 2 pi run over the top in cairo's downward y, giving the round head of the
  // window from x 96 to 144.
  cairo_arc(cr, 120, 80, 24, M_PI, 2 * M_PI);
  cairo_line_to(cr, 144, 120);
  cairo_close_path(cr);
  set(cr, hex(0x151030));
  // The preserved path becomes the clip, so the moon below stays inside the window until the
  // restore.
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  set(cr, hex(0xe8e4ff));
  cairo_arc(cr, 130, 75, 8, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, hex(0x151030));
  // A second disc in the window colour, offset up and right, cuts the moon down to a crescent.
  cairo_arc(cr, 134, 72, 7, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
  set(cr, hex(0x2a2438));
  // The bars cross inside the window and run from the arch's top at y 56 down to its sill at y
  // 120.
  cairo_rectangle(cr, 119, 56, 2, 64);
  cairo_rectangle(cr, 96, 92, 48, 2);
  cairo_fill(cr);
  // Two torches with their glow.
  for (int i = 0; i < 2; ++i) {
    const double x = i ? 204 : 36, y = 150;
    // The glow goes first so the handle, bracket and flame are drawn over it.
    soft_blob(cr, x, y - 8, 46, hex(0xffa040), 0.35);
    set(cr, hex(0x5a3a22));
    cairo_rectangle(cr, x - 2, y - 4, 4, 14);
    cairo_fill(cr);
    set(cr, hex(0x807890));
    cairo_rectangle(cr, x - 4, y - 4, 8, 2);
    cairo_fill(cr);
    set(cr, hex(0xff8a20));
    cairo_move_to(cr, x - 4, y - 6);
    cairo_curve_to(cr, x - 5, y - 12, x, y - 14, x, y - 20);
    cairo_curve_to(cr, x + 3, y - 14, x + 6, y - 11, x + 4, y - 6);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, hex(0xffe080));
    cairo_arc(cr, x, y - 9, 2.2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // The blob is centred below the canvas, so only its upper part darkens the bottom rows.
  soft_blob(cr, 120, 330, 170, hex(0x000000), 0.45);
}

void bg_cliff(cairo_t* cr) {
  // The sky uses four colour stops, which the two-colour fill_sky cannot give.
  cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, 320);
  cairo_pattern_add_color_stop_rgb(pat, 0.0, 0.72, 0.72, 0.78);
  cairo_pattern_add_color_stop_rgb(pat, 0.45, 0.84, 0.80, 0.78);
  cairo_pattern_add_color_stop_rgb(pat, 0.8, 0.93, 0.88, 0.80);
  cairo_pattern_add_color_stop_rgb(pat, 1.0, 0.98, 0.94, 0.86);
  cairo_set_source(cr, pat);
  cairo_paint(cr);
  cairo_pattern_destroy(pat);
  // The sun sits low, so the first ridge at y 240 ± 30 hides part of it.
  soft_blob(cr, 120, 230, 70, hex(0xfff6e0), 0.8);
  set(cr, hex(0xfffaf0));
  cairo_arc(cr, 120, 232, 20, 0, 2 * M_PI);
  cairo_fill(cr);
  hills(cr, 240, 240, 30, 110, 0.3, hex(0xb8b0b0), 320);
  hills(cr, 240, 268, 22, 80, 2.3, hex(0x3e3848), 320);
  hills(cr, 240, 296, 12, 60, 4.0, hex(0x2a2632), 320);
  set(cr, hex(0x2c2838));
  cairo_set_line_width(cr, 1.2);
  const double birds[2][2] = {{70, 120}, {84, 112}};
  for (const auto& b : birds) {
    cairo_move_to(cr, b[0] - 4, b[1] - 2);
    cairo_curve_to(cr, b[0] - 2, b[1] - 3, b[0] - 1, b[1] - 1, b[0], b[1]);
    cairo_curve_to(cr, b[0] + 1, b[1] - 1, b[0] + 2, b[1] - 3, b[0] + 4, b[1] - 2);
    cairo_stroke(cr);
  }
}

void bg_ice(cairo_t* cr) {
  fill_sky(cr, 320, hex(0xc8e8f0), hex(0xf4fbfd));
  // Aurora ribbons.
  for (int i = 0; i < 3; ++i) {
    // The three ribbons step lower and thinner (widths 9, 7, 5), and the middle one is brighter.
    cairo_move_to(cr, -10, 60 + i * 18);
    cairo_curve_to(cr, 60, 20 + i * 18, 140, 110 + i * 10, 250, 50 + i * 20);
    set(cr, i == 1 ? hex(0xffffff) : hex(0xe0f6fa), 0.5);
    cairo_set_line_width(cr, 9 - i * 2);
    cairo_stroke(cr);
  }
  // Snowy mountains.
  const double peaks[4][3] = {{40, 170, 70}, {125, 140, 90}, {205, 175, 70}, {90, 200, 60}};
  for (const auto& p : peaks) {
    cairo_move_to(cr, p[0] - p[2], 300);
    cairo_line_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[0] + p[2], 300);
    cairo_close_path(cr);
    set(cr, hex(0xaec8d2));
    cairo_fill(cr);
    // The cap is a six-point polygon whose lower edge zigzags between 24 and 32 px below the peak.
    cairo_move_to(cr, p[0] - p[2] * 0.3, p[1] + 30);
    cairo_line_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[0] + p[2] * 0.3, p[1] + 30);
    cairo_line_to(cr, p[0] + p[2] * 0.12, p[1] + 24);
    cairo_line_to(cr, p[0], p[1] + 32);
    cairo_line_to(cr, p[0] - p[2] * 0.12, p[1] + 24);
    cairo_close_path(cr);
    set(cr, hex(0xf4fbff));
    cairo_fill(cr);
  }
  hills(cr, 240, 270, 8, 120, 1.0, hex(0xd8eef8), 320);
  rng rnd(5);
  // Sixty flakes; every fourth one (15 in all) also gets a 3 x 3 plus.
  for (int i = 0; i < 60; ++i) {
    set(cr, hex(0xffffff), 0.85);
    const double x = std::floor(rnd.range(0, 240)), y = std::floor(rnd.range(0, 320));
    cairo_rectangle(cr, x, y, 1, 1);
    if (i % 4 == 0) {
      cairo_rectangle(cr, x - 1, y, 3, 1);
      cairo_rectangle(cr, x, y - 1, 1, 3);
    }
    cairo_fill(cr);
  }
}

void bg_marble(cairo_t* cr) {
  fill_sky(cr, 320, hex(0xf2f2f0), hex(0xd6d6d4));
  // Arches between columns, with a soft sky beyond.
  for (int i = 0; i < 3; ++i) {
    // Arches are 60 px wide at x0 = 12, 88 and 164, so each fits between two columns.
    const double x0 = 12 + i * 76, w = 60;
    cairo_move_to(cr, x0, 280);
    cairo_line_to(cr, x0, 110);
    cairo_arc(cr, x0 + w / 2, 110, w / 2, M_PI, 2 * M_PI);
    cairo_line_to(cr, x0 + w, 280);
    cairo_close_path(cr);
    vgrad(cr, 80, 280, hex(0x9ccbe8), hex(0xe9f3f0));
    cairo_fill(cr);
  }
  for (int i = 0; i < 4; ++i) {
    // Columns 16 px wide sit at x = 4, 80, 156 and 232; the last one runs past the right edge and
    // is cut off.
    const double x = 4 + i * 76;
    vgrad(cr, 0, 0, hex(0xffffff), hex(0xffffff));
    // A horizontal gradient across the column darkens both edges and peaks 40 % in, which shades
    // it round.
    cairo_pattern_t* pat = cairo_pattern_create_linear(x, 0, x + 16, 0);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.80, 0.80, 0.80);
    cairo_pattern_add_color_stop_rgb(pat, 0.4, 1.0, 1.0, 0.99);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.72, 0.72, 0.72);
    cairo_set_source(cr, pat);
    cairo_rectangle(cr, x, 60, 16, 240);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    set(cr, hex(0xa8a8a8), 0.6);
    // Flutes lie at k = 3, 7, 11 and 15, four 1 px lines per column.
    for (int k = 3; k < 16; k += 4) {
      cairo_rectangle(cr, x + k, 66, 1, 226);
      cairo_fill(cr);
    }
    set(cr, hex(0xe4e4e2));
    cairo_rectangle(cr, x - 3, 56, 22, 6);
    cairo_rectangle(cr, x - 3, 292, 22, 6);
    cairo_fill(cr);
  }
  set(cr, hex(0xe8e2d8));
  // The frieze covers the columns' tops, with a dark line and a row of small squares every 10 px.
  cairo_rectangle(cr, 0, 40, 240, 16);
  cairo_fill(cr);
  set(cr, hex(0x8a8478));
  cairo_rectangle(cr, 0, 52, 240, 2);
  cairo_fill(cr);
  for (int x = 4; x < 240; x += 10) {
    set(cr, hex(0xc4beb2));
    cairo_rectangle(cr, x, 44, 5, 5);
    cairo_fill(cr);
  }
}

// ---- ground strips ----

void strip(const char* name, double d, void (*paint)(cairo_t*, int)) {
  // Each strip is 240 x strip_h. The clip to rows s and below is set before the painter runs, so
  // even its cairo_paint calls leave every row above the surface clear.
  canvas c(240, strip_h);
  const int s = surface_row(d);
  cairo_rectangle(c.cr, 0, s, 240, strip_h - s);
  cairo_clip(c.cr);
  paint(c.cr, s);
  // The outline is drawn in ink around the whole picture once the painting is done.
  picture p = to_picture(name, c, true);
  outline(p, ink, 0.6, false);
  add(std::move(p));
}

void ground_space(cairo_t* cr, int s) {
  // The craters' y range stops 4 rows short of the bottom and starts 6 rows below the surface,
  // keeping them off the highlight line.
  vgrad(cr, s, strip_h, hex(0xb8b4c8), hex(0x5c5670));
  cairo_paint(cr);
  rng rnd(3);
  for (int i = 0; i < 14; ++i) {
    const double x = rnd.range(0, 240), y = rnd.range(s + 6, strip_h - 4), r = rnd.range(3, 9);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Each crater is an ellipse squashed to 0.45 of its width, with a lighter, flatter ellipse 1
    // px lower inside it.
    cairo_scale(cr, r, r * 0.45);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    set(cr, hex(0x6e6884));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y + 1);
    cairo_scale(cr, r * 0.8, r * 0.3);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    set(cr, hex(0x8e88a4));
    cairo_fill(cr);
  }
  set(cr, hex(0xe2def0));
  cairo_rectangle(cr, 0, s, 240, 2);
  cairo_fill(cr);
}

void ground_forest(cairo_t* cr, int s) {
  vgrad(cr, s, strip_h, hex(0x8a5a2e), hex(0x5a3618));
  cairo_paint(cr);
  rng rnd(9);
  for (int i = 0; i < 40; ++i) {
    set(cr, hex(0x4a2c12), 0.8);
    // Each pass draws one dark 2 x 1 speck and one light 1 x 1 speck, both at least 8 rows below
    // the surface, under the grass.
    cairo_rectangle(cr, std::floor(rnd.range(0, 240)), std::floor(rnd.range(s + 8, strip_h)), 2, 1);
    cairo_fill(cr);
    set(cr, hex(0xb0804c), 0.8);
    cairo_rectangle(cr, std::floor(rnd.range(0, 240)), std::floor(rnd.range(s + 8, strip_h)), 1, 1);
    cairo_fill(cr);
  }
  set(cr, hex(0x3e9a36));
  cairo_rectangle(cr, 0, s, 240, 6);
  cairo_fill(cr);
  for (int x = 0; x < 240; x += 2) {
    // x is even, so x * 5 % 4 alternates between 0 and 2, and the blades hang 1 or 3 px (x = 0
    // gives 1, x = 2 gives 3). All blades are filled in one go.
    cairo_rectangle(cr, x, s + 6, 1, 1 + (x * 5 % 4));
  }
  cairo_fill(cr);
  set(cr, hex(0x8ee05a));
  cairo_rectangle(cr, 0, s, 240, 2);
  cairo_fill(cr);
  for (int x = 3; x < 240; x += 17) {  // little flowers in the grass
    set(cr, (x / 17) % 2 ? hex(0xffe24a) : hex(0xff8fb8));
    cairo_rectangle(cr, x, s + 3, 2, 2);
    cairo_fill(cr);
  }
}

void ground_clouds(cairo_t* cr, int s) {
  vgrad(cr, s, strip_h, hex(0xffffff), hex(0xbcd6f2));
  cairo_paint(cr);
  for (int row = 0; row < 3; ++row) {
    // Each row of radius-13 puffs starts 9 px further right and 14 px lower, running from before x
    // 0 to past x 240 so both edges are covered.
    for (int x = -10 + row * 9; x < 260; x += 26) {
      set(cr, row == 2 ? hex(0xb0cdee) : (row == 1 ? hex(0xd2e4f8) : hex(0xeaf3fd)));
      cairo_arc(cr, x, s + 14 + row * 14, 13, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  set(cr, hex(0xffe27a));
  cairo_rectangle(cr, 0, s, 240, 2);
  cairo_fill(cr);
  set(cr, hex(0xd9a934));
  cairo_rectangle(cr, 0, s + 2, 240, 1);
  cairo_fill(cr);
}

void ground_dungeon(cairo_t* cr, int s) {
  set(cr, hex(0x2c2638));
  cairo_paint(cr);
  rng rnd(13);
  // Rows continue while their top is still on the canvas. For Dungeon, s = 28, giving six rows
  // (row 5 starts at 78 and is cut off).
  for (int row = 0; row * 10 + s < strip_h; ++row) {
    const int off = (row & 1) ? 16 : 0;
    for (int x = -off; x < 240; x += 32) {
      const rgb b = mix(hex(0x6a6080), hex(0x574e6c), rnd.uniform());
      set(cr, shade(b, 1.0 - row * 0.08));
      cairo_rectangle(cr, x + 1, s + row * 10 + 1, 30, 8);
      cairo_fill(cr);
    }
  }
  set(cr, hex(0x9a90b4));
  cairo_rectangle(cr, 0, s, 240, 2);
  cairo_fill(cr);
}

void ground_cliff(cairo_t* cr, int s) {
  vgrad(cr, s, strip_h, hex(0xc0784a), hex(0x6a3a2a));
  cairo_paint(cr);
  rng rnd(17);
  for (int i = 0; i < 22; ++i) {
    // Starting x may be as low as -10, so some cracks come in from the left edge. Each crack runs
    // 8 to 22 px right and drifts 2 px up to 3 px down.
    const double x = rnd.range(-10, 240), y = rnd.range(s + 5, strip_h);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + rnd.range(8, 22), y + rnd.range(-2, 3));
    set(cr, hex(0x7a4030), 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  set(cr, hex(0x6aa04a));
  cairo_rectangle(cr, 0, s, 240, 3);
  cairo_fill(cr);
  set(cr, hex(0xa6d070));
  cairo_rectangle(cr, 0, s, 240, 1);
  cairo_fill(cr);
}

void ground_ice(cairo_t* cr, int s) {
  vgrad(cr, s, strip_h, hex(0x9fd4f0), hex(0x3f7ab8));
  cairo_paint(cr);
  set(cr, hex(0xd8f2ff), 0.7);
  cairo_set_line_width(cr, 1);
  for (int x = 0; x < 240; x += 30) {
    cairo_move_to(cr, x + 4, s + 12);
    cairo_line_to(cr, x + 14, s + 30);
    cairo_line_to(cr, x + 10, s + 44);
    cairo_stroke(cr);
  }
  set(cr, hex(0xffffff));
  cairo_rectangle(cr, 0, s, 240, 5);
  cairo_fill(cr);
  for (int x = 0; x < 240; x += 12) {  // snow hanging over the ice
    // Arcs from 0 to pi bulge downward in cairo's y, so each half-disc hangs under the 5 px snow
    // band.
    cairo_arc(cr, x + 6, s + 5, 3, 0, M_PI);
    cairo_fill(cr);
  }
  set(cr, hex(0xc9e6f6));
  // This line is drawn last so it lies over the seam between the band and the hanging snow.
  cairo_rectangle(cr, 0, s + 4, 240, 1);
  cairo_fill(cr);
}

void ground_marble(cairo_t* cr, int s) {
  // There is no base fill; the 4 px band and the tiles from s + 4 down cover every ground row. For
  // Marble, s = 26, and row 4 starts at 78 and runs off the bottom.
  for (int row = 0; row * 12 + s + 4 < strip_h; ++row) {
    for (int x = 0; x < 240; x += 12) {
      // Tile colour flips with the parity of column plus row, giving a checkerboard.
      const bool dark = ((x / 12) + row) & 1;
      set(cr, dark ? hex(0x8a7a66) : hex(0xf2ead8));
      cairo_rectangle(cr, x, s + 4 + row * 12, 12, 12);
      cairo_fill(cr);
    }
  }
  set(cr, hex(0xd9b04a));
  cairo_rectangle(cr, 0, s, 240, 4);
  cairo_fill(cr);
  set(cr, hex(0xfff0b0));
  cairo_rectangle(cr, 0, s, 240, 1);
  cairo_fill(cr);
}

// ---- middle layers ----

void layer_space() {
  canvas c(240, 320);
  cairo_t* cr = c.cr;
  // A big moon in the top left corner, clear of the pots' row, and a few
  // drifting rocks.
  radial(cr, -4, 12, 8, 80, hex(0x9adfd0), hex(0x2a6e86));
  // The moon is centred off canvas at -18, 30, so only its lower right part shows in the corner.
  // The spots drawn next lie within it.
  cairo_arc(cr, -18, 30, 56, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, hex(0x3f8aa0), 0.8);
  cairo_arc(cr, 16, 12, 8, 0, 2 * M_PI);
  cairo_arc(cr, 26, 58, 5, 0, 2 * M_PI);
  cairo_arc(cr, 2, 68, 9, 0, 2 * M_PI);
  cairo_fill(cr);
  // Each rock is a centre and a radius, flattened to 0.8 height and lit from the upper left, 0.3 r
  // off centre.
  const double rocks[4][3] = {{200, 120, 6}, {176, 150, 3.5}, {218, 240, 4.5}, {150, 36, 3}};
  for (const auto& r : rocks) {
    radial(cr, r[0] - r[2] * 0.3, r[1] - r[2] * 0.3, 0.5, r[2] * 1.3, hex(0xb0a090), hex(0x5a4a44));
    cairo_save(cr);
    cairo_translate(cr, r[0], r[1]);
    cairo_scale(cr, r[2], r[2] * 0.8);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
  }
  picture p = to_picture("Theme_Space_Layer1", c, true);
  outline(p, ink, 0.5, false);
  add(std::move(p));
}

void layer_cliff() {
  canvas c(240, 320);
  cairo_t* cr = c.cr;
  // Cliff faces at both sides, leaving the middle open.
  for (int side = 0; side < 2; ++side) {
    cairo_save(cr);
    if (side) {
      // The second side mirrors the same path across x = 240. The gradient set inside the mirror
      // flips with it, so both faces are dark at the screen edge.
      cairo_translate(cr, 240, 0);
      cairo_scale(cr, -1, 1);
    }
    cairo_move_to(cr, 0, 90);
    cairo_line_to(cr, 14, 96);
    cairo_line_to(cr, 20, 130);
    cairo_line_to(cr, 16, 170);
    cairo_line_to(cr, 26, 210);
    cairo_line_to(cr, 22, 260);
    cairo_line_to(cr, 30, 320);
    cairo_line_to(cr, 0, 320);
    cairo_close_path(cr);
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 30, 0);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.25, 0.22, 0.22);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.50, 0.45, 0.42);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    set(cr, hex(0x5a9a48));
    cairo_move_to(cr, 0, 88);
    cairo_line_to(cr, 15, 94);
    cairo_line_to(cr, 14, 98);
    cairo_line_to(cr, 0, 94);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, hex(0x4a2a28), 0.8);
    cairo_set_line_width(cr, 1);
    for (int k = 0; k < 6; ++k) {
      // Six cracks 32 px apart, the last at y 280.
      cairo_move_to(cr, 2, 120 + k * 32);
      cairo_line_to(cr, 14, 124 + k * 32);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }
  picture p = to_picture("Theme_Cliff_Layer1", c, true);
  outline(p, ink, 0.55, false);
  add(std::move(p));
}

// ---- keeping the scenery clear of the balls ----

// How far (CIEDE2000) every colour of the scenery keeps from every ball's
// colour, under normal vision and each simulated deficiency: the balls'
// test allows 20 over at most 2 % of a frame; the scenery keeps clear of it
// everywhere, with room for rounding.
constexpr double scenery_clearance = 21.5;

// The body colour of a ball picture as an eye sees it: the median of its
// inner pixels, leaving out its outline and its dark mark.
vision::lab ball_body(const picture& p, vision::sight s) {
  // The channels are kept apart so each can take its own median.
  std::vector<double> r, g, b;
  for (int y = 1; y + 1 < p.h; ++y)
    for (int x = 1; x + 1 < p.w; ++x) {
      // Only pixels whose four neighbours are all opaque count, which drops the outline and the
      // pixels touching it. The loops skip the border so every neighbour exists.
      if (!p.opaque(x, y) || !p.opaque(x - 1, y) || !p.opaque(x + 1, y) || !p.opaque(x, y - 1) ||
          !p.opaque(x, y + 1))
        continue;
      // The colour is converted and simulated for the given sight before it is measured, so the
      // body is what that eye sees.
      const vision::srgb c = vision::simulate(vision::from565(p.at(x, y)), s);
      // Pixels darker than L 25 are left out as the ball's dark mark.
      if (vision::to_lab(c).l < 25.0) continue;
      r.push_back(c.r);
      g.push_back(c.g);
      b.push_back(c.b);
    }
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    // nth_element places the element at index size / 2. For an even count this is the upper middle
    // value: {0.1, 0.2, 0.3, 0.4} gives 0.3. An empty channel yields 0.
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return vision::to_lab(vision::srgb{median(r), median(g), median(b)});
}

struct ball_bodies {
  // seen[s] matches vision::all_sights[s]. A missing ball is skipped in all four lists at once, so
  // they stay the same length.
  std::vector<vision::lab> seen[4];  // per sight, one per coloured ball
};

ball_bodies find_ball_bodies() {
  ball_bodies out;
  for (const char* n : {"Ball_32_Blue", "Ball_32_Gold", "Ball_32_Red", "Ball_24_Green", "Ball_24_Purple"}) {
    const picture* p = find(n);
    if (!p) continue;
    for (int s = 0; s < 4; ++s) out.seen[s].push_back(ball_body(*p, vision::all_sights[s]));
  }
  return out;
}

// The smallest distance of a colour from any ball, over every eye.
double nearest_ball(const ball_bodies& balls, rgb c) {
  // With no balls found, 1e9 comes back, so keep_clear moves nothing.
  double d = 1e9;
  for (int s = 0; s < 4; ++s) {
    // The scenery colour is simulated under the same sight as the ball bodies it is compared with.
    const vision::lab seen = vision::to_lab(vision::simulate(vision::srgb{c.r, c.g, c.b}, vision::all_sights[s]));
    for (const vision::lab& b : balls.seen[s]) d = std::min(d, vision::delta_e(seen, b));
  }
  return d;
}

// Moves each colour of a scenery picture that comes near a ball's colour
// just far enough away: towards its darker or its lighter self (keeping its
// hue), whichever needs the smaller step, and greyer if neither reaches.
void keep_clear(picture& p, const ball_bodies& balls) {
  // Results are cached by the original 565 value, so each distinct colour is searched once.
  // Unchanged colours are cached too.
  std::map<uint16_t, uint16_t> moved;
  for (uint16_t& v : p.px) {
    // Pixels equal to key stay as they are.
    if (v == key) continue;
    const auto it = moved.find(v);
    if (it != moved.end()) {
      v = it->second;
      continue;
    }
    const rgb c = from565(v);
    uint16_t out = v;
    if (nearest_ball(balls, c) < scenery_clearance) {
      // The grey target uses Rec. 709 luma weights on the values as stored.
      const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
      const rgb flat{l, l, l};
      bool found = false;
      // Steps grow by 1/40. At each step, darker is tried, then lighter, then greyer, and the
      // first candidate that clears wins, so the smallest step is used. If nothing clears by t =
      // 1, out keeps the original value.
      for (int step = 1; step <= 40 && !found; ++step) {
        const double t = step / 40.0;
        for (int towards = 0; towards < 3 && !found; ++towards) {
          rgb m = towards == 0 ? shade(c, 1.0 - t) : towards == 1 ? mix(c, rgb{1, 1, 1}, t)
                                                                 : mix(c, flat, t);
          if (nearest_ball(balls, m) >= scenery_clearance) {
            out = to565(m);
            found = true;
          }
        }
      }
    }
    moved[v] = out;
    v = out;
  }
}

}  // namespace

// Every picture must be added before the clearance pass, which looks them up by name. The balls
// must already be registered for find to see them.
void draw_themes() {
  background("Theme_Space_Background", bg_space);
  background("Theme_Forest_Background", bg_forest);
  background("Theme_Clouds_Background", bg_clouds);
  background("Theme_Dungeon_Background", bg_dungeon);
  background("Theme_Cliff_Background", bg_cliff);
  background("Theme_Ice_Background", bg_ice);
  background("Theme_Marble_Background", bg_marble);
  // Each strip's offset d sets its surface row; for example, -8.5 gives row 32 and 14.5 gives row
  // 55.
  strip("Theme_Space_Layer2", -8.5, ground_space);
  strip("Theme_Forest_Layer2", 14.5, ground_forest);
  strip("Theme_Clouds_Layer2", 7.5, ground_clouds);
  strip("Theme_Dungeon_Layer2", -12.5, ground_dungeon);
  strip("Theme_Cliff_Layer2", -3.5, ground_cliff);
  strip("Theme_Ice_Layer2", -7.5, ground_ice);
  strip("Theme_Marble_Layer2", -14.5, ground_marble);
  layer_space();
  layer_cliff();
  // The scenery keeps clear of the balls' colours for every eye.
  const ball_bodies balls = find_ball_bodies();
  // Only Space and Cliff have a Layer1. The null check skips the names that find does not return,
  // and each found picture is changed in place.
  for (const char* t : {"Space", "Forest", "Clouds", "Dungeon", "Cliff", "Ice", "Marble"})
    for (const char* part : {"_Background", "_Layer1", "_Layer2"})
      if (picture* p = find(std::string("Theme_") + t + part)) keep_clear(*p, balls);
}
