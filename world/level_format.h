// world/level_format.h - the compiled level: its chunks and the layout of
// their records, in one place for the loader (world/world.cpp), the level
// text library (world/level_text.h) and the tests that build levels by
// hand. docs/levels.md ("The compiled level") describes the same layout.
//
// A level resource is a chunk sequence (pack/chunk.h): HEAD first (its data
// is the title, not read by the loader), then at most one of each record
// chunk: RIGS, NODS, IMGS, STRS, in any order. Each record chunk holds whole
// records back to back (a trailing partial record is ignored), at most 256
// counted. Every field is a little-endian 32-bit integer; positions,
// velocities and lengths are `fixed` pixels, angles `fixed` radians. A
// record whose kind is negative leaves its slot empty.
//
// Reading and writing one record are plain copies with no checks: what the
// loader accepts (kinds within the catalogue, rope ends present, rig index
// within the table) is world/world.h's business. No allocation; any thread.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "pack/chunk.h"

// Chunk tags.
constexpr uint32_t tag_head = fourcc("HEAD");
constexpr uint32_t tag_nods = fourcc("NODS");
constexpr uint32_t tag_rigs = fourcc("RIGS");
constexpr uint32_t tag_imgs = fourcc("IMGS");
constexpr uint32_t tag_strs = fourcc("STRS");

// Record sizes in bytes.
constexpr uint32_t nods_record_size = 24;
constexpr uint32_t rigs_record_size = 32;
constexpr uint32_t imgs_record_size = 32;
constexpr uint32_t strs_record_size = 20;

// NODS: a ball or pin. Bytes 0 kind, 4 x, 8 y, 12 and 16 unused (written 0),
// 20 the slot of the carrying rig (-1 none; x and y are then in the rig's
// frame).
struct node_record {
  int32_t kind;
  fixed x, y;
  int32_t rig;
};

// RIGS: a pot or sling. Bytes 0 kind, 4 x, 8 y, 12 and 16 unused, 20 angle,
// 24 unused, 28 mode (0 free, 1 or negative axle, 2 or more fixed).
struct rig_record {
  int32_t kind;
  fixed x, y;
  fixed angle;
  int32_t mode;
};

// IMGS: a picture. Bytes 0 kind, 4 x, 8 y (the loader passes both through
// single precision), 12 vx, 16 vy (per step), 20 move_from, 24 move_until
// (the step times in which it moves), 28 layer.
struct image_record {
  int32_t kind;
  fixed x, y;
  fixed vx, vy;
  int32_t move_from, move_until;
  int32_t layer;
};

// STRS: a rope. Bytes 0 kind, 4 and 8 the node slots of its ends, 12 rest
// length, 16 previous length.
struct rope_record {
  int32_t kind;
  int32_t a, b;
  fixed rest, previous;
};

// Reads one record from its bytes (nods_record_size... bytes).
node_record read_node_record(const uint8_t* bytes);
rig_record read_rig_record(const uint8_t* bytes);
image_record read_image_record(const uint8_t* bytes);
rope_record read_rope_record(const uint8_t* bytes);

// Writes one record's bytes, the unused fields 0.
void write_node_record(const node_record& r, uint8_t* bytes);
void write_rig_record(const rig_record& r, uint8_t* bytes);
void write_image_record(const image_record& r, uint8_t* bytes);
void write_rope_record(const rope_record& r, uint8_t* bytes);
