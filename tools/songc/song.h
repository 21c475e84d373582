// tools/songc/song.h - the song notation compiler, used by talvex-songc and
// the content tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace songc {

// ---- what every song and effect must meet ----

// Songs, 120 s as the game plays them: integrated loudness at least this
// (LUFS), at most this share of the energy below low_split_hz, at most this
// share of the notes more than 5 cents off, none further than
// max_transposition semitones from its sample's pitch, none below
// min_note_hz. The floor is what the songs reach with their dynamics kept
// (the gates below); the aim is -24, to be reached through the arrangement
// and the instruments, never by squashing notes.
constexpr double min_song_lufs = -27.1;
constexpr double low_split_hz = 80.0;
constexpr double max_low_share = 0.25;
constexpr double max_off_share = 0.05;
constexpr int max_transposition = 12;
constexpr double min_note_hz = 41.0;
// At a loop point, the momentary loudness (400 ms) at most this far below
// the song's median; dB.
constexpr double max_loop_dip_db = 6.0;

// ---- compiling ----

// What the compiler needs to know about an instrument: its MIDI program (from
// the instrument map) and the key it was recorded at (from its recipe).
struct song_instrument {
  int program = -1;
  int root_key = 60;
  double root_hz = 0;  // the recorded pitch; 0: the equal-tempered root_key
};

// One note of a pass, as the compiler sent it.
struct played_note {
  std::string voice;
  std::string inst;
  int pitch = 0;  // concert pitch (MIDI number), after every shift
  int key = 0;    // the key sent, which plays the sample at that pitch
  bool drum = false;
  int on = 0, off = 0;  // ticks from the song's start
  int velocity = 0;     // as sent (after any velocity_scale)
  int phrase = 0;       // the place in the song's order of the section it belongs to
};

struct song_result {
  std::vector<uint8_t> midi;  // a single-track (format 0) standard MIDI file
  std::string error;          // empty on success; "FILE:LINE: message" otherwise
  int ticks = 0;              // length of one pass in ticks
  int samples_per_tick = 0;   // as the game's sequencer computes it
  double seconds = 0;         // length of one pass as the game plays it
  int bar_ticks = 0;          // length of a bar (the meter)
  std::vector<played_note> notes;  // every note of one pass
};

// Ticks per quarter note of every compiled song.
constexpr int song_division = 96;

// Compiles song notation (see assets/music/README). `instruments` maps
// instrument names ("inst_piano") to their program and recorded key.
// `velocity_scale`, when given, holds a factor for each note of a pass in
// the order of song_result::notes (the same text compiles to the same order).
song_result compile_song(const std::string& text, const std::string& file_name,
                         const std::map<std::string, song_instrument>& instruments,
                         const std::vector<double>* velocity_scale = nullptr);

// ---- how far a song's levels may move from the velocities as written ----
//
// Each note's ratio is its played velocity over its written one, in dB; a
// part's neighbours are its notes of neighbouring onsets (a chord counts as
// its loudest note). The common gain is the median ratio of all notes.

// Within a bar, no note of a part further than this from the bar's ratio
// (the part's median there); dB.
constexpr double max_bar_spread_db = 1.0;
// Neighbouring bars of one section: their ratios at most this far apart; dB.
constexpr double max_bar_step_db = 1.5;
// A written accent (this far above both neighbours) stays at least
// accent_kept_db above both; dB.
constexpr double accent_db = 2.0;
constexpr double accent_kept_db = 1.5;
// A written step of at least this much between neighbours is never turned
// round; dB.
constexpr double min_step_db = 1.0;
// No note below this share of its written velocity times the common gain.
constexpr double min_note_ratio = 0.7;
// The short-term loudness (3 s) follows the written song's, scaled to the
// same integrated loudness, within this; LU.
constexpr double max_arc_lu = 1.5;

struct gate_figures {
  double gain = 1;          // the common gain
  double bar_spread = 0;    // the largest distance of a note from its bar's ratio, dB
  double bar_step = 0;      // the largest step between neighbouring bars of a section, dB
  int accents = 0;          // written accents
  int accents_kept = 0;     // of those, still accent_kept_db above both neighbours
  int inversions = 0;       // written steps turned round
  double lowest = 1;        // the lowest played / (written x gain)
  std::string worst;        // where the first failing figure is worst ("bass bar 34"), for messages
};

// The velocity gates of `played` (one velocity a note, in the order of
// written.notes) against the song as written.
gate_figures measure_gates(const song_result& written, const std::vector<int>& played);
// Whether the figures pass every velocity gate above.
bool gates_pass(const gate_figures& g);

// The velocity of each note of `written` (in the order of its notes) in
// `midi`, a compilation of the same text with other velocities: the n-th
// note on of a pass belongs to the n-th note by start. Empty when the counts
// differ.
std::vector<int> midi_velocities(const song_result& written, const std::vector<uint8_t>& midi);

// How the notes of a song sound through the synthesizer, whose step for a
// key is ((pitch_table[key] >> 7) * bend) >> 15 frames (24.8) per sample.
struct pitch_figures {
  int notes = 0;             // pitched notes
  int off = 0;               // of those, more than 5 cents from the written pitch
  double worst_cents = 0;    // the largest deviation, either way
  int most_transposed = 0;   // the largest |key - 60|: semitones from the recording
  std::string most_transposed_voice;
  double lowest_hz = 0;      // the lowest pitched note
};
pitch_figures measure_pitch(const song_result& song, const std::map<std::string, song_instrument>& instruments,
                            const int32_t (&pitch_table)[128]);

// Equal temperament, a4 = 440 Hz.
double key_hz(int key);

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

// The pitch a recipe records its root at, in Hz: the equal-tempered key,
// and for a looped sound the nearest frequency with exactly `loop_periods`
// cycles in a whole number of frames (what talvex-soundgen synthesises).
double recorded_hz(int root_key, int loop_periods);
// A recipe with registers loops each of them as long as its c4 would: this
// many periods of root_key for `c4_periods` of c4 (halved an octave down).
int register_loop_periods(int c4_periods, int root_key);

// The same, read from a recipe's `root` and `loop` lines (0 when it has no
// root); root_key >= 0 stands for the recipe's root (a register).
double recipe_root_hz(const std::string& recipe_text, int root_key = -1);

// A recipe with `registers` makes one sample for each root, named after the
// recipe with the root's C: "inst_piano_c5" is inst_piano.txt recorded at
// c5 (key 72). Whether `sample` is such a name, and if so its recipe and key.
bool split_register(const std::string& sample, std::string& recipe, int& root_key);

}  // namespace songc
