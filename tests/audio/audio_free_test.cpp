// Freeing resources while the device thread plays them: sample objects that
// voices and instruments are reading, and the song's bytes, are released
// and made again by the game thread while blocks are refilled on another
// thread. Built with -DTALVEX_TSAN=ON, ThreadSanitizer checks that no
// release races with the refill; in any build the mixer must never read a
// freed sample (the address sanitizer sees that).
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/sample.h"
#include "audio/song.h"
#include "audio/voices.h"
#include "audio_fixture.h"

using namespace audio_test;

namespace {

class audio_free : public audio_fixture {};

TEST_F(audio_free, samples_and_songs_are_freed_and_made_again_while_blocks_are_refilled) {
  add_effects_and_instruments();
  byte_block notes = one_sample_per_tick();
  for (int i = 0; i < 100; ++i) {
    const uint8_t key = static_cast<uint8_t>(48 + i % 24);
    notes = cat({notes, ev(0, {static_cast<uint8_t>(0x90 | (i % 2)), key, 100}),
                 ev(9, {static_cast<uint8_t>(0x80 | (i % 2)), key, 0})});
  }
  pack.add(type_midi, "Music_Notes", song_file(cat({notes, end_of_track(10)})));
  open();

  pretend_device device;

  zu_packres* sounds[] = {samp("snd_A"), samp("snd_B"), samp("ins_Loop")};
  zu_packres* song = midi("Music_Notes");
  ASSERT_NE(song, nullptr);
  int freed = 0;
  for (int i = 0; i < 1500; ++i) {
    zu_packres* s = sounds[i % 3];
    const int v = zu_samp_play_ex(s, 65536, 65536 + (i % 5) * 20000);  // builds the object again
    if (v >= 0 && i % 4 == 0) zu_voice_set_loop(v, 1);
    if (i % 40 == 0) {
      EXPECT_EQ(zu_midi_play(song), 0);
    }
    if (i % 3 == 0) {
      freeres(sounds[(i / 3) % 3]);  // voices and the instrument may be reading it
      ++freed;
    }
    if (i % 50 == 0) {
      device.wait_two_blocks();
    }
  }
  device.finish();
  EXPECT_EQ(freed, 500);
  EXPECT_GE(device.blocks.load(), 60);

  // Freed samples play nothing and free their voices; made again, they play.
  for (zu_packres* s : sounds) freeres(s);
  for (zu_packres* s : sounds) EXPECT_EQ(loaded_sample(s), nullptr);
  for (int b = 0; b < 50 && voices_in_use() > 0; ++b) pull();
  EXPECT_EQ(voices_in_use(), 0);
  EXPECT_GE(zu_samp_play(sounds[0]), 0);
  EXPECT_NE(loaded_sample(sounds[0]), nullptr);
}

}  // namespace
