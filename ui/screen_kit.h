// ui/screen_kit.h - small helpers shared by the screens: picture lookup at
// a screen's entry, drawing whole pictures, the two fonts, button sounds.
#pragma once

#include <cstddef>

#include "gfx/image.h"
#include "pack/registry.h"

// Looks up every name as an IMAG and makes its picture ready; `out[i]` gets
// the resource of names[i]. Returns false when any one is missing (each
// missing name is reported with report_missing).
bool lookup_pictures(const char* const* names, int count, zu_packres** out);

// A resource a screen cannot do without is missing from the pack or cannot
// be used: logs "ERROR: <pack path>: <what> \"<name>\" is missing or damaged"
// (level 2, so it reaches stderr) and remembers it, so the run ends with a
// failure status (content_fault). screens_reset forgets it.
void report_missing(const char* what, const char* name);
bool content_fault();
void content_fault_reset();

// Draws the whole picture of `res` into back_buffer with its top left at
// (x, y).
void put_picture(zu_packres* res, int x, int y, int mode);

// The large font ("Font_Regular": 16 x 16 cells, shade_mode) and the small
// one ("Font_Small": 8 x 8 cells, key_mode), 16 cells a row.
void use_large_font(zu_packres* font);
void use_small_font(zu_packres* font);

// Plays the SAMP resource of that name ("snd_OK", "snd_Cancel", ...);
// a missing sound plays nothing.
void play_sound(const char* name);

// Draws one text (taken as it is, never as a format) into back_buffer with
// the selected font. Returns its length.
int put_text(int x, int y, const char* text);
// The width of that text in the selected font (-1 with none selected).
int width_of(const char* text);
// Copies `text` into `out` (`cap` bytes, cap >= 3), cut short so that it is
// at most `max_width` pixels wide in the selected font; a cut text ends
// in "..".
void fit_text(const char* text, int max_width, char* out, size_t cap);

// Lets a key work as a button: when the event (*code, *x) is a key_press of
// `key`, it becomes a stylus_down in the middle of `button` (nothing when
// `button` is nullptr). Returns true when it did.
struct screen_button;
bool key_as_tap(int key, const screen_button* button, int* code, int* x, int* y);
