// tests/world/test_picture.h - a picture held in a hand-made resource record,
// as the registry would hold it after loading. Shared by the scene drawing
// tests and the world benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/image.h"
#include "pack/registry.h"

struct picture {
  std::vector<uint16_t> pixels;
  dax_texture texture{};
  zu_packres res{};

  picture(int w, int h, uint16_t colour) : pixels(static_cast<size_t>(w * h), colour) {
    texture.header[2] = 1;
    texture.header[4] = static_cast<uint8_t>(w);
    texture.header[5] = static_cast<uint8_t>(w >> 8);
    texture.header[6] = static_cast<uint8_t>(h);
    texture.header[7] = static_cast<uint8_t>(h >> 8);
    texture.pixels = pixels.data();
    res.object = &texture;
  }
  picture(const picture&) = delete;
  picture& operator=(const picture&) = delete;
  void set(int x, int y, uint16_t colour) { pixels[static_cast<size_t>(y * image_width(&texture) + x)] = colour; }
};
