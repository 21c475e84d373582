// game/web_level.cpp - the level module of the browser's level page
// (talvex-level.js / .wasm, built by scripts/web.sh beside the game): the
// level compiler, the link coder and the level measures, without a display.
// The page (platform/web/edit.js) calls it for the errors as the designer
// types, for Share and for opening a link in the editor; a Web Worker
// (platform/web/edit-worker.js) runs its own instance for the measures, so
// the page and the game never wait for them.
//
// Every call runs in this instance's one world with the catalogue built
// without resources (physics/sim.h), and leaves the world empty.
#include <emscripten.h>

#include <string>

#include "physics/level_measures.h"
#include "physics/sim.h"
#include "world/level_link.h"
#include "world/level_text.h"

namespace {

std::string g_out;      // the last call's result
std::string g_message;  // the last call's message

void set_up() {
  static bool done = false;
  if (done) return;
  sim_setup_headless();
  done = true;
}

// One line of the measures for the page: the stage that made it (-1 for
// the header and the closing line) and the text.
EM_JS(void, js_measure_line, (int stage, const char* line), { Module.talvexLine(stage, UTF8ToString(line)); });

void measure_line(int stage, const char* line, void*) { js_measure_line(stage, line); }

}  // namespace

extern "C" {

// The checks of a level text (world/level_link.h, link_check_text): "" when
// it compiles and the game's loader keeps every object, else the one
// message, "LINE: message" for an error on a line.
EMSCRIPTEN_KEEPALIVE const char* web_level_check(const char* text) {
  set_up();
  link_level level;
  if (link_check_text(text, level, g_out)) g_out.clear();
  return g_out.c_str();
}

// The link fragment ("level=...") of a level text that passes the checks
// and the link's cap; "" with the reason in web_level_message otherwise.
EMSCRIPTEN_KEEPALIVE const char* web_level_link(const char* text) {
  set_up();
  g_out.clear();
  const std::string t = text;
  if (t.size() > link_text_cap) {
    g_message = "The level is " + std::to_string(t.size()) + " bytes of text; a link carries at most " +
                std::to_string(link_text_cap) + ".";
    return g_out.c_str();
  }
  link_level level;
  std::string error;
  if (!link_check_text(t, level, error)) {
    g_message = "The level has an error: " + error;
    return g_out.c_str();
  }
  g_out = link_fragment(t);
  link_level opened;
  if (!link_open(g_out, opened, error)) {  // the receiving end's check, so a shared link plays
    g_message = error;
    g_out.clear();
  }
  return g_out.c_str();
}

// The level text a link carries (a whole address or its fragment), decoded
// but not compiled, so that a text with an error can still be mended; ""
// with the reason ("The link is damaged: ...") in web_level_message.
EMSCRIPTEN_KEEPALIVE const char* web_level_unlink(const char* link) {
  g_out.clear();
  if (!link_text(link, g_out, g_message)) g_out.clear();
  return g_out.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_level_message() { return g_message.c_str(); }

// Measures a level text as the desktop preview does (all its stages but the
// likeness, which needs the shipped levels), handing each line to the page
// as soon as its stage is ready. 0 when measured; -1 when the text does not
// compile or load.
EMSCRIPTEN_KEEPALIVE int web_level_measure(const char* text) {
  set_up();
  link_level level;
  std::string error;
  if (!link_check_text(text, level, error)) return -1;
  return lm_measure_lines(level.level, 0, nullptr, measure_line, nullptr) == 0 ? 0 : -1;
}

}  // extern "C"
