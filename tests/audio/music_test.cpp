// Songs, the sequencer and the synthesizer.
#include "audio/midimap.h"
#include "audio/shared.h"
#include "audio/song.h"
#include "audio/synth.h"
#include "audio_fixture.h"

using namespace audio_test;

namespace {

// The map gives program 0 a one-shot sample of constant 1000, program 1 a 1000-frame ramp looping
// from 100 to 900, and program 2 the constant sample looping over all of it.
class music : public audio_fixture {
 protected:
  void SetUp() override {
    audio_fixture::SetUp();
    pack.add(type_samp, "ins_Long", constant_sample(20000, 1000));
    pack.add(type_samp, "ins_Loop", ramp_sample(1000));
    pack.add(type_scrp, "midimap_default",
             text("program0 = ins_Long\nprogram1 = ins_Loop repeat 100 900\n"
                  "program2 = ins_Long repeat\n"));
  }
  // Adds the song and opens the pack.
  void with_song(const byte_block& file) {
    pack.add(type_midi, "Music_Test", file);
    open();
  }
  int play() { return zu_midi_play(midi("Music_Test")); }
  // A one-track song at one sample per tick, started.
  void start(const byte_block& track) {
    // The tempo event at tick 0 makes a tick last one sample, so event deltas in these tracks are
    // sample counts.
    with_song(song_file(cat({one_sample_per_tick(), track})));
    ASSERT_EQ(play(), 0);
  }
  std::vector<int16_t> render(int n) {
    std::vector<int16_t> block(static_cast<size_t>(n), 0);
    // Runs the synthesizer alone, without the device path and its doubling.
    zu_midi_render(n, block.data());
    return block;
  }
  // Channels are indexed by the low nibble of the status byte.
  const channel& ch(int c = 0) { return midi_channels[c]; }
  std::vector<int> keys(int c = 0) {
    std::vector<int> k;
    // Keys come in slot order, and that order changes when a note is removed.
    for (int i = 0; i < ch(c).note_count; ++i) k.push_back(ch(c).notes[i].key);
    return k;
  }
};

TEST(pitch_table, follows_the_equal_temperament_formula_for_every_key) {
  // Key 60 is 32768 and each octave doubles the value, so 72 gives 65536 and 48 gives 16384.
  EXPECT_EQ(pitch_table[60], 32768);
  EXPECT_EQ(pitch_table[72], 65536);
  EXPECT_EQ(pitch_table[48], 16384);
  EXPECT_EQ(pitch_table[61], 34716);
  EXPECT_EQ(pitch_table[0], 1024);  // keys 0..7 are covered too
  EXPECT_EQ(pitch_table[7], 1534);
  EXPECT_EQ(pitch_table[127], 1571088);
  for (int k = 1; k < 128; ++k) EXPECT_GT(pitch_table[k], pitch_table[k - 1]);
}

// Positions count 1/256 of a frame, and each sample adds the table value shifted down by 7: 65536
// >> 7 = 512, 16384 >> 7 = 128, 34716 >> 7 = 271, so 100 samples give 100 times those steps.
TEST_F(music, keys_72_48_and_61_step_512_128_and_271) {
  start(cat({ev(0, {0x90, 72, 100}), ev(0, {0x90, 48, 100}), ev(0, {0x90, 61, 100}),
             ev(0, {0x90, 3, 100}), end_of_track(100000)}));
  render(100);
  ASSERT_EQ(ch().note_count, 4);
  EXPECT_EQ(ch().notes[0].position, 100 * 512);
  EXPECT_EQ(ch().notes[1].position, 100 * 128);
  EXPECT_EQ(ch().notes[2].position, 100 * 271);
  EXPECT_EQ(ch().notes[3].position, 100 * ((1217 >> 7) * 0x8000 >> 15));  // key 3: step 9
}

// With the first frame at 10000, velocity 100 gives 10000 * 100 >> 7 = 7812, channel volume 127
// gives 7812 * 127 >> 7 = 7750, the synthesizer output divides that by 8 to give 968, and the
// device doubles it to 1936.
TEST_F(music, one_note_gives_7812_7750_then_968_and_1936_at_the_device) {
  start(cat({ev(0, {0x90, 60, 100}), end_of_track(100000)}));
  // The frame is written after loading, so it is the value the mixer reads.
  sample_object("ins_Long")->data[0] = 10000;
  EXPECT_EQ(ch().volume, 127);
  EXPECT_EQ(render(1)[0], 968);
  EXPECT_EQ(echo_history[(echo_write - 1) & 0xFFFF], 7750);  // the dry sum
  // Restarts the song so the pulled block begins with the same first sample.
  ASSERT_EQ(play(), 0);
  EXPECT_EQ(pull()[0], 1936);
}

TEST_F(music, pitch_bend_factors) {
  // The bend is the two data bytes read as a 14-bit value, 8192 at centre, and the factor moves a
  // quarter as far from 0x8000: 16383 gives 32768 + 2047 = 34815, and 0 gives 32768 - 2048 =
  // 30720.
  start(cat({ev(0, {0xE0, 0, 64}), ev(10, {0xE0, 127, 127}), ev(10, {0xE0, 0, 0}),
             end_of_track(100000)}));
  // The event at tick 10 falls in the second block, which covers samples 5 to 14, and the one at
  // tick 20 falls in the third.
  render(5);
  EXPECT_EQ(ch().pitch_bend, 0x8000);
  render(10);
  EXPECT_EQ(ch().pitch_bend, 34815);
  render(10);
  EXPECT_EQ(ch().pitch_bend, 30720);
}

TEST_F(music, a_held_note_loops_100_to_899_and_plays_to_the_end_after_release) {
  // With program 1, reaching frame 900 wraps to frame 100, so 899 + 1 samples wrap once and 800
  // more samples bring it back to 100 again.
  start(cat({ev(0, {0xC0, 1}), ev(0, {0x90, 60, 100}), ev(2000, {0x80, 60, 0}),
             end_of_track(100000)}));
  render(899);
  EXPECT_EQ(ch().notes[0].position, 899 * 256);
  render(1);
  EXPECT_EQ(ch().notes[0].position, 100 * 256);
  render(800);
  EXPECT_EQ(ch().notes[0].position, 100 * 256);
  render(300);  // the note off at 2000 is applied at the end of this block
  // From frame 100, 300 samples reach frame 400 at sample 2000, where the release takes effect.
  EXPECT_EQ(ch().notes[0].position, 400 * 256);
  EXPECT_EQ(ch().notes[0].released, 1);
  EXPECT_EQ(ch().key_map[60], no_note);
  // Once released, the note leaves the loop and runs to the end of the sample: 400 + 599 = 999,
  // and the next sample, at frame 1000, removes it.
  render(599);
  ASSERT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().notes[0].position, 999 * 256);
  render(1);
  EXPECT_EQ(ch().note_count, 0);
}

