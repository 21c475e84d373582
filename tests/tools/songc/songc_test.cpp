// The song notation compiler: durations, groups, chords, keys, event order,
// loop timing and the errors that keep mistakes out of the songs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/songc/song.h"

namespace {

using songc::compile_song;
using songc::song_instrument;

struct bad_voice {
  const char* line;
  const char* message;
};

const std::map<std::string, song_instrument> instruments = {
    {"lead", {3, 72}},  // recorded at c5
    {"bass", {1, 36}},  // recorded at c2
    {"drum", {9, 60}},
};

struct midi_event {
  long tick;
  std::vector<uint8_t> bytes;
};

// The events of the single track, with absolute ticks (no running status is
// written by the compiler).
std::vector<midi_event> events(const std::vector<uint8_t>& m) {
  std::vector<midi_event> out;
  size_t p = 22;  // MThd (14 bytes) + "MTrk" + length
  long tick = 0;
  while (p < m.size()) {
    long delta = 0;
    uint8_t b;
    do {
      b = m[p++];
      delta = (delta << 7) | (b & 0x7F);
    } while (b & 0x80);
    tick += delta;
    const uint8_t status = m[p];
    size_t n = status == 0xFF ? 3 + m[p + 2] : ((status & 0xF0) == 0xC0 ? 2 : 3);
    out.push_back({tick, std::vector<uint8_t>(m.begin() + static_cast<long>(p), m.begin() + static_cast<long>(p + n))});
    p += n;
  }
  return out;
}

std::string song(const std::string& body) {
  return "tempo 120\nvoice a inst=lead ch=0 vol=90 vel=80 gate=0.5\nvoice b inst=bass ch=1\n"
         "voice d inst=drum ch=9 drum\n" +
         body;
}

TEST(songc, header_tempo_programs_volumes_and_end_of_track_one_pass_later) {
  const auto r = compile_song(song("section A\na: c5/2 r/2 |\nend\nsong A A\n"), "t", instruments);
  ASSERT_EQ(r.error, "");
  const std::vector<uint8_t> head(r.midi.begin(), r.midi.begin() + 14);
  EXPECT_EQ(head, (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));
  const auto e = events(r.midi);
  ASSERT_GE(e.size(), 8u);
  EXPECT_EQ(e[0].bytes, (std::vector<uint8_t>{0xFF, 0x51, 3, 0x07, 0xA1, 0x20}));  // 500000 us
  EXPECT_EQ(e[1].bytes, (std::vector<uint8_t>{0xC0, 3}));
  EXPECT_EQ(e[2].bytes, (std::vector<uint8_t>{0xB0, 7, 90}));
  EXPECT_EQ(e.back().bytes, (std::vector<uint8_t>{0xFF, 0x2F, 0}));
  EXPECT_EQ(e.back().tick, 2 * 384);
  EXPECT_EQ(r.ticks, 768);
  EXPECT_EQ(r.samples_per_tick, 500000 / (96 * 45));
}

TEST(songc, durations_groups_chords_and_keys) {
  // Voice a is recorded at c5: written c5 plays key 60. Gate 0.5.
  const auto r = compile_song(
      song("section A\na: c5/4. d5/8 ( e5/8t )x3 c5:e5/8+16 r/16 | c6/2 g4/2 |\nend\nsong A-2\n"), "t", instruments);
  ASSERT_EQ(r.error, "");
  std::vector<std::tuple<long, int, int>> on, off;  // tick, key
  for (const auto& e : events(r.midi)) {
    if (e.bytes[0] == 0x90) on.push_back({e.tick, e.bytes[1], e.bytes[2]});
    if (e.bytes[0] == 0x80) off.push_back({e.tick, e.bytes[1], 0});
  }
  const std::vector<std::tuple<long, int, int>> want_on = {
      {0, 58, 80},   {144, 60, 80}, {192, 62, 80}, {224, 62, 80}, {256, 62, 80},
      {288, 58, 80}, {288, 62, 80}, {384, 70, 80}, {576, 53, 80}};
  EXPECT_EQ(on, want_on);
  ASSERT_EQ(off.size(), want_on.size());
  EXPECT_EQ(std::get<0>(off[0]), 72);  // half of a dotted quarter
  EXPECT_EQ(std::get<0>(off[5]), 288 + 36);  // half of 8+16
}

TEST(songc, note_offs_come_before_note_ons_at_the_same_tick) {
  const auto r = compile_song(
      "tempo 100\nvoice a inst=lead ch=0 gate=1\nsection A\na: c5/4 c5 c5 c5 |\nend\nsong A\n", "t", instruments);
  ASSERT_EQ(r.error, "");
  long last_tick = -1;
  int last_kind = 0;
  for (const auto& e : events(r.midi)) {
    const int kind = e.bytes[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90) continue;
    if (e.tick == last_tick) {
      EXPECT_FALSE(last_kind == 0x90 && kind == 0x80) << "at tick " << e.tick;
    }
    last_tick = e.tick;
    last_kind = kind;
  }
}

TEST(songc, drum_hits_and_accents) {
  const auto r = compile_song(song("section A\nd: x/4 X o r | ( x/8 )x8 |\nend\nsong A\n"), "t", instruments);
  ASSERT_EQ(r.error, "");
  std::vector<int> vel;
  for (const auto& e : events(r.midi)) {
    if (e.bytes[0] == 0x99) {
      EXPECT_EQ(e.bytes[1], 60);
      vel.push_back(e.bytes[2]);
    }
  }
  ASSERT_EQ(vel.size(), 11u);
  EXPECT_EQ(vel[0], 80);
  EXPECT_EQ(vel[1], 100);
  EXPECT_EQ(vel[2], 50);
}

TEST(songc, mistakes_are_reported_with_their_line) {
  struct bad {
    const char* body;
    const char* message;
  };
  for (const bad& b : {
           bad{"section A\na: c5/4 d5 e5 |\nend\nsong A\n", "t:6: voice a: bar line 288 ticks into a bar of 384"},
           bad{"section A\na: c5/1 |\nb: c2/2\nend\nsong A\n", "t:7: section A: voice b lasts 192 ticks, the section 384"},
           bad{"section A\na: h5/4\nend\nsong A\n", "t:6: cannot read the note 'h5/4'"},
           bad{"section A\na: x/4\nend\nsong A\n", "t:6: drum hit in the pitched voice a"},
           bad{"section A\nz: c5/4\nend\nsong A\n", "t:6: unknown voice z"},
           bad{"section A\na: c5/4\nend\nsong B\n", "t:8: song: unknown section B"},
           bad{"voice c inst=piano ch=2\n", "t:5: voice c: unknown instrument 'piano'"},
           bad{"voice c inst=lead ch=0\n", "t:5: voices a and c share a channel"},
           bad{"section A\na: c0/4\nend\nsong A\n", "t:6: voice a: a note falls outside the playable keys"},
           bad{"meter 33/4\n", "t:5: bad meter 33/4"},
           bad{"meter 1600331182/4\n", "t:5: bad meter 1600331182/4"},
           bad{"meter 3/16\n", "t:5: bad meter 3/16"},
       }) {
    EXPECT_EQ(compile_song(song(b.body), "t", instruments).error, b.message) << b.body;
  }
}

TEST(songc, map_script_and_recipe_roots) {
  const auto map = songc::read_map_script(
      "; comment\nprogram2 = inst_strings repeat 10 20\r\nprogram5=inst_bell # note\nprogram7 = x repeat\n[end]\n"
      "program9 = after_end\n");
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].program, 2);
  EXPECT_TRUE(map[0].repeat);
  EXPECT_EQ(map[0].loop_start, 10);
  EXPECT_EQ(map[0].loop_end, 20);
  EXPECT_EQ(map[1].sample, "inst_bell");
  EXPECT_FALSE(map[1].repeat);
  EXPECT_EQ(map[2].loop_end, -1);  // the whole sample
  EXPECT_EQ(songc::recipe_root_key("length 1\nroot c2\n"), 36);
  EXPECT_EQ(songc::recipe_root_key("length 1\n"), 60);
}

