// game/web_main.cpp - the game's entry point in a web browser (the web
// backend, built with Emscripten by scripts/web.sh). The page has put the
// pack beside the program (/game/talvex.pak) before main runs; there is no
// command line and no window to remember. A quit ends the game, not the
// page: the end screen offers another game, which starts afresh in the same
// page (main_routine puts back what the previous run left behind).
#include "game/startup.h"
#include "platform/platform.h"
#include "platform/web.h"

int main() {
  if (plat_open_display() != 0) return 1;
  int status = 0;
  do {
    status = main_routine();
  } while (web_end_screen(status) != 0);
  plat_close_display();
  return status;
}
