// world/level_text_parts.h - what the level text reader, writer and decoder
// share among themselves: the kind names, the themes and the number text.
// Only the world/level_text*.cpp and world/level_*code*.cpp files include
// it; everyone else uses world/level_text.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/level_text.h"

// Most records of one table (world/catalogue.h's kind counts bound the
// kinds, this the slots).
constexpr int lf_table_size = 256;

enum class lf_table { node, rig, image, rope };

// A kind as the text names it ("blue ball", "gold pot", "chain").
struct lf_kind_name {
  const char* name;
  int kind;
};
std::span<const lf_kind_name> lf_kind_names(lf_table t);
// How the error messages call a table's objects ("ball or pin", "picture").
const char* lf_table_word(lf_table t);
// The first kind beyond the table's catalogue (64 or 256).
int lf_kind_limit(lf_table t);

// A theme: background, optional middle layer (-1 for none) and ground strip
// (scene image kinds; the strip's line is the catalogue's ground_lines).
struct lf_theme {
  const char* name;
  int background, layer1, ground;
};
std::span<const lf_theme> lf_themes();
// The pictures a theme line places at the start of the image table.
std::vector<lf_image> lf_theme_images(int theme, int line);

// Number text. A number parses fully or not at all; fixed values must lie
// strictly within +-32768 pixels.
bool lf_parse_number(const std::string& s, double& v);
bool lf_parse_int(const std::string& s, int& v);
bool lf_to_fixed(double v, int32_t& out);
int32_t lf_degrees_to_raw(double deg);
// The shortest degrees text that reads back to the same raw angle, or the
// radians with " rad" when no such text exists.
std::string lf_format_angle(int32_t raw);
