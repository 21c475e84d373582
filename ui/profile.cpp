// ui/profile.cpp - settings and profile files.
#include "ui/profile.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "pack/chunk.h"
#include "base/log.h"
#include "shell/paths.h"
#include "ui/savefile.h"

// The records are written and read as they lie in memory, which is the
// files' little-endian layout.
static_assert(std::endian::native == std::endian::little);

settings game_settings = {save_version, 0, 0};

namespace {

void profile_file_name(int slot, char* out, size_t cap) { std::snprintf(out, cap, "save.00%d", slot); }

void fresh_profile(profile* p) {
  std::memset(p, 0, sizeof *p);
  p->version = save_version;
  p->highest_level = 1;
}

// Why a file's bytes are not a valid record of `size` bytes, or nullptr.
// `unreadable` is read_user_file's reason for -2; `longer_ok` accepts bytes
// after the record (they are dropped at the next save).
const char* damage(long got, size_t size, const uint8_t* bytes, const char* unreadable, bool longer_ok = false) {
  if (got == -2) return unreadable ? unreadable : "not a readable file";
  if (got < static_cast<long>(size)) return "too short";
  if (got > static_cast<long>(size) && !longer_ok) return "too long";
  if (read_i32le(bytes) != save_version) return "unknown version";
  return nullptr;
}

// A switch word: 0 or 1; anything else takes the default, 0.
int32_t switch_word(int32_t v, const char* what) {
  if (v == 0 || v == 1) return v;
  log_message(log_error, "ERROR: config.dat: %s is %d, not 0 or 1; using 0", what, v);
  return 0;
}

// Reads the slot's file into `p` when it holds a whole profile. Returns 0,
// -1 when there is no file, or -2 when it is damaged (`why` says how).
int read_profile(int slot, profile* p, const char** why) {
  char name[16];
  profile_file_name(slot, name, sizeof name);
  uint8_t bytes[sizeof(profile)];
  const char* unreadable = nullptr;
  const long got = read_user_file(name, bytes, sizeof bytes, &unreadable);
  if (got == -1) return -1;
  *why = damage(got, sizeof bytes, bytes, unreadable);
  if (*why) return -2;
  std::memcpy(p, bytes, sizeof bytes);
  return 0;
}

// Moves a damaged profile file aside. Returns 0 when the slot's file may be
// written now (no file, a whole profile, or the damaged one moved away).
int clear_slot_for_writing(int slot) {
  profile old;
  const char* why = nullptr;
  if (read_profile(slot, &old, &why) != -2) return 0;
  char name[16];
  profile_file_name(slot, name, sizeof name);
  return keep_user_file_aside(name, why);
}

}  // namespace

// A settings file is the 12 bytes of any file that starts with the version:
// bytes after them are dropped at the next save. Shorter files and other
// versions are damaged.
void settings_load() {
  game_settings = settings{save_version, 0, 0};
  uint8_t bytes[sizeof(settings)];
  const char* unreadable = nullptr;
  const long got = read_user_file("config.dat", bytes, sizeof bytes, &unreadable);
  if (got == -1) return;  // the first run: the defaults
  if (const char* why = damage(got, sizeof bytes, bytes, unreadable, true)) {
    keep_user_file_aside("config.dat", why);
    return;
  }
  game_settings.music_off = switch_word(read_i32le(bytes + 4), "music off");
  game_settings.effects_off = switch_word(read_i32le(bytes + 8), "effects off");
}

int settings_save() {
  // A damaged file that could not be kept aside at start-up is not replaced.
  uint8_t bytes[sizeof(settings)];
  const char* unreadable = nullptr;
  const long got = read_user_file("config.dat", bytes, sizeof bytes, &unreadable);
  if (got != -1) {
    if (const char* why = damage(got, sizeof bytes, bytes, unreadable, true)) {
      if (keep_user_file_aside("config.dat", why) != 0) return -1;
    }
  }
  return save_user_file("config.dat", &game_settings, sizeof game_settings);
}

int profile_create(int slot) {
  profile p;
  fresh_profile(&p);
  return profile_save(&p, slot);
}

int profile_load(profile* p, int slot) {
  const char* why = nullptr;
  int r = read_profile(slot, p, &why);
  if (r == 0) {
    // Names are at most 24 characters; levels 1 to 51 (51: the game is won).
    if (std::memchr(p->name, 0, profile_name_max + 1) == nullptr) {
      p->name[profile_name_max] = 0;
      log_message(log_error, "ERROR: save.00%d: the name has no end; cut to %d characters", slot,
                  profile_name_max);
    }
    const int32_t level = p->highest_level;
    if (level < 1 || level > profile_level_max) {
      p->highest_level = level < 1 ? 1 : profile_level_max;
      log_message(log_error, "ERROR: save.00%d: highest level %d is out of range; using %d", slot, level,
                  p->highest_level);
    }
    return 0;
  }
  // No file, or one that cannot be read: the slot starts afresh. A damaged
  // file is moved aside first (profile_save does it), never overwritten.
  fresh_profile(p);
  return profile_create(slot) == 0 ? 0 : -1;
}

int profile_save(const profile* p, int slot) {
  char name[16];
  profile_file_name(slot, name, sizeof name);
  if (clear_slot_for_writing(slot) != 0) return -1;
  return save_user_file(name, p, sizeof *p);
}
