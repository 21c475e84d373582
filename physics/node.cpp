// physics/node.cpp - the node step and the impulse operations.
#include "physics/node.h"

#include <bit>
#include <cstring>

#include "base/check.h"
#include "physics/rules.h"
#include "physics/sound.h"
#include "physics/step.h"
#include "world/world.h"

namespace {

constexpr fixed least_contact_distance = 4096;  // 0.0625
constexpr fixed separation_margin = 1024;       // 0.015625
constexpr fixed collide_sound_threshold = 4096;

bool is_static(const node* n) { return (n->type->flags & node_static) != 0; }

// Resolves one contact between t (the ball stepping) and s (a lower slot).
void resolve_pair(node* t, node* s, fixed_vec d_vec, fixed d) {
  const node_type* tt = t->type;
  const node_type* st = s->type;
  contact_scoring_rule(t, s);

  // Two balls of mass 1.0 (most of them) share each weight half and half
  // and have inverse masses of 1.0: the divisions' exact results, without
  // dividing.
  const bool unit = tt->mass == fixed_one && st->mass == fixed_one;
  const fixed pen = fixed_add(fixed_sub(fixed_add(st->radius, tt->radius), d), separation_margin);
  const fixed wt = unit ? fixed_one / 2 : fixed_div(tt->mass, fixed_add(st->mass, tt->mass));
  const fixed ws = unit ? fixed_one / 2 : fixed_div(st->mass, fixed_add(tt->mass, st->mass));
  const fixed_vec n = {fixed_div(d_vec.x, d), fixed_div(d_vec.y, d)};

  // The heavier ball moves the smaller part of the overlap.
  const fixed a = fixed_mul(pen, ws);
  t->position = vec_add(t->position, {fixed_mul(n.x, a), fixed_mul(n.y, a)});
  const fixed b = fixed_mul(pen, wt);
  s->position = vec_sub(s->position, {fixed_mul(n.x, b), fixed_mul(n.y, b)});

  const fixed e = fixed_mul(tt->bounce, st->bounce);
  const fixed vn = fixed_sub(vec_dot(t->velocity, n), vec_dot(s->velocity, n));
  fixed share;  // vn over the sum of the inverse masses; for 1.0 and 1.0, vn / 2.0 = vn / 2 exactly
  if (unit) {
    share = vn / 2;
  } else {
    const fixed it = fixed_div(fixed_one, tt->mass);
    const fixed is = fixed_div(fixed_one, st->mass);
    share = fixed_div(vn, fixed_add(is, it));
  }
  const fixed j = fixed_mul(fixed_add(e, fixed_one), share);

  node_apply_impulse(t, {fixed_mul(fixed_neg(n.x), j), fixed_mul(fixed_neg(n.y), j)});
  node_apply_impulse(s, {fixed_mul(n.x, j), fixed_mul(n.y, j)});

  const fixed v = fixed_abs(j) >> 3;
  if (v > collide_sound_threshold) physics_play(tt->collide_sound, v);
}

// The one test of a pair, shared by node_step and step_all_nodes: t at `pt`
// against s at `ps` (world positions). Returns true when it resolved them.
inline bool try_pair(node* t, node* s, fixed_vec pt, fixed_vec ps, fixed reach) {
  const fixed_vec d_vec = vec_sub(pt, ps);
  // A pair whose x or y distance alone reaches the sum of the radii cannot
  // touch; this skips the square root without changing any result.
  if (axis_reaches(d_vec, reach)) return false;
  fixed d = vec_length(d_vec);
  if (d < least_contact_distance) d = least_contact_distance;
  if (d >= reach) return false;
  resolve_pair(t, s, d_vec, d);
  return true;
}

// Moves a stepped node; -1 when it has left the play field.
inline int finish_step(node* t, fixed gravity) {
  t->position = vec_add(t->position, t->velocity);
  t->velocity.y = fixed_add(t->velocity.y, gravity);
  if (t->position.y > play_field_limit || t->position.y < -play_field_limit) return -1;
  return 0;
}

// ---- the world's node pass ----
//
// The live balls (non-static nodes) in slot order, their world positions
// kept current through the pass, and their radii. A ball deleted during the
// pass leaves a nullptr.
//
// In a crowd each stepped ball also sits in a grid cell: cells are 2^shift
// raw units square, with shift chosen so a cell is at least the largest sum
// of two radii. Two balls can only touch when both their x and y distances
// are below that sum, so they lie in the same or neighbouring cells. Cell
// coordinates wrap modulo 32 (a bucket may hold far-away balls too, which
// the exact test then rejects); since 32 divides 2^(32 - shift) for shift up
// to 27, the wrap agrees with the 32-bit wrap-around of the differences.
// A bucket is a bit set over the balls' places in the live list, so its
// members come out in slot order.
constexpr int grid_side = 32;
constexpr int grid_words = world_slots / 64;
constexpr int crowd_threshold = 24;  // fewer live balls: test every pair
constexpr int max_shift = 27;

struct node_pass {
  int count;
  node* live[world_slots];
  fixed_vec at[world_slots];
  fixed radius[world_slots];
  uint16_t bucket[world_slots];  // the cell of each ball in the grid
  bool in_grid[world_slots];
  int shift;
  uint64_t grid[grid_side * grid_side][grid_words];
};
node_pass pass;

uint16_t bucket_of(fixed_vec p, int shift) {
  const uint32_t cx = static_cast<uint32_t>(p.x >> shift) & (grid_side - 1);
  const uint32_t cy = static_cast<uint32_t>(p.y >> shift) & (grid_side - 1);
  return static_cast<uint16_t>(cy * grid_side + cx);
}

void grid_insert(int a) {
  const uint16_t c = bucket_of(pass.at[a], pass.shift);
  pass.bucket[a] = c;
  pass.in_grid[a] = true;
  pass.grid[c][a >> 6] |= uint64_t{1} << (a & 63);
}

void grid_move(int a) {
  const uint16_t c = bucket_of(pass.at[a], pass.shift);
  if (c == pass.bucket[a]) return;
  pass.grid[pass.bucket[a]][a >> 6] &= ~(uint64_t{1} << (a & 63));
  pass.bucket[a] = c;
  pass.grid[c][a >> 6] |= uint64_t{1} << (a & 63);
}

// The members of the 3 x 3 buckets around bucket c, in the first `words`
// words of the bit sets.
void gather(uint16_t c, int words, uint64_t* out) {
  const int cx = c % grid_side, cy = c / grid_side;
  const int x0 = (cx + grid_side - 1) & (grid_side - 1), x2 = (cx + 1) & (grid_side - 1);
  for (int w = 0; w < words; ++w) out[w] = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    const uint64_t(*row)[grid_words] = pass.grid + ((cy + dy) & (grid_side - 1)) * grid_side;
    for (int w = 0; w < words; ++w) out[w] |= row[x0][w] | row[cx][w] | row[x2][w];
  }
}

