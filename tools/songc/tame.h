// tools/songc/tame.h - how loud a song can play: a note-by-note model of the
// synthesizer's two sums, and the search for every note's velocity under
// their 16-bit ceiling.
//
// The synthesizer adds each note's term (sample frame x velocity x channel
// volume) into the dry sum, and the echo adds seven delayed, scaled copies
// of the dry sum into the echo sum (audio/synth.h); either wraps past
// +-32767. Both are linear in the notes, so the model keeps every note's
// frames apart: at each moment past the ceiling it knows what each note
// gave, and softens the notes that gave most for the least loudness.
//
// Used by talvex-songc only, on its own thread, after the instrument map
// and its samples are loaded (zu_midi_loadmap); the model reads them and
// never plays through the synthesizer itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/render.h"
#include "tools/songc/song.h"

namespace songc {

// Every velocity stays between these fractions of the written velocity
// times the song's common gain; the gain stays within [1, max_gain].
constexpr double min_note_share = 0.5;
constexpr double max_gain = 1.4;
// Notes that never push a sum past the ceiling may rise to this much of the
// written velocity times the gain (passages quieter than the rest), by
// lift_step at a time.
constexpr double max_lift = 1.12;
constexpr double lift_step = 1.04;
// A note's cut reaches the notes of its (pitched) voice this many quarter
// notes either side, fading with distance, so that each part's dynamics
// stay smooth rather than note against note.
constexpr double smooth_quarters = 1.5;
// The models the search plays at most.
constexpr int max_rounds = 100;

struct tame_figures {
  int rounds = 0;        // models played
  double gain = 1;       // the common factor on every written velocity
  int softened = 0;      // notes played below written velocity x gain
  double lufs = 0;       // integrated loudness of the model's output
  int unmodelled = 0;    // note ons the model cannot follow (a held key struck again): 0 expected
  double unevenness = 0; // mean step between neighbouring notes of a pitched voice against the written ones, dB
  double arc = 0;        // the song's short-term loudness against the written song's scaled as a whole:
                         // the largest difference from the typical one, LU
};

// Plays a compiled song from memory through the game's renderer
// (audio/render.h): render_song's result.
int render_compiled(const song_result& song, int64_t count, std::vector<int16_t>& out, render_stats& stats);

// The output (after the echo, the shift by 3 and the doubling) of `count`
// samples of `song` as the model plays it at the velocities in its MIDI
// file. Equals what the synthesizer plays whenever no sum wraps. For the
// check that the model is exact.
std::vector<int16_t> model_output(const song_result& song, int64_t count, int* unmodelled = nullptr);

// Finds each note's velocity (in the order of song.notes) so that `count`
// samples of the song wrap no sum and are as loud as they can be, and
// compiles `text` again with them into `song`; `velocity_scale` receives
// each note's factor on its written velocity. 0, or -1 when the song no
// longer compiles.
int tame_song(const std::string& text, const std::string& path,
              const std::map<std::string, song_instrument>& instruments, int64_t count, song_result& song,
              std::vector<double>& velocity_scale, tame_figures& figures);

}  // namespace songc
