// physics/rig.cpp - the rig step.
#include "physics/rig.h"

#include "physics/ball.h"
#include "physics/rules.h"
#include "physics/sound.h"
#include "world/world.h"

namespace {
constexpr fixed push_margin = 4096;  // 0.0625
constexpr fixed rig_sound_threshold = 8192;

// Ball b against segment `seg` of rig g, placed in the world as `line` (the
// rig does not move or turn while it pushes balls); the ball's position and
// velocity are as earlier contacts of this step left them.
void segment_contact(rig* g, const outline_segment& seg, const segment_line& line, node* b) {
  const rig_type* type = g->type;
  const node_type* bt = b->type;
  const fixed_vec p = b->position;
  const fixed_vec nn = line.nn;
  const fixed_vec q = nearest_on_segment(line, p);
  const fixed_vec pq = vec_sub(p, q);
  if (vec_length(pq) >= bt->radius) return;

  pot_rule(b, seg.pot_mask);

  // A centre exactly on the segment is pushed out along its normal.
  const fixed_vec n = (pq.x == 0 && pq.y == 0) ? nn : vec_normalize(pq);
  const fixed pen = fixed_add(fixed_sub(bt->radius, vec_dot(pq, n)), push_margin);
  b->position = vec_add(p, {fixed_mul(n.x, pen), fixed_mul(n.y, pen)});
  const fixed_vec nc = vec_normalize(vec_sub(b->position, q));

  const fixed w = g->angular_velocity;
  const fixed_vec vq = {fixed_add(g->velocity.x, fixed_mul(fixed_sub(g->position.y, q.y), w)),
                        fixed_add(g->velocity.y, fixed_mul(fixed_sub(q.x, g->position.x), w))};
  const fixed e = fixed_mul(type->bounce, bt->bounce);
  const fixed ib = fixed_div(fixed_one, bt->mass);
  const fixed ig = fixed_div(fixed_one, type->mass);
  const fixed vrel = fixed_sub(vec_dot(b->velocity, nc), vec_dot(vq, nc));
  const fixed j = fixed_mul(fixed_div(vrel, fixed_add(ig, ib)), fixed_add(e, fixed_one));

  rig_apply_impulse(g, {fixed_mul(nc.x, j), fixed_mul(nc.y, j)}, q);
  node_apply_impulse(b, {fixed_mul(fixed_neg(nc.x), j), fixed_mul(fixed_neg(nc.y), j)});

  const fixed s = fixed_abs(fixed_div(fixed_abs(j), static_cast<fixed>(static_cast<uint32_t>(bt->mass) << 2)));
  if (s > rig_sound_threshold) physics_play(seg.sound, s);
}

}  // namespace

segment_line line_of_segment(fixed_vec a, fixed_vec b) {
  const fixed_vec ab = vec_sub(b, a);
  const fixed_vec u = vec_normalize(ab);
  return {a, b, u, vec_normalize({u.y, fixed_neg(u.x)}), vec_length(ab)};
}

fixed_vec nearest_on_segment(const segment_line& s, fixed_vec p) {
  const fixed_vec q = line_foot(s.a, s.u, s.nn, p);
  const fixed along = vec_dot(s.u, vec_sub(q, s.a));
  if (along < 0) return s.a;
  if (along > s.length) return s.b;
  return q;
}

fixed_vec segment_nearest(fixed_vec a, fixed_vec b, fixed_vec p, fixed_vec* nn) {
  const segment_line s = line_of_segment(a, b);
  *nn = s.nn;
  return nearest_on_segment(s, p);
}

int rig_step(rig* g, fixed gravity) {
  if (g->angular_velocity > angular_speed_limit) g->angular_velocity = angular_speed_limit;
  if (g->angular_velocity < -angular_speed_limit) g->angular_velocity = -angular_speed_limit;

  if (g->mode == 0) {
    g->velocity.y = fixed_add(g->velocity.y, gravity);
    g->position = vec_add(g->position, g->velocity);
  } else {
    g->velocity = {0, 0};
  }
  if (g->mode <= 1)
    g->angle = fixed_add(g->angle, g->angular_velocity);
  else
    g->angular_velocity = 0;

  while (g->angle < 0) g->angle += full_turn;
  while (g->angle > full_turn) g->angle -= full_turn;
  const rotation c = rotation_cache(g->angle);
  g->cos = c.cos;
  g->sin = c.sin;

  const rig_type* type = g->type;
  const int segments = type->segment_count < 16 ? type->segment_count : 16;
  segment_line lines[16];
  bool placed = false;
  for (int i = 0; i < node_count; ++i) {
    node* b = nodes[i];
    if (!b || b->carrier || (b->type->flags & node_static)) continue;
    const fixed_vec d = vec_sub(node_world_position(b), g->position);
    if (axis_reaches(d, type->bound_radius) || vec_length(d) >= type->bound_radius) continue;
    if (!placed) {
      for (int j = 0; j < segments; ++j)
        lines[j] = line_of_segment(frame_to_world(type->segments[j].p0, g->position, g->cos, g->sin),
                                   frame_to_world(type->segments[j].p1, g->position, g->cos, g->sin));
      placed = true;
    }
    for (int j = 0; j < segments; ++j) segment_contact(g, type->segments[j], lines[j], b);
  }

  if (g->position.y > play_field_limit || g->position.y < -play_field_limit) return -1;
  return 0;
}
