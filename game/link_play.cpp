// game/link_play.cpp - a level link played on its own.
#include "game/link_play.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "game/startup.h"
#include "ui/screens.h"
#include "world/level_link.h"
#include "world/world.h"

// Opens the link first. On a refusal it logs, calls the damaged hook, then shows the message. Only
// a -10 from preview_message turns into status 1; every other answer counts as a normal close.
int link_play(const char* link, const link_play_hooks& hooks) {
  link_level opened;
  std::string error;
  if (!link_open(link, opened, error)) {
    log_message(log_error, "%s", error.c_str());
    if (hooks.damaged) hooks.damaged(error.c_str());
    return preview_message(error.c_str(), nullptr, nullptr, hooks.footer) == -10 ? 1 : 0;
  }
  if (hooks.opened) hooks.opened(opened.level.title.c_str());
  std::vector<preview_tap> taps;
  // Copies the level's stored solution into the preview's tap form, so that P can replay it.
  for (const lf_tap& t : opened.level.solution) taps.push_back(preview_tap{t.x, t.y, t.step});
  bool solution = false;
  int r;
  // Restart and solution replay both start preview_level again from the same bytes. solution is
  // true only for the run right after preview_solution, so a later restart plays normally again.
  do {
    const preview_play p{opened.bytes.data(), static_cast<uint32_t>(opened.bytes.size()), 0, taps.data(),
                         static_cast<int>(taps.size()), solution, nullptr, nullptr};
    r = preview_level(p);
    solution = r == preview_solution;
  } while (r == preview_restart || r == preview_solution);
  // Only preview_failed gives 1; Esc, Quit and a quit message all give 0.
  return r == preview_failed ? 1 : 0;
}

namespace {

void log_opened(const char* title) { log_message(log_info, "link: the level \"%s\"", title); }

}  // namespace

// A failed open_run returns 1 with nothing to undo. Once the run is open, the world is always
// emptied and the run closed, even after a damaged link, as link_play leaves that to its caller.
int link_play_routine(const char* link, const char* pack, void (*damaged)(const char* message)) {
  if (open_run(pack, nullptr) != 0) return 1;
  link_play_hooks hooks;
  hooks.opened = log_opened;
  hooks.damaged = damaged;
  hooks.footer = "Esc closes this link.";
  const int status = link_play(link, hooks);
  clear_world();
  close_run();
  return status;
}
