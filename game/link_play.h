// game/link_play.h - a level link played on its own: the browser's game
// page opened with "#level=...", talvex-shot --link and the desktop
// preview of a link. The link is checked in full (world/level_link.h: the
// decoder's caps, the compiler, the loader's check) before it plays; a
// damaged link shows its one message on the frame until Esc or a quit. The
// level plays on the game's play screen as the level preview plays it (R
// restarts, P plays the stored solution), outside every profile: nothing is
// written to the data folder.
#pragma once

// What the callers of link_play tell apart.
struct link_play_hooks {
  // Called with the level's title once the link has opened, before it plays.
  void (*opened)(const char* title) = nullptr;
  // Called with the message of a link that does not open (after the log).
  void (*damaged)(const char* message) = nullptr;
  // The line under a damaged link's message; nullptr for the preview's own.
  const char* footer = nullptr;
};

// Plays the level of `link` (a whole address, or its fragment) in a run
// already open (game/startup.h, open_run), until Esc, Quit or a quit
// message; a damaged link's message is logged and shown instead. Returns 0
// then; 1 when a picture the screens need is missing. The caller empties
// the world and closes the run.
int link_play(const char* link, const link_play_hooks& hooks);

// Plays the level of `link` with the pack `pack` (or the one main_routine
// would find): link_play in a run of its own, the damaged link's frame
// ending with "Esc closes this link.". `damaged`, when not null, is called
// with the message of a link that does not open. Returns 0 after Esc, Quit
// or a quit message (also after a damaged link's message); 1 when the pack
// could not be opened or a picture the screens need is missing.
int link_play_routine(const char* link, const char* pack = nullptr,
                      void (*damaged)(const char* message) = nullptr);
