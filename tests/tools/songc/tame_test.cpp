// The note-by-note model of the synthesizer behind talvex-songc's level
// shaping, and the shaping itself, on small songs through the game's own
// sequencer and synthesizer.
#include "tools/songc/tame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/midimap.h"
#include "audio/render.h"
#include "tests/audio/audio_fixture.h"
#include "tools/songc/measure.h"

using namespace audio_test;

namespace {

constexpr int64_t rate = 22050;

// A bright looped tone (50 frames a period, looping over whole periods
// from frame 500) and a decaying one-shot hit.
byte_block tone_sample(double amplitude) {
  std::vector<int16_t> f(3000);
  for (size_t i = 0; i < f.size(); ++i) {
    const double x = 2 * M_PI * static_cast<double>(i) / 50;
    f[i] = static_cast<int16_t>(amplitude * (std::sin(x) + 0.5 * std::sin(2 * x) + 0.3 * std::sin(3 * x)));
  }
  return sample_frames(f);
}
byte_block hit_sample() {
  std::vector<int16_t> f(2500);
  for (size_t i = 0; i < f.size(); ++i) {
    f[i] = static_cast<int16_t>(1500 * std::exp(-static_cast<double>(i) / 400) * ((i / 7) % 2 ? 1 : -1));
  }
  return sample_frames(f);
}

const std::map<std::string, songc::song_instrument> instruments = {
    {"ins_Tone", {0, 60}},
    {"ins_Hit", {1, 60}},
};

// Held chords (some tied over the loop's end), a re-struck key, drum hits,
// a channel volume change in the middle of held notes.
const char* song_text = R"(tempo 140
voice pad inst=ins_Tone ch=0 vol=110 vel=100 gate=1
voice lead inst=ins_Tone ch=1 vol=120 vel=110 gate=0.6
voice hit inst=ins_Hit ch=9 vol=127 vel=120 drum
section A
pad: | c4:e4:g4/1 | a3:c4:e4/2 a3:c4:e4/2 |
lead: | c5/8 e5 g5 c6 g5 e5 c5/4 | a5/8 a5 a5 a5 e5/2 |
hit: ( x/4 o x/8 X x/4 )x2
end
section B
vol pad 70
pad: | f3:a3:c4/1 | g3:b3:d4/1 |
lead: | f5/4 a5 c6 a5 | g5/2 b5/4 d6 |
hit: ( X/8 x x x )x4
end
song A B A
)";

class tame : public audio_fixture {
 protected:
  songc::song_result compile(const char* text) {
    songc::song_result r = songc::compile_song(text, "test.txt", instruments);
    EXPECT_EQ(r.error, "");
    return r;
  }
  void open_with(const songc::song_result& song, double amplitude = 1000) {
    pack.add(type_samp, "ins_Tone", tone_sample(amplitude));
    pack.add(type_samp, "ins_Hit", hit_sample());
    pack.add(type_scrp, "midimap_default", text("program0 = ins_Tone repeat 500 3000\nprogram1 = ins_Hit\n"));
    pack.add(type_midi, "Music_Test", byte_block(song.midi.begin(), song.midi.end()));
    open();
  }
  std::vector<int16_t> play(const songc::song_result& song, int64_t count, render_stats& stats) {
    std::vector<int16_t> out;
    EXPECT_EQ(songc::render_compiled(song, count, out, stats), 0);
    return out;
  }
};

TEST_F(tame, model_plays_every_sample_as_the_synthesizer_does) {
  const songc::song_result song = compile(song_text);
  open_with(song);
  const int64_t count = static_cast<int64_t>(song.ticks) * song.samples_per_tick + rate;  // past the loop's end
  render_stats stats{};
  const std::vector<int16_t> heard = play(song, count, stats);
  ASSERT_EQ(stats.synth_wraps, 0) << "the fixture must stay under the ceiling";
  int unmodelled = -1;
  const std::vector<int16_t> modelled = songc::model_output(song, count, &unmodelled);
  EXPECT_EQ(unmodelled, 0);
  ASSERT_EQ(modelled.size(), heard.size());
  int64_t differ = 0, first = -1;
  for (size_t i = 0; i < heard.size(); ++i) {
    if (heard[i] == modelled[i]) continue;
    if (first < 0) first = static_cast<int64_t>(i);
    ++differ;
  }
  EXPECT_EQ(differ, 0) << "first at sample " << first;
}

TEST_F(tame, shaping_fills_the_headroom_without_a_wrap_or_a_bent_phrase) {
  // The same song, far too loud: louder voices and chords of nine notes.
  std::string loud = song_text;
  for (const char* from : {"vol=110 vel=100", "vol=120 vel=110"}) loud.replace(loud.find(from), 15, "vol=127 vel=127");
  for (const char* from : {"c4:e4:g4/1", "f3:a3:c4/1", "g3:b3:d4/1"}) {
    const std::string chord(from);
    const size_t at = loud.find(chord);
    const std::string low = chord.substr(0, chord.size() - 2);
    loud.replace(at, chord.size(), low + ":c5:e5:g5:c6:e6:g6/1");
  }
  const songc::song_result written = compile(loud.c_str());
  open_with(written, 3000);
  const int64_t count = 2 * rate;
  render_stats stats{};
  play(written, count, stats);
  ASSERT_GT(stats.synth_wraps, 0) << "the fixture must wrap as written";

  songc::song_result tamed;
  std::vector<double> scale;
  songc::tame_figures figures;
  ASSERT_EQ(songc::tame_song(loud, "loud.txt", instruments, count, tamed, scale, figures), 0);
  ASSERT_EQ(scale.size(), written.notes.size());
  const std::vector<int16_t> out = play(tamed, count, stats);
  EXPECT_EQ(stats.synth_wraps, 0);
  EXPECT_EQ(stats.limit_hits, 0);
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 8190 * 9 / 10) << "the headroom is left unused";
  EXPECT_NEAR(songc::integrated_loudness(out), figures.lufs, 0.05);
  EXPECT_GE(figures.lufs, figures.start_lufs) << "louder than the written song scaled as a whole";
  // The song keeps its written dynamics: parts move phrase by phrase only,
  // no note below the floor, none above the common gain.
  const songc::gate_figures g = songc::measure_gates(written, songc::midi_velocities(written, tamed.midi));
  EXPECT_TRUE(songc::gates_pass(g)) << g.worst;
  for (double s : scale) {
    EXPECT_GE(s, songc::min_group_share * figures.gain - 0.02);
    EXPECT_LE(s, figures.gain + 0.02);
  }
}

}  // namespace
