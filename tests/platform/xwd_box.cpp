// tests/platform/xwd_box.cpp - the box around the non-black pixels of an
// X window dump (xwd -root), for the window test under Xvfb:
//
//   xwd_box FILE.xwd      prints "X Y W H" (or "none" when all is black)
//
// Reads TrueColor and DirectColor dumps of 24 or 32 bits a pixel (xwd packs
// 24 bits when windows of several visuals are on the screen), in either byte
// order; exit 1 on any other dump or a short file.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xwd_box FILE.xwd\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  if (data.size() < 100) {
    std::fprintf(stderr, "xwd_box: %s: too short for a dump\n", argv[1]);
    return 1;
  }
  // The header: 25 big-endian words, then the window's name, then the colours.
  const unsigned char* h = data.data();
  const uint32_t header_size = be32(h), width = be32(h + 16), height = be32(h + 20), byte_order = be32(h + 28);
  const uint32_t bits_per_pixel = be32(h + 44), bytes_per_line = be32(h + 48), visual_class = be32(h + 52);
  const uint32_t colour_mask = be32(h + 56) | be32(h + 60) | be32(h + 64), ncolours = be32(h + 76);
  const uint64_t start = uint64_t{header_size} + uint64_t{ncolours} * 12;
  const uint32_t bytes = bits_per_pixel / 8;
  if ((bits_per_pixel != 24 && bits_per_pixel != 32) || uint64_t{width} * bytes > bytes_per_line ||
      (visual_class != 4 && visual_class != 5) /* TrueColor, DirectColor */ ||
      start + uint64_t{bytes_per_line} * height > data.size()) {
    std::fprintf(stderr, "xwd_box: %s: not a whole 24- or 32-bit TrueColor or DirectColor dump\n", argv[1]);
    return 1;
  }
  long x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = data.data() + start + uint64_t{y} * bytes_per_line;
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytes;
      uint32_t v = 0;
      for (uint32_t k = 0; k < bytes; ++k) v |= uint32_t{p[byte_order == 0 ? k : bytes - 1 - k]} << (8 * k);
      if ((v & colour_mask) == 0) continue;
      if (x0 < 0 || x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y0 < 0) y0 = y;
      y1 = y;
    }
  }
  if (x0 < 0)
    std::printf("none\n");
  else
    std::printf("%ld %ld %ld %ld\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  return 0;
}
