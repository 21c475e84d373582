// tests/world/level_bytes.h - builds the bytes of a level resource for tests
// (and a small fixture that installs the catalogue without a registry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed.h"
#include "pack/chunk.h"
#include "pack/writer.h"
#include "tests/support/pixels.h"
#include "world/level_format.h"
#include "world/world.h"

namespace level_test {

using ::px;  // level positions in whole pixels

struct level_bytes {
  byte_block nods, rigs, imgs, strs;

  void node(int32_t kind, fixed x, fixed y, int32_t rig_index = -1) {
    put(nods, node_record{kind, x, y, rig_index}, write_node_record, nods_record_size);
  }
  void rig(int32_t kind, fixed x, fixed y, fixed angle, int32_t mode) {
    put(rigs, rig_record{kind, x, y, angle, mode}, write_rig_record, rigs_record_size);
  }
  void image(int32_t kind, fixed x, fixed y, int32_t layer = 0, fixed vx = 0, fixed vy = 0,
             int32_t from = 0, int32_t until = 0) {
    put(imgs, image_record{kind, x, y, vx, vy, from, until, layer}, write_image_record,
        imgs_record_size);
  }
  void rope(int32_t kind, int32_t a, int32_t b, fixed rest, fixed previous) {
    put(strs, rope_record{kind, a, b, rest, previous}, write_rope_record, strs_record_size);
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

 private:
  template <typename R>
  static void put(byte_block& out, const R& r, void (*write)(const R&, uint8_t*), uint32_t size) {
    const size_t at = out.size();
    out.resize(at + size);
    write(r, out.data() + at);
  }
};

inline int load(const byte_block& bytes) {
  return load_level(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace level_test
