// libFuzzer target: IMAG decoding of arbitrary bytes, then drawing the
// result in every mode at a few places, so a decoded size that disagrees
// with the pixels it holds would be caught by the address sanitizer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/image.h"
#include "gfx/quad.h"
#include "pack/registry.h"
#include "base/log.h"

namespace {
std::vector<uint16_t> frame(240 * 320);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;  // images of the game stay far below this
  log_set_stderr(false);

  // The load routine reads the bytes through getdata, which hands back the
  // raw block when it is already set.
  std::vector<uint8_t> bytes(data, data + size);
  zu_packres res{};
  res.name = "fuzz";
  res.type = type_imag;
  res.size = static_cast<uint32_t>(size);
  res.raw = bytes.empty() ? nullptr : bytes.data();
  if (!res.raw) return 0;
  dax_tex_load(&res);
  res.raw = nullptr;

  const auto* image = static_cast<const dax_texture*>(res.object);
  if (image && image->pixels) {
    const int w = image_width(image), h = image_height(image);
    for (int mode = 0; mode < 3; ++mode) {
      draw_image(image, nullptr, 0, 0, frame.data(), 240, mode);
      draw_image(image, nullptr, 240 - w / 2, 320 - h / 2, frame.data(), 240, mode);
      draw_image(image, nullptr, -w / 2, -h / 2, frame.data(), 240, mode);
    }
    const image_rect all{0, 0, w, h};
    glyph_right(image, all);
    const quad_point c[4] = {{-20, -30}, {260, 10}, {200, 340}, {10, 300}};
    const quad_point uv[4] = {{0, 0}, {65536, 0}, {65536, 65536}, {0, 65536}};
    draw_quad(image, c, uv, frame.data());
  }
  dax_tex_unload(&res);
  return 0;
}
