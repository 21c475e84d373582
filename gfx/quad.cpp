// gfx/quad.cpp - the textured quadrilateral rasterizer.
//
// draw_quad puts the four corners into a ring of vertices, clips the ring to
// the screen (clip_polygon) and fills it scan line by scan line
// (fill_polygon). While clipping, x and y carry 4 fraction bits; while
// filling they are whole pixels, edges step in 20.12 and u, v are the
// caller's 16.16 values times 16, so (u >> 14) & 63 is the texel column.
// All of it is integer arithmetic and must stay bit-exact: ropes and bodies
// have to come out the same pixel for pixel on every build.
#include "gfx/quad.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/image.h"

namespace {

constexpr int screen_width = 240;
constexpr int screen_height = 320;
constexpr int texture_size = 64;

// One vertex of the ring. p[] holds x, y, u, v so the clipper can treat the
// axis being clipped and the three carried values alike.
struct quad_vertex {
  int32_t p[4];
  quad_vertex* prev;
  quad_vertex* next;
};
constexpr int vx = 0, vy = 1, vu = 2, vv = 3;

// The static pool: the four corners take the first records, every vertex
// made by clipping takes the next one. Reset by every draw_quad.
constexpr int pool_size = 31;
quad_vertex pool[pool_size];
int pool_count = 0;
quad_vertex* head = nullptr;

enum clip_result : int {
  clip_visible = 0,
  clip_nothing = 1,
  clip_pool_full = 2,
};

// Two's-complement wrapping arithmetic: corner coordinates and texture
// values are never large enough to wrap in the game, but nothing the
// rasterizer is given may make it misbehave.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, uint32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * k);
}

// Signed 32-bit division rounding towards zero (d >= 1 everywhere it is used).
inline int32_t div32(int32_t n, int32_t d) { return n / d; }

// Makes the vertex on the edge from `from` to `to` at axis coordinate c,
// with t = (c - from) / (to - from) in 8.24 and the other values stepped
// from `from`. Returns nullptr when the pool is used up.
quad_vertex* make_clip_vertex(const quad_vertex* from, const quad_vertex* to, int axis, int32_t c) {
  if (pool_count + 1 >= pool_size) return nullptr;
  quad_vertex* w = &pool[pool_count++];
  const int64_t num = static_cast<int64_t>(c) - from->p[axis];
  const int64_t den = static_cast<int64_t>(to->p[axis]) - from->p[axis];
  const int64_t t = (num << 24) / den;
  for (int k = 0; k < 4; ++k) {
    if (k == axis) {
      w->p[k] = c;
    } else {
      const int64_t delta = static_cast<int64_t>(to->p[k]) - from->p[k];
      // Arithmetic shift of the signed product.
      w->p[k] = static_cast<int32_t>(from->p[k] + ((delta * t) >> 24));
    }
  }
  return w;
}

void insert_after(quad_vertex* a, quad_vertex* w) {
  quad_vertex* b = a->next;
  w->prev = a;
  w->next = b;
  a->next = w;
  b->prev = w;
}

void unlink(quad_vertex* v) {
  v->prev->next = v->next;
  v->next->prev = v->prev;
}

