// pack/chunk.h - the chunk framing shared by the pack file and the resources
// inside it (images, samples, levels), and the in-memory chunk reader.
//
// A chunk: tag (4 ASCII bytes, compared as one little-endian 32-bit value),
// size (u32 LE, data bytes), name length N (u8, counts the name's zero),
// name, padding to a multiple of 4, data, padding to a multiple of 4.
#pragma once

#include <cstdint>

// Four-character code of a tag written in file order: fourcc("IMAG") is
// 0x47414D49.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

// Padding after a name of length n (counting its zero): (4 - (n+1) % 4) % 4.
constexpr uint32_t chunk_name_padding(uint32_t n) { return (4 - (n + 1) % 4) % 4; }
// Padding after `size` data bytes.
constexpr uint32_t chunk_data_padding(uint32_t size) { return (4 - size % 4) % 4; }
// Offset of the data from the chunk start: 9 + N + P1.
constexpr uint32_t chunk_data_offset(uint32_t n) { return 9 + n + chunk_name_padding(n); }

// A cursor over chunks held in memory. Set it up as {bytes, 0, size}.
struct zu_chunkreader {
  const uint8_t* base;
  uint32_t offset;
  uint32_t size;
};

// Reads the next chunk: returns 1 with the outputs pointing into the block
// and the cursor moved past the chunk and its padding; returns 0, touching
// nothing, at the end of the block or when the next chunk does not lie
// wholly inside the block (which also ends the walk).
int nextchunk(zu_chunkreader* reader, uint32_t* tag, const char** name, uint32_t* size,
              const uint8_t** data);

// Little-endian reads from a byte block (no alignment needed).
inline uint32_t read_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t read_i32le(const uint8_t* p) { return static_cast<int32_t>(read_u32le(p)); }
inline uint16_t read_u16le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
