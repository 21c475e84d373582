// pack/writer.h - builds chunk sequences and pack files. Used by the content
// tools, the level compiler and the tests; never by the game itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using byte_block = std::vector<uint8_t>;

// Appends one chunk, with the framing's padding, to `out`. The name must be
// at most 254 characters.
void append_chunk(byte_block& out, uint32_t tag, const std::string& name, const void* data,
                  size_t size);
void append_chunk(byte_block& out, uint32_t tag, const std::string& name, const byte_block& data);

// Little-endian appends.
void put_u16(byte_block& out, uint16_t v);
void put_u32(byte_block& out, uint32_t v);
inline void put_i32(byte_block& out, int32_t v) { put_u32(out, static_cast<uint32_t>(v)); }

// An IMAG resource's content: HEAD (format 1, width, height) and DATA.
byte_block make_image_resource(int width, int height, const uint16_t* pixels);
// A SAMP resource's content of 16-bit frames (stored as given; the loader
// lowers them to a quarter) or of 8-bit frames (128 = silence).
byte_block make_sample_resource16(const int16_t* frames, size_t count);
byte_block make_sample_resource8(const uint8_t* frames, size_t count);

// A pack being assembled in memory: a PFHD header first, then resources.
struct pack_builder {
  byte_block bytes;
  // Adds the PFHD header chunk (game name and pack version text).
  void header(const std::string& text);
  void add(uint32_t tag, const std::string& name, const byte_block& data);
  // Writes the pack atomically (temporary file, then rename). 0 or -1.
  int save(const std::string& path) const;
};

// Reads a whole regular file (base/file.h: a FIFO, device or directory is
// refused without blocking). Returns false when it cannot be read, with
// `*why` (when given) saying why.
bool read_file(const std::string& path, byte_block& out, const char** why = nullptr);
// Writes a whole file through a temporary file of its own (created
// exclusively) and a rename. 0 or -1.
int write_file_atomic(const std::string& path, const void* data, size_t size);