// Clips the ring against x in 0..3840, then y in 0..5120 (pixels x 16).
int clip_polygon() {
  static constexpr int32_t bounds[2] = {screen_width * 16, screen_height * 16};
  for (int axis = 0; axis < 2; ++axis) {
    const int32_t limit[2] = {0, bounds[axis]};

    // Cut every edge that crosses a bound, walking the ring once and taking
    // in the vertices inserted on the way.
    quad_vertex* a = head;
    do {
      for (const int32_t c : limit) {
        quad_vertex* b = a->next;
        if (a->p[axis] > c && b->p[axis] < c) {
          quad_vertex* w = make_clip_vertex(b, a, axis, c);
          if (!w) return clip_pool_full;
          insert_after(a, w);
          b = w;
        }
        if (a->p[axis] < c && b->p[axis] > c) {
          quad_vertex* w = make_clip_vertex(a, b, axis, c);
          if (!w) return clip_pool_full;
          insert_after(a, w);
        }
      }
      a = a->next;
    } while (a != head);

    // Find a vertex inside the bounds; the head itself is not tested.
    const int32_t high = bounds[axis];
    quad_vertex* inside = head->next;
    while (inside != head && (inside->p[axis] < 0 || inside->p[axis] > high))
      inside = inside->next;
    if (inside == head) return clip_nothing;

    // Drop everything outside, once around from there.
    for (quad_vertex* v = inside->next; v != inside;) {
      quad_vertex* following = v->next;
      if (v->p[axis] < 0 || v->p[axis] > high) unlink(v);
      v = following;
    }
    head = inside;
  }
  return clip_visible;
}

// One edge being walked down the screen: x in 20.12, u and v as filled.
struct edge {
  int32_t x, dx, u, du, v, dv;
};

void start_edge(edge& e, const quad_vertex* from, const quad_vertex* to) {
  int32_t dy = to->p[vy] - from->p[vy];
  if (dy < 1) dy = 1;
  e.x = from->p[vx] * 4096;
  e.dx = div32((to->p[vx] - from->p[vx]) * 4096, dy);
  e.u = from->p[vu];
  e.du = div32(wrap_sub(to->p[vu], from->p[vu]), dy);
  e.v = from->p[vv];
  e.dv = div32(wrap_sub(to->p[vv], from->p[vv]), dy);
}

void step_edge(edge& e) {
  e.x = wrap_add(e.x, e.dx);
  e.u = wrap_add(e.u, e.du);
  e.v = wrap_add(e.v, e.dv);
}

// One span of n pixels from texture coordinates (u, v) stepping by (du, dv):
// bits 14..19 of u and v pick the texel (with u and v shifted left by 12,
// they are the top 6 bits), the texture repeats, and the key leaves the
// frame as it is. Blocks of 8 pixels fetch their texels one by one and
// store them in one vector operation that keeps the frame under the key.
typedef uint16_t pixel_block __attribute__((vector_size(16)));
typedef int16_t pixel_mask __attribute__((vector_size(16)));

inline void store_block(uint16_t* out, pixel_block t) {
  pixel_block o;
  std::memcpy(&o, out, sizeof o);
  const pixel_mask key_lanes = t == colour_key;  // all ones where the texel is the key
  pixel_block keyed;
  std::memcpy(&keyed, &key_lanes, sizeof keyed);
  o = (t & ~keyed) | (o & keyed);
  std::memcpy(out, &o, sizeof o);
}

void fill_span(const uint16_t* __restrict texels, uint32_t u, uint32_t du, uint32_t v, uint32_t dv,
               uint16_t* __restrict out, int32_t n) {
  uint32_t wu = u << 12, wv = v << 12;
  const uint32_t dwu = du << 12, dwv = dv << 12;
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    pixel_block t;
    for (int k = 0; k < 8; ++k, wu += dwu, wv += dwv) t[k] = texels[(wv >> 26) * texture_size + (wu >> 26)];
    store_block(out + x, t);
  }
  for (; x < n; ++x, wu += dwu, wv += dwv) {
    const uint16_t t = texels[(wv >> 26) * texture_size + (wu >> 26)];
    if (t != colour_key) out[x] = t;
  }
}

// The same along one texture row (v does not change across the span).
void fill_span_flat(const uint16_t* __restrict texel_row, uint32_t u, uint32_t du,
                    uint16_t* __restrict out, int32_t n) {
  uint32_t w = u << 12;
  const uint32_t dw = du << 12;
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    pixel_block t;
    for (int k = 0; k < 8; ++k, w += dw) t[k] = texel_row[w >> 26];
    store_block(out + x, t);
  }
  for (; x < n; ++x, w += dw) {
    const uint16_t t = texel_row[w >> 26];
    if (t != colour_key) out[x] = t;
  }
}