// Lists the live balls, clears the pins' velocities (node_step's whole work
// for a static node) and picks the grid's cell size. Returns false when the
// grid cannot be used: too few balls, or a radius outside 0..2^26.
bool list_live_nodes() {
  pass.count = 0;
  fixed largest = 0;
  bool radii_fit = true;
  for (int i = 0; i < node_count; ++i) {
    node* n = nodes[i];
    if (!n) continue;
    if (is_static(n)) {
      n->velocity = {0, 0};
      continue;
    }
    const int a = pass.count++;
    pass.live[a] = n;
    pass.at[a] = node_world_position(n);
    const fixed r = n->type->radius;
    pass.radius[a] = r;
    if (r < 0 || r > (fixed{1} << 26)) radii_fit = false;
    if (r > largest) largest = r;
  }
  if (pass.count <= crowd_threshold || !radii_fit) return false;
  int shift = 0;
  while ((int64_t{1} << shift) < 2 * int64_t{largest}) ++shift;
  pass.shift = shift;
  return shift <= max_shift;
}

// The end of a ball's step: move, and delete it when it left the field.
// Returns true when the ball is still there.
bool end_ball_step(int a, fixed gravity) {
  node* t = pass.live[a];
  if (finish_step(t, gravity) == -1) {
    delete_node_slot(t->index);
    pass.live[a] = nullptr;
    return false;
  }
  pass.at[a] = node_world_position(t);
  return true;
}

