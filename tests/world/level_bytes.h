// tests/world/level_bytes.h - builds the bytes of a level resource for tests
// (and a small fixture that installs the catalogue without a registry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/chunk.h"
#include "pack/writer.h"
#include "base/fixed.h"
#include "world/world.h"

namespace level_test {

constexpr fixed px(int v) { return fixed_from_int(v); }

struct level_bytes {
  byte_block nods, rigs, imgs, strs;

  void node(int32_t kind, fixed x, fixed y, int32_t rig_index = -1) {
    put_i32(nods, kind);
    put_i32(nods, x);
    put_i32(nods, y);
    put_i32(nods, 0);
    put_i32(nods, 0);
    put_i32(nods, rig_index);
  }
  void rig(int32_t kind, fixed x, fixed y, fixed angle, int32_t mode) {
    put_i32(rigs, kind);
    put_i32(rigs, x);
    put_i32(rigs, y);
    put_i32(rigs, 0);
    put_i32(rigs, 0);
    put_i32(rigs, angle);
    put_i32(rigs, 0);
    put_i32(rigs, mode);
  }
  void image(int32_t kind, fixed x, fixed y, int32_t layer = 0, fixed vx = 0, fixed vy = 0,
             int32_t from = 0, int32_t until = 0) {
    put_i32(imgs, kind);
    put_i32(imgs, x);
    put_i32(imgs, y);
    put_i32(imgs, vx);
    put_i32(imgs, vy);
    put_i32(imgs, from);
    put_i32(imgs, until);
    put_i32(imgs, layer);
  }
  void rope(int32_t kind, int32_t a, int32_t b, fixed rest, fixed previous) {
    put_i32(strs, kind);
    put_i32(strs, a);
    put_i32(strs, b);
    put_i32(strs, rest);
    put_i32(strs, previous);
  }

  // The chunks in the order given by `order`: H HEAD, R RIGS, N NODS,
  // I IMGS, S STRS (each letter writes its chunk, so a letter may repeat).
  byte_block build(const std::string& order = "HRNIS") const {
    byte_block out;
    for (char c : order) {
      switch (c) {
        case 'H': append_chunk(out, tag_head, "head", nullptr, 0); break;
        case 'R': append_chunk(out, tag_rigs, "rigs", rigs); break;
        case 'N': append_chunk(out, tag_nods, "nodes", nods); break;
        case 'I': append_chunk(out, tag_imgs, "images", imgs); break;
        case 'S': append_chunk(out, tag_strs, "strings", strs); break;
        default: break;
      }
    }
    return out;
  }
};

inline int load(const byte_block& bytes) {
  return load_level(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace level_test
