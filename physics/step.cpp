// physics/step.cpp - the world step, the deletion cascades and scene images.
#include "physics/step.h"

#include "physics/ball.h"
#include "physics/rig.h"
#include "physics/rope.h"
#include "physics/sound.h"
#include "base/check.h"
#include "world/world.h"

namespace {
constexpr fixed push_margin = 4096;  // 0.0625
constexpr fixed image_sound_threshold = 8192;

// Ball b against segment `seg` of the image, placed in the world as `line`.
void image_contact(const scene_image* m, const outline_segment& seg, const segment_line& line, node* b) {
  const node_type* bt = b->type;
  const fixed_vec p = b->position;
  const fixed_vec nn = line.nn;
  const fixed_vec q = nearest_on_segment(line, p);
  const fixed_vec pq = vec_sub(p, q);
  if (vec_length(pq) >= bt->radius) return;

  // A centre exactly on the segment is pushed out along its normal.
  const fixed_vec n = (pq.x == 0 && pq.y == 0) ? nn : vec_normalize(pq);
  const fixed pen = fixed_add(fixed_sub(bt->radius, vec_dot(pq, n)), push_margin);
  b->position = vec_add(p, {fixed_mul(n.x, pen), fixed_mul(n.y, pen)});
  const fixed_vec nc = vec_normalize(vec_sub(b->position, q));
  const fixed e = fixed_mul(m->type->bounce, bt->bounce);
  const fixed j = fixed_mul(fixed_mul(vec_dot(b->velocity, nc), bt->mass), fixed_add(e, fixed_one));
  node_apply_impulse(b, {fixed_mul(fixed_neg(nc.x), j), fixed_mul(fixed_neg(nc.y), j)});

  const fixed s = fixed_abs(fixed_div(fixed_abs(j), static_cast<fixed>(static_cast<uint32_t>(bt->mass) << 3)));
  if (s > image_sound_threshold) physics_play(seg.sound, s);
}

}  // namespace

void delete_node_slot(int i) {
  TALVEX_ASSERT(i >= 0 && i < world_slots);
  node* n = nodes[i];
  if (!n) return;
  for (int k = 0; k < rope_count; ++k) {
    rope* r = ropes[k];
    if (r && (r->node_a == n || r->node_b == n)) delete_rope_slot(k);
  }
  node_removed(n);
  delete n;
  nodes[i] = nullptr;
}

void delete_rig_slot(int j) {
  TALVEX_ASSERT(j >= 0 && j < world_slots);
  rig* g = rigs[j];
  if (!g) return;
  for (int i = 0; i < node_count; ++i)
    if (nodes[i] && nodes[i]->carrier == g) delete_node_slot(i);
  delete g;
  rigs[j] = nullptr;
}

void image_step(scene_image* m, int t) {
  if (t >= m->move_from && t < m->move_until) m->position = vec_add(m->position, m->velocity);
  const scene_image_type* type = m->type;
  const int segments = type->segment_count < 16 ? type->segment_count : 16;
  segment_line lines[16];
  bool placed = false;
  for (int i = 0; i < node_count; ++i) {
    node* b = nodes[i];
    if (!b || b->carrier || (b->type->flags & node_static)) continue;
    const fixed_vec d = vec_sub(node_world_position(b), m->position);
    if (axis_reaches(d, type->bound_radius) || vec_length(d) >= type->bound_radius) continue;
    if (!placed) {
      for (int j = 0; j < segments; ++j)
        lines[j] = line_of_segment(vec_add(m->position, type->segments[j].p0),
                                   vec_add(m->position, type->segments[j].p1));
      placed = true;
    }
    for (int j = 0; j < segments; ++j) image_contact(m, type->segments[j], lines[j], b);
  }
}

void world_step(int t) {
  TALVEX_ASSERT(node_count >= 0 && node_count <= world_slots);
  TALVEX_ASSERT(rope_count >= 0 && rope_count <= world_slots);
  TALVEX_ASSERT(rig_count >= 0 && rig_count <= world_slots);
  TALVEX_ASSERT(scene_image_count >= 0 && scene_image_count <= world_slots);
  if (talvex_checking())
    for (int i = 0; i < node_count; ++i) TALVEX_ASSERT(!nodes[i] || nodes[i]->index == i);
  step_all_nodes(gravity_per_step);
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i]) rope_step(ropes[i]);
  for (int j = 0; j < rig_count; ++j) {
    TALVEX_ASSERT(!rigs[j] || rigs[j]->index == j);
    if (rigs[j] && rig_step(rigs[j], gravity_per_step) == -1) delete_rig_slot(j);
  }
  for (int i = 0; i < scene_image_count; ++i)
    if (scene_images[i]) image_step(scene_images[i], t);
  TALVEX_ASSERT(world_validate() == 0);
}
