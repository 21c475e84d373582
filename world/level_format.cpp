// world/level_format.cpp - one level record to and from its bytes.
#include "world/level_format.h"

namespace {

// The little-endian field at `index` (4 bytes each).
int32_t field(const uint8_t* bytes, int index) { return read_i32le(bytes + 4 * index); }

// Stores v as its two's-complement bit pattern, lowest byte first, so -1 becomes FF FF FF FF and
// field reads it back as -1.
void put_field(uint8_t* bytes, int index, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  uint8_t* p = bytes + 4 * index;
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// Writes the record's `count` fields in order; unused fields are passed as 0.
template <int count>
void put_fields(uint8_t* bytes, const int32_t (&values)[count]) {
  // count comes from the braced list, so a record's size is its number of values times 4. That is
  // six values for a node (24 bytes), eight for a rig or image (32) and five for a rope (20).
  for (int i = 0; i < count; ++i) put_field(bytes, i, values[i]);
}

}  // namespace

node_record read_node_record(const uint8_t* b) {
  // Only the named fields are read and the unused ones between them are skipped, so the rig slot
  // comes from field 5 (byte 20).
  return {field(b, 0), field(b, 1), field(b, 2), field(b, 5)};
}

rig_record read_rig_record(const uint8_t* b) {
  // The angle comes from field 5 and the mode from field 7; fields 3, 4 and 6 are not read.
  return {field(b, 0), field(b, 1), field(b, 2), field(b, 5), field(b, 7)};
}

image_record read_image_record(const uint8_t* b) {
  return {field(b, 0), field(b, 1), field(b, 2), field(b, 3),
          field(b, 4), field(b, 5), field(b, 6), field(b, 7)};
}

rope_record read_rope_record(const uint8_t* b) {
  return {field(b, 0), field(b, 1), field(b, 2), field(b, 3), field(b, 4)};
}

void write_node_record(const node_record& r, uint8_t* b) {
  put_fields(b, {r.kind, r.x, r.y, 0, 0, r.rig});
}

void write_rig_record(const rig_record& r, uint8_t* b) {
  put_fields(b, {r.kind, r.x, r.y, 0, 0, r.angle, 0, r.mode});
}

void write_image_record(const image_record& r, uint8_t* b) {
  put_fields(b, {r.kind, r.x, r.y, r.vx, r.vy, r.move_from, r.move_until, r.layer});
}

void write_rope_record(const rope_record& r, uint8_t* b) {
  put_fields(b, {r.kind, r.a, r.b, r.rest, r.previous});
}
