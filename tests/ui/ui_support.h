// tests/ui/ui_support.h - a small pack with every picture, font and sound
// the screens need (placeholder art), two tiny levels that one cut wins, and
// helpers to run the game or a single screen on the headless backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/profile.h"

// Where the test's pack and data live; removed by the destructor.
struct ui_dirs {
  ui_dirs();
  ~ui_dirs();
  std::string root, pack_dir, data_dir;
};

// The colour every placeholder picture of that name is filled with.
uint16_t placeholder_colour(const std::string& name);

// Writes pack_dir/talvex.pak. Levels 1, 2 and 50 are the same winnable
// level; `skip` leaves one resource out (to test a missing picture).
void write_test_pack(const std::string& pack_dir, const std::string& skip = "");

// Where the test level puts things: the rope to tap and the scissors.
constexpr int rope_tap_x = 120, rope_tap_y = 70;
constexpr int scissors_x = 210, scissors_y = 290;

// Opens the pack the way start-up does (registry, types, audio, pack,
// loadall, instrument map, catalogue) without running any screen, after a
// headless_reset with the given directories. close_resources undoes it.
void open_resources(const ui_dirs& dirs);
void close_resources();

// Reads a whole file; empty when it is missing.
std::vector<uint8_t> file_bytes(const std::string& path);
// A profile record as the files hold it.
profile make_profile(const char* name, int highest_level);
void write_profile_file(const std::string& data_dir, int slot, const profile& p);
profile read_profile_file(const std::string& data_dir, int slot);

// Frame positions of a scripted whole game (166 ticks a frame).
// The logo accepts a release after 20000 ticks: wait this many frames first.
constexpr int logo_frames = 125;
// The ready screen before a level runs 40000 ticks.
constexpr int ready_frames = 245;
