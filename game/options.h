// game/options.h - the desktop game's command line and its remembered window.
//
// Pure parsing and formatting, no I/O besides the window file's read and
// write: game/main.cpp applies the results. Game thread only.
#pragma once

#include <cstddef>

// What the command line asks for.
enum launch_action : int {
  launch_play = 0,
  launch_help = 1,
  launch_version = 2,
};

struct launch_options {
  int action;            // a launch_action
  int scale;             // 1..16, or 0 when not given
  int fullscreen;        // 1 --fullscreen, 0 --window, -1 not given (the last one given wins)
  const char* pack;      // --pack FILE, or nullptr
  const char* data_dir;  // --data-dir DIR, or nullptr
  const char* preview;   // --preview FILE: the level text to preview, or nullptr
  const char* measure;   // --measure FILE: the level text to measure, or nullptr
};

constexpr int max_window_scale = 16;

// Parses argv[1..argc-1]; options may also be written --scale=N, and -h is
// --help. Returns 0 with `out` filled; -1 for an unknown option or a stray
// argument, naming it in `error` (the caller prints the usage after it); -2
// for a missing or bad value. `error` gets one line (no line feed) on either
// failure. Files are not checked here.
int parse_launch_options(int argc, const char* const* argv, launch_options* out, char* error, size_t cap);

// The usage text, ending in a line feed.
const char* launch_usage();

// The remembered window, kept as text lines "scale N" and "fullscreen 0|1"
// in the data directory's window.cfg. Unknown lines and bad values are
// ignored, so a damaged file gives the defaults {0, 0}.
struct window_memory {
  int scale;       // 0 (not remembered) or 1..16
  int fullscreen;  // 0 or 1
};
window_memory parse_window_memory(const char* text);
// Writes the lines into `out`; returns 0, or -1 when they do not fit.
int format_window_memory(const window_memory& w, char* out, size_t cap);

// Reads and writes window.cfg in the per-user data directory. Reading a
// missing or unreadable file gives the defaults (an unreadable one, such as
// a FIFO, with a line on stderr); writing replaces the file in one piece
// (ui/savefile.h) and returns 0 or -1.
window_memory load_window_memory();
int save_window_memory(const window_memory& w);
