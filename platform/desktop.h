// platform/desktop.h - what only the desktop (SDL2) backend offers, for the
// game's desktop entry (game/main.cpp) and no other caller.
//
// The window's scale and fullscreen state are chosen before the display
// opens (from the command line and the remembered state) and read back
// before it closes; the per-user data directory may be set on the command
// line. The headless backend and other backends do not implement these.
// Game thread only.
#pragma once

// A window of the 240 x 320 frame scaled by a whole factor, or fullscreen
// (the frame then scaled by the largest whole factor that fits, letterboxed).
struct plat_window_state {
  int scale;       // 1..16, or 0: the largest factor that fits the desktop
  int fullscreen;  // 0 or 1
};

// The state plat_open_display gives the window. A scale larger than fits
// the desktop is reduced to what fits. Default {0, 0}.
void plat_set_window_state(const plat_window_state& state);

// The window's state now: the whole factor of its last windowed size and
// whether it is fullscreen. Returns 0, or -1 when no window is open.
int plat_get_window_state(plat_window_state* out);

// Uses `dir` as the per-user data directory (plat_user_dir) instead of the
// system's one, creating it with its parents. nullptr goes back to the
// system's directory. Returns 0, or -1 after printing why on stderr (the
// path is too long, cannot be created, is not a directory or cannot be
// written in); the system's directory is then not used either.
int plat_set_user_dir(const char* dir);