// A voice over three registers of one timbre: each note goes to the register
// recorded nearest below it (the lowest for notes under all of them), on
// that register's channel, and every channel gets its program and volume.
TEST(songc, registers_split_a_voice_by_pitch) {
  const std::map<std::string, song_instrument> regs = {
      {"p_c3", {4, 48}}, {"p_c4", {5, 60}}, {"p_c5", {6, 72}}};
  const auto r = compile_song(
      "tempo 100\nvoice a inst=p_c3,p_c4,p_c5 ch=0,4,7 vol=100\n"
      "section A\na: a2/8 c3 b3 c4 f4 c5 g5 c6 |\nvol a 50\nend\nsong A\n",
      "t", regs);
  ASSERT_EQ(r.error, "");
  std::vector<std::pair<int, int>> on;  // channel, key
  std::vector<std::vector<uint8_t>> setup;
  for (const auto& e : events(r.midi)) {
    if ((e.bytes[0] & 0xF0) == 0x90) on.push_back({e.bytes[0] & 0x0F, e.bytes[1]});
    if (e.tick == 0 && ((e.bytes[0] & 0xF0) == 0xC0 || (e.bytes[0] & 0xF0) == 0xB0)) setup.push_back(e.bytes);
  }
  const std::vector<std::pair<int, int>> want = {{0, 57}, {0, 60}, {0, 71}, {4, 60},
                                                 {4, 65}, {7, 60}, {7, 67}, {7, 72}};
  EXPECT_EQ(on, want);
  const std::vector<std::vector<uint8_t>> want_setup = {
      {0xC0, 4}, {0xB0, 7, 100}, {0xC4, 5}, {0xB4, 7, 100}, {0xC7, 6}, {0xB7, 7, 100},
      {0xB0, 7, 50}, {0xB4, 7, 50}, {0xB7, 7, 50}};
  EXPECT_EQ(setup, want_setup);
  for (const bad_voice& b : {
           bad_voice{"voice b inst=p_c3,p_c4 ch=1\n", "t:2: voice b: one channel for each instrument"},
           bad_voice{"voice b inst=p_c4,p_c3 ch=1,2\n", "t:2: voice b: instruments from low to high"},
           bad_voice{"voice b inst=p_c3,p_c4 ch=1,1\n", "t:2: voice b names a channel twice"},
           bad_voice{"voice b inst=p_c3,p_c4 ch=1,2 drum\n", "t:2: drum voice b with several instruments"},
       }) {
    EXPECT_EQ(compile_song("tempo 100\n" + std::string(b.line), "t", regs).error, b.message) << b.line;
  }
}

