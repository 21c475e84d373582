// physics/outline.cpp - segment geometry and the push out of an outline.
#include "physics/outline.h"

namespace {
// Extra distance past the radius that outline_push adds, so a pushed ball ends slightly clear of
// the segment instead of exactly touching it; 4096 is 0.0625 when 65536 is 1.0.
constexpr fixed push_margin = 4096;  // 0.0625
}  // namespace

segment_line line_of_segment(fixed_vec a, fixed_vec b) {
  const fixed_vec ab = vec_sub(b, a);
  const fixed_vec u = vec_normalize(ab);
  // The normal is u turned a quarter turn, (u.y, -u.x): for u = (1, 0) it is (0, -1). It is
  // normalised again to absorb fixed-point rounding.
  return {a, b, u, vec_normalize({u.y, fixed_neg(u.x)}), vec_length(ab)};
}

fixed_vec nearest_on_segment(const segment_line& s, fixed_vec p) {
  const fixed_vec q = line_foot(s.a, s.u, s.nn, p);
  const fixed along = vec_dot(s.u, vec_sub(q, s.a));
  // along is the distance of the foot from A measured along u. Below 0 the foot lies before A;
  // above length it lies past B. Either way the nearest point is clamped to that end.
  if (along < 0) return s.a;
  if (along > s.length) return s.b;
  return q;
}

bool outline_touches(const segment_line& line, const node* b, outline_touch& touch) {
  touch.p = b->position;
  touch.q = nearest_on_segment(line, touch.p);
  touch.pq = vec_sub(touch.p, touch.q);
  return vec_length(touch.pq) < b->type->radius;
}

fixed_vec outline_push(node* b, const segment_line& line, const outline_touch& touch) {
  const fixed_vec pq = touch.pq;
  // A centre exactly on the segment is pushed out along its normal.
  const fixed_vec n = (pq.x == 0 && pq.y == 0) ? line.nn : vec_normalize(pq);
  // pen is the distance that puts the centre at radius + margin from Q along n. Example: radius 10
  // and |P - Q| = 6 give pen = 10 - 6 + 0.0625 = 4.0625.
  const fixed pen = fixed_add(fixed_sub(b->type->radius, vec_dot(pq, n)), push_margin);
  b->position = vec_add(touch.p, {fixed_mul(n.x, pen), fixed_mul(n.y, pen)});
  return vec_normalize(vec_sub(b->position, touch.q));
}
