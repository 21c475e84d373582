// The level record layout: every field lands at the byte offset the loader,
// the compiler and docs/levels.md agree on, and reads back unchanged.
#include "world/level_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An expected 32-bit value at a byte offset of a record. Any offset that no field names must read
// as 0.
struct field {
  int offset;
  int32_t value;
};

// Writes a record, checks each field's offset (the unused ones 0) and the
// record's size, and returns the bytes.
template <typename R>
std::vector<uint8_t> written(const R& r, void (*write)(const R&, uint8_t*), uint32_t size,
                             const std::vector<field>& fields) {
  // The whole buffer starts as 0xee. An unwritten word then reads non-zero and fails its check for
  // 0, and the 4 bytes past the size catch a writer that runs on.
  std::vector<uint8_t> bytes(size + 4, 0xee);
  write(r, bytes.data());
  // Each 4-byte word up to the size is read little-endian. For example, the 32-byte rig record
  // checks offsets 0 to 28 and expects 12, 16 and 24 to be 0.
  for (uint32_t at = 0; at < size; at += 4) {
    int32_t want = 0;
    for (const field& f : fields)
      if (f.offset == static_cast<int>(at)) want = f.value;
    EXPECT_EQ(read_i32le(bytes.data() + at), want) << "byte " << at;
  }
  EXPECT_EQ(bytes[size], 0xee) << "wrote past the record";
  return bytes;
}

// The field values differ from one another and include negatives, so a swapped or sign-mangled
// field shows. The node's rig index sits at offset 20, after two zero words.
TEST(level_format, records_lie_at_their_offsets_and_read_back) {
  const node_record n{4, -70000, 123456, 7};
  auto b = written(n, write_node_record, nods_record_size, {{0, 4}, {4, -70000}, {8, 123456}, {20, 7}});
  const node_record n2 = read_node_record(b.data());
  EXPECT_EQ(n2.kind, n.kind);
  EXPECT_EQ(n2.x, n.x);
  EXPECT_EQ(n2.y, n.y);
  EXPECT_EQ(n2.rig, n.rig);

  const rig_record g{9, 1 << 20, -(1 << 18), 102944, -1};
  b = written(g, write_rig_record, rigs_record_size,
              {{0, 9}, {4, 1 << 20}, {8, -(1 << 18)}, {20, 102944}, {28, -1}});
  const rig_record g2 = read_rig_record(b.data());
  EXPECT_EQ(g2.kind, g.kind);
  EXPECT_EQ(g2.x, g.x);
  EXPECT_EQ(g2.y, g.y);
  EXPECT_EQ(g2.angle, g.angle);
  EXPECT_EQ(g2.mode, g.mode);

  const image_record m{24, 3, 4, 5, -6, 7, 8, 9};
  b = written(m, write_image_record, imgs_record_size,
              {{0, 24}, {4, 3}, {8, 4}, {12, 5}, {16, -6}, {20, 7}, {24, 8}, {28, 9}});
  const image_record m2 = read_image_record(b.data());
  EXPECT_EQ(m2.kind, m.kind);
  EXPECT_EQ(m2.vy, m.vy);
  EXPECT_EQ(m2.move_until, m.move_until);
  EXPECT_EQ(m2.layer, m.layer);

  const rope_record r{-1, 250, 3, 60 << 16, 61 << 16};
  b = written(r, write_rope_record, strs_record_size,
              {{0, -1}, {4, 250}, {8, 3}, {12, 60 << 16}, {16, 61 << 16}});
  const rope_record r2 = read_rope_record(b.data());
  EXPECT_EQ(r2.kind, r.kind);
  EXPECT_EQ(r2.a, r.a);
  EXPECT_EQ(r2.b, r.b);
  EXPECT_EQ(r2.rest, r.rest);
  EXPECT_EQ(r2.previous, r.previous);
}

}  // namespace
