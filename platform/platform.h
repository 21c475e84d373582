// platform/platform.h - what the game needs of a machine, and no more.
//
// Three backends implement this interface: platform/sdl (windows, mouse and
// touch, the sound card) for players, platform/web (a canvas, pointer
// events, Web Audio and IndexedDB in a web browser, built with Emscripten)
// for players in a browser, and platform/headless (a virtual clock, a
// scripted stylus tape, captured frames and pulled audio) for tests and
// tools. Game code includes only this header, never SDL.
//
// Everything here is called from the game thread, except the audio refill
// callback, which the backend runs on its own device thread (the web
// backend on the page's one thread, between two frames).
#pragma once

#include <cstddef>
#include <cstdint>

// Frame geometry: the game always draws a 240 x 320 portrait frame of
// RGB 5-6-5 pixels, rows of 240 pixels, top row first.
constexpr int frame_width = 240;
constexpr int frame_height = 320;
constexpr int frame_pixels = frame_width * frame_height;

// Window messages, as the backends deliver them to the shell's message pump.
enum plat_message_kind : int {
  plat_msg_stylus_down = 1,  // x, y in frame pixels, always inside the frame
  plat_msg_stylus_move = 2,  // pointer moved (delivered while up or down)
  plat_msg_stylus_up = 3,
  plat_msg_focus_gained = 4,
  plat_msg_focus_lost = 5,
  plat_msg_quit = 6,  // the window was closed or the system asks to quit
  plat_msg_key = 7,   // a key was pressed: x is a plat_key code or a printable
                      // ASCII character (32..126) as typed, y is 0
};

// Keys a plat_msg_key carries in x besides printable characters. Added after
// the stylus and focus messages; a backend without a keyboard never sends
// them, and a headless script tape replays them like any other message
// (headless_script(frame, plat_msg_key, plat_key_escape)).
enum plat_key : int {
  plat_key_backspace = 8,
  plat_key_enter = 13,
  plat_key_escape = 27,
};

struct plat_message {
  int kind;
  int x;
  int y;
};

// Opens the window (SDL) or the virtual display (headless).
// Returns 0, or -1 after printing why on stderr (no graphical session, ...).
int plat_open_display();
void plat_close_display();

// Shows one frame. `pixels` is the 240 x 320 frame, or nullptr when the
// game has lost focus and shows nothing this frame. Either way the call
// marks the end of one frame: the SDL backend paces to the display refresh,
// the headless backend advances its virtual clock and script by one frame.
// Returns 1 when the frame was shown, 0 otherwise.
// A backend may skip the upload and scaling of a frame identical to the one
// on screen (the SDL backend does, and then waits for the next refresh or
// the next window message instead); the frame still counts as shown.
int plat_present(const uint16_t* pixels);

// Takes the oldest pending window message. Returns 1 and fills `out`, or 0
// when none is pending.
int plat_poll_message(plat_message* out);

// Posts the quit message to this program's own queue.
void plat_post_quit();

// Monotonic high-resolution counter and its frequency in counts per second.
uint64_t plat_counter();
uint64_t plat_counter_frequency();

// Gives up the rest of the time slice (a zero-length sleep).
void plat_yield();

// Directory holding the executable (the pack lives there), with a trailing
// separator. Returns 0, or -1 when it is unknown or does not fit in `cap`.
int plat_exe_dir(char* out, size_t cap);

// Per-user data directory for settings and profiles, created if needed,
// with a trailing separator. Returns 0, or -1 as above.
int plat_user_dir(char* out, size_t cap);

// ---- Sound device -------------------------------------------------------
// Signed 16-bit mono at 22050 Hz, in blocks of 2048 samples. The backend
// calls `refill` once per block on its device thread (the headless backend
// on the caller's thread, as its virtual clock advances). The refill fills
// all `count` samples of `block`.
constexpr int audio_rate = 22050;
constexpr int audio_block_samples = 2048;
using plat_audio_refill = void (*)(int16_t* block, int count);

// Returns 0, or -1 when no device could be opened (the game then runs silent).
int plat_audio_open(plat_audio_refill refill);
// Stops the device; no refill runs after this returns.
void plat_audio_close();
