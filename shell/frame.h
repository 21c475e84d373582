// shell/frame.h - frame services for every screen loop.
//
// A screen's loop is always: frame_ticks; advance; draw into back_buffer;
// present; pump_messages (negative: the system asked to quit); drain
// pop_event. Before the loop a screen calls clear_events and frame_ticks
// once. All of this runs on the game thread.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// One tick is 1/10000 second.
constexpr int ticks_per_second = 10000;

// The frame being drawn: 240 x 320 RGB 5-6-5 pixels, rows of 240, top first.
extern uint16_t back_buffer[frame_pixels];

// 1 while the window has focus (starts at 1); present shows nothing at 0.
extern int focus_flag;

// Stylus event codes.
constexpr int stylus_up = 1024;
constexpr int stylus_down = 1025;
constexpr int stylus_drag = 1026;
// A key press, queued with the stylus events: x is the plat_key code or the
// printable character (platform.h), y is 0. Screens that look only at the
// stylus skip it.
constexpr int key_press = 1027;

// Ticks since the previous call, clamped to 0..10000. The first call of a
// run returns 10000.
int frame_ticks();
// Copies back_buffer to the display while the game has focus (or always,
// after set_show_unfocused(true)). Returns 1 when shown, 0 otherwise. Every
// frame loop calls it once per frame.
int present();
// Whether present shows frames while the window has no focus (off at start
// and after frame_services_reset). The level preview turns it on: it plays
// beside the editor, which has the focus.
void set_show_unfocused(bool on);
// Yields the processor, then dispatches every pending window message.
// Returns -1 if one of them was the quit message, else 0.
int pump_messages();
// As pump_messages without the yield (used by the fades).
int dispatch_messages();
// Takes the oldest pending stylus event: 1 and the outputs filled, or 0.
int pop_event(int* code, int* x, int* y);
// Queues an event (the newest goes in slot 0; a ninth pending event pushes
// the oldest out). Returns the code.
int push_event(int code, int x, int y);
// Empties the event queue.
void clear_events();
// Scales every back_buffer pixel by level/256 (level 0..256). Returns level.
int darken(int level);
// Halves every channel of every back_buffer pixel ((p >> 1) & 0x7BEF).
void dim_half();
// Handles one window message as the window procedure does: stylus and key
// messages become events, focus messages set focus_flag. Returns 1 for the quit
// message, else 0.
int handle_message(const plat_message& m);
// Resets the frame services to their start state (clock, queue, flags).
// For tests and for a second run of the game in one process.
void frame_services_reset();
