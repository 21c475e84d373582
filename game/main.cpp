// game/main.cpp - the game's entry point on the SDL2 backend: the command
// line, the remembered window, then the whole game.
#include <cstdio>

#include "base/file.h"
#include "game/options.h"
#include "game/preview.h"
#include "game/startup.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "ui/savefile.h"

#ifndef TALVEX_VERSION
#define TALVEX_VERSION "0"
#endif

int main(int argc, char** argv) {
  launch_options options;
  char error[512];
  const int parsed = parse_launch_options(argc, argv, &options, error, sizeof error);
  if (parsed == -1) {
    std::fprintf(stderr, "%s\n", error);
    std::fputs(launch_usage(), stderr);
    return 2;
  }
  if (parsed != 0) {
    std::fprintf(stderr, "%s\n", error);
    return 2;
  }
  if (options.action == launch_help) {
    std::fputs(launch_usage(), stdout);
    return 0;
  }
  if (options.action == launch_version) {
    std::printf("talvex %s\n", TALVEX_VERSION);
    return 0;
  }
  if (options.pack) {
    const char* why = nullptr;
    FILE* pack = open_regular_file(options.pack, &why);
    if (!pack) {
      std::fprintf(stderr, "talvex: --pack: cannot use %s: %s\n", options.pack, why);
      return 2;
    }
    std::fclose(pack);
  }
  // The measuring mode needs no window, no data folder and no sound.
  if (options.measure) return preview_measure_routine(options.measure, options.pack);
  if (plat_set_user_dir(options.data_dir) != 0) return 2;
  // One game per data folder, checked before a window opens.
  if (user_dir_take() != 0) return 1;

  // The window as it was left, unless the command line says otherwise.
  window_memory remembered = load_window_memory();
  plat_window_state state{remembered.scale, remembered.fullscreen};
  if (options.scale) state.scale = options.scale;
  if (options.fullscreen >= 0) state.fullscreen = options.fullscreen;
  plat_set_window_state(state);

  if (plat_open_display() != 0) return 1;
  const int status = options.preview ? preview_routine(options.preview, options.pack, "/proc/self/exe")
                                    : main_routine(options.pack);
  if (plat_get_window_state(&state) == 0 && status == 0)
    save_window_memory(window_memory{state.scale, state.fullscreen});
  plat_close_display();
  user_dir_release();
  return status;
}