// The volume slides toward its target by 4 per sample: 127 - 31 * 4 = 3, and the next step reaches
// 0.
TEST_F(music, velocity_zero_fades_a_held_note_within_32_samples) {
  start(cat({ev(0, {0xC0, 1}), ev(0, {0x90, 60, 127}), ev(100, {0x90, 60, 0}),
             ev(100, {0x90, 60, 100}), end_of_track(100000)}));
  render(100);
  EXPECT_EQ(ch().notes[0].volume_target, 0);
  render(31);
  ASSERT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().notes[0].volume, 3);
  render(1);
  EXPECT_EQ(ch().note_count, 0);  // silent: removed at the end of the span
  EXPECT_EQ(ch().key_map[60], no_note);
  // After 100 + 31 + 1 + 68 = 200 samples, the note on at tick 200 takes effect at the end of this
  // block and starts a fresh note at its own velocity.
  render(68);
  ASSERT_EQ(ch().note_count, 1);  // the next note on starts a new note
  EXPECT_EQ(ch().notes[0].position, 0);
  EXPECT_EQ(ch().notes[0].volume, 100);
  EXPECT_EQ(ch().key_map[60], 0);
}

// The second note on neither restarts the note nor adds one: the position keeps running and the
// volume slides 4 per sample, 50 + 10 * 4 = 90 ten samples after tick 50.
TEST_F(music, a_second_note_on_for_a_held_key_only_slides_the_volume) {
  start(cat({ev(0, {0xC0, 1}), ev(0, {0x90, 60, 50}), ev(50, {0x90, 60, 100}),
             end_of_track(100000)}));
  render(60);
  ASSERT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().notes[0].position, 60 * 256);
  EXPECT_EQ(ch().notes[0].volume, 90);
  EXPECT_EQ(ch().notes[0].volume_target, 100);
}

// Program 0 has no repeat, so even a velocity-0 note on starts a note, and the note off leaves it
// unreleased.
TEST_F(music, a_one_shot_instrument_ignores_note_off_and_velocity_zero) {
  start(cat({ev(0, {0x90, 60, 0}), ev(10, {0x80, 60, 0}), end_of_track(100000)}));
  render(20);
  ASSERT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().notes[0].position, 20 * 256);
  EXPECT_EQ(ch().notes[0].released, 0);
}

