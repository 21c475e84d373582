// ui/screens.h - the game's screens, from the logo to the end of the game.
//
// Every screen is a call with its own frame loop (shell/frame.h): it looks
// up its pictures at entry (-10 when one is missing), then each frame takes
// the frame's ticks, draws the whole screen into back_buffer, presents it,
// pumps the window messages and acts on the stylus events. A quit message
// from the system ends every screen after the current frame's events with
// the failure result given below. Screens nest: the title runs the player
// select, which runs the name entry, the instructions, the confirmation
// dialog and the options screen; the options screen runs play_level and the
// end-of-game screen. Game thread only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct profile;

// Set by the end-of-game screen; the title screen reads and clears it.
extern int endgame_shown;

// A second frame like back_buffer, holding the frame being faded by
// fade_out and the ready screen.
extern uint16_t save_buffer[frame_pixels];

// ---- title, player select, dialogs ----
// 1 after a stylus release once the logo was shown for over 20000 ticks;
// -1 on a quit message; -10 when "Logo_Screen" is missing.
int logo_screen();
// Scrolling title; a tap runs the player select. 0 on a quit message,
// otherwise the player select's result (the title goes on instead when the
// end-of-game screen was just shown); -10 when a picture is missing.
int title_screen();
// The four profile slots: create (name entry, instructions), select, delete.
// Esc acts as BACK here, as NO in the dialog and as the corner button of
// the instructions.
// 0 on a quit message here or in the name entry; -1 when quitting is
// confirmed, a dialog ends on a quit message, or the options screen returns
// a negative value; -10 when a picture is missing or the instructions
// screen fails.
int player_select();
// A yes/no dialog over the dimmed last frame. `lines` is a block of
// zero-terminated lines ended by an empty line (1 to 4 lines); either label
// may be nullptr (that button is then not drawn). 1 yes, 0 no, -1 on a quit
// message, -10 when a picture is missing.
int confirm_dialog(const char* lines, const char* yes_label, const char* no_label);
// The instructions picture; 1 after a tap on its corner button, -10 on a
// quit message or a missing picture.
int instructions_screen();

// ---- name entry ----
// Edits the profile's name on the on-screen keyboard (or the real one:
// characters of the on-screen keyboard, Backspace, Enter as DONE); resets
// its highest level to 1. 1 when DONE was accepted with a name, 2 when Esc
// cancelled (the name is left empty), 0 on a quit message, -10 when a
// picture is missing.
int name_entry(profile* p);

// ---- options ----
// (Esc acts as BACK.)
// Level choice, music and effect switches, BACK and BEGIN (which plays the
// chosen level and stores the result in the profile file). 0 after BACK;
// -1 after the end-of-game screen or when play_level failed; -10 on a quit
// message or a missing picture.
int options_screen(profile* p, int slot);

// ---- gameplay ----
// Plays one level (1..50): 1 won and tapped, -1 lost and tapped or Quit
// from the pause menu, 0 Restart, -10 on any failure or a quit message.
int play_level(int level);
// ---- the level preview (talvex --preview) ----
// The preview plays one level from its compiled bytes with this same play
// screen, without the ready screen and outside every profile. Besides taps,
// scissors and the pause menu it takes the keys R (restart), Space (pause
// and go on), S (pause, then one simulation step a press), P (restart and
// play the stored solution) and Esc (end the preview).
struct preview_tap {
  int x, y;  // the pixel tapped
  int step;  // the cut happens just before this simulation step
};
struct preview_play {
  const uint8_t* level;  // the compiled level (chunks, as load_level reads them)
  uint32_t size;
  int song;              // 0..3: the level plays "Music_<song + 1>"
  const preview_tap* solution;  // the stored solution, in step order
  int solution_count;
  bool play_solution;    // start by playing the stored solution
  // Called once a frame; true when the level's file changed, which ends the
  // play with preview_reload. May be nullptr.
  bool (*changed)(void* user);
  void* user;
};
// What preview_level returns.
enum preview_result : int {
  preview_restart = 0,   // R, Restart in the pause menu, or a tap after the outcome
  preview_reload = 1,    // the file changed
  preview_solution = 2,  // P: restart and play the stored solution
  preview_end = -1,      // Esc, Quit in the pause menu, or a quit message
  preview_failed = -10,  // the level does not load, or a picture is missing
};
int preview_level(const preview_play& p);
// A message on a dark frame in the small font (lines broken to fit), shown
// until the level's file changes (1) or Esc or a quit message ends the
// preview (-1); -10 when "Font_Small" is missing. The preview shows the
// compiler's first error with it. Under the message: "Waiting for the next
// save." and "Esc ends the preview.", or `footer` alone when not null.
int preview_message(const char* text, bool (*changed)(void* user), void* user, const char* footer = nullptr);

// The four-second intro of a level, playing song "Music_%d" with
// music_index + 1. 0 at its end, -1 on a quit message, -10 when "Text_Ready"
// or "snd_Ready" is missing.
int ready_screen(int music_index);
// Esc during play opens it, and Esc in it resumes.
// 0 Resume, 1 Restart, 2 Quit, -10 on a missing resource or a quit message.
int pause_menu();
// The end-of-game picture with "Music_End". 1 after a stylus release once it
// was shown for over 20000 ticks, -1 on a quit message, -10 when "Endgame"
// is missing.
int endgame_screen();
// Fades back_buffer and the music to dark over `duration` ticks, showing
// each step. 0, or -1 on a quit message.
int fade_out(int duration);

// The fixed-step clock of the play loop: one simulation step for every 166
// ticks, at most 166 ticks left pending after a frame.
constexpr int play_step_ticks = 166;
struct play_clock {
  int elapsed;   // play time so far, ticks
  int consumed;  // ticks already turned into steps
};
// Adds one frame's ticks; returns how many steps are due now (and counts
// them as consumed).
int play_clock_advance(play_clock* clock, int dt);

// Forgets the state a previous run of the game left behind (endgame_shown).
void screens_reset();
