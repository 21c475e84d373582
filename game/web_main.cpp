// game/web_main.cpp - the game's entry point in a web browser (the web
// backend, built with Emscripten by scripts/web.sh). The page has put the
// pack beside the program (/game/talvex.pak) before main runs; there is no
// command line and no window to remember. A quit ends the game, not the
// page: the end screen offers another game, which starts afresh in the same
// page (main_routine puts back what the previous run left behind).
//
// The page says what to run (platform/web/page.js, Module.talvex.mode):
//   the game: main_routine, with the saves in this browser;
//   a level link (index.html#level=...): that level on its own
//     (game/link_play.h), outside every profile;
//   the level page (edit.html): the designer's text, compiled with the
//     level compiler and played on the play screen; a new text from the
//     page (a successful compile, or its Restart) restarts the level.
#include <emscripten.h>

#include <string>
#include <vector>

#include "game/link_play.h"
#include "game/startup.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "ui/screens.h"
#include "world/level_link.h"
#include "world/world.h"

namespace {

enum page_mode : int { mode_game = 0, mode_link = 1, mode_level_page = 2 };

// The longest level text or link the page hands over, in bytes.
constexpr int text_cap = 65536;
char g_text[text_cap + 1];

EM_JS(int, js_page_mode, (), { return Module.talvex.mode(); });
// Copies the page's level (its link, or the designer's text) into `out` as
// UTF-8 with a closing NUL; its generation, or -1 when it does not fit (then
// `out` holds as much of it as fits).
EM_JS(int, js_page_level, (char* out, int cap), { return Module.talvex.level(out, cap); });
// The generation of the page's level: a new text or a Restart makes a new one.
EM_JS(int, js_page_level_generation, (), { return Module.talvex.levelGeneration(); });
EM_JS(void, js_link_damaged, (const char* message), { Module.talvex.linkDamaged(message); });

void link_damaged(const char* message) { js_link_damaged(message); }

bool level_changed(void* user) { return js_page_level_generation() != *static_cast<int*>(user); }

// The level page: plays the page's text until the page ends the game. A
// text that does not compile (the page sends only ones that do, but checks
// again here) or a play ended by Esc or Quit shows a message until the
// page's next text.
int level_page_routine() {
  if (open_run(nullptr, nullptr) != 0) return 1;
  int status = 0;
  for (;;) {
    int generation = js_page_level(g_text, text_cap + 1);
    link_level level;
    std::string error;
    bool ok = false;
    if (generation < 0) {
      error = "The level text is longer than 64 KB.";
      generation = js_page_level_generation();
    } else {
      bool on_a_line = false;
      ok = link_check_text(g_text, level, error, &on_a_line);
      if (!ok && on_a_line) error = "Line " + error;
    }
    int r;
    if (ok) {
      std::vector<preview_tap> taps;
      for (const lf_tap& t : level.level.solution) taps.push_back(preview_tap{t.x, t.y, t.step});
      bool solution = false;
      do {
        const preview_play p{level.bytes.data(), static_cast<uint32_t>(level.bytes.size()), 0, taps.data(),
                             static_cast<int>(taps.size()), solution, level_changed, &generation};
        r = preview_level(p);
        solution = r == preview_solution;
      } while (r == preview_restart || r == preview_solution);
      if (r == preview_reload) continue;
      if (r == preview_failed) {
        status = 1;
        break;
      }
      error = "The play has ended. Press Restart beside the frame, or change the text, to play again.";
    }
    r = preview_message(error.c_str(), level_changed, &generation);
    if (r == 1) continue;
    status = r == -10 ? 1 : 0;
    break;
  }
  clear_world();
  close_run();
  return status;
}

}  // namespace

extern "C" {
// The play's outcome for the page's tests: 1 won, -1 lost, 0 undecided.
EMSCRIPTEN_KEEPALIVE int web_outcome() { return level_outcome; }
}

int main() {
  if (plat_open_display() != 0) return 1;
  int status = 0;
  do {
    const int mode = js_page_mode();
    if (mode == mode_link) {
      js_page_level(g_text, text_cap + 1);  // a link cut short here is still too long for link_open
      status = link_play_routine(g_text, nullptr, link_damaged);
    } else if (mode == mode_level_page) {
      status = level_page_routine();
    } else {
      status = main_routine();
    }
  } while (web_end_screen(status) != 0);
  plat_close_display();
  return status;
}