TEST_F(music, events_with_delta_zero_all_act_before_the_next_sample) {
  // Both events are at tick 0, so controller 7 silences the channel before the first sample is
  // mixed.
  start(cat({ev(0, {0x90, 60, 100}), ev(0, {0xB0, 7, 0}), end_of_track(100000)}));
  EXPECT_EQ(render(1)[0], 0);
  EXPECT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().volume, 0);
  EXPECT_EQ(ch().c7_volume, 0);
}

TEST_F(music, running_status_and_ignored_controllers) {
  // Data bytes with no status byte reuse the last status: 62 and 64 are note ons on channel 0, and
  // "7, 64" is a controller on channel 1. Aftertouch (0xA0) and channel pressure (0xD0) use up
  // their 2 and 1 data bytes and change nothing.
  start(cat({ev(0, {0x90, 60, 100}), ev(0, {62, 100}), ev(0, {64, 100}),
             ev(0, {0xB1, 10, 64}), ev(0, {7, 64}), ev(0, {0xA0, 60, 1}), ev(0, {0xD0, 5}),
             ev(0, {0x91, 67, 100}), end_of_track(100000)}));
  render(1);
  EXPECT_EQ(keys(0), (std::vector<int>{60, 62, 64}));
  EXPECT_EQ(ch(1).c7_volume, 64);  // controller 10 changed nothing, 7 acted
  EXPECT_EQ(ch(1).volume, 64);
  EXPECT_EQ(keys(1), (std::vector<int>{67}));
}

TEST_F(music, sysex_and_meta_events_are_skipped_whole) {
  // Sysex events (0xF0 and 0xF7) and meta events carry a length and are skipped by it, so the 0x90
  // 61 inside the 0xF7 event never plays.
  start(cat({ev(0, {0xF0, 5, 1, 2, 3, 4, 5}), ev(0, {0x90, 60, 100}),
             ev(0, {0xF7, 2, 0x90, 61}), ev(0, {0xFF, 0x01, 3, 'a', 'b', 'c'}),
             ev(0, {0x90, 62, 100}), end_of_track(100000)}));
  render(1);
  EXPECT_EQ(keys(), (std::vector<int>{60, 62}));
}

TEST_F(music, only_the_last_track_plays_and_other_chunks_are_skipped) {
  // The unknown chunk is skipped by its length, and of the two tracks only the later one sounds.
  with_song(cat({mthd(), midi_chunk("XTRA", {0x90, 1, 2, 3}),
                 midi_chunk("MTrk", cat({ev(0, {0x90, 60, 100}), end_of_track(1000)})),
                 midi_chunk("MTrk", cat({ev(0, {0x90, 64, 100}), end_of_track(1000)}))}));
  ASSERT_EQ(play(), 0);
  render(1);
  EXPECT_EQ(keys(), (std::vector<int>{64}));
}

TEST_F(music, end_of_track_loops_to_the_first_event) {
  // At end of track the position returns to the first event, so the note on at tick 0 plays again
  // after sample 32, beside the first note still sounding.
  start(cat({ev(0, {0x90, 60, 100}), end_of_track(32)}));
  const int first = g_song.track_start;
  render(32);  // the end of track at 32 is applied within this block
  EXPECT_EQ(keys(), (std::vector<int>{60}));
  EXPECT_EQ(g_song.position, first);
  render(1);
  EXPECT_EQ(keys(), (std::vector<int>{60, 60}));
  EXPECT_EQ(ch().notes[0].position, 33 * 256);
  EXPECT_EQ(ch().notes[1].position, 1 * 256);
}

TEST_F(music, tempo_sets_samples_per_tick) {
  struct tempo_case {
    byte_block file;
    int samples_per_tick;
  };
  // 500000 microseconds per quarter. The expected counts agree with microseconds / division / 45,
  // truncated: 500000 / 96 / 45 gives 115, 500000 / 480 / 45 gives 23, and 4320 / 96 / 45 gives
  // the single sample per tick used elsewhere.
  const byte_block track = cat({tempo(0, 500000), end_of_track(1)});
  const std::vector<tempo_case> cases = {
      {song_file(track, 96), 115},
      {song_file(track, 480), 23},
      {midi_chunk("MTrk", track), 115},  // no MThd: division 96
  };
  for (size_t i = 0; i < cases.size(); ++i)
    pack.add(type_midi, "Music_" + std::to_string(i), cases[i].file);
  pack.add(type_midi, "Music_Plain", song_file(cat({ev(0, {0x90, 60, 1}), end_of_track(1)})));
  open();
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(zu_midi_play(midi(("Music_" + std::to_string(i)).c_str())), 0);
    render(1);
    EXPECT_EQ(g_song.samples_per_tick, cases[i].samples_per_tick) << i;
  }
  // A song without a tempo keeps the one left by the song before.
  ASSERT_EQ(zu_midi_play(midi("Music_Plain")), 0);
  render(1);
  EXPECT_EQ(g_song.samples_per_tick, 115);
}

