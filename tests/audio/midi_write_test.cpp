// The MIDI writer's variable-length quantities, against the encodings a
// MIDI file reader expects at each group boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/midi_write.h"

TEST(MidiWrite, QuantitiesAtEveryGroupBoundary) {
  struct row {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  const row rows[] = {
      {0x00000000, {0x00}},
      {0x00000040, {0x40}},
      {0x0000007F, {0x7F}},
      {0x00000080, {0x81, 0x00}},
      {0x00002000, {0xC0, 0x00}},
      {0x00003FFF, {0xFF, 0x7F}},
      {0x00004000, {0x81, 0x80, 0x00}},
      {0x001FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x00200000, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> out = {0xAA};  // appends, keeping what is there
    midi_put_vlq(out, r.value);
    std::vector<uint8_t> want = {0xAA};
    want.insert(want.end(), r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(out, want) << "value 0x" << std::hex << r.value;
  }
}
