// physics/rig.h - rotating bodies (slings, pots) and their outline contacts.
#pragma once

#include "base/fixed.h"

struct rig;

// Angular speed limit per step (0.1047 radian).
constexpr fixed angular_speed_limit = 6862;

// The point Q of segment A-B nearest P, and the segment's unit normal nn
// (u = vec_normalize(B - A), nn = vec_normalize((u.y, -u.x))): the foot of
// P on the line, moved to A or B when it falls beyond an end. Shared by the
// rig step and the scene images' outlines.
fixed_vec segment_nearest(fixed_vec a, fixed_vec b, fixed_vec p, fixed_vec* nn);

// The same in two parts, for many points against one segment: the
// segment's ends, length, direction u and normal nn, then the nearest point
// to each P. segment_nearest(a, b, p, &nn) is
// nearest_on_segment(segment_line(a, b), p) with nn = line.nn.
struct segment_line {
  fixed_vec a, b, u, nn;
  fixed length;
};
segment_line line_of_segment(fixed_vec a, fixed_vec b);
fixed_vec nearest_on_segment(const segment_line& s, fixed_vec p);

// One step of a rig: clamps the angular velocity, moves (mode 0: gravity,
// then position += velocity; otherwise velocity zeroed), turns (mode 1 or
// less; otherwise angular velocity zeroed), wraps the angle into
// 0..full_turn, refreshes the rotation cache, then pushes every free,
// non-static ball out of the outline with an impulse between ball and body,
// applying the pot rule to each touched segment and playing its sound.
// Returns -1 when the rig has left the play field (the caller deletes it),
// else 0. Called by world_step for every rig after the ropes.
int rig_step(rig* g, fixed gravity);