// The pitch a note really sounds at comes from the synthesizer's whole
// steps: keys above the recording are at most a few cents flat, some keys
// below it lose more; samples recorded sharp or flat shift every note.
TEST(songc, pitch_figures_follow_the_synthesizer_steps) {
  int32_t table[128];
  for (int k = 0; k < 128; ++k) table[k] = static_cast<int32_t>(std::floor(32768.0 * std::pow(2.0, (k - 60) / 12.0)));
  struct row {
    const char* notes;
    double root_hz;  // of the c4 sample; 0: equal-tempered
    int off, transposed;
    double lowest_hz;
  };
  for (const row& w : {
           row{"c4/4 e4 g4 c5", 0, 0, 12, 261.63},     // keys 60..72: within 3.65 cents
           row{"c4/4 c#3 d3 f3", 0, 3, 11, 138.59},     // keys 49, 50, 53: 7.8, 8.2, 8.7 cents flat
           row{"c4/4 e4 g4 c5", 262.5, 2, 12, 261.63},  // recorded 5.7 cents sharp: c4 and c5 are off
           row{"c4/4 c4 c4 c6", 0, 0, 24, 261.63},
       }) {
    const std::map<std::string, song_instrument> one = {{"s", {0, 60, w.root_hz}}};
    const auto r = compile_song("tempo 100\nvoice a inst=s ch=0\nsection A\na: " + std::string(w.notes) +
                                    " |\nend\nsong A\n",
                                "t", one);
    ASSERT_EQ(r.error, "") << w.notes;
    const songc::pitch_figures f = songc::measure_pitch(r, one, table);
    EXPECT_EQ(f.notes, 4) << w.notes;
    EXPECT_EQ(f.off, w.off) << w.notes;
    EXPECT_EQ(f.most_transposed, w.transposed) << w.notes;
    EXPECT_NEAR(f.lowest_hz, w.lowest_hz, 0.01) << w.notes;
  }
}

