// ui/profile.h - the settings file "config.dat" and the four player
// profiles "save.000" to "save.003".
//
// Both live in the per-user data directory (userpath). All numbers are
// 32-bit little-endian and each file starts with the version 514. Every
// write replaces the file in one piece (ui/savefile.h); a file that cannot
// be written is logged and the game goes on. Game thread only.
#pragma once

#include <cstdint>

constexpr int32_t save_version = 514;
constexpr int profile_slots = 4;
constexpr int profile_name_max = 24;   // characters, the zero comes after
constexpr int profile_level_max = 51;  // highest level once level 50 is won

// The contents of "config.dat" (12 bytes), held for the whole run.
struct settings {
  int32_t version;      // 514
  int32_t music_off;    // 0 music on, 1 off
  int32_t effects_off;  // 0 sound effects on, 1 off
};
static_assert(sizeof(settings) == 12);

// The contents of one profile file (1064 bytes).
struct profile {
  int32_t version;         // 514
  char name[32];           // zero-terminated, at most 24 characters; empty: free slot
  int32_t highest_level;   // highest level the player may choose, 1..51
  uint8_t reserved[1024];  // zeros in a fresh profile, kept as read
};
static_assert(sizeof(profile) == 1064);

// The run's settings: loaded once at start-up, changed by the options
// screen, saved once when the title screen returns.
extern settings game_settings;

// Reads "config.dat"; a missing file gives the defaults (514, music on,
// effects on). The first 12 bytes of a file that starts with 514 are read
// (any bytes after them are dropped at the next save); a shorter file or one
// of another version is moved aside ("config.dat.bad", with a line on
// stderr) and gives the defaults; a switch
// word other than 0 or 1 takes its default, 0.
void settings_load();
// Writes "config.dat" (in one piece). Called whenever the options screen
// changes a switch and once more at the end of the run. Returns 0, or -1
// when it could not be written.
int settings_save();

// Writes a fresh profile for the slot (0..3): zeros, version 514, highest
// level 1. Returns 0 or -1.
int profile_create(int slot);
// Reads the slot's profile into `p`, always filling all of it. A name
// without its zero is cut to 24 characters and the highest level is held to
// 1..51. A missing file is replaced by a fresh one; a damaged file (not
// 1064 bytes, another version, not readable) is first moved aside as
// "save.00N.bad" with a line on stderr, so the slot shows as empty and no
// progress is destroyed. Returns 0, or -1 when no file could be written or
// read back (`p` then holds a fresh profile).
int profile_load(profile* p, int slot);
// Writes the profile to the slot's file. A damaged file there is moved aside
// first; when that fails nothing is written. Returns 0 or -1.
int profile_save(const profile* p, int slot);
