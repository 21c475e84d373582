// game/main.cpp - the game's entry point on the SDL2 backend: the command
// line, the remembered window, then the whole game.
#include <sys/stat.h>

#include <cstdio>

#include "game/options.h"
#include "game/preview.h"
#include "game/startup.h"
#include "platform/desktop.h"
#include "platform/platform.h"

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
  struct stat info;
  if (options.pack && (stat(options.pack, &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fprintf(stderr, "talvex: --pack: no such file: %s\n", options.pack);
    return 2;
  }
  if (options.data_dir && stat(options.data_dir, &info) == 0 && !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "talvex: --data-dir: not a directory: %s\n", options.data_dir);
    return 2;
  }
  plat_set_user_dir(options.data_dir);

  // The window as it was left, unless the command line says otherwise.
  window_memory remembered = load_window_memory();
  plat_window_state state{remembered.scale, remembered.fullscreen};
  if (options.scale) state.scale = options.scale;
  if (options.fullscreen >= 0) state.fullscreen = options.fullscreen;
  plat_set_window_state(state);

  if (plat_open_display() != 0) return 1;
  const int status = options.preview ? preview_routine(options.preview, options.pack) : main_routine(options.pack);
  if (plat_get_window_state(&state) == 0 && status == 0)
    save_window_memory(window_memory{state.scale, state.fullscreen});
  plat_close_display();
  return status;
}
