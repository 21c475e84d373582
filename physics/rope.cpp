// physics/rope.cpp - ropes as springs with damping, and picking them.
#include "physics/rope.h"

#include "base/check.h"
#include "physics/node.h"
#include "world/world.h"

namespace {
// Ends this close feel no force. This also keeps d, the divisor in the force below, well away from
// zero.
constexpr fixed slack_limit = fixed_one;  // 1.0
constexpr fixed pick_length = 524288;     // 8.0
constexpr fixed pick_distance = 524288;   // 8.0
}  // namespace

void rope_step(rope* r) {
  // Deleting a node deletes its ropes first: both ends are always there.
  TALVEX_ASSERT(r->node_a && nodes[r->node_a->index] == r->node_a);
  TALVEX_ASSERT(r->node_b && nodes[r->node_b->index] == r->node_b);
  const fixed_vec pa = node_world_position(r->node_a);
  const fixed_vec pb = node_world_position(r->node_b);
  const fixed_vec d_vec = vec_sub(pa, pb);
  const fixed d = vec_length(d_vec);
  if (d > slack_limit) {
    const rope_type* type = r->type;
    // Damping term: positive while the rope lengthens since the previous step, negative while it
    // shortens.
    fixed f = fixed_mul(fixed_sub(d, r->previous_length), type->damping);
    // A slack rope adds no spring term. A rigid rope adds it either way, so when compressed its f
    // turns negative and pushes the ends apart.
    if (d > r->rest_length || (type->flags & rope_rigid))
      f = fixed_add(f, fixed_mul(fixed_sub(d, r->rest_length), type->stiffness));
    // Scaled by the unnormalised difference first, divided by d second.
    const fixed_vec force = {fixed_div(fixed_mul(d_vec.x, f), d), fixed_div(fixed_mul(d_vec.y, f), d)};
    // force = d_vec · f / d, with d_vec pointing from b to a. A positive f therefore pulls a
    // toward b and b toward a.
    node_apply_impulse(r->node_a, vec_neg(force));
    node_apply_impulse(r->node_b, force);
  }
  // Stored even when the ends are too close for a force, so the next damping term measures the
  // real change.
  r->previous_length = d;
}

int rope_hit(const rope* r, fixed_vec tap) {
  const fixed_vec a = node_world_position(r->node_a);
  const fixed_vec b = node_world_position(r->node_b);
  const fixed_vec ab = vec_sub(b, a);
  const fixed len = vec_length(ab);
  // Ropes shorter than 8.0 cannot be picked. This also avoids normalising a very short vector.
  if (len < pick_length) return 0;
  const fixed_vec u = vec_normalize(ab);
  const fixed_vec nn = vec_normalize({u.y, fixed_neg(u.x)});
  const fixed_vec q = line_foot(a, u, nn, tap);
  const fixed along = vec_dot(u, vec_sub(q, a));
  // Unlike nearest_on_segment there is no clamping: a tap whose foot falls beyond either end
  // misses.
  if (along < 0 || along > len) return 0;
  return vec_length(vec_sub(tap, q)) < pick_distance ? 1 : 0;
}

int rope_pick(int x, int y) {
  const fixed_vec tap = {fixed_from_int(x), fixed_from_int(y)};
  // The lowest slot that is hit wins.
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i] && rope_hit(ropes[i], tap)) return i;
  return -1;
}
