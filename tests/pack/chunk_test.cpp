// The chunk framing: offsets, padding and the in-memory reader.
#include <gtest/gtest.h>

#include <cstring>

#include "pack/chunk.h"
#include "pack/writer.h"

namespace {

// Gives the layout expected for one name and data size. The data starts after a 9-byte header
// (tag, size, name length at byte 8) plus the name with its NUL, rounded up to a multiple of 4.
// The whole chunk is then rounded up to 4 again.
struct framing_case {
  const char* name;
  uint32_t size;
  uint32_t data_offset;  // from the chunk start
  uint32_t total;        // whole chunk with both paddings
};

TEST(ChunkFraming, OffsetsAndPadding) {
  const framing_case cases[] = {
      {"Logo_Screen", 1000, 24, 1024},  // N = 12, P1 = 3, P2 = 0
      {"abc", 5, 16, 24},               // N = 4, P1 = 3, size 5 gives P2 = 3
      {"a", 0, 12, 12},                 // N = 2: data at 12, no data, no padding
      {"", 7, 12, 20},                  // N = 1
      {"abcdef", 4, 16, 20},            // N = 7
      {"abcdefg", 1, 20, 24},           // N = 8, P1 = 3
  };
  for (const framing_case& c : cases) {
    SCOPED_TRACE(c.name);
    byte_block data(c.size, 0xAB);
    byte_block out;
    append_chunk(out, fourcc("IMAG"), c.name, data);
    EXPECT_EQ(out.size(), c.total);
    // The name length counts the terminating NUL, so the empty name has length 1.
    const uint32_t n = static_cast<uint32_t>(std::strlen(c.name) + 1);
    EXPECT_EQ(chunk_data_offset(n), c.data_offset);
    EXPECT_EQ(out[8], n);
    // When the size is zero, data_offset equals total, so there is no data byte to read.
    if (c.size) {
      EXPECT_EQ(out[c.data_offset], 0xAB);
    }
    // Every padding byte after the data must be zero.
    for (uint32_t i = c.data_offset + c.size; i < c.total; ++i) EXPECT_EQ(out[i], 0) << i;
  }
}

TEST(ChunkFraming, FourccIsLittleEndianFileOrder) {
  EXPECT_EQ(fourcc("IMAG"), 0x47414D49u);
}

TEST(ChunkReader, WalksChunksInOrder) {
  byte_block block;
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  append_chunk(block, fourcc("HEAD"), "h", five, 5);
  append_chunk(block, fourcc("DATA"), "", nullptr, 0);
  append_chunk(block, fourcc("NODS"), "nodes", five, 3);

  // The reader starts at offset 0 and may not read past the size given here.
  zu_chunkreader r{block.data(), 0, static_cast<uint32_t>(block.size())};
  uint32_t tag = 0, size = 0;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  ASSERT_EQ(nextchunk(&r, &tag, &name, &size, &data), 1);
  EXPECT_EQ(tag, fourcc("HEAD"));
  EXPECT_STREQ(name, "h");
  EXPECT_EQ(size, 5u);
  // "h" has length 2: 9 + 2 = 11, rounded to 12.
  EXPECT_EQ(data - block.data(), 12);
  // 12 + 5 = 17, padded to 20, which is where the next chunk starts.
  EXPECT_EQ(r.offset, 20u);
  ASSERT_EQ(nextchunk(&r, &tag, &name, &size, &data), 1);
  EXPECT_EQ(tag, fourcc("DATA"));
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(nextchunk(&r, &tag, &name, &size, &data), 1);
  EXPECT_EQ(tag, fourcc("NODS"));
  // The third chunk took only the first three of the five bytes.
  EXPECT_EQ(data[2], 3);
  EXPECT_EQ(nextchunk(&r, &tag, &name, &size, &data), 0);
}

TEST(ChunkReader, EmptyBlockEndsAtOnce) {
  uint8_t dummy = 0;
  zu_chunkreader r{&dummy, 0, 0};
  uint32_t tag = 7, size = 7;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  EXPECT_EQ(nextchunk(&r, &tag, &name, &size, &data), 0);
  // When nextchunk returns 0 at the end, it leaves the outputs untouched.
  EXPECT_EQ(tag, 7u);
}

// The first chunk (empty name, 4 bytes) takes 16 bytes; the second starts at 16, with its data
// from 28 to 44.
TEST(ChunkReader, RefusesAChunkThatOverrunsItsBlock) {
  byte_block block;
  const uint8_t bytes[16] = {};
  append_chunk(block, fourcc("HEAD"), "", bytes, 4);
  append_chunk(block, fourcc("DATA"), "", bytes, 16);
  // Cut the block inside the second chunk's data, and inside its header.
  for (uint32_t cut : {static_cast<uint32_t>(block.size() - 8), 16u + 5u, 16u + 9u}) {
    SCOPED_TRACE(cut);
    zu_chunkreader r{block.data(), 0, cut};
    uint32_t tag = 0, size = 0;
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    // Each cut leaves the first chunk whole, so it is still returned before the damaged one is
    // refused.
    EXPECT_EQ(nextchunk(&r, &tag, &name, &size, &data), 1);
    EXPECT_EQ(nextchunk(&r, &tag, &name, &size, &data), 0);
  }
  // A size field so large that offset arithmetic would wrap in 32 bits.
  byte_block bad;
  append_chunk(bad, fourcc("DATA"), "", bytes, 4);
  // Bytes 4 to 7 are the size field; all 0xFF makes it 0xFFFFFFFF.
  bad[4] = bad[5] = bad[6] = bad[7] = 0xFF;
  zu_chunkreader r{bad.data(), 0, static_cast<uint32_t>(bad.size())};
  uint32_t tag = 0, size = 0;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  EXPECT_EQ(nextchunk(&r, &tag, &name, &size, &data), 0);
}

}  // namespace
