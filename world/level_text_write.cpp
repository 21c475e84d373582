// world/level_text_write.cpp - level records as text (lf_to_text) that
// lf_parse reads back to the same records.
#include "world/level_text_parts.h"

// The text is built in a fixed order: title and theme lines when set, one blank line, then every
// rig, every node, the images from index theme_images on, every rope, and last a solution section
// when there are taps.
std::string lf_to_text(const lf_level& lv) {
  std::string s;
  auto pos = [](int32_t x, int32_t y) {
    return " at " + lf_format_fixed(x) + " " + lf_format_fixed(y);
  };
  if (!lv.title.empty()) s += "title " + lv.title + "\n";
  // A theme of 0 or more is used directly as an index into lf_themes(), so it must be in range for
  // that table.
  if (lv.theme >= 0) s += std::string("theme ") + lf_themes()[static_cast<size_t>(lv.theme)].name + "\n";
  s += "\n";
  for (const lf_rig& g : lv.rigs) {
    // A negative kind still gets an "empty" line, so each record keeps its place in the output
    // order.
    if (g.kind < 0) {
      s += "empty rig\n";
      continue;
    }
    std::string k = lf_rig_kind_name(g.kind);
    // A kind with no name is written by number instead, such as "rig kind 7".
    if (k.empty()) k = "rig kind " + std::to_string(g.kind);
    s += k + " " + g.name + pos(g.x, g.y);
    if (g.mode == 0) s += " free";
    else if (g.mode == 1) s += " axle";
    else if (g.mode == 2) s += " fixed";
    else s += " mode " + std::to_string(g.mode);
    // An angle of 0 gets no clause.
    if (g.angle != 0) s += " angle " + lf_format_angle(g.angle);
    s += "\n";
  }
  for (const lf_node& n : lv.nodes) {
    if (n.kind < 0) {
      s += "empty node\n";
      continue;
    }
    std::string k = lf_node_kind_name(n.kind);
    if (k.empty()) k = "node kind " + std::to_string(n.kind);
    s += k + " " + n.name + pos(n.x, n.y);
    // The node names its rig by that rig's name, and n.rig must index lv.rigs.
    if (n.rig >= 0) s += " on " + lv.rigs[static_cast<size_t>(n.rig)].name;
    s += "\n";
  }
  // The first theme_images entries of lv.images are not written.
  for (size_t i = static_cast<size_t>(lv.theme_images); i < lv.images.size(); ++i) {
    const lf_image& m = lv.images[i];
    if (m.kind < 0) {
      s += "empty image\n";
      continue;
    }
    std::string k = lf_image_kind_name(m.kind);
    if (k.empty()) k = "image kind " + std::to_string(m.kind);
    s += k + " " + m.name + pos(m.x, m.y) + " layer " + std::to_string(m.layer);
    // The moving clause appears only when at least one of the four motion fields is non-zero.
    if (m.vx || m.vy || m.move_from || m.move_until) {
      s += " moving " + lf_format_fixed(m.vx) + " " + lf_format_fixed(m.vy);
      s += " from " + std::to_string(m.move_from) + " until " + std::to_string(m.move_until);
    }
    s += "\n";
  }
  for (const lf_rope& r : lv.ropes) {
    if (r.kind < 0) {
      s += "empty rope\n";
      continue;
    }
    std::string k = lf_rope_kind_name(r.kind);
    if (k.empty()) k = "rope kind " + std::to_string(r.kind);
    s += k + " " + r.name + " from " + lv.nodes[static_cast<size_t>(r.a)].name + " to " +
         lv.nodes[static_cast<size_t>(r.b)].name;
    // length and previous are written only when they differ from the current distance between the
    // rope's two nodes. A rope whose rest equals that distance gets no length clause.
    const int32_t d = lf_node_distance(lv, r.a, r.b);
    if (r.rest != d) s += " length " + lf_format_fixed(r.rest);
    if (r.previous != d) s += " previous " + lf_format_fixed(r.previous);
    s += "\n";
  }
  // Each tap names the rope it cuts by that rope's name, so t.rope must index lv.ropes.
  if (!lv.solution.empty()) {
    s += "\nsolution\n";
    for (const lf_tap& t : lv.solution)
      s += "tap " + std::to_string(t.x) + " " + std::to_string(t.y) + " step " +
           std::to_string(t.step) + " cuts " + lv.ropes[static_cast<size_t>(t.rope)].name + "\n";
  }
  return s;
}