void step_every_pair(fixed gravity) {
  for (int a = 0; a < pass.count; ++a) {
    node* t = pass.live[a];
    const fixed rt = pass.radius[a];
    for (int b = 0; b < a; ++b) {
      node* s = pass.live[b];
      if (!s) continue;
      if (try_pair(t, s, pass.at[a], pass.at[b], fixed_add(pass.radius[b], rt))) {
        pass.at[a] = node_world_position(t);
        pass.at[b] = node_world_position(s);
      }
    }
    end_ball_step(a, gravity);
  }
}

void step_through_grid(fixed gravity) {
  uint64_t near[grid_words];
  for (int a = 0; a < pass.count; ++a) {
    node* t = pass.live[a];
    const fixed rt = pass.radius[a];
    // Only balls already stepped are in the grid, all before a in slot order.
    const int words = (a >> 6) + 1;
    uint16_t c = bucket_of(pass.at[a], pass.shift);
    gather(c, words, near);
    for (int w = 0; w < words; ++w) {
      while (near[w]) {
        const int b = w * 64 + std::countr_zero(near[w]);
        near[w] &= near[w] - 1;
        node* s = pass.live[b];
        if (!try_pair(t, s, pass.at[a], pass.at[b], fixed_add(pass.radius[b], rt))) continue;
        pass.at[a] = node_world_position(t);
        pass.at[b] = node_world_position(s);
        grid_move(b);
        // When t has moved to another cell, look again around its new
        // place, past b. (Within its cell the balls past b are the same.)
        const uint16_t moved = bucket_of(pass.at[a], pass.shift);
        if (moved == c) continue;
        c = moved;
        gather(c, words, near);
        for (int v = 0; v < w; ++v) near[v] = 0;
        near[w] &= ~((uint64_t{2} << (b & 63)) - 1);
      }
    }
    if (end_ball_step(a, gravity)) grid_insert(a);
  }
  for (int a = 0; a < pass.count; ++a)
    if (pass.in_grid[a]) {
      std::memset(pass.grid[pass.bucket[a]], 0, sizeof pass.grid[0]);
      pass.in_grid[a] = false;
    }
}

}  // namespace

void step_all_nodes(fixed gravity) {
  if (list_live_nodes())
    step_through_grid(gravity);
  else
    step_every_pair(gravity);
}

void node_apply_impulse(node* n, fixed_vec impulse) {
  if (n->carrier) {
    rig_apply_impulse(n->carrier, impulse, node_world_position(n));
    return;
  }
  const fixed m = n->type->mass;
  // Divided by 1.0 the impulse stays exactly what it is.
  if (m != fixed_one) impulse = {fixed_div(impulse.x, m), fixed_div(impulse.y, m)};
  n->velocity = vec_add(n->velocity, impulse);
}

void rig_apply_impulse(rig* g, fixed_vec impulse, fixed_vec point) {
  const fixed m = g->type->mass;
  g->velocity = vec_add(g->velocity, {fixed_div(impulse.x, m), fixed_div(impulse.y, m)});
  const fixed torque = vec_cross(vec_sub(point, g->position), impulse);
  const int32_t inertia = g->type->inertia;
  if (inertia == 0 || (inertia == -1 && torque == INT32_MIN)) return;
  g->angular_velocity = fixed_add(g->angular_velocity, torque / inertia);
}

int node_step(node* t, fixed gravity, int k) {
  TALVEX_ASSERT(k >= 0 && k < world_slots && nodes[k] == t);
  if (is_static(t)) {
    t->velocity = {0, 0};
    return 0;
  }
  const fixed rt = t->type->radius;
  for (int i = 0; i < node_count && i < k; ++i) {
    node* s = nodes[i];
    if (!s || is_static(s)) continue;
    try_pair(t, s, node_world_position(t), node_world_position(s), fixed_add(s->type->radius, rt));
  }
  return finish_step(t, gravity);
}