TEST_F(music, default_tempo_is_40_samples_per_tick) {
  // With no tempo event a tick lasts 40 samples, so the note at delta 1 starts after sample 40,
  // not after sample 39.
  with_song(song_file(cat({ev(1, {0x90, 60, 100}), end_of_track(100000)})));
  ASSERT_EQ(play(), 0);
  render(39);
  EXPECT_EQ(ch().note_count, 0);
  render(1);
  EXPECT_EQ(ch().note_count, 1);
}

TEST_F(music, play_results) {
  pack.add(type_midi, "Music_Empty", byte_block{});
  with_song(song_file(end_of_track(10)));
  // A null resource gives -2, an empty song -3, and a song with no instrument map loaded -1. The
  // map is cleared last, so the first two checks run while it is still present.
  EXPECT_EQ(zu_midi_play(nullptr), -2);
  EXPECT_EQ(zu_midi_play(midi("Music_Empty")), -3);
  instrument_map_clear();
  EXPECT_EQ(play(), -1);
}

TEST_F(music, a_file_without_a_track_is_silent) {
  // A header with no MTrk chunk still plays, but it leaves the position at -1, so rendering gives
  // silence.
  with_song(mthd());
  ASSERT_EQ(play(), 0);
  EXPECT_EQ(g_song.position, -1);
  EXPECT_EQ(render(64), std::vector<int16_t>(64, 0));
}

TEST_F(music, a_channel_holds_at_most_32_notes) {
  byte_block track;
  // 40 keys, 40 to 79, each struck on channels 0 and 1; channel 1 has switched to program 1.
  for (int k = 0; k < 40; ++k) track = cat({track, ev(0, {0x90, static_cast<uint8_t>(40 + k), 9}),
                                            ev(0, {0x91, static_cast<uint8_t>(40 + k), 9})});
  start(cat({ev(0, {0xC1, 1}), track, end_of_track(100000)}));
  render(1);
  // Only the first 32 keys, 40 to 71, get slots, and key 72 onward is dropped.
  EXPECT_EQ(ch(0).note_count, 32);
  EXPECT_EQ(ch(1).note_count, 32);
  EXPECT_EQ(ch(1).key_map[40 + 31], 31);
  EXPECT_EQ(ch(1).key_map[40 + 32], no_note);  // dropped notes leave no key entry
}

TEST_F(music, removing_a_note_moves_the_last_into_its_slot) {
  // Program 2 loops the whole sample; notes end by fading to 0.
  start(cat({ev(0, {0xC0, 2}), ev(0, {0x90, 60, 8}), ev(0, {0x90, 62, 100}),
             ev(0, {0x90, 64, 100}), ev(1, {0x90, 60, 0}), end_of_track(100000)}));
  render(10);
  EXPECT_EQ(keys(), (std::vector<int>{64, 62}));
  EXPECT_EQ(ch().key_map[64], 0);
  EXPECT_EQ(ch().key_map[62], 1);
  EXPECT_EQ(ch().key_map[60], no_note);
}

TEST_F(music, a_program_without_sample_is_silent_and_reported) {
  log_capture log;
  // Program 5 has no entry in the map.
  start(cat({ev(0, {0xC0, 5}), ev(0, {0x90, 60, 100}), end_of_track(100000)}));
  EXPECT_EQ(render(100), std::vector<int16_t>(100, 0));
  EXPECT_EQ(ch().note_count, 1);
  EXPECT_EQ(ch().notes[0].position, 0);  // the channel is skipped, its notes wait
  // The error is queued and reaches the log only when flushed.
  audio_flush_diagnostics();
  EXPECT_TRUE(log.has(log_error, "no sample(5)"));
}

TEST_F(music, master_volume_scales_every_channel) {
  start(cat({ev(0, {0xB3, 7, 64}), end_of_track(100000)}));
  zu_music_volume(32768);
  EXPECT_EQ(master_volume, 128);
  EXPECT_EQ(ch().volume, 63);
  render(1);
  EXPECT_EQ(ch(3).volume, 32);
  zu_music_volume(0);
  EXPECT_EQ(ch(3).volume, 0);
  zu_music_volume(65536);
  EXPECT_EQ(ch(3).volume, 64);
  zu_music_volume(32768);
  ASSERT_EQ(play(), 0);  // song start takes the master into account
  EXPECT_EQ(ch(3).volume, 63);
}

