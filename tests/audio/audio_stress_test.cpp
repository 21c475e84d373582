// The game thread against the device thread: sounds, songs, volumes and
// switches change while blocks are refilled on another thread. Built with
// -DTALVEX_TSAN=ON, ThreadSanitizer checks that the two never race.
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/song.h"
#include "audio/voices.h"
#include "audio_fixture.h"

using namespace audio_test;

namespace {

class audio_stress : public audio_fixture {};

TEST_F(audio_stress, game_thread_changes_everything_while_blocks_are_refilled) {
  add_effects_and_instruments();
  byte_block busy = one_sample_per_tick();
  for (int i = 0; i < 200; ++i) {
    const uint8_t key = static_cast<uint8_t>(40 + i % 40);
    busy = cat({busy, ev(0, {static_cast<uint8_t>(0x90 | (i % 2)), key, 100}),
                ev(7, {static_cast<uint8_t>(0x80 | (i % 2)), key, 0}),
                ev(0, {0xE0, static_cast<uint8_t>(i % 128), 64})});
  }
  pack.add(type_midi, "Music_Short",
           song_file(cat({ev(0, {0x90, 60, 100}), end_of_track(500)})));
  pack.add(type_midi, "Music_Busy", song_file(cat({busy, end_of_track(10)})));
  open();

  pretend_device device;

  zu_packres* sounds[] = {samp("snd_A"), samp("snd_B")};
  zu_packres* songs[] = {midi("Music_Short"), midi("Music_Busy")};
  int started = 0;
  for (int i = 0; i < 3000; ++i) {
    const int v = zu_samp_play_ex(sounds[i % 2], 65536 - (i % 7) * 4096, 32768 + (i % 5) * 16384);
    if (v >= 0) {
      ++started;
      zu_voice_set_volume(v, (i % 3) * 30000);
      zu_voice_set_pitch(v, 65536 + (i % 9) * 1000);
      zu_voice_set_loop(v, i % 4 == 0);
    }
    if (i % 50 == 0) {
      EXPECT_EQ(zu_midi_play(songs[(i / 50) % 2]), 0);
    }
    if (i % 7 == 0) zu_music_volume((i * 997) % 65537);
    if (i % 11 == 0) zu_music_enable((i / 11) % 3 != 0);
    if (i % 13 == 0) zu_sfx_enable((i / 13) % 4 != 0);
    if (i % 97 == 0) zu_voice_stop_all();
    if (i % 31 == 0) zu_voice_stop(i % 64);
    if (i % 400 == 0) zu_midi_loadmap(getres(type_scrp, "midimap_default"));
    if (i % 17 == 0) (void)voice_state(i % 64);
    if (i % 100 == 0) {
      // Give the device thread room to run between bursts.
      device.wait_two_blocks();
    }
  }
  device.finish();
  EXPECT_GT(started, 0);
  EXPECT_GE(device.blocks.load(), 60);  // at least two blocks at each of the 30 pauses

  // Everything is still consistent afterwards.
  zu_music_enable(1);
  zu_sfx_enable(1);
  zu_voice_stop_all();
  for (int b = 0; b < 200 && voices_in_use() > 0; ++b) pull();
  EXPECT_EQ(voices_in_use(), 0);
  EXPECT_GE(g_song.position, 0);
}

}  // namespace
