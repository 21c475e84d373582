// game/link_play.h - a level link played on its own: the browser's game
// page opened with "#level=..." and talvex-shot --link. The link is checked
// in full (world/level_link.h: the decoder's caps, the compiler, the
// loader's check) before it plays; a damaged link shows its one message on
// the frame until Esc or a quit. The level plays on the game's play screen
// as the level preview plays it (R restarts, P plays the stored solution),
// outside every profile: nothing is written to the data folder.
#pragma once

// Plays the level of `link` (a whole address, or its fragment) with the
// pack `pack` (or the one main_routine would find). `damaged`, when not
// null, is called with the message of a link that does not open. Returns 0
// after Esc, Quit or a quit message (also after a damaged link's message);
// 1 when the pack could not be opened or a picture the screens need is
// missing.
int link_play_routine(const char* link, const char* pack = nullptr,
                      void (*damaged)(const char* message) = nullptr);
