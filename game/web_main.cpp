// game/web_main.cpp - the game's entry point in a web browser (the web
// backend, built with Emscripten by scripts/web.sh). The page has put the
// pack beside the program (/game/talvex.pak) before main runs; there is no
// command line and no window to remember.
#include "game/startup.h"
#include "platform/platform.h"

int main() {
  if (plat_open_display() != 0) return 1;
  const int status = main_routine();
  plat_close_display();
  return status;
}
