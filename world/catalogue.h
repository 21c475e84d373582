// world/catalogue.h - the catalogue of object kinds.
//
// Every object of a level is of a kind: a number that selects an entry of
// node_types (balls and pins), rope_types, rig_types (slings and pots) or
// scene_image_types (placed pictures: platforms, theme backgrounds and their
// ground strips). The entries hold what levels do not: the pictures and
// sounds (registry handles, nullptr where the pack lacks the name), the
// physical constants and the outlines that balls collide with.
//
// build_catalogue fills the tables once at start-up, after the pack has been
// loaded; afterwards they are only read (loader, drawing, physics). Without
// a registry every handle is nullptr and the physics still runs.
//
// Coordinates of outlines and quads are `fixed` pixels in the object's own
// frame (origin at the object's position, y down).
#pragma once

#include <cstdint>

#include "base/fixed.h"

struct zu_packres;

constexpr int node_kind_count = 64;
constexpr int rope_kind_count = 64;
constexpr int rig_kind_count = 64;
constexpr int scene_image_kind_count = 256;

// node_type flags
constexpr int32_t node_hidden = 1;  // never drawn
constexpr int32_t node_static = 2;  // never moves, takes part in no contact
// rope_type flags
constexpr int32_t rope_rigid = 1;  // also pushes when shorter than its rest length

// Node kinds that the outcome rules know.
enum node_kind : int32_t {
  kind_pin = 0,
  kind_blue = 1,
  kind_gold = 2,
  kind_red = 3,
  kind_steel = 4,
  kind_heavy = 5,
  kind_green = 6,
  kind_purple = 7,
};

// Rig kinds: pots (a floor that accepts one colour) and bodies that turn.
enum rig_kind : int32_t {
  kind_red_pot = 0,
  kind_gold_pot = 1,
  kind_blue_pot = 2,
  kind_beam = 3,
  kind_short_sling = 4,
  kind_sling = 5,
  kind_bar = 6,
  kind_dark_bar = 7,
  kind_green_pot = 8,
  kind_purple_pot = 9,
};

// Rope kinds.
enum rope_kind : int32_t {
  kind_hemp_rope = 0,
  kind_chain = 1,
  kind_pole = 2,  // rope_rigid
  kind_strong_rope = 3,
};

// Scene image kinds: platforms (long 88 pixels, short 44) and each theme's
// background, optional middle layer and ground strip.
enum scene_image_kind : int32_t {
  kind_platform = 0,
  kind_short_platform = 1,
  kind_platform_b = 2,
  kind_short_platform_b = 3,
  kind_platform_c = 4,
  kind_short_platform_c = 5,
  kind_platform_d = 6,
  kind_short_platform_d = 7,
  kind_wooden_platform = 8,
  kind_short_wooden_platform = 9,
  kind_space_background = 10,
  kind_space_layer1 = 11,
  kind_space_ground = 12,
  kind_forest_background = 13,
  kind_forest_ground = 14,
  kind_clouds_background = 15,
  kind_clouds_ground = 16,
  kind_dungeon_background = 17,
  kind_dungeon_ground = 18,
  kind_cliff_background = 19,
  kind_cliff_layer1 = 20,
  kind_cliff_ground = 21,
  kind_ice_background = 22,
  kind_ice_ground = 23,
  kind_springy_platform = 24,
  kind_short_springy_platform = 25,
  kind_marble_background = 26,
  kind_marble_ground = 27,
  kind_platform_e = 28,
  kind_short_platform_e = 29,
};

// Each theme's ground strip has one outline segment, the line balls roll
// on, running across the strip at `offset` (fixed pixels from the strip's
// centre, negative above it). build_catalogue draws the segment there, and
// the level text places each strip so that the line lies on the ground
// surface: this table is the one source of both.
struct ground_line {
  int32_t kind;  // a ground strip's scene_image_kind
  fixed offset;
};
inline constexpr ground_line ground_lines[] = {
    {kind_space_ground, -557056},    // -8.5
    {kind_ice_ground, -491520},      // -7.5
    {kind_dungeon_ground, -819200},  // -12.5
    {kind_clouds_ground, 491520},    // 7.5
    {kind_forest_ground, 950272},    // 14.5
    {kind_cliff_ground, -229376},    // -3.5
    {kind_marble_ground, -950272},   // -14.5
};
// The offset of that ground strip's line; 0 for a kind that is no ground strip.
constexpr fixed ground_line_offset(int32_t kind) {
  for (const ground_line& g : ground_lines)
    if (g.kind == kind) return g.offset;
  return 0;
}

// Colour bits of a pot floor's pot_mask.
constexpr int32_t pot_accepts_red = 1;
constexpr int32_t pot_accepts_blue = 2;
constexpr int32_t pot_accepts_gold = 4;
constexpr int32_t pot_accepts_green = 8;
constexpr int32_t pot_accepts_purple = 16;

// Blue, gold, red, green and purple balls must be potted to win.
constexpr bool is_coloured_kind(int32_t kind) {
  return kind == kind_blue || kind == kind_gold || kind == kind_red || kind == kind_green ||
         kind == kind_purple;
}

struct node_type {
  int32_t kind;  // its own number in node_types
  fixed mass;
  fixed radius;
  fixed bounce;  // restitution; the product of two bodies' factors is used
  int32_t flags;  // node_hidden, node_static
  int32_t frame_count;
  zu_packres* frames[16];  // IMAG
  zu_packres* collide_sound;  // SAMP, when two balls strike
};

struct rope_type {
  int32_t flags;  // rope_rigid
  zu_packres* image;  // IMAG, texture of the rope band
  fixed stiffness;  // spring factor on the stretch
  fixed damping;  // factor on the change of length per step
};

struct outline_segment {
  fixed_vec p0;
  fixed_vec p1;
  int32_t pot_mask;  // 0, or the colour bits a pot floor accepts
  zu_packres* sound;  // SAMP, when a ball strikes the segment
};

struct rig_quad {
  zu_packres* image;  // IMAG; nullptr ends the rig's list of quads
  fixed_vec corners[4];  // in the rig's frame, clockwise on the screen
  fixed_vec uv[4];  // texture coordinates, 1.0 spans the texture
};

struct rig_type {
  rig_quad quads[4];
  outline_segment segments[16];
  int32_t segment_count;
  fixed mass;
  int32_t inertia;  // plain integer divisor of the turning impulse
  fixed bounce;
  fixed bound_radius;  // balls this far from the origin or farther are not tested
};

struct scene_image_type {
  zu_packres* image;  // IMAG, drawn centred on the image's position
  int32_t segment_count;
  outline_segment segments[16];  // unrotated; pot_mask always 0
  fixed bounce;
  fixed bound_radius;
};

extern node_type node_types[node_kind_count];
extern rope_type rope_types[rope_kind_count];
extern rig_type rig_types[rig_kind_count];
extern scene_image_type scene_image_types[scene_image_kind_count];
// "snd_Ball_In_Pot", played when a ball counts as potted.
extern zu_packres* pot_sound;

// Fills every table (looking pictures and sounds up in g_registry). Called
// once by start-up after loadall; tools and tests may call it again (it
// starts from zeroed tables every time).
void build_catalogue();
