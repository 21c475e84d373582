// game/preview.h - the level preview: `talvex --preview FILE.txt`.
//
// The preview opens the pack as the game does (theme, music and effects),
// compiles the level text in FILE and plays it with the game's own play
// screen (ui/screens.h, preview_level). It watches the file: within half a
// second of a save it compiles the text again and restarts the level. A
// text that does not compile never ends the preview: the first error
// ("FILE:LINE: message") goes to stderr and onto the frame, and the preview
// waits for the next save.
//
// After every load the level's measures are printed on stdout, each line as
// soon as it is ready: they are computed in a process of their own (the
// game itself in its measuring mode, preview_measure_routine) at a lower
// priority, so the play keeps its frame rate. The preview reads the child's
// lines from a pipe every frame without waiting and echoes them; a save, or
// the end of the preview, stops (SIGTERM) and reaps a child still running,
// and nothing more of its output is shown. Game thread only.
#pragma once

#include <cstdint>
#include <string>

// The file's identity as the watch compares it: a save changes at least one.
struct preview_stamp {
  bool exists;
  int64_t mtime_ns;
  int64_t size;
  uint64_t inode;
};
preview_stamp preview_stamp_of(const char* path);
bool operator==(const preview_stamp& a, const preview_stamp& b);

// NN for a file named NN-*.txt (any folder), else 0.
int preview_level_number(const char* path);
// The song a level file plays: (NN - 1) mod 4 for a file named NN-*.txt,
// else 0.
int preview_song_of(const char* path);

// `path` may also be a level link (an address with "#level=", or the
// fragment alone, world/level_link.h): the link is checked in full and its
// level played, without a file to watch; a damaged link shows its message.
//
// Runs the preview of the level text at `path` with the pack `pack` (or the
// one main_routine would find). `measurer` is the program started after
// every load as `measurer --measure FILE --pack PACK` (the game passes its
// own executable); nullptr measures nothing. Returns 0 when Esc, Quit in the
// pause menu or a quit message ended it; 1 when the pack could not be opened
// or a picture the screens need is missing.
int preview_routine(const char* path, const char* pack = nullptr, const char* measurer = nullptr);

// The measuring mode, `talvex --measure FILE`: compiles the level text in
// FILE and prints its measures on stdout, each line as its stage ends: the
// likeness to the shipped levels of `pack` (or the pack main_routine would
// find), the stages of physics/level_measures.h, and the time taken. Runs
// at a lower priority and needs no display. Returns 0, or 1 (with the reason
// on stderr) when the pack or the text cannot be used.
int preview_measure_routine(const char* path, const char* pack = nullptr);

// How often the file is looked at, in ticks (1/10000 s).
constexpr int preview_poll_ticks = 1000;
