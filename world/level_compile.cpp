// world/level_compile.cpp - level records to OOID bytes (lf_compile), and
// rope lengths measured the way the loader measures them.
#include "base/fixed.h"
#include "pack/writer.h"
#include "world/level_format.h"
#include "world/level_text.h"

namespace {

// Appends one record written by `write` (world/level_format.h).
template <typename R>
void put_record(byte_block& out, const R& record, void (*write)(const R&, uint8_t*), uint32_t size) {
  // Grows the block by `size` bytes and has `write` fill them in place, so records sit back to
  // back. `size` must cover every byte the writer touches, such as nods_record_size for
  // write_node_record.
  const size_t at = out.size();
  out.resize(at + size);
  write(record, out.data() + at);
}

// A node's world position: its own, or carried through its rig's frame.
fixed_vec world_position(const lf_level& lv, int slot) {
  const lf_node& n = lv.nodes[static_cast<size_t>(slot)];
  const fixed_vec p{n.x, n.y};
  // A rig index out of range, or one naming an empty rig slot (negative kind), leaves the node's
  // own coordinates as its world position.
  if (n.rig < 0 || n.rig >= static_cast<int>(lv.rigs.size())) return p;
  const lf_rig& g = lv.rigs[static_cast<size_t>(n.rig)];
  if (g.kind < 0) return p;
  const rotation r = rotation_cache(g.angle);
  return frame_to_world(p, {g.x, g.y}, r.cos, r.sin);
}

}  // namespace

int32_t lf_node_distance(const lf_level& level, int a, int b) {
  // Gives the distance from a to b in fixed pixels; swapping the two nodes gives the same length.
  return vec_length(vec_sub(world_position(level, b), world_position(level, a)));
}

byte_block lf_compile(const lf_level& lv) {
  byte_block out;
  // HEAD goes first even when the title is empty, because lf_decode rejects a resource whose first
  // chunk is not HEAD.
  append_chunk(out, tag_head, "", lv.title.data(), lv.title.size());
  // An empty table writes no chunk. Records with a negative kind are still written, so slot
  // numbers stay the same after compiling; node rig fields and rope ends refer to those numbers.
  if (!lv.rigs.empty()) {
    byte_block d;
    for (const lf_rig& g : lv.rigs)
      put_record(d, rig_record{g.kind, g.x, g.y, g.angle, g.mode}, write_rig_record, rigs_record_size);
    append_chunk(out, tag_rigs, "", d);
  }
  if (!lv.nodes.empty()) {
    byte_block d;
    for (const lf_node& n : lv.nodes)
      put_record(d, node_record{n.kind, n.x, n.y, n.rig}, write_node_record, nods_record_size);
    append_chunk(out, tag_nods, "", d);
  }
  if (!lv.images.empty()) {
    byte_block d;
    for (const lf_image& m : lv.images)
      put_record(d, image_record{m.kind, m.x, m.y, m.vx, m.vy, m.move_from, m.move_until, m.layer},
                 write_image_record, imgs_record_size);
    append_chunk(out, tag_imgs, "", d);
  }
  if (!lv.ropes.empty()) {
    byte_block d;
    for (const lf_rope& r : lv.ropes)
      put_record(d, rope_record{r.kind, r.a, r.b, r.rest, r.previous}, write_rope_record,
                 strs_record_size);
    append_chunk(out, tag_strs, "", d);
  }
  return out;
}
