// physics/step.h - one simulation step of the whole world.
//
// The gameplay screen calls world_step once for every 166 ticks of elapsed
// time (60 steps a second). Within a step: every node steps (balls move and
// collide), then every rope pulls, then every rig moves and pushes balls out
// of its outline, then the scene images move and push balls out of theirs.
// Objects that left the play field are deleted with everything that hangs
// on them; slots are never refilled and counts never shrink.
#pragma once

struct scene_image;

// One step. step_time is compared with the scene images' move window; the
// gameplay screen passes 0 on every call.
void world_step(int step_time);

// Moves a scene image while step_time is in [move_from, move_until), then
// pushes every free, non-static ball out of its outline. The image counts as
// immovable: it gives impulses but takes none, and never applies the pot rule.
void image_step(scene_image* m, int step_time);
