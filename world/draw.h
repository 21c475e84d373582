// world/draw.h - painting the running level into a frame.
//
// draw_world repaints the whole scene every frame in a fixed order: the
// scene images of a low layer (below 8), the rigs, the ropes, the balls and
// pins, then the scene images of a high layer (above 8); layer 8 is never
// drawn. Within a pass objects go in slot order. Balls, pins and scene
// images are key-mode sprites centred on their position; rigs and ropes are
// textured quads (gfx/quad.h). A world point lands on pixel (x >> 16, y >> 16).
//
// Called by the gameplay screen (and its level intro) every frame after the
// physics, with `target` = back_buffer (pitch 240). Drawing only reads the
// world and the catalogue. Game thread only (the quad rasterizer is not
// re-entrant).
#pragma once

#include <cstdint>

#include "gfx/quad.h"
#include "world/world.h"

struct zu_packres;

// anim_counter picks the animation frame of balls ((c >> 1) mod frames).
void draw_world(uint16_t* target, int anim_counter);
// The selection band over one rope with the given IMAG handle (the texture's
// top 8 rows once along the rope), with the nodes at its two ends drawn
// again over it (at animation step 0). Called after draw_world.
void draw_rope_highlight(const rope* r, uint16_t* target, zu_packres* image);

// The 8-pixel band between a rope's nodes, in screen pixels, clockwise:
// C0 and C1 at node_a, C2 and C3 at node_b. Returns 0 (and leaves `corners`
// alone) when the nodes are less than 1.0 apart.
int rope_band(const rope* r, quad_point corners[4]);
