// tools/songc/tame.h - how loud a song can play: a note-by-note model of the
// synthesizer's two sums, and the shaping of a song's parts, phrase by
// phrase, under their 16-bit ceiling.
//
// The synthesizer adds each note's term (sample frame x velocity x channel
// volume) into the dry sum, and the echo adds seven delayed, scaled copies
// of the dry sum into the echo sum (audio/synth.h); either wraps past
// +-32767. Both are linear in the notes, so the model keeps every note's
// frames apart: at each moment past the ceiling it knows what each part
// gave.
//
// The shaping never touches single notes. It raises the whole song by a
// common gain and, where a sum would pass the ceiling, takes one part down
// for the whole phrase (a section of the song's order) it plays in, so
// that every note of a part in a phrase keeps its written velocity times
// one ratio. A louder state counts only when it keeps every gate of
// song.h: accents, steps, bars and the arc of the written song.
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

// The common gain stays at most max_gain; a part's share of it in a phrase
// between min_group_share and 1, taken down by min_cut_db to max_cut_db at
// a time. (min_group_share sits above min_note_ratio so that rounding to
// whole velocities keeps every note above it.)
constexpr double max_gain = 1.4;
constexpr double min_group_share = 0.72;
constexpr double min_cut_db = 0.25;
constexpr double max_cut_db = 1.0;
// The models the shaping plays at most.
constexpr int max_rounds = 100;

struct tame_figures {
  int rounds = 0;          // models played
  double start_gain = 1;   // the gain of the written song, scaled as a whole, that wraps nothing
  double start_lufs = 0;   // its integrated loudness
  double gain = 1;         // the common factor on every written velocity
  int groups = 0;          // parts in phrases
  int shaped = 0;          // of those, played below the common gain
  double lufs = 0;         // integrated loudness of the model's output
  int unmodelled = 0;      // note ons the model cannot follow (a held key struck again): 0 expected
  std::string stop;        // what held the last louder step back: for the musician
};

// Plays a compiled song from memory through the game's renderer
// (audio/render.h): render_song's result.
int render_compiled(const song_result& song, int64_t count, std::vector<int16_t>& out, render_stats& stats);

// The output (after the echo, the shift by 3 and the doubling) of `count`
// samples of `song` as the model plays it at the velocities in its MIDI
// file. Equals what the synthesizer plays whenever no sum wraps. For the
// check that the model is exact.
std::vector<int16_t> model_output(const song_result& song, int64_t count, int* unmodelled = nullptr);

// Finds the common gain and each part's share of it in each phrase so that
// `count` samples of the song wrap no sum and are as loud as they can be
// within the gates, and compiles `text` again with them into `song`;
// `velocity_scale` receives each note's factor on its written velocity.
// 0, or -1 when the song no longer compiles.
int tame_song(const std::string& text, const std::string& path,
              const std::map<std::string, song_instrument>& instruments, int64_t count, song_result& song,
              std::vector<double>& velocity_scale, tame_figures& figures);

}  // namespace songc
