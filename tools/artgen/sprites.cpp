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
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tools/artgen/art.h"

using namespace art;

namespace {

const rgb ink = hex(0x221830);

// The mark of each colour, so that the colours tell apart by shape alone:
// a ring (green), bars (blue), a plus (red), a cross (purple) and a
// triangle (gold). Drawn in a dark ink of the piece's own colour with a
// light edge below it, as if cut into the surface. Every stroke is at
// least two pixels wide, so that the marks survive at the game's own scale.
enum class mark_shape { none, ring, bars, plus, cross, triangle };

// Whether pixel (i, j) of a k x k cell (k odd, 9 or more) belongs to the mark.
bool mark_at(mark_shape m, int k, int i, int j) {
  const int r = (k - 1) / 2, x = i - r, y = j - r, ax = std::abs(x), ay = std::abs(y);
  switch (m) {
    case mark_shape::none: return false;
    case mark_shape::ring: {
      const double d = std::hypot(x, y);
      return d <= r + 0.45 && d >= r - 1.9;
    }
    case mark_shape::bars: {
      const int a = (r + 1) / 2;
      return (ay == a || ay == a + 1) && ax <= r - (ay == r ? 1 : 0);
    }
    case mark_shape::plus: return (ax <= 1 && ay <= r - 1) || (ay <= 1 && ax <= r - 1);
    case mark_shape::cross: return (ax == ay || ax == ay + 1 || ay == ax + 1) && ax <= r - 1 && ay <= r - 1;
    case mark_shape::triangle: {
      // Apex at the top, base on the two bottom rows, sides two pixels wide.
      if (y >= r - 1) return true;
      const double half = (y + r) / 2.0;  // the side's distance from the axis
      return ax <= std::max(1.0, half + 0.5) && ax >= half - 1.5;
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

// The small marks along a pot's foot, 6 x 6 pixels between its lit top
// edge and its bottom, drawn by hand so that each shape reads at this size
// with strokes two pixels wide.
void cut_small_mark(picture& p, mark_shape m, int x0, int y0, rgb base) {
  static const char* const shapes[5][6] = {
      {".####.", "######", "##..##", "##..##", "######", ".####."},  // ring
      {"######", "######", "......", "......", "######", "######"},  // bars
      {"..##..", "..##..", "######", "######", "..##..", "..##.."},  // plus
      {"##..##", "######", ".####.", ".####.", "######", "##..##"},  // cross
      {"..##..", "..##..", ".####.", ".####.", "######", "######"},  // triangle
  };
  if (m == mark_shape::none) return;
  const char* const* s = shapes[static_cast<int>(m) - 1];
  cut(p, 6, 6, x0, y0, base, [&](int i, int j) { return s[j][i] == '#'; });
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

// Pot: a glazed pot seen from the front and a little above, cut open so
// that the balls in it show against its dark inside. Its outline is the
// physics one exactly: walls at frame x -27..-23 and 23..27 from the rim at
// y -23 down to the texture's bottom, the floor from y 24 down. Frame (x, y)
// is texel (x + 32, y + 32): the pot fills texel columns 5..58 from row 9,
// the walls are columns 5..8 and 55..58, the foot rows 56..63, and the
// inside columns 9..54, rows 9..55 (nothing collides there; balls are drawn
// over it).
void pot(const char* name, rgb base, mark_shape mark) {
  picture p;
  p.name = name;
  p.w = 64;
  p.h = 64;
  p.px.assign(64 * 64, key);
  const rgb lit = shade(base, 1.45), hi = shade(base, 1.9), dark = shade(base, 0.62);
  const rgb deep = mix(shade(base, 0.30), ink, 0.55);   // the inside, under the rim
  const rgb floor_c = mix(shade(base, 0.55), ink, 0.3);  // the inside's floor
  // Glaze across the body: lit from the upper left, rounding away to the
  // right (a cylinder: light at a quarter of the width, dark at the edge).
  const auto glaze = [&](int x) {
    const double u = (x - 5) / 53.0;  // 0..1 across the pot
    const double t = std::fabs(u - 0.28) / 0.72;
    return u < 0.28 ? mix(lit, base, t * 2.0) : mix(base, dark, std::min(1.0, t * 1.2));
  };
  const auto put = [&](int x, int y, rgb c) { p.at(x, y) = to565(c); };
  for (int y = 9; y < 64; ++y)
    for (int x = 5; x <= 58; ++x) put(x, y, glaze(x));
  // The inside: the glaze seen through the open front, in shadow: darker
  // than the walls, still round (lighter on the left), darkest under the
  // rim; the floor an ellipse the balls rest on.
  for (int y = 9; y <= 55; ++y)
    for (int x = 9; x <= 54; ++x) {
      const double v = std::clamp((y - 14) / 30.0, 0.0, 1.0);
      rgb c = mix(mix(glaze(x), ink, 0.62), deep, 0.35);
      c = mix(mix(deep, ink, 0.2), c, v);
      const double fx = (x - 31.5) / 23.0, fy = (y - 53.5) / 3.2;
      if (fx * fx + fy * fy <= 1.0) c = mix(floor_c, glaze(x), 0.25);
      put(x, y, c);
    }
  // Hoops of darker glaze round the body, curving with it.
  for (int x = 5; x <= 58; ++x) {
    const double u = (x - 31.5) / 27.0;
    const int bend = static_cast<int>(std::lround(4.0 * (1 - u * u)));
    for (int band : {30, 44}) {
      const int y = band + bend;
      put(x, y, mix(from565(p.at(x, y)), ink, 0.35));
      put(x, y + 1, mix(from565(p.at(x, y + 1)), hi, 0.18));
    }
  }
  // The rim: a rolled lip round an elliptical mouth, seen a little from
  // above: the back of the lip a thin lit arc, the front a thicker one
  // across the mouth, full and bright over the walls.
  const double mcx = 31.5, mcy = 13.0, mrx = 23.5, mry = 3.4;
  for (int y = 9; y <= 19; ++y)
    for (int x = 5; x <= 58; ++x) {
      const double u = (x - mcx) / mrx, v = (y - mcy) / mry;
      const double d = u * u + v * v;  // < 1 inside the mouth
      const double ou = (x - mcx) / 27.2, ov = (y - mcy) / (mry + 3.2);
      const bool on_lip = ou * ou + ov * ov <= 1.0 || y <= 10 + (x <= 8 || x >= 55 ? 3 : 0);
      if (d < 1.0) {
        // The mouth: the inside's back wall, darkest under the back lip.
        put(x, y, mix(deep, ink, 0.45 - 0.06 * (y - 9)));
      } else if (on_lip) {
        const bool front = y > mcy;
        const double k = std::clamp((x - 5) / 53.0, 0.0, 1.0);
        rgb c = mix(hi, lit, k);
        if (front) c = mix(c, base, 0.25);
        if (d < 1.6 && !front) c = mix(c, dark, 0.3);  // the lip's inner edge
        put(x, y, c);
      }
    }
  // The lip's underside throws a shade on the body below it.
  for (int x = 5; x <= 58; ++x) {
    const double ou = (x - mcx) / 27.2;
    const int under = static_cast<int>(std::floor(mcy + (mry + 3.2) * std::sqrt(std::max(0.0, 1 - ou * ou)))) + 1;
    if (under <= 19 && under >= 12) put(x, under, mix(from565(p.at(x, under)), ink, 0.45));
  }
  // Glints of glaze: a streak down the lit side and a spot on the rim.
  for (int y = 16; y <= 44; ++y) put(7, y, mix(hi, glaze(7), y > 38 ? 0.6 : 0.2));
  put(6, 10, hex(0xffffff));
  put(7, 10, hi);
  // The foot: a lit lip where the floor meets the front, a band of marks,
  // a darker lower edge; the walls shade into it.
  for (int x = 5; x <= 58; ++x) {
    put(x, 55, mix(glaze(x), dark, 0.3));
    put(x, 56, mix(glaze(x), hi, 0.55));
    put(x, 63, mix(glaze(x), dark, 0.6));
  }
  for (int cx = 12; cx <= 52; cx += 10) cut_small_mark(p, mark, cx - 3, 57, base);
  // Rounded corners, then the dark outline round the outside; the edges of
  // the inside get none (they are not an edge of the pot).
  for (auto [x, y] : {std::pair{5, 9}, std::pair{58, 9}, std::pair{5, 63}, std::pair{58, 63}})
    p.at(x, y) = key;
  outline(p, ink, 0.85);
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
    outline(p, ink, 1.0, false);
    add(std::move(p));
  }
  {  // chain: an open link seen flat, then one edge-on, every 16 texels.
    // Each link has a dark rim and a light core, so that it stands out on
    // dark and light backgrounds alike.
    picture p = rope_picture("Rope_Chain");
    static const char* const tile[8] = {
        ".OOOOOOOO.......",  //
        "OHHHHHHHHO......",  //
        "HHOOOOOOHHOOOOOO",  //
        "HHO....OHHHHHHHH",  //
        "MMO....OMMMMMMMM",  //
        "LLOOOOOOLLOOOOOO",  //
        "OLLLLLLLLO......",  //
        ".OOOOOOOO.......",
    };
    const rgb hi = hex(0xf2f5fa), mid = hex(0xb4bdca), lo = hex(0x8a94a3), rim = ink;
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 8; ++y) {
        const char c = tile[y][x & 15];
        if (c == '.') continue;
        p.at(x, y) = to565(c == 'O' ? rim : c == 'H' ? hi : c == 'M' ? mid : lo);
      }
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
    outline(p, ink, 1.0, false);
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
    outline(p, ink, 1.0, false);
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
  const rgb blue = hex(0x2458c8), gold = hex(0xf3b112), red = hex(0xe92734), green = hex(0x3cae6a),
            purple = hex(0xc888ff);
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
