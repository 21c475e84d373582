// physics/step.cpp - the world step and the scene image step.
#include "physics/step.h"

#include "physics/node.h"
#include "physics/outline.h"
#include "physics/rig.h"
#include "physics/rope.h"
#include "physics/sound.h"
#include "base/check.h"
#include "world/world.h"

namespace {
// 0.125 in fixed units, the same threshold as rig contacts.
constexpr fixed image_sound_threshold = 8192;

// Ball b against segment `seg` of the image, placed in the world as `line`.
void image_contact(const scene_image* m, const outline_segment& seg, const segment_line& line, node* b) {
  const node_type* bt = b->type;
  outline_touch touch;
  if (!outline_touches(line, b, touch)) return;

  const fixed_vec nc = outline_push(b, line, touch);
  const fixed e = fixed_mul(m->type->bounce, bt->bounce);
  // The image is immovable: j = (v · nc) · mass · (1 + e), and only the ball receives an impulse.
  // An approaching ball has a negative v · nc, so -nc·j pushes it out along nc.
  const fixed j = fixed_mul(fixed_mul(vec_dot(b->velocity, nc), bt->mass), fixed_add(e, fixed_one));
  node_apply_impulse(b, {fixed_mul(fixed_neg(nc.x), j), fixed_mul(fixed_neg(nc.y), j)});

  // Divides by 8 · mass, a shift of 3, so an image contact sounds half as loud as a rig contact
  // with the same j.
  const fixed s = fixed_abs(fixed_div(fixed_abs(j), static_cast<fixed>(static_cast<uint32_t>(bt->mass) << 3)));
  if (s > image_sound_threshold) physics_play(seg.sound, s);
}

}  // namespace

void image_step(scene_image* m, int t) {
  // The image moves only while t lies in [move_from, move_until). The gameplay screen and sim pass
  // 0.
  if (t >= m->move_from && t < m->move_until) m->position = vec_add(m->position, m->velocity);
  const scene_image_type* type = m->type;
  outline_push_balls(
      m->position, type->segments, type->segment_count, type->bound_radius,
      [m](fixed_vec p) { return vec_add(m->position, p); },
      [m, type](int j, const segment_line& line, node* b) {
        image_contact(m, type->segments[j], line, b);
      });
}

void world_step(int t) {
  TALVEX_ASSERT(node_count >= 0 && node_count <= world_slots);
  TALVEX_ASSERT(rope_count >= 0 && rope_count <= world_slots);
  TALVEX_ASSERT(rig_count >= 0 && rig_count <= world_slots);
  TALVEX_ASSERT(scene_image_count >= 0 && scene_image_count <= world_slots);
  // The index check walks every node, so it runs only when checking is on.
  if (talvex_checking())
    for (int i = 0; i < node_count; ++i) TALVEX_ASSERT(!nodes[i] || nodes[i]->index == i);
  // Order matters. Nodes move first, so ropes act on the new positions. Rigs then push balls that
  // the ropes have already pulled, and images push last.
  step_all_nodes(gravity_per_step);
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i]) rope_step(ropes[i]);
  for (int j = 0; j < rig_count; ++j) {
    TALVEX_ASSERT(!rigs[j] || rigs[j]->index == j);
    // A rig that leaves the play field is deleted right after its own step.
    if (rigs[j] && rig_step(rigs[j], gravity_per_step) == -1) delete_rig_slot(j);
  }
  for (int i = 0; i < scene_image_count; ++i)
    if (scene_images[i]) image_step(scene_images[i], t);
  // The whole world is validated after the last image step.
  TALVEX_ASSERT(world_validate() == 0);
}
