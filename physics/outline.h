// physics/outline.h - outlines: the segments of a rig or a scene image that
// balls collide with, and the one loop that pushes balls out of them.
//
// Units: `fixed` pixels in the world frame. Game thread only; no allocation.
// Used by the rig step (physics/rig.cpp) and the scene image step
// (physics/step.cpp), each with its own impulse and sound.
#pragma once

#include "base/fixed.h"
#include "world/world.h"

// A segment A-B prepared for many points: its ends, length, direction
// u = vec_normalize(B - A) and unit normal nn = vec_normalize((u.y, -u.x)).
struct segment_line {
  fixed_vec a, b, u, nn;
  fixed length;
};
segment_line line_of_segment(fixed_vec a, fixed_vec b);
// The point Q of the segment nearest P: the foot of P on the line, moved to
// A or B when it falls beyond an end.
fixed_vec nearest_on_segment(const segment_line& s, fixed_vec p);

// Where a ball touches a segment: its centre P, the nearest point Q, P - Q.
struct outline_touch {
  fixed_vec p;
  fixed_vec q;
  fixed_vec pq;
};
// True when ball b's centre P lies closer than its radius to the segment;
// `touch` then holds P, Q and P - Q.
bool outline_touches(const segment_line& line, const node* b, outline_touch& touch);
// Moves ball b from P out of the segment along P - Q (along the segment's normal
// when the centre lies exactly on it) to its radius plus a margin of
// 0.0625, and returns the unit normal from Q to the new centre, along which
// the caller applies its impulse.
fixed_vec outline_push(node* b, const segment_line& line, const outline_touch& touch);

// The push-out loop of one outline: for every free, non-static ball whose
// centre lies nearer than `bound_radius` to `origin` (slot order), each of
// the first `segment_count` (at most 16) segments in turn:
// contact(j, line_j, ball). The segments go into the world through
// place(point) once, when the first such ball is found; the outline does not
// move while it pushes.
template <typename Place, typename Contact>
void outline_push_balls(fixed_vec origin, const outline_segment* segments, int32_t segment_count,
                        fixed bound_radius, Place place, Contact contact) {
  const int count = segment_count < 16 ? segment_count : 16;
  segment_line lines[16];
  bool placed = false;
  for (int i = 0; i < node_count; ++i) {
    node* b = nodes[i];
    if (!b || b->carrier || (b->type->flags & node_static)) continue;
    const fixed_vec d = vec_sub(node_world_position(b), origin);
    if (axis_reaches(d, bound_radius) || vec_length(d) >= bound_radius) continue;
    if (!placed) {
      for (int j = 0; j < count; ++j)
        lines[j] = line_of_segment(place(segments[j].p0), place(segments[j].p1));
      placed = true;
    }
    for (int j = 0; j < count; ++j) contact(j, lines[j], b);
  }
}
