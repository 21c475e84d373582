// audio/midimap.h - the instrument map: which sample each MIDI program plays.
//
// Filled from the SCRP script "midimap_default" by zu_midi_loadmap
// (audio/audio.h), on the game thread. Lines of the script:
//   program<N> = <SAMP name> [repeat [<loop start> <loop end>]]   ; comment
//   [end]
// Words are separated by spaces, tabs and '='; ';' and '#' start comments.
// A line holds at most 255 characters, 8 words of at most 63 characters:
// longer lines and longer words are ignored, as are words past the eighth
// and program numbers outside 0..127.
#pragma once

#include <cstdint>

struct zu_packres;

constexpr uint16_t instrument_repeat = 1;  // flags bit 0: loops while held

struct instrument {
  zu_packres* sample;  // nullptr: the program is silent
  uint16_t flags;
  int loop_start;  // frame index
  int loop_end;    // frame index; a held note at or past it moves back by end - start
};

// Whether a map has been loaded (songs cannot start before).
bool instrument_map_loaded();
// The entry of a program; an empty entry for programs outside 0..127.
const instrument& instrument_for(int program);
// Forgets the map (no map loaded). For tests and tools; lock not held.
void instrument_map_clear();
