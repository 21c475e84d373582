// physics/rope.h - the rope step and the rope hit test for taps.
#pragma once

#include "base/fixed.h"

struct rope;

// Turns the rope's stretch (beyond its rest length, or either way for a
// rigid rope) and its change of length since the previous step into one
// impulse along the rope, applied with opposite signs to its ends (or to
// their carriers). Ends 1.0 apart or closer feel nothing. The measured
// length always becomes the previous length. Called by world_step for every
// rope after all nodes have moved.
void rope_step(rope* r);

// 1 when the tap point (`fixed` pixels) selects the rope: the rope is at
// least 8.0 long, the tap's foot on the rope's line lies between its ends,
// and the tap is nearer than 8.0 to the line. Else 0.
int rope_hit(const rope* r, fixed_vec tap);

// The slot of the first rope (in slot order) that a tap at whole screen
// pixel (x, y) selects, or -1. Called by the gameplay screen on a tap.
int rope_pick(int x, int y);
