// world/level_text.h - the level text format: its reader, its writer, its
// compiler to OOID bytes and the decoder of those bytes. A library beside
// the loader's record layout (world/level_format.h), for talvex-level,
// talvex-solve, the tests and any part of the game that reads level text;
// the loader itself only ever sees the compiled bytes. Allocates (strings
// and vectors); not for the frame loop. Any thread, one level per call.
//
// A level in memory is four tables of records in slot order (what the OOID
// chunks hold, laid out by world/level_format.h) plus what the text carries
// besides: object names, the title, the theme, the intended orders and the
// solution. Positions and lengths are fixed 16.16 pixels, angles fixed
// radians. Kind numbers are world/catalogue.h's. See docs/levels.md for the
// text format and the compiled layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/writer.h"

struct lf_node {
  std::string name;
  int kind = 0;      // node kind 0..63, -1 for an empty slot
  int32_t x = 0, y = 0;  // world position, or in the carrier's frame
  int rig = -1;      // slot of the carrying rig, -1 for none
  int line = 0;      // source line (0 when decoded)
};

struct lf_rig {
  std::string name;
  int kind = 0;      // rig kind 0..63, -1 for an empty slot
  int32_t x = 0, y = 0;
  int32_t angle = 0;  // fixed radians
  int mode = 2;       // 0 free, 1 axle, 2 fixed
  int line = 0;
};

struct lf_image {
  std::string name;
  int kind = 0;      // scene image kind 0..255, -1 for an empty slot
  int32_t x = 0, y = 0;
  int32_t vx = 0, vy = 0;  // fixed pixels per step
  int32_t move_from = 0, move_until = 0;
  int32_t layer = 1;
  int line = 0;
};

struct lf_rope {
  std::string name;
  int kind = 0;      // rope kind 0..63, -1 for an empty slot
  int a = 0, b = 0;  // node slots of the two ends
  int32_t rest = 0, previous = 0;  // fixed pixels
  int line = 0;
};

// One tap of a solution: the pixel the player touches, the step before which
// the cut happens, and the rope the tap is meant to select.
struct lf_tap {
  int x = 0, y = 0;
  int step = 0;
  int rope = -1;  // rope slot
  int line = 0;
};

struct lf_level {
  std::string title;
  int theme = -1;  // index into lf_theme_names(), -1 for none
  int theme_images = 0;  // how many leading images the theme line placed
  std::vector<lf_node> nodes;
  std::vector<lf_rig> rigs;
  std::vector<lf_image> images;
  std::vector<lf_rope> ropes;
  std::vector<lf_tap> solution;
  // The intended orders of a level whose idea is an order (`order` lines):
  // each lists rope slots in the order they are meant to be cut. Empty when
  // the order is not the idea. Text only: the compiled level omits them.
  std::vector<std::vector<int>> orders;
};

// Parses level text. On failure returns false and sets `error` to
// "LINE: message" (the caller adds the file name).
bool lf_parse(const std::string& text, lf_level& out, std::string& error);

// The OOID resource content: HEAD (the title), RIGS, NODS, IMGS, STRS, each
// chunk written only when its table is not empty (HEAD always).
byte_block lf_compile(const lf_level& level);

// Reads OOID bytes back into records (names are made up from kind and slot,
// the solution is empty). False with a message on a malformed resource.
bool lf_decode(const uint8_t* bytes, size_t size, lf_level& out, std::string& error);

// Writes a level as text that lf_parse reads back to the same records.
std::string lf_to_text(const lf_level& level);

// Kind names as the text uses them ("blue ball", "gold pot", "chain"...);
// an empty string when the kind has no name of its own.
std::string lf_node_kind_name(int kind);
std::string lf_rig_kind_name(int kind);
std::string lf_image_kind_name(int kind);
std::string lf_rope_kind_name(int kind);

// Theme names in the order the theme line knows them: space, forest,
// clouds, dungeon, cliff, ice, marble.
const std::vector<std::string>& lf_theme_names();
// y of the ground surface that the theme line places (pixels, fixed).
int32_t lf_theme_ground_y(int theme);

// Rope length between two node slots as the loader measures it: each end
// carried into the world through its rig's rotation cache (frame_to_world),
// then vec_length of the difference.
int32_t lf_node_distance(const lf_level& level, int a, int b);

// Pixel/fixed helpers for the text.
std::string lf_format_fixed(int32_t v);
