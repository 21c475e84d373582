// tests/audio/audio_fixture.h - small packs of samples, maps and songs built
// in memory, and a registry to play them from.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/midi_write.h"
#include "audio/output.h"
#include "audio/sample.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"
#include "base/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_pack.h"

namespace audio_test {

// ---- MIDI file pieces ----
// A sound device thread for the thread tests: refills one block after another
// until stopped, pausing between blocks as a real device does (without the
// pause the refill would take the lock straight back and starve the game
// thread). `blocks` counts the refills so far.
struct pretend_device {
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread thread{[this] {
    int16_t block[2048];
    while (!stop.load()) {
      zu_audio_refill(block, 2048);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }};
  // Waits until the device has refilled two more blocks.
  void wait_two_blocks() {
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
  }
  void finish() {
    stop.store(true);
    thread.join();
  }
};

inline byte_block cat(std::initializer_list<byte_block> parts) {
  byte_block out;
  for (const byte_block& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One event: delta time then the bytes.
inline byte_block ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  byte_block out;
  midi_put_vlq(out, delta);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A set-tempo meta event giving `microseconds` per quarter note.
inline byte_block tempo(uint32_t delta, uint32_t microseconds) {
  return ev(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                    static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)});
}
// With division 96, 4320 microseconds per quarter make one sample per tick.
inline byte_block one_sample_per_tick(uint32_t delta = 0) { return tempo(delta, 4320); }
inline byte_block end_of_track(uint32_t delta) { return ev(delta, {0xFF, 0x2F, 0x00}); }

inline byte_block midi_chunk(const char* id, const byte_block& data) {
  byte_block out(id, id + 4);
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline byte_block mthd(int division = 96) {
  return midi_chunk("MThd", {0, 0, 0, 1, static_cast<uint8_t>(division >> 8),
                             static_cast<uint8_t>(division)});
}

// A single-track file: MThd (division 96) and one MTrk.
inline byte_block song_file(const byte_block& track, int division = 96) {
  return cat({mthd(division), midi_chunk("MTrk", track)});
}

// A 16-bit sample whose frames, after the loader's quartering, are `frames`.
inline byte_block sample_frames(const std::vector<int16_t>& frames) {
  std::vector<int16_t> stored(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) stored[i] = static_cast<int16_t>(frames[i] * 4);
  return make_sample_resource16(stored.data(), stored.size());
}
// Frame i holds i (up to 8191).
inline byte_block ramp_sample(int count) {
  std::vector<int16_t> f(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) f[static_cast<size_t>(i)] = static_cast<int16_t>(i % 8192);
  return sample_frames(f);
}
inline byte_block constant_sample(int count, int16_t value) {
  return sample_frames(std::vector<int16_t>(static_cast<size_t>(count), value));
}

inline byte_block text(const std::string& s) { return byte_block(s.begin(), s.end()); }

// A registry over a pack written to a temporary file, with the audio types
// registered by zu_audio_open on the headless backend (blocks pulled by hand).
class audio_fixture : public ::testing::Test {
 protected:
  pack_builder pack;

  void SetUp() override {
    headless_reset();
    headless_set_audio_auto_pull(false);
    zu_audio_reset();
    pack.header("talvex test pack");
  }

  // Two effects, "snd_A" (a ramp) and "snd_B" (constant), and the looped
  // instrument "ins_Loop", with a map that plays ins_Loop on program 0 and
  // snd_B on program 1: what the device-thread tests play.
  void add_effects_and_instruments() {
    pack.add(type_samp, "snd_A", ramp_sample(3000));
    pack.add(type_samp, "snd_B", constant_sample(500, 2000));
    pack.add(type_samp, "ins_Loop", ramp_sample(4000));
    pack.add(type_scrp, "midimap_default", text("program0 = ins_Loop repeat 100 3000\nprogram1 = snd_B\n"));
  }

  // Opens the pack built so far; loads "midimap_default" when present.
  void open() {
    files_ = std::make_unique<test_pack>();
    files_->registry().addtype(type_scrp, nullptr, nullptr);
    ASSERT_EQ(zu_audio_open(), 0);
    ASSERT_EQ(files_->open(pack), 0);
    if (zu_packres* map = getres(type_scrp, "midimap_default")) zu_midi_loadmap(map);
  }

  void TearDown() override {
    zu_audio_close();
    zu_audio_reset();
    files_.reset();
  }

  zu_packres* samp(const char* name) { return getres(type_samp, name); }
  zu_packres* midi(const char* name) { return getres(type_midi, name); }
  zu_sample* sample_object(const char* name) {
    return static_cast<zu_sample*>(getobject(samp(name)));
  }

  // One block through the device path.
  std::vector<int16_t> pull() {
    std::vector<int16_t> block(2048);
    EXPECT_EQ(headless_audio_pull(block.data()), 0);
    return block;
  }

 private:
  std::unique_ptr<test_pack> files_;
};

}  // namespace audio_test
