// tools/artgen/sprites.cpp - the play pieces: balls, the pin, pots, slings,
// rope textures, the selection band and the platforms.
//
// Geometry. A sprite of width w is drawn with its left column at
// cx - w / 2, so pixel column i covers [i - w/2, i - w/2 + 1) of the object's
// frame; likewise for rows. Quad textures are 64 x 64 and mapped one texel
// per pixel with the frame's origin at texel (32, 32) (pots) or per the
// sling's corners. Wherever an outline segment runs along a whole number,
// the solid side's pixel row (or column) next to it is the first visible
// one; a segment on a half (-9.5) runs through a visible row.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/artgen/art.h"

using namespace art;

namespace {

const rgb ink = hex(0x221830);

// The mark of each colour, so that the colours tell apart by shape alone:
// a ring (green), bars (blue), a plus (red), a cross (purple) and a
// triangle (gold). Drawn in a dark ink of the piece's own colour with a
// light edge below it, as if cut into the surface.
enum class mark_shape { none, ring, bars, plus, cross, triangle };

// Whether pixel (i, j) of a k x k cell (k odd) belongs to the mark.
bool mark_at(mark_shape m, int k, int i, int j) {
  const int r = (k - 1) / 2, x = i - r, y = j - r;
  switch (m) {
    case mark_shape::none: return false;
    case mark_shape::ring: return std::lround(std::hypot(x, y)) == r;
    case mark_shape::bars: return std::abs(y) == (r + 1) / 2;
    case mark_shape::plus: return x == 0 || y == 0;
    case mark_shape::cross: return std::abs(x) == std::abs(y);
    case mark_shape::triangle: {
      if (y == r) return true;
      const double half = (y + r) / 2.0;
      return std::fabs(std::abs(x) - half) < 0.75;
    }
  }
  return false;
}

rgb mark_ink(rgb base) { return mix(shade(base, 0.22), ink, 0.45); }

// Cuts a mark into a picture: `on(i, j)` over a w x h cell with its top
// left at (x0, y0); the pixels below a mark's stroke catch the light.
template <typename F>
void cut(picture& p, int w, int h, int x0, int y0, rgb base, F on) {
  const auto in = [&](int i, int j) { return i >= 0 && j >= 0 && i < w && j < h && on(i, j); };
  for (int j = 0; j <= h; ++j)
    for (int i = 0; i <= w; ++i) {
      const int x = x0 + i, y = y0 + j;
      if (!p.opaque(x, y)) continue;
      if (in(i, j)) p.at(x, y) = to565(mark_ink(base));
      else if (in(i - 1, j - 1) || in(i, j - 1))
        p.at(x, y) = to565(mix(from565(p.at(x, y)), shade(base, 1.5), 0.6));
    }
}

// The mark on a ball: a k x k cell (k odd) with its top left at (x0, y0).
void cut_mark(picture& p, mark_shape m, int k, int x0, int y0, rgb base) {
  cut(p, k, k, x0, y0, base, [&](int i, int j) { return mark_at(m, k, i, j); });
}

// The small marks along a pot's foot, 5 x 6 pixels, drawn by hand so that
// each shape still reads at this size and no two share half their pixels.
void cut_small_mark(picture& p, mark_shape m, int x0, int y0, rgb base) {
  static const char* const shapes[5][6] = {
      {".###.", "#...#", "#...#", "#...#", ".###.", "....."},  // ring
      {".....", "#####", ".....", "#####", ".....", "....."},  // bars
      {"..#..", "..#..", "#####", "..#..", "..#..", "....."},  // plus
      {"#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."},  // cross
      {".....", "..#..", ".#.#.", ".#.#.", "#...#", "#####"},  // triangle
  };
  if (m == mark_shape::none) return;
  const char* const* s = shapes[static_cast<int>(m) - 1];
  cut(p, 5, 6, x0, y0, base, [&](int i, int j) { return s[j][i] == '#'; });
}

// A glossy ball of radius r (pixels) centred in a square picture.
void ball(const char* name, int size, rgb base, double gloss, uint32_t style,
          mark_shape mark = mark_shape::none) {
  canvas c(size, size);
  cairo_t* cr = c.cr;
  const double cx = size / 2.0, cy = size / 2.0, r = size / 2.0 - 0.05;
  radial(cr, cx - r * 0.35, cy - r * 0.4, r * 0.1, r * 1.25, shade(base, 1.0 + gloss * 0.4),
         shade(base, mark == mark_shape::none ? 0.55 : 0.72));
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
  if (style == 1) {  // heavy: a band round the middle and two rivets
    set(cr, shade(base, 1.35));
    cairo_rectangle(cr, 0, cy - 1.5, size, 3);
    cairo_fill(cr);
    set(cr, shade(base, 0.6));
    cairo_rectangle(cr, 0, cy + 1.0, size, 1);
    cairo_fill(cr);
    set(cr, hex(0xd8dce6));
    cairo_arc(cr, cx - r * 0.45, cy, 0.9, 0, 2 * M_PI);
    cairo_arc(cr, cx + r * 0.45, cy, 0.9, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // Reflected light at the bottom and the shine at the top left (towards
  // the rim on a marked ball, clear of the mark).
  const bool marked = mark != mark_shape::none;
  set(cr, shade(base, 1.25), 0.55);
  cairo_save(cr);
  cairo_translate(cr, cx + r * 0.1, cy + r * (marked ? 0.72 : 0.62));
  cairo_scale(cr, r * 0.5, r * (marked ? 0.14 : 0.18));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  set(cr, rgb{1, 1, 1}, 0.95);
  cairo_save(cr);
  cairo_translate(cr, cx - r * (marked ? 0.48 : 0.36), cy - r * (marked ? 0.55 : 0.42));
  cairo_rotate(cr, -0.6);
  cairo_scale(cr, r * (marked ? 0.26 : 0.30), r * (marked ? 0.15 : 0.19));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  picture p = to_picture(name, c, true);
  if (marked) {
    const int k = size >= 21 ? 13 : 9;
    cut_mark(p, mark, k, (size - k) / 2, (size - k) / 2, base);
  }
  outline(p, ink, 0.8);
  add(std::move(p));
}

// Pot: a glazed pot seen from the front, cut open so the cup shows. Its
// outline is the physics one exactly: walls at frame x -27..-23 and
// 23..27 from the rim at y -23 down to the texture's bottom, the floor
// from y 24 down. Frame (x, y) is texel (x + 32, y + 32): the walls are
// texel columns 5..8 and 55..58 from row 9, the foot rows 56..63.
void pot(const char* name, rgb base, mark_shape mark) {
  canvas c(64, 64);
  cairo_t* cr = c.cr;
  cairo_translate(cr, 32, 32);
  // The body: lit from the left, rounding away to the right.
  cairo_pattern_t* pat = cairo_pattern_create_linear(-27, 0, 27, 0);
  const rgb l = shade(base, 1.35), m = base, d = shade(base, 0.74);
  cairo_pattern_add_color_stop_rgb(pat, 0.0, l.r, l.g, l.b);
  cairo_pattern_add_color_stop_rgb(pat, 0.4, m.r, m.g, m.b);
  cairo_pattern_add_color_stop_rgb(pat, 1.0, d.r, d.g, d.b);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  cairo_move_to(cr, -27, 32);
  cairo_line_to(cr, -27, -23);
  cairo_line_to(cr, -23, -23);
  cairo_line_to(cr, -23, 24);
  cairo_line_to(cr, 23, 24);
  cairo_line_to(cr, 23, -23);
  cairo_line_to(cr, 27, -23);
  cairo_line_to(cr, 27, 32);
  cairo_close_path(cr);
  cairo_fill(cr);
  picture p = to_picture(name, c, true);
  auto paint = [&](int x0, int x1, int y, rgb col, double amount) {
    for (int x = x0; x <= x1; ++x)
      if (p.opaque(x, y)) p.at(x, y) = to565(mix(from565(p.at(x, y)), col, amount));
  };
  const int walls[2][2] = {{5, 8}, {55, 58}};
  for (int side = 0; side < 2; ++side) {
    const int* w = walls[side];
    // The rim: a bright rolled lip with a shadow under it.
    paint(w[0], w[1], 9, shade(base, 1.8), 0.85);
    paint(w[0], w[1], 10, shade(base, 1.8), 0.85);
    paint(w[0], w[1], 11, shade(base, 1.35), 0.7);
    paint(w[0], w[1], 13, shade(base, 0.58), 0.75);
    // The wall is round: light on the side facing the light (the left
    // wall's outside, the right wall's inside), shade on the other.
    const int lit = side == 0 ? w[0] + 1 : w[1] - 1, dim = side == 0 ? w[1] - 1 : w[0] + 1;
    for (int y = 14; y < 55; ++y) {
      paint(lit, lit, y, shade(base, 1.5), 0.5);
      paint(dim, dim, y, shade(base, 0.7), 0.35);
    }
    for (int band : {26, 40}) {
      paint(w[0], w[1], band, shade(base, 0.62), 0.7);
      paint(w[0], w[1], band + 1, shade(base, 1.35), 0.5);
    }
    // Where the wall meets the foot.
    paint(w[0], w[1], 55, shade(base, 0.6), 0.7);
  }
  // The foot's front face: the floor's lit top edge, the marks, a darker
  // lower edge.
  paint(5, 58, 56, shade(base, 1.6), 0.7);
  paint(5, 58, 57, shade(base, 1.2), 0.4);
  for (int cx = 9; cx <= 54; cx += 9) cut_small_mark(p, mark, cx - 2, 57, base);
  // A dark outline round the outside; the edges facing into the cup get a
  // lighter one, so the thin walls keep their colour.
  picture inner = p;
  outline(p, ink, 0.85);
  outline(inner, ink, 0.5);
  for (int y = 9; y < 56; ++y)
    for (int x = 8; x <= 55; ++x) p.at(x, y) = inner.at(x, y);
  add(std::move(p));
}

// Wood grain over the current clip.
void wood(cairo_t* cr, double x, double y, double w, double h, rgb base, uint32_t seed) {
  set(cr, base);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  rng rnd(seed);
  for (int i = 0; i < static_cast<int>(h * 1.2); ++i) {
    const double yy = y + rnd.range(0, h);
    const double xx = x + rnd.range(-10, w);
    const double len = rnd.range(8, 30);
    set(cr, shade(base, rnd.uniform() < 0.6 ? 0.8 : 1.18), 0.8);
    cairo_rectangle(cr, std::floor(xx), std::floor(yy), std::floor(len), 1);
    cairo_fill(cr);
  }
}

// Slings: the bars the rig table draws from the halves of Sling1 and Sling2.
void slings() {
  const rgb oak = hex(0xc98b4f);
  {
    canvas c(64, 64);
    cairo_t* cr = c.cr;
    // Top half: kind 4, frame x -32..16 squeezed onto 64 texels.
    cairo_save(cr);
    cairo_translate(cr, 0, 16);
    cairo_scale(cr, 64.0 / 48.0, 1.0);
    cairo_translate(cr, 32, 0);
    cairo_move_to(cr, -32, -4);
    cairo_line_to(cr, -22, 2);
    cairo_line_to(cr, -12, -4);
    cairo_line_to(cr, 16, -4);
    cairo_line_to(cr, 16, 4);
    cairo_line_to(cr, -32, 4);
    cairo_close_path(cr);
    cairo_clip(cr);
    wood(cr, -40, -6, 64, 12, oak, 11);
    set(cr, shade(oak, 1.3));
    cairo_rectangle(cr, -12, -4, 28, 1);
    cairo_fill(cr);
    radial(cr, -0.3, -0.3, 0.2, 2.8, hex(0xf2f2f2), hex(0x707a86));
    cairo_arc(cr, 0, 0, 2.3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    // Bottom half: kind 5, frame x -32..32, two cradles.
    cairo_save(cr);
    cairo_translate(cr, 32, 48);
    cairo_move_to(cr, -32, -4);
    cairo_line_to(cr, -22, 2);
    cairo_line_to(cr, -12, -4);
    cairo_line_to(cr, 12, -4);
    cairo_line_to(cr, 22, 2);
    cairo_line_to(cr, 32, -4);
    cairo_line_to(cr, 32, 4);
    cairo_line_to(cr, -32, 4);
    cairo_close_path(cr);
    cairo_clip(cr);
    wood(cr, -32, -6, 64, 12, oak, 12);
    set(cr, shade(oak, 1.3));
    cairo_rectangle(cr, -12, -4, 24, 1);
    cairo_fill(cr);
    radial(cr, -0.3, -0.3, 0.2, 2.8, hex(0xf2f2f2), hex(0x707a86));
    cairo_arc(cr, 0, 0, 2.3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    picture p = to_picture("Sling1", c, true);
    outline(p, ink, 0.8);
    add(std::move(p));
  }
  {
    canvas c(64, 64);
    cairo_t* cr = c.cr;
    // Both halves: frame y -4.5..4.5 runs through texel rows 11 and 20.
    // Top half (kind 6): a sturdy beam.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 11, 64, 10);
    cairo_clip(cr);
    wood(cr, 0, 11, 64, 10, hex(0xb5763c), 21);
    set(cr, hex(0xe0a868));
    cairo_rectangle(cr, 0, 12, 64, 1);
    cairo_fill(cr);
    radial(cr, 31.7, 15.7, 0.2, 2.8, hex(0xf2f2f2), hex(0x707a86));
    cairo_arc(cr, 32, 16, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    // Bottom half (kind 7): a riveted blue girder.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 43, 64, 10);
    cairo_clip(cr);
    vgrad(cr, 43, 53, hex(0x8fb4e8), hex(0x2f4f8f));
    cairo_paint(cr);
    set(cr, hex(0x223a6a));
    cairo_rectangle(cr, 0, 47, 64, 1);
    cairo_fill(cr);
    for (int x = 4; x < 64; x += 8) {
      if (x == 28 || x == 36) continue;
      set(cr, hex(0xd7e4f7));
      cairo_rectangle(cr, x, 45, 1, 1);
      cairo_rectangle(cr, x, 50, 1, 1);
      cairo_fill(cr);
    }
    radial(cr, 31.7, 47.7, 0.2, 2.8, hex(0xf2f2f2), hex(0x707a86));
    cairo_arc(cr, 32, 48, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    picture p = to_picture("Sling2", c, true);
    outline(p, ink, 0.8);
    add(std::move(p));
  }
}

// Rope textures: only rows 0..7 show on a rope, repeating every 64 texels
// along it; the rest stays clear (a rig of kind 3 shows the whole texture,
// so it appears there as one rope along its top edge).
picture rope_picture(const char* name) {
  picture p;
  p.name = name;
  p.w = 64;
  p.h = 64;
  p.px.assign(64 * 64, key);
  return p;
}

void ropes() {
  {  // hemp: a twisted tan rope, rows 1..6
    picture p = rope_picture("Rope_Hemp");
    const rgb light = hex(0xe8c98a), mid = hex(0xc79a55), dark = hex(0x8a6230);
    for (int y = 1; y <= 6; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int s = (x + y * 2) & 7;
        rgb c = s < 3 ? light : (s < 6 ? mid : dark);
        if (y == 2 && s < 3) c = shade(light, 1.2);
        p.at(x, y) = to565(c);
      }
    }
    outline(p, ink, 0.75, false);
    add(std::move(p));
  }
  {  // chain: an open link seen flat, then one edge-on, every 16 texels
    picture p = rope_picture("Rope_Chain");
    const rgb hi = hex(0xe6ebf2), mid = hex(0xa3adba), lo = hex(0x5d6675);
    for (int x = 0; x < 64; ++x) {
      const int k = x & 15;
      for (int y = 0; y < 8; ++y) {
        bool on = false;
        rgb c = mid;
        if (k < 10) {  // flat link: a ring rows 1..6 with a hole in rows 3..4
          const bool end = k == 0 || k == 9;
          on = y >= 1 && y <= 6 && !(end && (y == 1 || y == 6));
          if (!end && (y == 3 || y == 4) && k >= 2 && k <= 7) on = false;
          c = y <= 2 ? hi : (y >= 5 ? lo : mid);
        } else {  // edge-on link: a bar rows 3..4 spanning the gap
          on = y == 3 || y == 4;
          c = y == 3 ? hi : lo;
        }
        if (on) p.at(x, y) = to565(c);
      }
    }
    outline(p, ink, 0.7, false);
    add(std::move(p));
  }
  {  // pole: a rigid wooden dowel with brass rings
    picture p = rope_picture("Rope_Pole");
    const rgb row_col[6] = {hex(0xf3d29a), hex(0xe3b56e), hex(0xd09a52),
                            hex(0xbd8543), hex(0x9c6a33), hex(0x7d5226)};
    for (int x = 0; x < 64; ++x) {
      for (int y = 1; y <= 6; ++y) {
        rgb c = row_col[y - 1];
        if ((x & 31) >= 29) c = mix(hex(0xffe07a), hex(0xa87a10), (y - 1) / 5.0);
        p.at(x, y) = to565(c);
      }
    }
    outline(p, ink, 0.75, false);
    add(std::move(p));
  }
  {  // strong: a thick red and white braided climbing rope, rows 0..7
    picture p = rope_picture("Rope_Strong");
    for (int x = 0; x < 64; ++x) {
      for (int y = 0; y < 8; ++y) {
        const int s = (x + y) & 7, t = (x - y + 64) & 7;
        rgb c = (s < 4) ? hex(0xe04848) : hex(0xf4f1ea);
        if (t == 0) c = shade(c, 0.72);
        if (y == 1 || y == 2) c = shade(c, 1.12);
        if (y >= 6) c = shade(c, 0.8);
        p.at(x, y) = to565(c);
      }
    }
    outline(p, ink, 0.75, false);
    add(std::move(p));
  }
  {  // selection: bright edges on rows 0-1 and 6-7, the rope showing between
    picture p = rope_picture("Rope_Selection");
    for (int x = 0; x < 64; ++x) {
      const rgb edge = (x & 3) < 2 ? hex(0xff5a1a) : hex(0xd02a6a);
      const rgb glow = (x & 7) < 6 ? hex(0xffe84a) : hex(0xffffff);
      p.at(x, 0) = to565(edge);
      p.at(x, 7) = to565(edge);
      p.at(x, 1) = to565(glow);
      p.at(x, 6) = to565(glow);
    }
    add(std::move(p));
  }
}

// Platforms: width 88 or 44 and height 24, so the frame's -9.5 top runs
// through row 2 and its 6.5 bottom through row 18: rows 2..18 are solid.
enum platform_look { metal, grass, cloud, brick, plank, marble, spring };

// What a platform look paints into: the canvas, clipped to the solid band
// from row `top` to row `bot` (hh = bot - top), and the picture's random
// numbers.
struct platform_band {
  cairo_t* cr;
  int w;
  double top, bot, hh;
  rng& rnd;
};

void paint_metal(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, bot = band.bot;
  vgrad(cr, top, bot, hex(0xc9d3e0), hex(0x55637a));
  cairo_paint(cr);
  set(cr, hex(0xeef3fa));
  cairo_rectangle(cr, 0, top + 1, w, 1);
  cairo_fill(cr);
  set(cr, hex(0x3c475a));
  cairo_rectangle(cr, 0, top + 10, w, 1);
  cairo_fill(cr);
  for (int x = 6; x < w; x += 16) {
    set(cr, hex(0x3c475a));
    cairo_rectangle(cr, x - 0.5, top + 4, 2, 2);
    cairo_rectangle(cr, x - 0.5, top + 13, 2, 2);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_rectangle(cr, x - 0.5, top + 4, 1, 1);
    cairo_rectangle(cr, x - 0.5, top + 13, 1, 1);
    cairo_fill(cr);
  }
}

void paint_grass(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, bot = band.bot;
  rng& rnd = band.rnd;
  vgrad(cr, top, bot, hex(0xa8703a), hex(0x6e4420));
  cairo_paint(cr);
  for (int i = 0; i < w / 3; ++i) {
    set(cr, hex(0x5a3518), 0.8);
    cairo_rectangle(cr, std::floor(rnd.range(0, w)), std::floor(rnd.range(top + 7, bot)), 2, 1);
    cairo_fill(cr);
  }
  set(cr, hex(0x4caf3c));
  cairo_rectangle(cr, 0, top, w, 5);
  cairo_fill(cr);
  set(cr, hex(0x8fe05a));
  cairo_rectangle(cr, 0, top, w, 2);
  cairo_fill(cr);
  for (int x = 0; x < w; x += 3) {  // grass hanging over the earth
    set(cr, hex(0x4caf3c));
    cairo_rectangle(cr, x, top + 5, 1, 1 + (x * 7 % 3));
    cairo_fill(cr);
  }
}

void paint_cloud(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, bot = band.bot;
  vgrad(cr, top, bot, hex(0xffffff), hex(0xb9d3f0));
  cairo_paint(cr);
  for (int x = -4; x < w + 8; x += 11) {
    set(cr, hex(0xe6f0fb));
    cairo_arc(cr, x, bot + 2, 6, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  set(cr, hex(0xffe680));
  cairo_rectangle(cr, 0, top, w, 2);
  cairo_fill(cr);
  set(cr, hex(0xe0b030));
  cairo_rectangle(cr, 0, top + 2, w, 1);
  cairo_fill(cr);
}

void paint_brick(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top;
  rng& rnd = band.rnd;
  set(cr, hex(0x5b5570));
  cairo_paint(cr);
  for (int row = 0; row < 3; ++row) {
    const double y = top + row * 6;
    const int off = (row & 1) ? 7 : 0;
    for (int x = -off; x < w; x += 14) {
      const rgb b = mix(hex(0x8a83a6), hex(0x7a7396), rnd.uniform());
      set(cr, b);
      cairo_rectangle(cr, x + 1, y + 1, 12, 4);
      cairo_fill(cr);
      set(cr, shade(b, 1.25));
      cairo_rectangle(cr, x + 1, y + 1, 12, 1);
      cairo_fill(cr);
    }
  }
}

void paint_plank(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, hh = band.hh;
  wood(cr, 0, top, w, hh, hex(0xc08040), static_cast<uint32_t>(w));
  set(cr, hex(0xe9b777));
  cairo_rectangle(cr, 0, top, w, 1);
  cairo_fill(cr);
  set(cr, hex(0x7a4a20));
  cairo_rectangle(cr, 0, top + 8, w, 1);
  cairo_fill(cr);
  for (int x = 4; x < w; x += w / 2 - 4) {
    set(cr, hex(0x3a3a44));
    cairo_rectangle(cr, x, top + 3, 2, 2);
    cairo_rectangle(cr, x, top + 12, 2, 2);
    cairo_fill(cr);
    set(cr, hex(0xc8ccd8));
    cairo_rectangle(cr, x, top + 3, 1, 1);
    cairo_rectangle(cr, x, top + 12, 1, 1);
    cairo_fill(cr);
  }
}

void paint_marble(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, bot = band.bot;
  rng& rnd = band.rnd;
  vgrad(cr, top, bot, hex(0xfbf7ee), hex(0xd8d0c0));
  cairo_paint(cr);
  set(cr, hex(0xb8ad9a), 0.9);
  cairo_set_line_width(cr, 1);
  for (int i = 0; i < w / 20 + 1; ++i) {
    double x = rnd.range(0, w), y = top + 4;
    cairo_move_to(cr, x, y);
    for (int k = 0; k < 4; ++k) {
      x += rnd.range(-4, 6);
      y += 3.5;
      cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
  }
  set(cr, hex(0xe2b84a));
  cairo_rectangle(cr, 0, top, w, 2);
  cairo_rectangle(cr, 0, bot - 2, w, 2);
  cairo_fill(cr);
}

void paint_spring(const platform_band& band) {
  cairo_t* cr = band.cr;
  const int w = band.w;
  const double top = band.top, bot = band.bot, hh = band.hh;
  // Rubber top, zigzag springs and a steel base; the ends are solid posts.
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  for (int x = 9; x < w - 6; x += 11) {
    cairo_move_to(cr, x, top + 6);
    for (int k = 0; k < 5; ++k) cairo_line_to(cr, x + ((k % 2) ? -3 : 3), top + 7.5 + k * 1.6);
    cairo_line_to(cr, x, bot - 4);
    set(cr, hex(0xf2c230));
    cairo_stroke(cr);
  }
  vgrad(cr, top, top + 6, hex(0xff7ab8), hex(0xc0206a));
  cairo_rectangle(cr, 0, top, w, 6);
  cairo_fill(cr);
  set(cr, hex(0xffc8e0));
  cairo_rectangle(cr, 2, top + 1, w - 4, 1);
  cairo_fill(cr);
  vgrad(cr, bot - 4, bot, hex(0xc8d2e0), hex(0x5a6472));
  cairo_rectangle(cr, 0, bot - 4, w, 4);
  cairo_fill(cr);
  vgrad(cr, top, bot, hex(0xb8c2d0), hex(0x6a7482));
  cairo_rectangle(cr, 0, top + 6, 3, hh - 6);
  cairo_rectangle(cr, w - 3, top + 6, 3, hh - 6);
  cairo_fill(cr);
}

void platform(const char* name, int w, platform_look look) {
  canvas c(w, 24);
  cairo_t* cr = c.cr;
  const double top = 2, bot = 19, hh = bot - top;
  cairo_rectangle(cr, 0, top, w, hh);
  cairo_clip(cr);
  rng rnd(static_cast<uint32_t>(w * 131 + look * 7 + 3));
  const platform_band band{cr, w, top, bot, hh, rnd};
  switch (look) {
    case metal:
      paint_metal(band);
      break;
    case grass:
      paint_grass(band);
      break;
    case cloud:
      paint_cloud(band);
      break;
    case brick:
      paint_brick(band);
      break;
    case plank:
      paint_plank(band);
      break;
    case marble:
      paint_marble(band);
      break;
    case spring:
      paint_spring(band);
      break;
  }
  picture p = to_picture(name, c, true);
  // The outline follows only the visible shape; the spring coils leave
  // holes whose edges are outlined too.
  outline(p, ink, 0.8);
  add(std::move(p));
}

}  // namespace

void draw_sprites() {
  // The five ball colours; each pot wears its balls' colour and mark.
  const rgb blue = hex(0x2f7cf0), gold = hex(0xf2b010), red = hex(0xe8333c), green = hex(0x34b84a),
            purple = hex(0x9a4ee0);
  ball("Ball_32_Blue", 17, blue, 1.0, 0, mark_shape::bars);
  ball("Ball_32_Gold", 17, gold, 1.0, 0, mark_shape::triangle);
  ball("Ball_32_Red", 17, red, 1.0, 0, mark_shape::plus);
  ball("Ball_32_Steel", 17, hex(0xa5b0bd), 1.3, 0);
  ball("Ball_32_Heavy", 17, hex(0x4a4f5e), 0.8, 1);
  ball("Ball_24_Green", 23, green, 1.0, 0, mark_shape::ring);
  ball("Ball_24_Purple", 23, purple, 1.0, 0, mark_shape::cross);
  ball("Ball_4_Blue", 7, hex(0x5b8fd0), 1.2, 0);

  pot("Pot_Red", red, mark_shape::plus);
  pot("Pot_Gold", gold, mark_shape::triangle);
  pot("Pot_Blue", blue, mark_shape::bars);
  pot("Pot_Green", green, mark_shape::ring);
  pot("Pot_Purple", purple, mark_shape::cross);

  slings();
  ropes();

  platform("Platform1", 88, metal);
  platform("Platform2", 44, metal);
  platform("Platform3", 88, grass);
  platform("Platform4", 44, grass);
  platform("Platform5", 88, cloud);
  platform("Platform6", 44, cloud);
  platform("Platform7", 88, brick);
  platform("Platform8", 44, brick);
  platform("Platform9", 88, plank);
  platform("Platform10", 44, plank);
  platform("Platform11", 88, marble);
  platform("Platform12", 44, marble);
  platform("Platform_Special1", 88, spring);
  platform("Platform_Special2", 44, spring);
}
