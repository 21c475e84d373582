// The refill and the device.
#include "audio/song.h"
#include "audio/voices.h"
#include "audio_fixture.h"

using namespace audio_test;

namespace {

// The samples are a four-frame 8-bit sample spanning full scale and 20000 frames of 1000; the song
// holds key 60 on program 0, which the map sends to the long sample.
class output : public audio_fixture {
 protected:
  void SetUp() override {
    audio_fixture::SetUp();
    const uint8_t full[] = {255, 0, 128, 255};
    pack.add(type_samp, "snd_Full", make_sample_resource8(full, 4));
    pack.add(type_samp, "snd_Long", constant_sample(20000, 1000));
    pack.add(type_scrp, "midimap_default", text("program0 = snd_Long\n"));
    pack.add(type_midi, "Music_Title",
             song_file(cat({ev(0, {0x90, 60, 100}), end_of_track(100000)})));
  }
};

TEST_F(output, open_registers_samples_and_songs) {
  open();
  EXPECT_NE(g_registry->findtype(type_samp), nullptr);
  // Samples get load and unload functions, while songs get no loader.
  EXPECT_EQ(g_registry->findtype(type_samp)->load, &zu_samp_load);
  EXPECT_EQ(g_registry->findtype(type_samp)->unload, &zu_samp_unload);
  ASSERT_NE(g_registry->findtype(type_midi), nullptr);
  EXPECT_EQ(g_registry->findtype(type_midi)->load, nullptr);
  EXPECT_TRUE(headless_audio_is_open());
  zu_audio_close();
  EXPECT_FALSE(headless_audio_is_open());
}

TEST_F(output, a_missing_device_is_reported_and_the_game_runs_silent) {
  log_capture log;
  // Opening the device fails but is reported, and every pull then returns -1 instead of filling a
  // block.
  headless_fail_audio_open(true);
  EXPECT_EQ(zu_audio_open(), -1);
  EXPECT_TRUE(log.has(log_error, "talvex: no sound device found; the game plays without sound\n"));
  std::vector<int16_t> block(2048);
  EXPECT_EQ(headless_audio_pull(block.data()), -1);
}

// The 8-bit bytes 255, 0 and 128 become 32512, -32768 and 0; doubling goes past 16 bits and is
// clamped, and frame 4 lies past the end of the sample.
TEST_F(output, full_scale_comes_out_doubled_and_limited) {
  open();
  zu_samp_play(samp("snd_Full"));
  const std::vector<int16_t> b = pull();
  EXPECT_EQ(b[0], 32767);   // 32512 * 2
  EXPECT_EQ(b[1], -32768);  // -32768 * 2
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 32767);
  EXPECT_EQ(b[4], 0);
}

TEST_F(output, music_and_effects_are_added_before_the_doubling) {
  open();
  ASSERT_EQ(zu_midi_play(midi("Music_Title")), 0);
  // Half volume takes the voice's frames of 1000 down to 500.
  zu_samp_play_ex(samp("snd_Long"), 65536 / 2, 65536);
  // Music: ((1000 * 100 >> 7) * 127 >> 7) >> 3 = 96; the voice adds 500.
  EXPECT_EQ(pull()[0], 2 * (96 + 500));
}

TEST_F(output, switched_off_music_and_effects_give_exact_silence) {
  open();
  ASSERT_EQ(zu_midi_play(midi("Music_Title")), 0);
  zu_samp_play(samp("snd_Long"));
  zu_music_enable(0);
  zu_sfx_enable(0);
  EXPECT_EQ(zu_music_enabled(), 0);
  EXPECT_EQ(zu_sfx_enabled(), 0);
  // Three blocks pass and the voice is left untouched.
  for (int b = 0; b < 3; ++b) EXPECT_EQ(pull(), std::vector<int16_t>(2048, 0));
  EXPECT_EQ(voice_state(0).position, 0);  // neither mixed nor advanced
  zu_sfx_enable(1);
  // With effects back on, the voice's 1000 comes out doubled, while the music stays off.
  EXPECT_EQ(pull()[0], 2000);
}

TEST_F(output, nothing_playing_gives_zero_blocks) {
  open();
  EXPECT_EQ(pull(), std::vector<int16_t>(2048, 0));
}

TEST_F(output, the_headless_clock_pulls_blocks) {
  open();
  headless_set_audio_auto_pull(true);
  // Static because a lambda passed as a function pointer cannot capture anything.
  static int blocks;
  blocks = 0;
  // Counts only full blocks of 2048 samples.
  headless_set_audio_sink([](const int16_t*, int count, void*) { blocks += count == 2048; },
                          nullptr);
  zu_samp_play(samp("snd_Long"));
  headless_advance_clock(10000);  // one second: 22050 samples, 10 whole blocks
  plat_present(nullptr);
  EXPECT_EQ(blocks, 10);
  EXPECT_EQ(voices_in_use(), 0);  // 20000 frames have played
}

}  // namespace