void fill_polygon(const uint16_t* texels, uint16_t* dest) {
  // Back to whole pixels (rounded down); texture values times 16.
  quad_vertex* v = head;
  do {
    v->p[vx] >>= 4;
    v->p[vy] >>= 4;
    v->p[vu] = wrap_mul(v->p[vu], 16);
    v->p[vv] = wrap_mul(v->p[vv], 16);
    v = v->next;
  } while (v != head);

  // The first vertex with the smallest y is the top; bottom starts at 0.
  quad_vertex* top = head;
  int32_t bottom_y = 0;
  v = head;
  do {
    if (v->p[vy] < top->p[vy]) top = v;
    if (v->p[vy] > bottom_y) bottom_y = v->p[vy];
    v = v->next;
  } while (v != head);

  if (top->p[vy] >= bottom_y) return;
  if (bottom_y >= screen_height) bottom_y = screen_height - 1;

  // The left walker goes back along prev links, the right one forward along
  // next links; both first pass a horizontal run at the top.
  quad_vertex* l = top;
  quad_vertex* r = top;
  while (l->prev->p[vy] == l->p[vy] && l->prev != top) l = l->prev;
  while (r->next->p[vy] == r->p[vy] && r->next != top) r = r->next;

  edge le{};
  edge re{};
  uint16_t* row = dest + static_cast<ptrdiff_t>(top->p[vy]) * screen_width;
  for (int32_t y = top->p[vy]; y <= bottom_y; ++y, row += screen_width) {
    if (y == l->p[vy]) {
      quad_vertex* p = l->prev;
      start_edge(le, l, p);
      l = p;
      while (l->prev->p[vy] == l->p[vy] && l->prev != p) l = l->prev;
    }
    if (y == r->p[vy]) {
      quad_vertex* n = r->next;
      start_edge(re, r, n);
      r = n;
      while (r->next->p[vy] == r->p[vy] && r->next != n) r = r->next;
    }

    // Edges crossed: the corners ran the wrong way, or the polygon ended.
    if (re.x + 16 < le.x) return;

    int32_t xs = le.x >> 12;
    if (xs < 0) xs = 0;
    int32_t xe = re.x >> 12;
    if (xe > screen_width) xe = screen_width;
    if (xs < xe) {
      const int32_t n = xe - xs;
      const uint32_t du = static_cast<uint32_t>(div32(wrap_sub(re.u, le.u), n));
      const uint32_t dv = static_cast<uint32_t>(div32(wrap_sub(re.v, le.v), n));
      const uint32_t u = static_cast<uint32_t>(le.u);
      const uint32_t tv = static_cast<uint32_t>(le.v);
      if (dv == 0)
        fill_span_flat(texels + ((tv >> 14) & 63) * texture_size, u, du, row + xs, n);
      else
        fill_span(texels, u, du, tv, dv, row + xs, n);
    }
    step_edge(le);
    step_edge(re);
  }
}

}  // namespace

void draw_quad(const dax_texture* image, const quad_point c[4], const quad_point uv[4],
               uint16_t* dest) {
  if (!image || !image->pixels) return;
  // Only 64 x 64 textures are drawn; a smaller one would be read past its end.
  if (image_width(image) * image_height(image) < texture_size * texture_size) return;

  pool_count = 0;
  for (int i = 0; i < 4; ++i) {
    quad_vertex& v = pool[pool_count++];
    v.p[vx] = wrap_mul(c[i].x, 16);
    v.p[vy] = wrap_mul(c[i].y, 16);
    v.p[vu] = uv[i].x;
    v.p[vv] = uv[i].y;
  }
  for (int i = 0; i < 4; ++i) {
    pool[i].next = &pool[(i + 1) % 4];
    pool[i].prev = &pool[(i + 3) % 4];
  }
  head = &pool[0];

  if (clip_polygon() == clip_visible) fill_polygon(image->pixels, dest);
}
