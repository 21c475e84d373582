// physics/node.h - balls and pins: the node step and the two operations
// through which every part of the physics pushes a body.
//
// Units: positions in `fixed` pixels, velocities in pixels per step,
// impulses in mass times pixels per step.
#pragma once

#include "base/fixed.h"

struct node;
struct rig;

// Gravity the world step passes to nodes and rigs: 0.05 pixel per step per step.
constexpr fixed gravity_per_step = 3276;
// A body whose y leaves -500.0..500.0 has left the play field.
constexpr fixed play_field_limit = 32768000;

// Adds impulse / mass to the node's velocity; for a carried node the impulse
// goes to the carrier at the node's world position instead (the node itself
// is unchanged). There is no test of the static flag: a pin may gain a
// velocity, which its next node_step clears.
void node_apply_impulse(node* n, fixed_vec impulse);

// Pushes a rig with an impulse applied at world point `point`: its velocity
// gains impulse / mass, its angular velocity the torque divided (as plain
// integers, truncating) by the type's inertia. Not clamped here.
void rig_apply_impulse(rig* g, fixed_vec impulse, fixed_vec point);

// Advances the node in slot `own_index` by one step: contacts with the balls
// in lower slots (each pair once per step, by the higher slot), then
// position += velocity, then velocity.y += gravity. Returns -1 when the node
// has left the play field (the caller deletes it), else 0. A static node
// only has its velocity cleared. step_all_nodes gives the same result for
// every slot at once.
int node_step(node* t, fixed gravity, int own_index);

// The node part of the world step: the same as node_step for every slot in
// order, deleting (delete_node_slot) each node that leaves the play field
// right after its own step, with the same result bit for bit. It walks only
// the live balls, and in a crowded world it finds the balls near each one
// through a grid of cells as wide as the largest sum of two radii, so a step
// costs about the same per ball at any count. Pairs are still resolved in
// the order node_step resolves them. Called by world_step; no allocation.
void step_all_nodes(fixed gravity);
