// tools/songc/song.h - the song notation compiler, used by talvex-songc and
// the content tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace songc {

// ---- compiling ----

// What the compiler needs to know about an instrument: its MIDI program (from
// the instrument map) and the key it was recorded at (from its recipe).
struct song_instrument {
  int program = -1;
  int root_key = 60;
};

struct song_result {
  std::vector<uint8_t> midi;  // a single-track (format 0) standard MIDI file
  std::string error;          // empty on success; "FILE:LINE: message" otherwise
  int ticks = 0;              // length of one pass in ticks
  int samples_per_tick = 0;   // as the game's sequencer computes it
  double seconds = 0;         // length of one pass as the game plays it
};

// Ticks per quarter note of every compiled song.
constexpr int song_division = 96;

// Compiles song notation (see assets/music/README). `instruments` maps
// instrument names ("inst_piano") to their program and recorded key.
song_result compile_song(const std::string& text, const std::string& file_name,
                         const std::map<std::string, song_instrument>& instruments);

// Reads the program bindings of an instrument map script: sample name ->
// program, loop start and end (-1 when not a repeat instrument).
struct map_binding {
  int program = 0;
  std::string sample;
  bool repeat = false;
  int loop_start = 0, loop_end = 0;  // loop_end -1: the whole sample
};
std::vector<map_binding> read_map_script(const std::string& text);

// The `root` key of a sound recipe (60 when it has none).
int recipe_root_key(const std::string& recipe_text);

}  // namespace songc
