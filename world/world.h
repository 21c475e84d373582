// world/world.h - the running level: its records, the four tables of 256
// slots, the level loader and the operations that add or remove objects.
//
// A slot is empty (nullptr) or owns one object, allocated alone and freed
// when the slot is emptied. Each table's count bounds the slots in use:
// slots at or above it are empty, slots below it may be empty (a skipped
// record, an object deleted during play). Every walk goes from 0 up to the
// count and skips empty slots. Counts never shrink during play; only
// clear_world sets them back to 0.
//
// A rope points at its two nodes and a node at the rig that carries it.
// Whoever deletes a node deletes its ropes first; whoever deletes a rig
// deletes the nodes it carries first (delete_node_slot and delete_rig_slot
// below do both).
//
// Positions are `fixed` screen pixels, x right, y down, (0, 0) the top left
// of the 240 x 320 screen; velocities are pixels per step; angles radians.
//
// There is one world: the tables, their counts and level_outcome are plain
// globals of the game thread (or a tool's or test's thread). The level
// preview measures a level in a process of its own (game/preview.h).
#pragma once

#include <cstdint>

#include "pack/chunk.h"
#include "base/fixed.h"
#include "world/catalogue.h"
#include "world/level_format.h"

constexpr int world_slots = 256;

struct rig;

// A ball or a pin.
struct node {
  int32_t scored;  // 1 once the ball counts as potted
  int32_t index;   // its slot in nodes
  const node_type* type;
  fixed_vec position;  // in the carrier's frame when carried, else in the world
  fixed_vec velocity;
  rig* carrier;  // the rig that carries it, or nullptr
};

// A rope, chain or pole between two nodes.
struct rope {
  int32_t index;  // its slot in ropes
  const rope_type* type;
  node* node_a;
  node* node_b;
  fixed rest_length;      // an ordinary rope pulls only when longer
  fixed previous_length;  // length measured in the previous step
};

// A rotating rigid body: a sling or a pot.
struct rig {
  int32_t index;  // its slot in rigs
  const rig_type* type;
  int32_t mode;  // 0 free, 1 (or negative) axle, 2 or more fixed
  fixed_vec position;  // origin of the rig's frame
  fixed_vec velocity;
  fixed angle;  // radians; the rig step keeps it in 0..full_turn
  fixed angular_velocity;
  int32_t cos;  // rotation cache of angle (65535 stands for 1.0)
  int32_t sin;
};

// A placed picture, possibly with a fixed outline (platforms, ground strips).
struct scene_image {
  const scene_image_type* type;
  fixed_vec position;  // centre of the picture, origin of its outline
  fixed_vec velocity;  // while moving
  int32_t move_from;   // first step time at which it moves
  int32_t move_until;  // first step time at which it no longer moves
  int32_t layer;       // below 8 under the play objects, above 8 over them, 8 not drawn
};

extern node* nodes[world_slots];
extern int node_count;
extern rope* ropes[world_slots];
extern int rope_count;
extern rig* rigs[world_slots];
extern int rig_count;
extern scene_image* scene_images[world_slots];
extern int scene_image_count;

// 0 while a level runs, 1 won, -1 lost. The gameplay screen sets it to 0
// after each load; the outcome rules and node_removed set it.
extern int level_outcome;

// The operations on the tables follow one pattern, by job:
//   *_init           makes the object for a slot the caller names; the caller
//                    stores it there and raises the count (the loader does)
//   world_add_*      finds a free slot (or takes the one named), fills it
//                    through *_init and raises the count: for tests and tools
//   delete_*_slot    empties one slot and deletes what hangs on its object
//   clear_world      empties every slot
// Most of these names are shared with the level format and the docs, so
// they stay as they are; new operations take the name of their group.

// ---- loading ----
// Empties the world and builds it from the OOID resource "level_<n>" of the
// pack (n not 0) or from the chunk sequence in buffer/length (n 0).
// Returns 0, -1 when the resource does not exist, -2 when the chunks are
// empty or do not start with HEAD (the world then stays empty). Records that
// would break the tables (a kind beyond its catalogue table, a rope end
// naming an empty or missing node slot, a rig index of 256 or more, records
// past the 256th) are skipped with a warning; a chunk that occurs a second
// time is ignored. When any was, one error line (so it reaches stderr) says
// "ERROR: level_<n> is damaged: <k> records skipped (the first: <why>)".
int load_level(int level_number, const uint8_t* buffer, uint32_t length);
// How many records the last load_level skipped or ignored.
int level_skipped_records();
// Checks the tables against the rules above: counts within 0..256, no
// object at or above its table's count, each node, rope and rig in the slot
// its index names, each type set, each rope's two nodes in the node table,
// each carrier in the rig table, level_outcome -1, 0 or 1. Returns 0, or -1
// after an error naming the first broken rule. Reads only; tests run it
// after every step.
int world_validate();

// ---- *_init: the object for a given slot ----
// Each allocates a fresh record whose index is `slot` (scene images have
// none) and returns it, or nullptr when out of memory; it does not touch
// the tables.
node* node_init(int slot, int kind, fixed x, fixed y);
rope* rope_init(int slot, int kind, node* a, node* b);
// As rope_init, both lengths fixed_mul(current distance, factor).
rope* rope_init_scaled(int slot, int kind, node* a, node* b, fixed factor);
rig* rig_init(int slot, int kind, fixed x, fixed y, fixed angle, int mode);
// x and y are raw `fixed` values held in single precision.
scene_image* scene_image_init(int kind, float x, float y);
// Travels from (x0, y0) to (x1, y1) while the step time runs from t0 to t1
// (raw values in single precision; t1 must differ from t0).
scene_image* scene_image_init_moving(int kind, float x0, float y0, float x1, float y1, int t0,
                                     int t1);

// ---- world_add_*: into a free slot of the running world ----
// Pixel positions in single precision. Each returns the slot, or -1 when
// the table is full, the slot or kind is out of range, or a rope end is
// missing; nothing is added then. world_add_node_at takes the empty slot
// it is given.
int world_add_node_at(int slot, int kind, float x, float y);
int world_add_node(int kind, float x, float y);
int world_add_rope(int kind, int a, int b);
int world_add_rope_scaled(int kind, int a, int b, fixed factor);
int world_add_rig(int kind, float x, float y, fixed angle, int mode);
int world_add_scene_image(int kind, float x, float y);

// ---- delete_*_slot and clear_world: emptying slots ----
// The scissors cut: frees the rope in that slot and empties it (an empty or
// out-of-range slot is left alone).
void delete_rope_slot(int slot);
// Deletes the node in slot i: first every rope tied to it, then the lost-ball
// rule (node_removed), then the node; the slot becomes empty.
void delete_node_slot(int i);
// Deletes the rig in slot j after deleting (as above) every node it carries.
void delete_rig_slot(int j);
// Frees every object (running node_removed on each node) and zeroes the counts.
void clear_world();
// The lost-ball rule, run for every node about to be deleted: an unpotted
// coloured ball loses a running level.
void node_removed(const node* n);

// ---- positions ----
// Where the node is in the world: through its carrier's rotation cache when
// carried, else its position.
fixed_vec node_world_position(const node* n);
// The inverse: a carried node gets the point in its carrier's frame.
void node_set_world_position(node* n, fixed_vec point);
