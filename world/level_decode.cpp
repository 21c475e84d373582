// world/level_decode.cpp - OOID bytes back to level records (lf_decode),
// for the decompiler: names made up from kind and slot, the theme
// recognised from the leading pictures.
#include "pack/chunk.h"
#include "world/catalogue.h"
#include "world/level_format.h"
#include "world/level_text_parts.h"

namespace {

// Appends the `count` records of one record chunk (which: 0 NODS, 1 RIGS,
// 2 IMGS, 3 STRS; `rec` bytes each) to the level.
void decode_records(int which, const uint8_t* d, size_t count, size_t rec, lf_level& out) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = d + i * rec;
    if (which == 0) {
      const node_record f = read_node_record(r);
      lf_node nd;
      nd.kind = f.kind;
      nd.x = f.x;
      nd.y = f.y;
      nd.rig = f.rig < 0 ? -1 : f.rig;
      out.nodes.push_back(nd);
    } else if (which == 1) {
      const rig_record f = read_rig_record(r);
      lf_rig g;
      g.kind = f.kind;
      g.x = f.x;
      g.y = f.y;
      g.angle = f.angle;
      g.mode = f.mode;
      out.rigs.push_back(g);
    } else if (which == 2) {
      const image_record f = read_image_record(r);
      lf_image m;
      m.kind = f.kind;
      m.x = f.x;
      m.y = f.y;
      m.vx = f.vx;
      m.vy = f.vy;
      m.move_from = f.move_from;
      m.move_until = f.move_until;
      m.layer = f.layer;
      out.images.push_back(m);
    } else {
      const rope_record f = read_rope_record(r);
      lf_rope rp;
      rp.kind = f.kind;
      rp.a = f.a;
      rp.b = f.b;
      rp.rest = f.rest;
      rp.previous = f.previous;
      out.ropes.push_back(rp);
    }
  }
}

// One chunk after HEAD: a record chunk is decoded (each kind at most once),
// any other is skipped. False with `error` set on a fault.
bool decode_chunk(uint32_t tag, const uint8_t* d, uint32_t len, bool seen[4], lf_level& out,
                  std::string& error) {
  int which = -1;
  size_t rec = 0;
  if (tag == tag_nods) which = 0, rec = nods_record_size;
  if (tag == tag_rigs) which = 1, rec = rigs_record_size;
  if (tag == tag_imgs) which = 2, rec = imgs_record_size;
  if (tag == tag_strs) which = 3, rec = strs_record_size;
  if (which < 0) return true;
  if (seen[which]) {
    error = "a chunk occurs twice";
    return false;
  }
  seen[which] = true;
  const size_t count = len / rec;
  if (count > lf_table_size) {
    error = "more than 256 records in a chunk";
    return false;
  }
  decode_records(which, d, count, rec, out);
  return true;
}

// Walks the chunks by hand so that an overrunning chunk is reported: HEAD
// (the title) first, then the record chunks.
bool decode_chunks(const uint8_t* bytes, size_t size, lf_level& out, std::string& error) {
  size_t pos = 0;
  bool first = true;
  bool seen[4] = {false, false, false, false};
  while (pos < size) {
    if (pos + 9 > size) {
      error = "truncated chunk header at byte " + std::to_string(pos);
      return false;
    }
    const uint8_t* p = bytes + pos;
    const uint32_t tag = read_u32le(p);
    const uint32_t len = read_u32le(p + 4);
    const uint32_t n = p[8];
    const size_t data = pos + chunk_data_offset(n);
    if (data + len > size) {
      error = "chunk at byte " + std::to_string(pos) + " runs past the end";
      return false;
    }
    const uint8_t* d = bytes + data;
    if (first) {
      if (tag != tag_head) {
        error = "the first chunk is not HEAD";
        return false;
      }
      out.title.assign(reinterpret_cast<const char*>(d), len);
      first = false;
    } else if (!decode_chunk(tag, d, len, seen, out, error)) {
      return false;
    }
    pos = data + len + chunk_data_padding(len);
  }
  if (first) {
    error = "empty resource";
    return false;
  }
  return true;
}

// Checks the kinds and the cross references so the text can name them, and
// gives every object its name.
bool name_and_check(lf_level& out, std::string& error) {
  for (size_t i = 0; i < out.nodes.size(); ++i) {
    lf_node& n = out.nodes[i];
    if (n.kind >= node_kind_count) {
      error = "node " + std::to_string(i) + " has kind " + std::to_string(n.kind);
      return false;
    }
    if (n.rig >= static_cast<int>(out.rigs.size()) ||
        (n.rig >= 0 && out.rigs[static_cast<size_t>(n.rig)].kind < 0)) {
      n.rig = -1;  // the loader leaves such a node uncarried
    }
    n.name = (n.kind == 0 ? "pin" : "ball") + std::to_string(i);
  }
  for (size_t i = 0; i < out.rigs.size(); ++i) {
    lf_rig& g = out.rigs[i];
    if (g.kind >= rig_kind_count) {
      error = "rig " + std::to_string(i) + " has kind " + std::to_string(g.kind);
      return false;
    }
    g.name = "rig" + std::to_string(i);
  }
  for (size_t i = 0; i < out.images.size(); ++i) {
    lf_image& m = out.images[i];
    if (m.kind >= scene_image_kind_count) {
      error = "image " + std::to_string(i) + " has kind " + std::to_string(m.kind);
      return false;
    }
    m.name = "image" + std::to_string(i);
  }
  for (size_t i = 0; i < out.ropes.size(); ++i) {
    lf_rope& r = out.ropes[i];
    if (r.kind < 0) continue;
    if (r.kind >= rope_kind_count) {
      error = "rope " + std::to_string(i) + " has kind " + std::to_string(r.kind);
      return false;
    }
    const int n = static_cast<int>(out.nodes.size());
    if (r.a < 0 || r.a >= n || r.b < 0 || r.b >= n || out.nodes[static_cast<size_t>(r.a)].kind < 0 ||
        out.nodes[static_cast<size_t>(r.b)].kind < 0) {
      error = "rope " + std::to_string(i) + " names a missing node";
      return false;
    }
    r.name = "rope" + std::to_string(i);
  }
  return true;
}

// Recognises the pictures a theme line places at the start of the images.
void recognise_theme(lf_level& out) {
  for (int t = 0; t < static_cast<int>(lf_themes().size()); ++t) {
    const std::vector<lf_image> placed = lf_theme_images(t, 0);
    const size_t k = placed.size();
    if (out.images.size() < k) continue;
    bool same = true;
    for (size_t i = 0; i < k && same; ++i) {
      const lf_image& a = placed[i];
      const lf_image& b = out.images[i];
      same = a.kind == b.kind && a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy &&
             a.move_from == b.move_from && a.move_until == b.move_until && a.layer == b.layer;
    }
    if (same) {
      out.theme = t;
      out.theme_images = static_cast<int>(k);
      break;
    }
  }
}

}  // namespace

bool lf_decode(const uint8_t* bytes, size_t size, lf_level& out, std::string& error) {
  out = lf_level{};
  if (size > 0xffffffffu) {
    error = "resource too large";
    return false;
  }
  if (!decode_chunks(bytes, size, out, error) || !name_and_check(out, error)) return false;
  recognise_theme(out);
  return true;
}
