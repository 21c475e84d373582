// game/startup.cpp - the main routine: every subsystem started in its fixed
// order, the logo and the title screen (the whole game), then shut-down.
#include "game/startup.h"

#include <cstdlib>

#include "audio/audio.h"
#include "audio/sample.h"
#include "base/log.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "pack/registry.h"
#include "platform/platform.h"
#include "shell/frame.h"
#include "shell/paths.h"
#include "ui/profile.h"
#include "ui/savefile.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"
#include "world/catalogue.h"
#include "world/world.h"

int shell_start() {
  g_registry = new zu_packsystem;
  g_registry->addtype(type_imag, dax_tex_load, dax_tex_unload);
  g_registry->addtype(type_scrp, nullptr, nullptr);
  zu_audio_open();  // registers SAMP and MIDI; without a device the game runs silent
  return 0;
}

int shell_stop() {
  zu_audio_close();
  delete g_registry;
  g_registry = nullptr;
  return 0;
}

namespace {

// Puts back what a previous run in this process may have left behind, so the
// game starts as it does in a fresh process.
void forget_previous_run() {
  frame_services_reset();
  screens_reset();
  set_font(nullptr, 8, 8, 16, key_mode);
  level_outcome = 0;
}

// Every picture and sound of the pack decoded at loadall: one that holds no
// pixels or frames is reported by name. Returns how many are damaged.
int damaged_resources() {
  int damaged = 0;
  const zu_packparser* pack = g_registry->pack(0);
  for (const zu_packres& r : pack->entries) {
    const char* what = nullptr;
    if (r.type == type_imag) {
      const auto* image = static_cast<const dax_texture*>(r.object);
      if (!image || !image->pixels) what = "picture";
    } else if (r.type == type_samp) {
      const auto* sample = static_cast<const zu_sample*>(r.object);
      if (!sample || sample->frames() == 0) what = "sound";
    }
    if (what) {
      log_message(log_error, "ERROR: %s: %s \"%s\" is damaged", pack->path.c_str(), what,
                  r.name.c_str());
      ++damaged;
    }
  }
  return damaged;
}

// Releases the level and the run's resources.
void end_run() {
  clear_world();
  level_outcome = 0;
  set_font(nullptr, 8, 8, 16, key_mode);
  shell_stop();
}

// Finds the pack: the given path, or the first of the search places that
// holds one. Returns the path, or nullptr after listing every place tried.
const char* choose_pack(const char* given, pack_places* places) {
  if (given) return given;
  char exe_dir[pack_path_max];
  if (plat_exe_dir(exe_dir, sizeof exe_dir) != 0) exe_dir[0] = '\0';
  pack_search_places(exe_dir, std::getenv("XDG_DATA_DIRS"), "talvex.pak", places);
  const int found = find_pack(*places);
  if (found >= 0) return places->path[static_cast<size_t>(found)].c_str();
  log_message(log_error, "talvex: cannot find talvex.pak; looked in:");
  for (int i = 0; i < places->count; ++i)
    log_message(log_error, "  %s (%s)", places->path[static_cast<size_t>(i)].c_str(),
                places->why[static_cast<size_t>(i)].c_str());
  log_message(log_error, "  (name one with --pack FILE)");
  return nullptr;
}

}  // namespace

const char* game_pack_path(const char* pack) {
  static pack_places places;
  return choose_pack(pack, &places);
}

int open_run(const char* pack, const char* song) {
  static pack_places places;
  const char* pack_path = choose_pack(pack, &places);
  if (!pack_path) return 1;
  forget_previous_run();
  shell_start();
  zu_music_volume(65536);
  g_registry->addtype(type_ooid, nullptr, nullptr);

  if (g_registry->addpack(pack_path) != 0) {
    // The parser has printed why; nothing was shown.
    end_run();
    return 1;
  }
  g_registry->loadall();
  if (damaged_resources() != 0) {
    end_run();
    return 1;
  }
  zu_midi_loadmap(getres(type_scrp, "midimap_default"));
  if (song) zu_midi_play(getres(type_midi, song));
  build_catalogue();
  settings_load();
  zu_sfx_enable(game_settings.effects_off == 0 ? 1 : 0);
  zu_music_enable(game_settings.music_off == 0 ? 1 : 0);
  return 0;
}

void close_run() { end_run(); }

namespace {

// The whole run, with the data folder held.
int run_game(const char* pack) {
  if (open_run(pack, "Music_Title") != 0) return 1;

  if (logo_screen() > 0) {
    title_screen();
    settings_save();
  }
  // After a quit during the logo the settings are not written; the run's
  // resources are released all the same. A screen that found something
  // missing in the pack has said what; the run then fails.
  const int status = content_fault() ? 1 : 0;
  end_run();
  return status;
}

}  // namespace

int main_routine(const char* pack) {
  // One game per data folder: a second one would overwrite the first one's
  // profiles with its own older copies.
  if (user_dir_take() != 0) return 1;
  const int status = run_game(pack);
  user_dir_release();
  return status;
}
