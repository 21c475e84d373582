// tests/gfx/gfx_fixtures.h - small in-memory images and frames for the
// graphics tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "base/log.h"
#include "tests/support/log_capture.h"

// An IMAG decoded by the real load routine from bytes held in memory.
class test_image {
 public:
  // Copies the bytes first so that res_.raw can point at memory this object owns, with the size
  // taken from that copy; raw is cleared again once dax_tex_load has decoded them into
  // res_.object.
  explicit test_image(const byte_block& content, const std::string& name = "test_image") {
    bytes_ = content;
    res_.name = name;
    res_.type = type_imag;
    res_.size = static_cast<uint32_t>(bytes_.size());
    res_.raw = bytes_.data();  // getdata hands these back without a file
    dax_tex_load(&res_);
    res_.raw = nullptr;
  }
  test_image(int width, int height, const std::function<uint16_t(int x, int y)>& pixel)
      : test_image(make(width, height, pixel)) {}
  // Copying is deleted because a copy of res_ would let two destructors unload the same decoded
  // object.
  ~test_image() { dax_tex_unload(&res_); }
  test_image(const test_image&) = delete;
  test_image& operator=(const test_image&) = delete;

  const dax_texture* get() const { return static_cast<const dax_texture*>(res_.object); }
  // Pixels are row-major, so (x, y) lies at y * width + x; the caller keeps x and y inside the
  // image.
  uint16_t at(int x, int y) const { return get()->pixels[y * image_width(get()) + x]; }
  zu_packres* res() { return &res_; }

  // Calls pixel once per position, row by row; the pixel count is multiplied in size_t.
  static byte_block make(int width, int height, const std::function<uint16_t(int x, int y)>& pixel) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = pixel(x, y);
    return make_image_resource(width, height, pixels.data());
  }

 private:
  byte_block bytes_;
  // Value-initialised so that every field is zero before the load fills it in.
  zu_packres res_{};
};

// A 240 x 320 frame filled with one value.
struct test_frame {
  static constexpr int width = 240;
  static constexpr int height = 320;
  // Tests treat any pixel still holding this value as untouched by drawing.
  static constexpr uint16_t background = 0x0842;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(width * height, background);
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  uint16_t* data() { return pixels.data(); }
};