TEST(songc, recorded_pitch_of_recipes_and_registers) {
  EXPECT_NEAR(songc::recorded_hz(69, 0), 440.0, 1e-9);
  // A loop of 100 cycles of c4 is the whole number of frames nearest to
  // them (8428), which sets the recorded pitch a little off equal temperament.
  EXPECT_NEAR(songc::recorded_hz(60, 100), 100 * 22050.0 / 8428, 1e-9);
  EXPECT_NEAR(songc::recipe_root_hz("root c4\nloop 0.3 100\n"), 100 * 22050.0 / 8428, 1e-9);
  // Registers loop as long as c4 would: 50 cycles of c3 in the same 8428
  // frames. One-shot registers are equal-tempered.
  EXPECT_NEAR(songc::recipe_root_hz("registers c3 c4\nloop 0.3 100\n", 48), 50 * 22050.0 / 8428, 1e-9);
  EXPECT_EQ(songc::register_loop_periods(100, 84), 400);
  EXPECT_NEAR(songc::recipe_root_hz("registers c3 c4\n", 48), songc::key_hz(48), 1e-9);
  EXPECT_EQ(songc::recipe_root_hz("length 1\n"), 0.0);
  std::string recipe;
  int key = 0;
  EXPECT_TRUE(songc::split_register("inst_piano_c5", recipe, key));
  EXPECT_EQ(recipe, "inst_piano");
  EXPECT_EQ(key, 72);
  EXPECT_FALSE(songc::split_register("inst_piano", recipe, key));
  EXPECT_FALSE(songc::split_register("inst_c", recipe, key));
}

// Softening notes for the peaks: the factors apply note by note, in the
// order of the notes, and stay within the MIDI velocities.
TEST(songc, velocity_scale_softens_notes_in_order) {
  const std::string text = song("section A\na: c5/4 d5 e5 f5 |\nend\nsong A\n");
  const std::vector<double> scale = {1.0, 0.5, 0.001, 2.0};
  const auto r = compile_song(text, "t", instruments, &scale);
  ASSERT_EQ(r.error, "");
  std::vector<int> vel;
  for (const auto& e : events(r.midi)) {
    if ((e.bytes[0] & 0xF0) == 0x90) vel.push_back(e.bytes[2]);
  }
  EXPECT_EQ(vel, (std::vector<int>{80, 40, 1, 127}));
  ASSERT_EQ(r.notes.size(), 4u);
  EXPECT_EQ(r.notes[1].on, 96);
  EXPECT_EQ(r.notes[1].off, 96 + 48);
  EXPECT_EQ(r.notes[1].pitch, 74);
}

