// Audio benchmarks: one refill block with 64 voices and a busy song, and
// rendering a minute of the busy song offline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/audio.h"
#include "audio/midi_write.h"
#include "audio/output.h"
#include "audio/render.h"
#include "audio/synth.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"

namespace {

// Events are sorted by tick and then by order, so events sharing a tick keep the order they were
// added in, e.g. the tick-0 program changes stay ahead of the first notes.
struct timed_event {
  uint32_t tick;
  int order;
  byte_block bytes;
};

// Six parts at 120 beats a minute (division 96): a held four-note pad, a
// looping lead, a bass and three sixteenth-note arpeggios whose one-shot
// notes ring for about a second, so some 35 notes sound at once. Without
// the arpeggios ("moderate") about 8 notes sound.
byte_block busy_song(int arpeggios = 3) {
  std::vector<timed_event> events;
  int order = 0;
  auto add = [&](uint32_t tick, byte_block b) { events.push_back({tick, order++, std::move(b)}); };
  add(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us per quarter
  add(0, {0xC0, 1});
  add(0, {0xC1, 0});
  add(0, {0xC2, 1});
  for (uint8_t c = 3; c < 6; ++c) add(0, {static_cast<uint8_t>(0xC0 | c), 0});
  const uint8_t chords[4][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
  // A bar is 4 x 96 = 384 ticks; 32 bars end at tick 12288, which at 500000 us per quarter is 64
  // seconds.
  const uint32_t bars = 32, bar = 4 * 96;
  for (uint32_t b = 0; b < bars; ++b) {
    const uint8_t* ch = chords[b % 4];
    const uint32_t t0 = b * bar;
    for (int i = 0; i < 4; ++i) {
      add(t0, {0x90, ch[i], 70});
      // The pad is released one tick before the next bar, so its note-offs sort ahead of the next
      // chord's note-ons at t0 + bar.
      add(t0 + bar - 1, {0x80, ch[i], 0});
    }
    add(t0, {0x91, static_cast<uint8_t>(ch[0] - 12), 110});
    add(t0 + 2 * 96, {0x91, static_cast<uint8_t>(ch[1] - 12), 110});
    for (uint32_t beat = 0; beat < 4; ++beat) {
      const uint8_t key = static_cast<uint8_t>(ch[(beat + b) % 4] + 12);
      add(t0 + beat * 96, {0x92, key, 90});
      // The lead is released 90 ticks in, 6 ticks before the next beat's note.
      add(t0 + beat * 96 + 90, {0x82, key, 0});
      add(t0 + beat * 96, {0xE2, static_cast<uint8_t>(beat * 30), 64});
    }
    // Sixteen steps of 24 ticks fill the bar; these notes have no note-offs, and with arpeggios =
    // 0 the inner loop adds nothing. Each channel from 3 up sits 12 keys higher than the one
    // before.
    for (uint32_t s = 0; s < 16; ++s)
      for (uint8_t c = 3; c < 3 + arpeggios; ++c)
        add(t0 + s * 24, {static_cast<uint8_t>(0x90 | c),
                          static_cast<uint8_t>(ch[(s + c) % 4] + 12 * (c - 3)), 80});
  }
  // The end event sits at tick 12288, after the last note-off at 12287.
  add(bars * bar, {0xFF, 0x2F, 0x00});
  std::stable_sort(events.begin(), events.end(), [](const timed_event& a, const timed_event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  byte_block track;
  uint32_t now = 0;
  for (const timed_event& e : events) {
    // The delta since the previous event is never negative because the events are sorted.
    midi_put_vlq(track, e.tick - now);
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    now = e.tick;
  }
  byte_block file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  // Shifts of 24, 16, 8 and 0 write the track length most significant byte first.
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(n >> s));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// A decaying tone of `frames` frames.
byte_block tone(int frames, int period) {
  std::vector<int16_t> f(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    // The level falls linearly from 24000 to half of it: with frames = 22050, frame 11025 gives
    // 24000 - 6000 = 18000.
    const int level = 24000 - 24000 * i / frames / 2;
    // A square wave: the first half of each period is positive, the second half negative.
    f[static_cast<size_t>(i)] = static_cast<int16_t>((i % period) < period / 2 ? level : -level);
  }
  return make_sample_resource16(f.data(), f.size());
}

struct audio_setup {
  std::unique_ptr<zu_packsystem> registry;
  std::string path;
  audio_setup() {
    pack_builder pack;
    pack.header("talvex bench pack");
    pack.add(type_samp, "ins_Pluck", tone(22050, 84));
    pack.add(type_samp, "ins_Pad", tone(30000, 168));
    pack.add(type_samp, "snd_Loop", tone(5000, 50));
    const std::string map = "program0 = ins_Pluck\nprogram1 = ins_Pad repeat 1000 29000\n";
    pack.add(type_scrp, "midimap_default", byte_block(map.begin(), map.end()));
    pack.add(type_midi, "Music_Busy", busy_song());
    pack.add(type_midi, "Music_Moderate", busy_song(0));
    char name[] = "/tmp/talvex_audio_bench_XXXXXX";
    // mkstemp fills in the X's and creates the file; only its name is needed, so the descriptor is
    // closed and save writes to the path.
    const int fd = mkstemp(name);
    close(fd);
    path = name;
    pack.save(path);
    headless_reset();
    // Auto-pull is off, so audio is only mixed when the benchmark calls zu_audio_refill.
    headless_set_audio_auto_pull(false);
    zu_audio_reset();
    registry = std::make_unique<zu_packsystem>();
    g_registry = registry.get();
    registry->addtype(type_scrp, nullptr, nullptr);
    zu_audio_open();
    registry->addpack(path.c_str());
    registry->loadall();
    // The map is read through getres, so it comes after the pack is added and loaded.
    zu_midi_loadmap(getres(type_scrp, "midimap_default"));
  }
  ~audio_setup() {
    zu_audio_close();
    zu_audio_reset();
    registry.reset();
    // g_registry is cleared once the registry is freed so that it never points at freed memory.
    g_registry = nullptr;
    std::remove(path.c_str());
  }
};

int sounding_notes() {
  int n = 0;
  // Counts the sounding notes across all MIDI channels at this moment.
  for (const channel& c : midi_channels) n += c.note_count;
  return n;
}

void BM_refill_block_64_voices_busy_song(benchmark::State& state) {
  audio_setup setup;
  zu_midi_play(getres(type_midi, "Music_Busy"));
  zu_packres* loop = getres(type_samp, "snd_Loop");
  for (int i = 0; i < 64; ++i) {
    const int v = zu_samp_play_ex(loop, 65536 / 8, 32768 + i * 1024);
    // Looping keeps all 64 voices sounding for the whole timed loop.
    zu_voice_set_loop(v, 1);
  }
  int16_t block[2048];
  // Forty untimed blocks run first so that the held notes have built up before timing starts.
  for (int i = 0; i < 40; ++i) zu_audio_refill(block, 2048);  // let the song fill up
  int64_t notes = 0;
  for (auto _ : state) {
    zu_audio_refill(block, 2048);
    benchmark::DoNotOptimize(block);
    notes += sounding_notes();
  }
  // Averages the sounding-note total over the timed iterations.
  state.counters["notes"] = static_cast<double>(notes) / static_cast<double>(state.iterations());
  state.counters["voices"] = 64;
}
BENCHMARK(BM_refill_block_64_voices_busy_song)->Unit(benchmark::kMicrosecond);

void render_60s(benchmark::State& state, const char* song) {
  audio_setup setup;
  std::vector<int16_t> out;
  render_stats stats{};
  int64_t notes = 0, blocks = 0;
  for (auto _ : state) {
    // 60 * 22050 frames make one minute at 22050 frames a second.
    render_song(getres(type_midi, song), 60 * 22050, {}, out, &stats);
    benchmark::DoNotOptimize(out.data());
  }
  // Sounding notes, sampled once a block over the first minute.
  render_song(getres(type_midi, song), 0, {}, out, nullptr);
  int16_t block[2048];
  // 60 * 22050 / 2048 rounds down to 645 blocks, just under a minute.
  for (; blocks < 60 * 22050 / 2048; ++blocks) {
    zu_audio_refill(block, 2048);
    notes += sounding_notes();
  }
  // Audio seconds per second of CPU time: the real-time factor.
  state.counters["realtime_x"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["notes"] = static_cast<double>(notes) / static_cast<double>(blocks);
}

void BM_render_60s_busy_song(benchmark::State& state) { render_60s(state, "Music_Busy"); }
// Process CPU time is measured across the whole process rather than wall time.
BENCHMARK(BM_render_60s_busy_song)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_render_60s_moderate_song(benchmark::State& state) { render_60s(state, "Music_Moderate"); }
BENCHMARK(BM_render_60s_moderate_song)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
