// gfx/quad.h - the textured quadrilateral rasterizer (ropes, slings, pots).
//
// Integer and fixed-point only; bit-exact. Not re-entrant (one static vertex
// pool of 31 records). Game thread only; the scene drawer is its one user.
#pragma once

#include <cstdint>

struct dax_texture;

struct quad_point {
  int32_t x;
  int32_t y;
};

// Draws the quadrilateral with corners c[0..3] (whole screen pixels, running
// clockwise on the screen) textured from a 64 x 64 image with texture
// coordinates uv[0..3] (16.16 fixed, 1.0 spans the texture, repeating
// outside it), skipping key pixels, into a 240 x 320 frame. Corners in the
// other winding draw nothing, and so does an image without pixels or with
// fewer than 64 x 64 of them.
void draw_quad(const dax_texture* image, const quad_point c[4], const quad_point uv[4],
               uint16_t* dest);
