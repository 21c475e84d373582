// Effect voices: claiming, ramps, wrapping and looping.
#include "audio/voices.h"

#include "audio_fixture.h"

using namespace audio_test;

namespace {

// 1.0 in 16.16 fixed point, the unit for volume and pitch.
constexpr int32_t one = 65536;

class voices : public audio_fixture {
 protected:
  // The pack gets a ramp, long and short constant sounds, a full-scale 8-bit sound and an empty
  // one. stderr logging is off only while open() decodes them, so the expected error for snd_Bad
  // is not printed.
  void SetUp() override {
    audio_fixture::SetUp();
    pack.add(type_samp, "snd_Ramp", ramp_sample(1000));
    pack.add(type_samp, "snd_Long", constant_sample(20000, 1000));
    pack.add(type_samp, "snd_Short", constant_sample(100, 1000));
    const uint8_t full[] = {255, 255, 255, 255};
    pack.add(type_samp, "snd_Full", make_sample_resource8(full, 4));
    pack.add(type_samp, "snd_Bad", byte_block{});  // no HEAD: an empty sample
    log_set_stderr(false);  // its "Invalid Format." is expected
    open();
    log_set_stderr(true);
  }
  // Voices add into a zeroed block, so the result is their raw sum before the device's doubling.
  std::vector<int16_t> mix(int n = 2048) {
    std::vector<int16_t> block(static_cast<size_t>(n), 0);
    zu_voices_mix(block.data(), n);
    return block;
  }
};

TEST_F(voices, half_volume_adds_half_and_the_device_doubles_it) {
  // zu_samp_play_ex takes volume then pitch. Half volume mixes 1000 as 500, and pull() returns
  // 1000.
  const int v = zu_samp_play_ex(samp("snd_Long"), one / 2, one);
  ASSERT_EQ(v, 0);
  EXPECT_EQ(mix(4)[0], 500);
  EXPECT_EQ(pull()[0], 1000);
}

TEST_F(voices, volume_above_one_plays_at_one) {
  // A volume above 1.0 is clamped to 1.0 at start, so the frame mixes at full value.
  zu_samp_play_ex(samp("snd_Long"), 2 * one, one);
  EXPECT_EQ(voice_state(0).volume, one);
  EXPECT_EQ(mix(1)[0], 1000);
}

TEST_F(voices, pitch_glide_advances_exactly_3071_and_a_half_frames) {
  const int v = zu_samp_play(samp("snd_Long"));
  // The pitch ramps from 1.0 to 2.0 over one 2048-frame block, moving 3071.5 frames instead of the
  // 2048 a steady 1.0 would. The next block, at steady 2.0, moves exactly 4096 frames.
  zu_voice_set_pitch(v, 2 * one);
  mix();
  voice s = voice_state(v);
  EXPECT_EQ(s.position, 3071 * 65536 + 32768);
  EXPECT_EQ(s.pitch, 2 * one);
  mix();
  EXPECT_EQ(voice_state(v).position - s.position, 4096LL * 65536);
  zu_voice_set_pitch(v, -one);  // the absolute value is the target
  EXPECT_EQ(voice_state(v).pitch_target, one);
}

// zu_voice_stop returns the index and ramps the volume down across one block, from 1000 to at most
// 1. The voice stays claimed until the 20000-frame sample ends: 2 blocks (4096 frames) still hold
// it, and 10 blocks (20480 frames) have freed it.
TEST_F(voices, stop_fades_over_one_block_and_keeps_the_voice_until_the_end) {
  const int v = zu_samp_play(samp("snd_Long"));
  EXPECT_EQ(zu_voice_stop(v), v);
  const std::vector<int16_t> fade = mix();
  EXPECT_EQ(fade[0], 1000);
  EXPECT_LT(fade[1024], 1000);
  EXPECT_GT(fade[1024], 0);
  EXPECT_LE(fade[2047], 1);
  for (int j = 1; j < 2048; ++j) ASSERT_LE(fade[j], fade[j - 1]);
  EXPECT_EQ(mix(), std::vector<int16_t>(2048, 0));
  EXPECT_EQ(voice_state(v).sample, samp("snd_Long"));  // silent but claimed
  for (int b = 0; b < 8; ++b) mix();
  EXPECT_EQ(voice_state(v).sample, nullptr);  // 20000 frames have passed
}

// Volume targets are clamped to 0..1.0. A change ramps over a block: frame 0 still mixes 1000, and
// the block ends at 0.5, so the next frame mixes 500.
TEST_F(voices, volume_control_limits_its_target) {
  const int v = zu_samp_play(samp("snd_Long"));
  zu_voice_set_volume(v, 3 * one);
  EXPECT_EQ(voice_state(v).volume_target, one);
  zu_voice_set_volume(v, -5);
  EXPECT_EQ(voice_state(v).volume_target, 0);
  zu_voice_set_volume(v, one / 2);
  const std::vector<int16_t> b = mix();
  EXPECT_EQ(b[0], 1000);
  EXPECT_EQ(voice_state(v).volume, one / 2);
  EXPECT_EQ(mix(1)[0], 500);
}

TEST_F(voices, controls_ignore_indices_out_of_range) {
  // Indices outside 0..63 are returned unchanged and no voice is claimed or altered.
  for (int bad : {-1, 64, 1000}) {
    EXPECT_EQ(zu_voice_set_volume(bad, 0), bad);
    EXPECT_EQ(zu_voice_set_pitch(bad, 0), bad);
    EXPECT_EQ(zu_voice_set_loop(bad, 1), bad);
    EXPECT_EQ(zu_voice_stop(bad), bad);
  }
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(voices, sums_wrap_instead_of_clamping) {
  zu_samp_play(samp("snd_Full"));
  zu_samp_play(samp("snd_Full"));
  // An 8-bit 255 decodes to 32512. Two of them sum to 65024, which wraps in 16 bits to -512.
  EXPECT_EQ(mix(1)[0], static_cast<int16_t>(32512 + 32512));  // -512
}

TEST_F(voices, the_65th_sound_is_dropped_and_leaves_the_others_alone) {
  // The 64 voices are claimed in order 0..63. The 65th request returns -1 and disturbs no playing
  // voice, not even a looping one.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(zu_samp_play(samp("snd_Long")), i);
  zu_voice_set_loop(10, 1);
  EXPECT_EQ(zu_samp_play(samp("snd_Ramp")), -1);
  EXPECT_EQ(voices_in_use(), 64);
  for (int i = 0; i < 64; ++i) {
    const voice v = voice_state(i);
    EXPECT_EQ(v.sample, samp("snd_Long"));
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.loop, i == 10);
  }
  EXPECT_EQ(zu_samp_play(nullptr), -1);
}

TEST_F(voices, lowest_free_voice_is_taken) {
  zu_samp_play(samp("snd_Long"));
  zu_samp_play(samp("snd_Short"));
  zu_samp_play(samp("snd_Long"));
  // One block outlasts the 100-frame sound in voice 1, so that index is the lowest free one and is
  // reused.
  mix();  // the short sound ends and frees voice 1
  EXPECT_EQ(voice_state(1).sample, nullptr);
  EXPECT_EQ(zu_samp_play(samp("snd_Ramp")), 1);
}

TEST_F(voices, a_one_shot_is_heard_for_its_length_then_freed) {
  zu_samp_play(samp("snd_Short"));
  const std::vector<int16_t> b = mix();
  for (int j = 0; j < 2048; ++j) ASSERT_EQ(b[j], j < 100 ? 1000 : 0) << j;
  // A one-shot is released within the same block once its frames run out.
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(voices, a_loop_wraps_without_a_missing_or_repeated_frame) {
  const int v = zu_samp_play(samp("snd_Ramp"));
  zu_voice_set_loop(v, 1);
  std::vector<int16_t> b = mix();
  // snd_Ramp's frame j holds j, so a looping voice shows j % 1000 across block borders.
  for (int j = 0; j < 2048; ++j) ASSERT_EQ(b[j], j % 1000) << j;
  b = mix();
  for (int j = 0; j < 2048; ++j) ASSERT_EQ(b[j], (2048 + j) % 1000) << j;
  zu_voice_set_loop(v, 0);  // plays on to the end, then ends
  // Without looping, the third block starts at 4096 % 1000 = 96 and reaches frame 999 at index
  // 903, then falls silent.
  b = mix();
  EXPECT_EQ(b[903], 999);
  EXPECT_EQ(b[904], 0);
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(voices, a_voice_without_data_is_freed) {
  // A sample with no data still gets a voice, index 0. The next mix frees it and adds nothing.
  EXPECT_EQ(zu_samp_play(samp("snd_Bad")), 0);
  EXPECT_EQ(mix(), std::vector<int16_t>(2048, 0));
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(voices, sounds_started_with_effects_off_are_dropped) {
  // While effects are disabled, play requests return -1 and claim nothing.
  zu_sfx_enable(0);
  EXPECT_EQ(zu_samp_play(samp("snd_Long")), -1);
  EXPECT_EQ(voices_in_use(), 0);
  zu_sfx_enable(1);
  EXPECT_EQ(zu_samp_play(samp("snd_Long")), 0);
}

TEST_F(voices, stop_all_and_reset) {
  for (int i = 0; i < 3; ++i) zu_voice_set_loop(zu_samp_play(samp("snd_Ramp")), 1);
  // stop_all gives every voice a volume target of 0 and clears its loop flag. zu_voices_reset then
  // frees them all at once.
  zu_voice_stop_all();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(voice_state(i).volume_target, 0);
    EXPECT_EQ(voice_state(i).loop, 0);
  }
  zu_voices_reset();
  EXPECT_EQ(voices_in_use(), 0);
}

}  // namespace
