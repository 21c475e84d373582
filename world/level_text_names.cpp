// world/level_text_names.cpp - kind names, themes and number text of the
// level text format.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "world/catalogue.h"
#include "world/level_text_parts.h"

namespace {

// Each entry pairs a phrase of the text with a catalogue kind. The reader splits the phrase into
// words and matches them word by word, so a name is one or more words separated by single spaces.
const lf_kind_name node_kinds[] = {
    {"pin", kind_pin},          {"blue ball", kind_blue},   {"gold ball", kind_gold},
    {"red ball", kind_red},     {"steel ball", kind_steel}, {"heavy ball", kind_heavy},
    {"green ball", kind_green}, {"purple ball", kind_purple},
};

const lf_kind_name rig_kinds[] = {
    {"red pot", kind_red_pot},         {"gold pot", kind_gold_pot},
    {"blue pot", kind_blue_pot},       {"beam", kind_beam},
    {"short sling", kind_short_sling}, {"sling", kind_sling},
    {"bar", kind_bar},                 {"dark bar", kind_dark_bar},
    {"green pot", kind_green_pot},     {"purple pot", kind_purple_pot},
};

// Several names are prefixes of others ("short platform" and "short platform b"). The reader keeps
// the longest phrase that matches, so "short platform b x at 10 20" reads as kind "short platform
// b" with the name "x", not as "short platform" with the name "b".
const lf_kind_name image_kinds[] = {
    {"platform", kind_platform},
    {"short platform", kind_short_platform},
    {"platform b", kind_platform_b},
    {"short platform b", kind_short_platform_b},
    {"platform c", kind_platform_c},
    {"short platform c", kind_short_platform_c},
    {"platform d", kind_platform_d},
    {"short platform d", kind_short_platform_d},
    {"wooden platform", kind_wooden_platform},
    {"short wooden platform", kind_short_wooden_platform},
    {"space background", kind_space_background},
    {"space layer1", kind_space_layer1},
    {"space ground", kind_space_ground},
    {"forest background", kind_forest_background},
    {"forest ground", kind_forest_ground},
    {"clouds background", kind_clouds_background},
    {"clouds ground", kind_clouds_ground},
    {"dungeon background", kind_dungeon_background},
    {"dungeon ground", kind_dungeon_ground},
    {"cliff background", kind_cliff_background},
    {"cliff layer1", kind_cliff_layer1},
    {"cliff ground", kind_cliff_ground},
    {"ice background", kind_ice_background},
    {"ice ground", kind_ice_ground},
    {"springy platform", kind_springy_platform},
    {"short springy platform", kind_short_springy_platform},
    {"marble background", kind_marble_background},
    {"marble ground", kind_marble_ground},
    {"platform e", kind_platform_e},
    {"short platform e", kind_short_platform_e},
};

// "rope" and "hemp rope" are one kind; the writer uses the first name.
const lf_kind_name rope_kinds[] = {
    {"rope", kind_hemp_rope}, {"hemp rope", kind_hemp_rope}, {"chain", kind_chain},
    {"pole", kind_pole},      {"strong rope", kind_strong_rope},
};

// A theme's position here is its number in lf_level::theme and in lf_theme_names(). A layer1 of -1
// means lf_theme_images places only the background and the ground strip.
const lf_theme themes[] = {
    {"space", kind_space_background, kind_space_layer1, kind_space_ground},
    {"forest", kind_forest_background, -1, kind_forest_ground},
    {"clouds", kind_clouds_background, -1, kind_clouds_ground},
    {"dungeon", kind_dungeon_background, -1, kind_dungeon_ground},
    {"cliff", kind_cliff_background, kind_cliff_layer1, kind_cliff_ground},
    {"ice", kind_ice_background, -1, kind_ice_ground},
    {"marble", kind_marble_background, -1, kind_marble_ground},
};
constexpr int theme_count = static_cast<int>(std::size(themes));

// Every theme's ground surface lies at y 300. The strips are 80 rows tall
// and clear above their outline, so centred at 300 - offset (the offset of
// the strip's line, ground_lines) they reach below the bottom of the screen
// with the ground showing from y 300 down.
constexpr double ground_surface = 300.0;
// ground_line_offset is fixed 16.16, so dividing by 65536 gives pixels.
double outline_offset(int t) { return ground_line_offset(themes[t].ground) / 65536.0; }
// For example, an outline offset of 20 pixels centres the strip at y 280, so its outline falls on
// y 300.
double theme_strip_centre(int t) { return ground_surface - outline_offset(t); }

// Linear scan where the first entry with the kind wins. For kind_hemp_rope that is "rope", not
// "hemp rope". Returns an empty string when no entry has the kind.
std::string name_of(std::span<const lf_kind_name> table, int kind) {
  for (const lf_kind_name& k : table)
    if (k.kind == kind) return k.name;
  return {};
}

}  // namespace

// The switch covers every lf_table value. The trailing return is reached only by a value outside
// the enum, and gives an empty span.
std::span<const lf_kind_name> lf_kind_names(lf_table t) {
  switch (t) {
    case lf_table::node: return node_kinds;
    case lf_table::rig: return rig_kinds;
    case lf_table::image: return image_kinds;
    case lf_table::rope: return rope_kinds;
  }
  return {};
}

