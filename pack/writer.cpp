// pack/writer.cpp - chunk and pack assembly for tools and tests.
#include "pack/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "base/file.h"
#include "pack/chunk.h"

// Low byte first; for example 0x1234 appends 0x34, then 0x12.
void put_u16(byte_block& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(byte_block& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append_chunk(byte_block& out, uint32_t tag, const std::string& name, const void* data,
                  size_t size) {
  // Names are cut to 254 characters, so n, the name length with its terminating zero, fits the
  // single length byte (at most 255). Example: "sky" gives n = 4.
  const std::string nm = name.size() > 254 ? name.substr(0, 254) : name;
  const uint32_t n = static_cast<uint32_t>(nm.size() + 1);
  put_u32(out, tag);
  // The data size is stored as 32 bits, which the parser reads back as the chunk's size field.
  put_u32(out, static_cast<uint32_t>(size));
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), nm.begin(), nm.end());
  out.push_back(0);
  // Padding comes from pack/chunk.h, the same functions the parser uses to find the data and the
  // next chunk.
  out.insert(out.end(), chunk_name_padding(n), 0);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Guarded, so a null data pointer with size 0 is never touched.
  if (size) out.insert(out.end(), p, p + size);
  out.insert(out.end(), chunk_data_padding(static_cast<uint32_t>(size)), 0);
}

void append_chunk(byte_block& out, uint32_t tag, const std::string& name, const byte_block& data) {
  append_chunk(out, tag, name, data.data(), data.size());
}

byte_block make_image_resource(int width, int height, const uint16_t* pixels) {
  byte_block head;
  // HEAD is four 16-bit words: 0, 1, width, height.
  put_u16(head, 0);
  put_u16(head, 1);
  put_u16(head, static_cast<uint16_t>(width));
  put_u16(head, static_cast<uint16_t>(height));
  byte_block data;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  data.reserve(n * 2);
  // width * height pixels, each written low byte first; pixels must hold that many values.
  for (size_t i = 0; i < n; ++i) put_u16(data, pixels[i]);
  byte_block out;
  append_chunk(out, fourcc("HEAD"), "", head);
  append_chunk(out, fourcc("DATA"), "", data);
  return out;
}

byte_block make_sample_resource16(const int16_t* frames, size_t count) {
  byte_block head(16, 0);
  head[2] = 2;  // any format but 1: 16-bit frames
  byte_block data;
  data.reserve(count * 2);
  // The cast to uint16_t keeps the two's-complement bits of each frame unchanged.
  for (size_t i = 0; i < count; ++i) put_u16(data, static_cast<uint16_t>(frames[i]));
  byte_block out;
  append_chunk(out, fourcc("HEAD"), "", head);
  append_chunk(out, fourcc("DATA"), "", data);
  return out;
}

byte_block make_sample_resource8(const uint8_t* frames, size_t count) {
  byte_block head(16, 0);
  // Byte 2 of HEAD set to 1 marks 8-bit frames, against 2 in make_sample_resource16.
  head[2] = 1;
  byte_block out;
  append_chunk(out, fourcc("HEAD"), "", head);
  append_chunk(out, fourcc("DATA"), "", frames, count);
  return out;
}

void pack_builder::header(const std::string& text) {
  byte_block data(text.begin(), text.end());
  // The text is stored with a terminating zero, in a chunk named "header".
  data.push_back(0);
  add(fourcc("PFHD"), "header", data);
}

void pack_builder::add(uint32_t tag, const std::string& name, const byte_block& data) {
  append_chunk(bytes, tag, name, data);
}

int pack_builder::save(const std::string& path) const {
  return write_file_atomic(path, bytes.data(), bytes.size());
}

bool read_file(const std::string& path, byte_block& out, const char** why) {
  // out is cleared only once the file has opened, so a failed open leaves it as it was.
  FILE* f = open_regular_file(path.c_str(), why);
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  // errno is read only when ferror reports a failure.
  if (!ok && why) *why = std::strerror(errno);
  std::fclose(f);
  return ok;
}

int write_file_atomic(const std::string& path, const void* data, size_t size) {
  // A temporary name of this process's own, created here and nowhere else,
  // so two writers of one file never share a temporary file.
  static unsigned counter = 0;
  std::string tmp;
  int fd = -1;
  // Up to 100 names are tried. Only EEXIST moves on to the next name; any other open error fails
  // at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
    // O_EXCL makes the open fail rather than reuse a file that already has the name.
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    std::remove(tmp.c_str());
    return -1;
  }
  // fflush runs before fclose so that a write error is seen here. With size 0, nothing is written
  // and data is never touched.
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fflush(f) == 0;
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return -1;
  }
  // rename replaces path in one step, so readers see either the old file or the whole new one.
  // Every failure path removes the temporary file.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return -1;
  }
  return 0;
}
