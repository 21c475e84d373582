// physics/rig.cpp - the rig step.
#include "physics/rig.h"

#include "physics/node.h"
#include "physics/outline.h"
#include "physics/rules.h"
#include "physics/sound.h"
#include "world/world.h"

namespace {
// 0.125 in fixed units. A contact whose sound value s is not above this plays nothing.
constexpr fixed rig_sound_threshold = 8192;

// Ball b against segment `seg` of rig g, placed in the world as `line` (the
// rig does not move or turn while it pushes balls); the ball's position and
// velocity are as earlier contacts of this step left them.
void segment_contact(rig* g, const outline_segment& seg, const segment_line& line, node* b) {
  const rig_type* type = g->type;
  const node_type* bt = b->type;
  outline_touch touch;
  if (!outline_touches(line, b, touch)) return;

  // The pot rule runs before the push and the impulse, so the outcome depends only on the touch.
  pot_rule(b, seg.pot_mask);

  const fixed_vec q = touch.q;
  const fixed_vec nc = outline_push(b, line, touch);

  const fixed w = g->angular_velocity;
  // Velocity of the rig's point at Q: the rig velocity plus w × (Q - position), written out as
  // (-w·r.y, w·r.x) with r = Q - position.
  const fixed_vec vq = {fixed_add(g->velocity.x, fixed_mul(fixed_sub(g->position.y, q.y), w)),
                        fixed_add(g->velocity.y, fixed_mul(fixed_sub(q.x, g->position.x), w))};
  const fixed e = fixed_mul(type->bounce, bt->bounce);
  const fixed ib = fixed_div(fixed_one, bt->mass);
  const fixed ig = fixed_div(fixed_one, type->mass);
  const fixed vrel = fixed_sub(vec_dot(b->velocity, nc), vec_dot(vq, nc));
  // vrel is negative when the ball approaches along nc (nc points from Q to the ball). j = vrel /
  // (1/mass_rig + 1/mass_ball) · (1 + e) is then negative. The rig gets nc·j, away from the ball,
  // and the ball gets -nc·j, away from the rig.
  const fixed j = fixed_mul(fixed_div(vrel, fixed_add(ig, ib)), fixed_add(e, fixed_one));

  rig_apply_impulse(g, {fixed_mul(nc.x, j), fixed_mul(nc.y, j)}, q);
  node_apply_impulse(b, {fixed_mul(fixed_neg(nc.x), j), fixed_mul(fixed_neg(nc.y), j)});

  // Volume is |j| / (4 · ball mass): the mass is shifted left 2 as a raw integer before the fixed
  // division.
  const fixed s = fixed_abs(fixed_div(fixed_abs(j), static_cast<fixed>(static_cast<uint32_t>(bt->mass) << 2)));
  if (s > rig_sound_threshold) physics_play(seg.sound, s);
}

}  // namespace

int rig_step(rig* g, fixed gravity) {
  // Clamped before the angle is advanced, so no step turns the rig by more than the limit.
  if (g->angular_velocity > angular_speed_limit) g->angular_velocity = angular_speed_limit;
  if (g->angular_velocity < -angular_speed_limit) g->angular_velocity = -angular_speed_limit;

  // In mode 0 the rig falls freely. Gravity is added to the velocity before the position moves.
  if (g->mode == 0) {
    g->velocity.y = fixed_add(g->velocity.y, gravity);
    g->position = vec_add(g->position, g->velocity);
  } else {
    g->velocity = {0, 0};
  }
  // Mode 1 turns in place. Modes above 1 neither move nor turn.
  if (g->mode <= 1)
    g->angle = fixed_add(g->angle, g->angular_velocity);
  else
    g->angular_velocity = 0;

  while (g->angle < 0) g->angle += full_turn;
  while (g->angle > full_turn) g->angle -= full_turn;
  // cos and sin are stored on the rig for frame_to_world, which places the segments below and
  // works from this step's angle.
  const rotation c = rotation_cache(g->angle);
  g->cos = c.cos;
  g->sin = c.sin;

  const rig_type* type = g->type;
  outline_push_balls(
      g->position, type->segments, type->segment_count, type->bound_radius,
      [g](fixed_vec p) { return frame_to_world(p, g->position, g->cos, g->sin); },
      [g, type](int j, const segment_line& line, node* b) {
        segment_contact(g, type->segments[j], line, b);
      });

  // Only y is tested against the play field.
  if (g->position.y > play_field_limit || g->position.y < -play_field_limit) return -1;
  return 0;
}
