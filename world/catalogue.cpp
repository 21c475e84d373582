// world/catalogue.cpp - the values of every object kind.
#include "world/catalogue.h"

#include <cstring>

#include "pack/registry.h"

// build_catalogue zeroes every table, so fields that no setter touches read as 0 or nullptr.
node_type node_types[node_kind_count];
rope_type rope_types[rope_kind_count];
rig_type rig_types[rig_kind_count];
scene_image_type scene_image_types[scene_image_kind_count];
zu_packres* pot_sound;

namespace {

zu_packres* image(const char* name) { return getres(type_imag, name); }
zu_packres* sound(const char* name) { return getres(type_samp, name); }

// Whole pixels to fixed. The header's offsets show 65536 per pixel, so half is 0.5 and 524288 is
// 8.0.
constexpr fixed px(int v) { return fixed_from_int(v); }
constexpr fixed_vec pt(int x, int y) { return {px(x), px(y)}; }
constexpr fixed half = 32768;

// Sets only the ends, keeping the pot_mask and sound from set_defaults.
void set_segment(outline_segment& s, fixed_vec p0, fixed_vec p1) {
  s.p0 = p0;
  s.p1 = p1;
}

// A quad over the whole picture width.
void set_quad(rig_quad& q, const char* picture, fixed_vec c0, fixed_vec c1, fixed_vec c2,
              fixed_vec c3, fixed v_top, fixed v_bottom) {
  // In every call the corners run top-left, top-right, bottom-right, bottom-left. u spans the full
  // picture width, and v_top/v_bottom select a band, so half lets two kinds share halves of one
  // picture.
  q.image = image(picture);
  q.corners[0] = c0;
  q.corners[1] = c1;
  q.corners[2] = c2;
  q.corners[3] = c3;
  q.uv[0] = {0, v_top};
  q.uv[1] = {fixed_one, v_top};
  q.uv[2] = {fixed_one, v_bottom};
  q.uv[3] = {0, v_bottom};
}

// Largest end-point length of the segments in use, plus a margin of 8.0.
fixed bound_of(const outline_segment* segments, int32_t count) {
  // No segments gives just the margin, 8.0. For the beam, the end (-32,-32) is about 45.25 away,
  // giving about 53.25.
  fixed best = 0;
  for (int32_t j = 0; j < count; ++j) {
    const fixed a = vec_length(segments[j].p0);
    if (a > best) best = a;
    const fixed b = vec_length(segments[j].p1);
    if (b > best) best = b;
  }
  return fixed_add(best, 524288);
}

// The loop covers all 64 entries of the node, rope and rig tables but only the first 64 of the 256
// scene image kinds. The rest keep zero bounce and a null image. Later setters override these
// defaults.
void set_defaults() {
  for (int k = 0; k < 64; ++k) {
    node_type& n = node_types[k];
    n.kind = k;
    n.frame_count = 1;
    n.frames[0] = image("Ball_32_Blue");
    n.mass = fixed_one;
    n.radius = px(8);
    n.bounce = fixed_one;
    n.flags = 0;
    n.collide_sound = sound("snd_Balls_Collide");

    rope_type& r = rope_types[k];
    r.flags = 0;
    r.image = image("Rope_Hemp");
    // final_pass halves these rope constants, so 1966 ends as 983 and 3276 as 1638.
    r.stiffness = 1966;
    r.damping = 3276;

    rig_type& g = rig_types[k];
    g.mass = px(8);
    g.inertia = 16384;
    g.bounce = fixed_one;
    for (rig_quad& q : g.quads) q.image = nullptr;
    for (outline_segment& s : g.segments) {
      s.pot_mask = 0;
      s.sound = sound("snd_BallsBounce");
    }

    scene_image_type& m = scene_image_types[k];
    m.image = nullptr;
    m.segment_count = 0;
    m.bounce = half;
    for (outline_segment& s : m.segments) {
      s.pot_mask = 0;
      s.sound = sound("snd_BallsBounce");
    }
  }
}

void set_nodes() {
  // Static pins never move. The coloured kinds keep the default mass, radius and single frame,
  // except where set below.
  node_types[kind_pin].flags = node_static;
  node_types[kind_pin].frames[0] = image("Ball_4_Blue");
  node_types[kind_blue].frames[0] = image("Ball_32_Blue");
  node_types[kind_gold].frames[0] = image("Ball_32_Gold");
  node_types[kind_red].frames[0] = image("Ball_32_Red");
  node_types[kind_steel].frames[0] = image("Ball_32_Steel");
  node_types[kind_heavy].frames[0] = image("Ball_32_Heavy");
  node_types[kind_heavy].mass = px(16);
  node_types[kind_green].frames[0] = image("Ball_24_Green");
  node_types[kind_green].radius = px(11);
  node_types[kind_green].mass = px(2);
  node_types[kind_purple].frames[0] = image("Ball_24_Purple");
  node_types[kind_purple].radius = px(11);
  node_types[kind_purple].mass = px(2);
}

void set_ropes() {
  const char* names[3] = {"Rope_Chain", "Rope_Pole", "Rope_Strong"};
  // names[k - 1] relies on chain, pole and strong rope being 1 to 3. Hemp rope (0) keeps the
  // defaults. After final_pass these ropes hold 32768 and 11468.
  for (int k = kind_chain; k <= kind_strong_rope; ++k) {
    rope_type& r = rope_types[k];
    r.image = image(names[k - 1]);
    r.flags = k == kind_pole ? rope_rigid : 0;
    r.stiffness = 65536;
    r.damping = 22937;
  }
}

void set_wood_sounds(outline_segment* segments, int32_t count) {
  // Replaces the default bounce sound on each of the first `count` segments.
  for (int32_t j = 0; j < count; ++j) segments[j].sound = sound("snd_Wood");
}

void set_rigs() {
  // The beam: a plain bar along its top edge.
  {
    // The beam keeps the default inertia and bounce. Its only outline is the top edge, y = -32.
    rig_type& g = rig_types[kind_beam];
    set_quad(g.quads[0], "Rope_Hemp", pt(-32, -32), pt(32, -32), pt(32, 32), pt(-32, 32), 0,
             fixed_one);
    set_segment(g.segments[0], pt(-32, -32), pt(32, -32));
    g.segment_count = 1;
  }
  // The short sling (top half of Sling1).
  {
    rig_type& g = rig_types[kind_short_sling];
    // The quad spans x from -32 to 16 and uses the top half of the picture. Segments 0 and 1 form
    // a notch dipping from y = -4 to 2. Segment 2 runs flat to x = 16, and segment 3 is the
    // underside at y = 4.
    set_quad(g.quads[0], "Sling1", pt(-32, -16), pt(16, -16), pt(16, 16), pt(-32, 16), 0, half);
    set_segment(g.segments[0], pt(-32, -4), pt(-22, 2));
    set_segment(g.segments[1], pt(-22, 2), pt(-12, -4));
    set_segment(g.segments[2], pt(-12, -4), pt(16, -4));
    set_segment(g.segments[3], pt(16, 4), pt(-32, 4));
    g.segment_count = 4;
    g.inertia = 4096;
    g.bounce = 16384;
    set_wood_sounds(g.segments, g.segment_count);
  }
  // The long sling with two cups (bottom half of Sling1).
  {
    rig_type& g = rig_types[kind_sling];
    // The same notch, mirrored at x = 12 to 32, gives two cups. The picture's bottom half is used.
    set_quad(g.quads[0], "Sling1", pt(-32, -16), pt(32, -16), pt(32, 16), pt(-32, 16), half,
             fixed_one);
    set_segment(g.segments[0], pt(-32, -4), pt(-22, 2));
    set_segment(g.segments[1], pt(-22, 2), pt(-12, -4));
    set_segment(g.segments[2], pt(-12, -4), pt(12, -4));
    set_segment(g.segments[3], pt(12, -4), pt(22, 2));
    set_segment(g.segments[4], pt(22, 2), pt(32, -4));
    set_segment(g.segments[5], pt(32, 4), pt(-32, 4));
    g.segment_count = 6;
    g.inertia = 4096;
    g.bounce = 16384;
    set_wood_sounds(g.segments, g.segment_count);
  }
  // The bar and the dark bar: flat boards (the two halves of Sling2).
  for (int k = kind_bar; k <= kind_dark_bar; ++k) {
    rig_type& g = rig_types[k];
    // The bar takes v from 0 to 0.5 of Sling2 and the dark bar from 0.5 to 1. Both outlines are a
    // closed 64 by 9 pixel box.
    const fixed v0 = k == kind_bar ? 0 : half;
    set_quad(g.quads[0], "Sling2", pt(-32, -16), pt(32, -16), pt(32, 16), pt(-32, 16), v0,
             v0 + half);
    const fixed t = -294912;  // -4.5
    const fixed b = 294912;   // 4.5
    set_segment(g.segments[0], {px(-32), t}, {px(32), t});
    set_segment(g.segments[1], {px(32), t}, {px(32), b});
    set_segment(g.segments[2], {px(32), b}, {px(-32), b});
    set_segment(g.segments[3], {px(-32), b}, {px(-32), t});
    g.segment_count = 4;
    g.inertia = 4096;
    g.bounce = half;
    set_wood_sounds(g.segments, g.segment_count);
  }
}

// Gives only a picture: no segments, so nothing collides with it, and its bound radius becomes
// 8.0.
void set_theme(int kind, const char* picture) { scene_image_types[kind].image = image(picture); }

void set_ground(int kind, const char* picture) {
  scene_image_type& m = scene_image_types[kind];
  m.image = image(picture);
  const fixed y = ground_line_offset(kind);
  // One line, 240 pixels wide, at the table's offset; for the space ground this is y = -8.5.
  set_segment(m.segments[0], {px(-120), y}, {px(120), y});
  m.segment_count = 1;
}

void set_themes() {
  set_theme(kind_space_background, "Theme_Space_Background");
  set_theme(kind_space_layer1, "Theme_Space_Layer1");
  set_ground(kind_space_ground, "Theme_Space_Layer2");
  set_theme(kind_ice_background, "Theme_Ice_Background");
  set_ground(kind_ice_ground, "Theme_Ice_Layer2");
  set_theme(kind_dungeon_background, "Theme_Dungeon_Background");
  set_ground(kind_dungeon_ground, "Theme_Dungeon_Layer2");
  set_theme(kind_clouds_background, "Theme_Clouds_Background");
  set_ground(kind_clouds_ground, "Theme_Clouds_Layer2");
  set_theme(kind_forest_background, "Theme_Forest_Background");
  set_ground(kind_forest_ground, "Theme_Forest_Layer2");
  set_theme(kind_cliff_background, "Theme_Cliff_Background");
  set_theme(kind_cliff_layer1, "Theme_Cliff_Layer1");
  set_ground(kind_cliff_ground, "Theme_Cliff_Layer2");
  set_theme(kind_marble_background, "Theme_Marble_Background");
  set_ground(kind_marble_ground, "Theme_Marble_Layer2");
}

// rig_types[kind] becomes a pot with that picture whose floor accepts `mask`.
void define_pot(int kind, const char* picture, int32_t mask) {
  rig_type& g = rig_types[kind];
  set_quad(g.quads[0], picture, pt(-32, -32), pt(32, -32), pt(32, 32), pt(-32, 32), 0, fixed_one);
  g.mass = px(8);
  g.bounce = half;
  g.inertia = 32768;
  g.segment_count = 7;
  set_segment(g.segments[0], pt(-27, 32), pt(-27, -23));
  set_segment(g.segments[1], pt(-27, -23), pt(-23, -23));
  set_segment(g.segments[2], pt(-23, -23), pt(-23, 24));
  set_segment(g.segments[3], pt(-23, 24), pt(23, 24));
  set_segment(g.segments[4], pt(23, 24), pt(23, -23));
  set_segment(g.segments[5], pt(23, -23), pt(27, -23));
  set_segment(g.segments[6], pt(27, -23), pt(27, 32));
  g.segments[3].pot_mask = mask;
  for (int j = 0; j < 7; ++j) g.segments[j].sound = sound("snd_Ball_Hit_Edge_Of_Pot");
}

// scene_image_types[kind] becomes a rectangular platform; the extents are
// pixels, turned into `fixed` through single precision.
void define_platform(int kind, const char* picture, float left, float top, float right,
                     float bottom) {
  // Scales by 65536 and truncates; the values used here are exact, e.g. -9.5 becomes -622592 and
  // 6.5 becomes 425984.
  const fixed l = static_cast<fixed>(left * 65536.0f);
  const fixed t = static_cast<fixed>(top * 65536.0f);
  const fixed r = static_cast<fixed>(right * 65536.0f);
  const fixed b = static_cast<fixed>(bottom * 65536.0f);
  scene_image_type& m = scene_image_types[kind];
  m.image = image(picture);
  m.segment_count = 4;
  set_segment(m.segments[0], {l, t}, {r, t});
  set_segment(m.segments[1], {r, t}, {r, b});
  set_segment(m.segments[2], {r, b}, {l, b});
  set_segment(m.segments[3], {l, b}, {l, t});
}

void set_platforms() {
  // Long platforms span 88 pixels and short ones 44, with each 16 pixels high from -9.5 to 6.5.
  define_platform(kind_platform, "Platform1", -44.0f, -9.5f, 44.0f, 6.5f);
  define_platform(kind_short_platform, "Platform2", -22.0f, -9.5f, 22.0f, 6.5f);
  define_platform(kind_platform_b, "Platform3", -44.0f, -9.5f, 44.0f, 6.5f);
  define_platform(kind_short_platform_b, "Platform4", -22.0f, -9.5f, 22.0f, 6.5f);
  define_platform(kind_platform_c, "Platform5", -44.0f, -9.5f, 44.0f, 6.5f);
  define_platform(kind_short_platform_c, "Platform6", -22.0f, -9.5f, 22.0f, 6.5f);
  define_platform(kind_platform_d, "Platform7", -44.0f, -9.5f, 44.0f, 6.5f);
  define_platform(kind_short_platform_d, "Platform8", -22.0f, -9.5f, 22.0f, 6.5f);
  define_platform(kind_wooden_platform, "Platform9", -44.0f, -9.5f, 44.0f, 6.5f);
  // Must come after define_platform, which keeps the default sound that this call then replaces.
  set_wood_sounds(scene_image_types[kind_wooden_platform].segments, 4);
  define_platform(kind_short_wooden_platform, "Platform10", -22.0f, -9.5f, 22.0f, 6.5f);
  set_wood_sounds(scene_image_types[kind_short_wooden_platform].segments, 4);
  define_platform(kind_platform_e, "Platform11", -44.0f, -9.5f, 44.0f, 6.5f);
  define_platform(kind_short_platform_e, "Platform12", -22.0f, -9.5f, 22.0f, 6.5f);
  for (int k = kind_springy_platform; k <= kind_short_springy_platform; ++k) {
    if (k == kind_springy_platform)
      define_platform(kind_springy_platform, "Platform_Special1", -44.0f, -9.5f, 44.0f, 6.5f);
    else
      define_platform(kind_short_springy_platform, "Platform_Special2", -22.0f, -9.5f, 22.0f, 6.5f);
    // Raises bounce from the default 32768 to 61440.
    scene_image_types[k].bounce = 61440;
    for (int j = 0; j < 4; ++j) scene_image_types[k].segments[j].sound = sound("snd_Ball_Springy");
  }
}

// Must run last: the halving applies once to each rope's final values, and the bound radii must
// measure the final outlines. Like set_defaults, it covers only the first 64 scene image kinds.
void final_pass() {
  for (int k = 0; k < 64; ++k) {
    rope_types[k].stiffness /= 2;
    rope_types[k].damping /= 2;
    rig_types[k].bound_radius = bound_of(rig_types[k].segments, rig_types[k].segment_count);
    scene_image_types[k].bound_radius =
        bound_of(scene_image_types[k].segments, scene_image_types[k].segment_count);
  }
}

}  // namespace

void build_catalogue() {
  // Starting from zeroed tables means a repeated call does not halve ropes twice or keep stale
  // entries.
  std::memset(node_types, 0, sizeof node_types);
  std::memset(rope_types, 0, sizeof rope_types);
  std::memset(rig_types, 0, sizeof rig_types);
  std::memset(scene_image_types, 0, sizeof scene_image_types);
  pot_sound = nullptr;

  set_defaults();
  set_nodes();
  set_ropes();
  set_rigs();
  define_pot(kind_blue_pot, "Pot_Blue", pot_accepts_blue);
  define_pot(kind_gold_pot, "Pot_Gold", pot_accepts_gold);
  define_pot(kind_red_pot, "Pot_Red", pot_accepts_red);
  define_pot(kind_green_pot, "Pot_Green", pot_accepts_green);
  define_pot(kind_purple_pot, "Pot_Purple", pot_accepts_purple);
  set_themes();
  set_platforms();
  pot_sound = sound("snd_Ball_In_Pot");
  // Must stay after every setter above, since it reads their final rope values and segments.
  final_pass();
}
