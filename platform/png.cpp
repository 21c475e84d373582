// platform/png.cpp - a minimal PNG encoder with stored deflate blocks.
#include "platform/png.h"

#include <cstdio>

namespace {

// Builds a PNG in memory and can write it to a file. png_encode_565 widens each 5-6-5 pixel to
// 8-bit RGB, png_encode_rgb prefixes each row with filter byte 0, and encode wraps the rows in a
// zlib stream of stored deflate blocks followed by an Adler-32 trailer. Every chunk ends with a
// CRC-32 taken from a 256-entry table that is built on first use. Each table entry is derived from
// one byte value by eight shift-and-xor rounds.
uint32_t crc_table_entry(uint32_t n) {
  uint32_t c = n;
  for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

uint32_t crc32(const uint8_t* data, size_t len) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) table[i] = crc_table_entry(i);
    ready = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < len; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
  // The length counts only the data, while the CRC that follows covers the four tag bytes plus the
  // data.
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(tag, tag + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& raw, int width, int height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  // Bit depth 8 and colour type 2 (truecolour), then default compression, default filtering and no
  // interlace.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  put_chunk(out, "IHDR", ihdr);

  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // A stored block holds at most 65535 bytes. A 240 x 320 frame gives 320 x 721 = 230720 raw
  // bytes, which makes three full blocks and a last block of 34115. The do-while emits one empty
  // final block for empty input.
  do {
    size_t n = raw.size() - pos;
    if (n > 65535) n = 65535;
    const bool last = pos + n == raw.size();
    // In the header byte, bit 0 marks the final block and type bits 00 mean stored. LEN and its
    // one's complement follow, each written low byte first.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The Adler-32 of the uncompressed data ends the zlib stream, written most significant byte
  // first.
  put32(z, (b << 16) | a);
  put_chunk(out, "IDAT", z);
  put_chunk(out, "IEND", {});
  return out;
}

int write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // The result of closing is checked because buffered data may fail to write only when it is
  // flushed.
  const int closed = std::fclose(f);
  return (n == bytes.size() && closed == 0) ? 0 : -1;
}

}  // namespace

std::vector<uint8_t> png_encode_rgb(const uint8_t* rgb, int width, int height) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    raw.insert(raw.end(), row, row + static_cast<size_t>(width) * 3);
  }
  return encode(raw, width, height);
}

std::vector<uint8_t> png_encode_565(const uint16_t* pixels, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    const uint16_t p = pixels[i];
    const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // Repeating the top bits fills the widened channel, so 31 becomes 255 and 16 becomes 132.
    rgb[i * 3 + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[i * 3 + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[i * 3 + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  }
  return png_encode_rgb(rgb.data(), width, height);
}

int png_write_565(const std::string& path, const uint16_t* pixels, int width, int height) {
  return write_file(path, png_encode_565(pixels, width, height));
}
