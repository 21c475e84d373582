// ui/profile.cpp - settings and profile files.
#include "ui/profile.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "pack/chunk.h"
#include "shell/paths.h"
#include "ui/savefile.h"

// The records are written and read as they lie in memory, which is the
// files' little-endian layout.
static_assert(std::endian::native == std::endian::little);

settings game_settings = {save_version, 0, 0};

namespace {

void profile_file_name(int slot, char* out, size_t cap) { std::snprintf(out, cap, "save.00%d", slot); }

FILE* open_user_file(const char* name) {
  char path[1024];
  if (userpath(name, path, sizeof path) != 0) return nullptr;
  return std::fopen(path, "rb");
}

// The version word at the start of an open file, or -1 when it is shorter.
int32_t read_version(FILE* f) {
  uint8_t word[4];
  if (std::fread(word, 1, 4, f) != 4) return -1;
  return read_i32le(word);
}

void fresh_profile(profile* p) {
  std::memset(p, 0, sizeof *p);
  p->version = save_version;
  p->highest_level = 1;
}

}  // namespace

void settings_load() {
  game_settings = settings{save_version, 0, 0};
  FILE* f = open_user_file("config.dat");
  if (!f) return;
  if (read_version(f) == save_version) {
    uint8_t bytes[12];
    std::rewind(f);
    if (std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes) {
      game_settings.version = read_i32le(bytes);
      game_settings.music_off = read_i32le(bytes + 4);
      game_settings.effects_off = read_i32le(bytes + 8);
    }
  }
  std::fclose(f);
}

int settings_save() { return save_user_file("config.dat", &game_settings, sizeof game_settings); }

int profile_create(int slot) {
  profile p;
  fresh_profile(&p);
  return profile_save(&p, slot);
}

int profile_load(profile* p, int slot) {
  char name[16];
  profile_file_name(slot, name, sizeof name);
  FILE* f = open_user_file(name);
  if (!f) {
    profile_create(slot);
    f = open_user_file(name);
  }
  if (f && read_version(f) != save_version) {
    std::fclose(f);
    profile_create(slot);
    f = open_user_file(name);
    // When the fresh profile could not be written the foreign file is still
    // there: don't read it.
    if (f && read_version(f) != save_version) {
      std::fclose(f);
      f = nullptr;
    }
  }
  if (!f) {
    fresh_profile(p);
    return -1;
  }
  std::rewind(f);
  // A short file fills only what it holds.
  std::fread(p, 1, sizeof *p, f);
  std::fclose(f);
  return 0;
}

int profile_save(const profile* p, int slot) {
  char name[16];
  profile_file_name(slot, name, sizeof name);
  return save_user_file(name, p, sizeof *p);
}
