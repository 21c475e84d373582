// physics/rig.h - rotating bodies (slings, pots) and their outline contacts.
#pragma once

#include "base/fixed.h"

struct rig;

// Angular speed limit per step (0.1047 radian).
constexpr fixed angular_speed_limit = 6862;

// One step of a rig: clamps the angular velocity, moves (mode 0: gravity,
// then position += velocity; otherwise velocity zeroed), turns (mode 1 or
// less; otherwise angular velocity zeroed), wraps the angle into
// 0..full_turn, refreshes the rotation cache, then pushes every free,
// non-static ball out of the outline with an impulse between ball and body,
// applying the pot rule to each touched segment and playing its sound.
// Returns -1 when the rig has left the play field (the caller deletes it),
// else 0. Called by world_step for every rig after the ropes.
int rig_step(rig* g, fixed gravity);