// The gates against a song as written, on a small song: two phrases of a
// part with an accent and a step, and a drum. Each row plays the written
// velocities changed one way; the figures must catch exactly that change.
TEST(songc, gates_catch_what_bends_the_written_dynamics) {
  const std::string text = song(
      "section A\na: v60 c5/4 v96 d5 v60 e5 f5 | c5 v90 d5 e5 f5 |\nd: (x/4 o x o)x2\nend\n"
      "section B\na: v110 c5/1 |\nd: x/4 x x x\nend\nsong A B\n");
  const auto written = compile_song(text, "t", instruments);
  ASSERT_EQ(written.error, "");
  ASSERT_EQ(written.bar_ticks, 4 * songc::song_division);
  std::vector<int> base;
  for (const auto& n : written.notes) base.push_back(n.velocity);
  // The notes of a, in order of the text: 60 96 60 60 | 60 90 90 90 | 110
  // (an accent, then a step up at each bar line); d: x o x o x o x o |
  // x x x x.
  std::vector<size_t> a, d;
  for (size_t k = 0; k < written.notes.size(); ++k) (written.notes[k].voice == "a" ? a : d).push_back(k);
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(d.size(), 12u);
  ASSERT_EQ(written.notes[a[1]].velocity, 96);  // the accent

  auto scaled = [&](double f) {
    std::vector<int> v = base;
    for (int& x : v) x = static_cast<int>(std::lround(x * f));
    return v;
  };
  struct row {
    const char* what;
    std::vector<int> played;
    bool pass;
  };
  std::vector<row> rows;
  rows.push_back({"the whole song scaled", scaled(0.6), true});
  {
    std::vector<int> v = scaled(0.8);  // phrase B of every part a little down: allowed
    v[a[8]] = static_cast<int>(std::lround(v[a[8]] * 0.9));
    for (size_t i = 8; i < 12; ++i) v[d[i]] = static_cast<int>(std::lround(v[d[i]] * 0.9));
    rows.push_back({"a phrase down as a whole", v, true});
  }
  {
    std::vector<int> v = base;  // one note of a bar down by 3 dB
    v[a[2]] = static_cast<int>(std::lround(v[a[2]] * 0.7));
    rows.push_back({"a note apart from its bar", v, false});
  }
  {
    std::vector<int> v = base;  // the second bar down against the first
    for (size_t i = 4; i < 8; ++i) v[a[i]] = static_cast<int>(std::lround(v[a[i]] * 0.75));
    rows.push_back({"a bar apart from its section", v, false});
  }
  {
    std::vector<int> v = base;  // one drum hit of a bar alone
    v[d[2]] = static_cast<int>(std::lround(v[d[2]] * 0.8));
    rows.push_back({"a drum hit apart from its pattern", v, false});
  }
  {
    std::vector<int> v = base;  // the accent squashed to its neighbours
    v[a[1]] = 66;
    rows.push_back({"an accent squashed", v, false});
  }
  {
    std::vector<int> v = base;  // phrase B of a down, under the note before it
    v[a[8]] = 83;
    rows.push_back({"a step turned round", v, false});
  }
  {
    std::vector<int> v = base;  // the last phrase of a squashed below 0.7
    v[a[8]] = static_cast<int>(std::lround(v[a[8]] * 0.6));
    rows.push_back({"a phrase squashed", v, false});
  }
  for (const row& r : rows) {
    const songc::gate_figures g = songc::measure_gates(written, r.played);
    EXPECT_EQ(songc::gates_pass(g), r.pass) << r.what << ": spread " << g.bar_spread << " step " << g.bar_step
                                            << " accents " << g.accents_kept << "/" << g.accents << " turned "
                                            << g.inversions << " lowest " << g.lowest;
    if (!r.pass) {
      EXPECT_NE(g.worst, "") << r.what;
    }
  }
  // The velocities of a compilation read back in the order of the notes.
  const std::vector<double> half(written.notes.size(), 0.5);
  const auto soft = compile_song(text, "t", instruments, &half);
  const std::vector<int> back = songc::midi_velocities(written, soft.midi);
  ASSERT_EQ(back.size(), base.size());
  for (size_t k = 0; k < base.size(); ++k) EXPECT_EQ(back[k], std::lround(base[k] * 0.5)) << k;
  EXPECT_TRUE(songc::midi_velocities(compile_song(song("section A\na: c5/1 |\nend\nsong A\n"), "t", instruments),
                                     soft.midi)
                  .empty());
}

}  // namespace
