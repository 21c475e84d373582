// world/draw.cpp - the scene drawing.
#include "world/draw.h"

#include "gfx/image.h"
#include "pack/registry.h"

namespace {

constexpr int screen_pitch = 240;

// A null handle gives null without calling getobject; every caller then skips drawing, so a
// missing resource only leaves that piece out.
const dax_texture* texture_of(zu_packres* handle) {
  if (!handle) return nullptr;
  return static_cast<const dax_texture*>(getobject(handle));
}

// A sprite centred on the pixel (cx, cy); halves truncate toward zero.
void draw_centred(const dax_texture* image, int cx, int cy, uint16_t* target) {
  // For a 5-by-4 image centred at (10, 10) the top-left corner is (8, 8), since 5 / 2 is 2 and 4 /
  // 2 is 2.
  const int w = image_width(image);
  const int h = image_height(image);
  draw_image(image, nullptr, cx - w / 2, cy - h / 2, target, screen_pitch, key_mode);
}

void draw_band(const rope* r, uint16_t* target, const dax_texture* image, fixed u) {
  quad_point c[4];
  if (!rope_band(r, c)) return;
  // v runs from 0 to 8192 across the band's width. u is 0 on node_a's side (C0, C1) and the given
  // value on node_b's side (C2, C3), so u sets how far the texture runs along the rope.
  const quad_point uv[4] = {{0, 8192}, {0, 0}, {u, 0}, {u, 8192}};
  draw_quad(image, c, uv, target);
}

}  // namespace

int rope_band(const rope* r, quad_point corners[4]) {
  const fixed_vec a = node_world_position(r->node_a);
  const fixed_vec b = node_world_position(r->node_b);
  const fixed_vec d = vec_sub(a, b);
  const fixed len = vec_length(d);
  // This guard keeps q away from zero when the nodes coincide or nearly do.
  if (len < fixed_one) return 0;
  // n is d rescaled to a length of 4.0, since dividing by a quarter of the length gives d * 4 /
  // len. Stepping along its perpendicular (n.y, -n.x) on both sides of each end gives the 8-pixel
  // width. For a at (100, 50) and b at (20, 50), n is (4, 0) and the corners are (100, 46), (100,
  // 54), (20, 54), (20, 46).
  const fixed q = len / 4;
  const fixed_vec n = {fixed_div(d.x, q), fixed_div(d.y, q)};
  corners[0] = {fixed_add(a.x, n.y) >> 16, fixed_sub(a.y, n.x) >> 16};
  corners[1] = {fixed_sub(a.x, n.y) >> 16, fixed_add(a.y, n.x) >> 16};
  corners[2] = {fixed_sub(b.x, n.y) >> 16, fixed_add(b.y, n.x) >> 16};
  corners[3] = {fixed_add(b.x, n.y) >> 16, fixed_sub(b.y, n.x) >> 16};
  return 1;
}

namespace {

// The pieces of draw_world.
void draw_scene_image(const scene_image* m, uint16_t* target) {
  const dax_texture* image = texture_of(m->type->image);
  if (!image) return;
  draw_centred(image, m->position.x >> 16, m->position.y >> 16, target);
}

void draw_node(const node* t, uint16_t* target, int anim_counter) {
  const node_type* type = t->type;
  if (type->flags & node_hidden) return;
  const fixed_vec p = node_world_position(t);
  const int frames = type->frame_count;
  // Frame counts outside 1 to 16 draw nothing rather than index frames with them.
  if (frames <= 0 || frames > 16) return;
  // Each frame lasts two counter steps: with 3 frames, counters 0 to 5 show frames 0, 0, 1, 1, 2,
  // 2.
  const int f = (anim_counter >> 1) % frames;
  const dax_texture* image = texture_of(type->frames[f]);
  if (!image) return;
  draw_centred(image, p.x >> 16, p.y >> 16, target);
}

void draw_rig(const rig* g, uint16_t* target) {
  for (const rig_quad& q : g->type->quads) {
    const dax_texture* image = texture_of(q.image);
    if (!image) return;
    quad_point c[4];
    quad_point uv[4];
    for (int k = 0; k < 4; ++k) {
      // Each corner is stored in the rig's own frame and is carried through the rig's position,
      // cos and sin, then cut to whole pixels.
      const fixed_vec w = frame_to_world(q.corners[k], g->position, g->cos, g->sin);
      c[k] = {w.x >> 16, w.y >> 16};
      uv[k] = {q.uv[k].x, q.uv[k].y};
    }
    draw_quad(image, c, uv, target);
  }
}

void draw_rope(const rope* r, uint16_t* target) {
  const dax_texture* image = texture_of(r->type->image);
  if (!image) return;
  // The texture repeats every 64 pixels of rest length.
  draw_band(r, target, image, fixed_mul(r->rest_length, 1024));
}

}  // namespace

void draw_rope_highlight(const rope* r, uint16_t* target, zu_packres* handle) {
  const dax_texture* image = texture_of(handle);
  if (!image) return;
  draw_band(r, target, image, fixed_one);
  // The pieces at the rope's ends stay in front of its band, as they are in
  // front of the rope itself (the play screen draws the world at animation
  // step 0).
  if (r->node_a) draw_node(r->node_a, target, 0);
  if (r->node_b) draw_node(r->node_b, target, 0);
}

void draw_world(uint16_t* target, int anim_counter) {
  // The passes run back to front, and each later pass paints over the earlier ones. So nodes cover
  // the ropes tied to them, ropes cover rigs, and high-layer images cover everything.
  for (int i = 0; i < scene_image_count; ++i)
    if (scene_images[i] && scene_images[i]->layer < 8) draw_scene_image(scene_images[i], target);
  for (int i = 0; i < rig_count; ++i)
    if (rigs[i]) draw_rig(rigs[i], target);
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i]) draw_rope(ropes[i], target);
  for (int i = 0; i < node_count; ++i)
    if (nodes[i]) draw_node(nodes[i], target, anim_counter);
  for (int i = 0; i < scene_image_count; ++i)
    if (scene_images[i] && scene_images[i]->layer > 8) draw_scene_image(scene_images[i], target);
}