TEST_F(music, echo_taps_repeat_the_dry_music) {
  open();
  // A single 800 in an otherwise silent span shows the dry path and each echo tap on its own.
  std::vector<int16_t> span(4000, 0);
  span[0] = 800;
  zu_midi_synth(4000, span.data());
  // The dry sum is divided by 8: 800 >> 3 = 100.
  EXPECT_EQ(span[0], 100);
  EXPECT_EQ(span[1], 0);
  const int delays[] = {41, 108, 289, 769, 2043, 2722, 3626};
  const int gains[] = {252, 247, 233, 201, 134, 109, 82};
  for (int t = 0; t < 7; ++t) {
    EXPECT_EQ(echo_taps[t].delay, delays[t]);
    EXPECT_EQ(echo_taps[t].gain, gains[t]);
    // Each tap adds the dry sum after its delay, scaled by gain / 256 and then divided by 8: for
    // the first tap, 800 * 252 >> 8 = 787, and 787 >> 3 = 98.
    EXPECT_EQ(span[static_cast<size_t>(delays[t])], ((800 * gains[t]) >> 8) >> 3) << t;
  }
}

TEST_F(music, the_music_switch_pauses_the_song) {
  start(cat({ev(0, {0x90, 60, 100}), end_of_track(100000)}));
  pull();
  // Kept to show that the switch freezes the sequencer where it stands.
  const int position = g_song.position;
  const int wait = g_song.pending_wait;
  zu_music_enable(0);
  EXPECT_EQ(pull(), std::vector<int16_t>(2048, 0));
  EXPECT_EQ(g_song.position, position);
  EXPECT_EQ(g_song.pending_wait, wait);
  // The note does not advance while the music is off, so it stays at 2048 frames and the next
  // block takes it to 4096.
  EXPECT_EQ(ch().notes[0].position, 2048 * 256);
  zu_music_enable(1);
  pull();
  EXPECT_EQ(ch().notes[0].position, 4096 * 256);
}

// Malformed songs never read outside their copy and never spin.
TEST_F(music, running_out_of_data_starts_the_track_again) {
  start(cat({ev(0, {0x90, 60, 100}), ev(10, {0x90, 62})}));  // the last event is cut
  // Running out of data at tick 10 returns the position to the track start without starting key
  // 62, and the next sample plays key 60 again.
  render(10);
  EXPECT_EQ(g_song.position, g_song.track_start);
  render(1);
  EXPECT_EQ(keys(), (std::vector<int>{60, 60}));
}

TEST_F(music, tracks_that_would_loop_without_progress_are_stopped) {
  // Each track would loop forever, either without time passing or without an event being read.
  const std::vector<byte_block> tracks = {
      end_of_track(0),                                                  // nothing at all
      end_of_track(50),                                                 // time, no event
      cat({ev(0, {0x90, 60, 100}), end_of_track(0)}),                   // events, no time
      cat({ev(0, {0x90, 60, 100}), byte_block{0x81, 0x82}}),            // delta cut short
      cat({ev(0, {0x90, 60, 100}), ev(0, {0xF0, 0x7F, 1})}),            // sysex past the end
      cat({ev(0, {0x90, 60, 100}), ev(0, {0xFF, 0x51, 0x83, 0x00})}),  // meta past the end
  };
  for (size_t i = 0; i < tracks.size(); ++i)
    pack.add(type_midi, "Music_" + std::to_string(i), song_file(tracks[i]));
  open();
  for (size_t i = 0; i < tracks.size(); ++i) {
    ASSERT_EQ(zu_midi_play(midi(("Music_" + std::to_string(i)).c_str())), 0);
    // After two blocks of 2048 samples each track has been stopped, which shows as position -1.
    render(2048);
    render(2048);
    EXPECT_EQ(g_song.position, -1) << i;
  }
}

TEST_F(music, keys_above_127_are_ignored) {
  // Key 200 is out of range, so its note on and note off are ignored; their bytes are still used
  // up, so key 60 after them plays.
  start(cat({ev(0, {0x90, 200, 100}), ev(0, {0x80, 200, 0}), ev(0, {0x90, 60, 100}),
             end_of_track(100000)}));
  render(1);
  EXPECT_EQ(keys(), (std::vector<int>{60}));
}

}  // namespace
