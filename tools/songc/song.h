// tools/songc/song.h - the song notation compiler and a model of the game's
// synthesizer, used by talvex-songc and the content tests.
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

// ---- checking: a model of the game's sequencer and synthesizer ----

struct synth_sample {
  std::vector<int16_t> frames;  // as the loader leaves them (16-bit frames / 4)
};
// Decodes a SAMP resource's content as the game's loader does.
bool decode_sample_resource(const std::vector<uint8_t>& content, synth_sample& out);

struct render_stats {
  long wraps = 0;          // additions that wrapped around 16 bits
  long limit_hits = 0;     // output samples at -32768 or 32767 after the doubling
  int peak_dry = 0;        // largest |sum of notes| before the echo
  int peak_wet = 0;        // largest |sum with echo| before the shift by 3
  long peak_wet_at = 0;    // output sample index of that peak
  int peak_out = 0;        // largest |output| after the doubling
  double rms_out = 0;
  int max_notes = 0;       // most notes sounding on one channel
  int peak_channel[16] = {};  // largest |sum of one channel's notes|
};

// Plays `midi` for `samples` output samples through the instrument map, like
// the game's music renderer followed by the output doubling. `out`, when not
// null, receives the output samples.
render_stats render_song(const std::vector<uint8_t>& midi, const std::vector<map_binding>& map,
                         const std::map<std::string, synth_sample>& samples, long samples_count,
                         std::vector<int16_t>* out);

// Writes 22050 Hz mono 16-bit WAV. 0 or -1.
int write_wav(const std::string& path, const std::vector<int16_t>& samples);

}  // namespace songc