const char* lf_table_word(lf_table t) {
  switch (t) {
    case lf_table::node: return "ball or pin";
    case lf_table::rig: return "pot or sling";
    case lf_table::image: return "picture";
    case lf_table::rope: return "rope";
  }
  return "";
}

// The reader's generic "node kind N" form accepts only N from 0 to one below this limit.
int lf_kind_limit(lf_table t) {
  switch (t) {
    case lf_table::node: return node_kind_count;
    case lf_table::rig: return rig_kind_count;
    case lf_table::image: return scene_image_kind_count;
    case lf_table::rope: return rope_kind_count;
  }
  return 0;
}

std::string lf_node_kind_name(int kind) { return name_of(node_kinds, kind); }
std::string lf_rig_kind_name(int kind) { return name_of(rig_kinds, kind); }
std::string lf_image_kind_name(int kind) { return name_of(image_kinds, kind); }
std::string lf_rope_kind_name(int kind) { return name_of(rope_kinds, kind); }

std::span<const lf_theme> lf_themes() { return themes; }

const std::vector<std::string>& lf_theme_names() {
  // Built on the first call as a function-local static, then reused. The names stay in the order
  // of themes[].
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const lf_theme& t : themes) v.push_back(t.name);
    return v;
  }();
  return names;
}

int32_t lf_theme_ground_y(int theme) {
  // Any theme outside the table, -1 (no theme) included, gives 0. For a valid theme the strip
  // centre plus the outline offset is 300 pixels again, so the result is 300 << 16 = 19660800 up
  // to rounding, whatever the offset.
  if (theme < 0 || theme >= theme_count) return 0;
  return static_cast<int32_t>(
      std::llround((theme_strip_centre(theme) + outline_offset(theme)) * 65536.0));
}

// The background and the middle layer centred on the screen, the ground strip
// centred so that its outline lies on the ground surface.
std::vector<lf_image> lf_theme_images(int theme, int line) {
  // Returns an empty vector for an unknown theme. The ground strip and the optional middle layer
  // copy the background record, so they share its x, its line and its zero velocity.
  std::vector<lf_image> placed;
  if (theme < 0 || theme >= theme_count) return placed;
  const lf_theme& th = themes[theme];
  lf_image bg;
  bg.name = "theme-background";
  bg.kind = th.background;
  // Fixed 16.16: 120 << 16 is 7864320, and 160 << 16 is the y. Together they put the background at
  // the middle of the 240 by 320 screen that taps are checked against.
  bg.x = 120 << 16;
  bg.y = 160 << 16;
  bg.layer = 0;
  bg.line = line;
  placed.push_back(bg);
  if (th.layer1 >= 0) {
    lf_image l1 = bg;
    l1.name = "theme-layer1";
    l1.kind = th.layer1;
    l1.layer = 1;
    placed.push_back(l1);
  }
  lf_image gr = bg;
  gr.name = "theme-ground";
  gr.kind = th.ground;
  // Only the ground strip moves off the screen centre: its y becomes the strip centre from
  // theme_strip_centre.
  gr.y = static_cast<int32_t>(std::llround(theme_strip_centre(theme) * 65536.0));
  gr.layer = 2;
  placed.push_back(gr);
  return placed;
}

bool lf_parse_number(const std::string& s, double& v) {
  // strtod must use up the whole word, and inf or nan is rejected. So "1.5" passes, while "1.5x"
  // and "" fail.
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

bool lf_parse_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long l = std::strtol(s.c_str(), &end, 10);
  // Only values from -2147483647 to 2147483647 are accepted, and trailing characters fail the
  // parse as in lf_parse_number.
  if (!end || *end != 0 || l < -2147483647L || l > 2147483647L) return false;
  v = static_cast<int>(l);
  return true;
}

bool lf_to_fixed(double v, int32_t& out) {
  // The open bounds keep v * 65536 within int32 for any value the reader writes. For example, 1.5
  // gives 98304.
  if (v <= -32768.0 || v >= 32768.0) return false;
  out = static_cast<int32_t>(std::llround(v * 65536.0));
  return true;
}

// Shortest decimal text of a value that reads back to the same raw fixed.
std::string lf_format_fixed(int32_t raw) {
  char buf[64];
  // Tries 0 to 7 decimals and stops at the first text that parses back to the same raw value. For
  // raw 98304, "2" reads back as 131072, so the loop goes on to "1.5". If no length matches, the
  // 7-decimal text is kept.
  for (int digits = 0; digits <= 7; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, raw / 65536.0);
    double v = 0;
    int32_t back = 0;
    if (lf_parse_number(buf, v) && lf_to_fixed(v, back) && back == raw) break;
  }
  return buf;
}

int32_t lf_degrees_to_raw(double deg) {
  // Degrees become fixed radians. For example, 180 gives round(pi * 65536) = 205887.
  return static_cast<int32_t>(std::llround(deg * 3.14159265358979323846 / 180.0 * 65536.0));
}

std::string lf_format_angle(int32_t raw) {
  char buf[64];
  // For raw 102944, 0 decimals gives "90", and lf_degrees_to_raw(90) is 102944 again, so "90" is
  // returned. The " rad" fallback is the form the reader's angle() accepts as radians.
  for (int digits = 0; digits <= 6; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, raw / 65536.0 * 180.0 / 3.14159265358979323846);
    double v = 0;
    if (lf_parse_number(buf, v) && lf_degrees_to_raw(v) == raw) return buf;
  }
  return lf_format_fixed(raw) + " rad";
}
