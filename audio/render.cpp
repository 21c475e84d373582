// audio/render.cpp - offline rendering and WAV output.
#include "audio/render.h"

#include <algorithm>
#include <cstdio>

#include "audio/audio.h"
#include "audio/song.h"
#include "audio/synth.h"
#include "platform/platform.h"

int render_song(zu_packres* song, int64_t samples, const std::vector<render_effect>& effects,
                std::vector<int16_t>& out, render_stats* stats) {
  // The output is zero-filled to the requested length before any reset (a negative count gives an
  // empty vector), so a failed zu_midi_play returns with silence in `out`.
  out.assign(static_cast<size_t>(std::max<int64_t>(samples, 0)), 0);
  zu_voices_reset();
  zu_midi_reset();
  zu_music_enable(1);
  zu_sfx_enable(1);
  if (song) {
    const int result = zu_midi_play(song);
    if (result != 0) return result;
  }
  std::vector<render_effect> pending(effects);
  // The stable sort keeps effects with equal times in the given order, so each takes the lowest
  // free voice in that order.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const render_effect& a, const render_effect& b) { return a.at < b.at; });
  size_t next = 0;
  // synth_wrap_count is a running total; the difference counts only the wraps of this render.
  const uint64_t wraps_before = synth_wrap_count;
  int64_t done = 0;
  while (done < samples) {
    while (next < pending.size() && pending[next].at <= done) zu_samp_play(pending[next++].sample);
    // Blocks of the device's size, cut short where an effect starts.
    int64_t count = std::min<int64_t>(audio_block_samples, samples - done);
    // The inner loop has already played every effect due at or before `done`, so this limit is
    // never zero. Example: an effect at 3000 gives blocks of 2048 and 952, then the effect starts
    // and full blocks resume.
    if (next < pending.size()) count = std::min(count, pending[next].at - done);
    zu_audio_refill(out.data() + done, static_cast<int>(count));
    done += count;
  }
  if (stats) {
    // These are the output samples the doubling in zu_audio_refill clipped, or that landed on a
    // limit exactly.
    stats->limit_hits = std::count_if(out.begin(), out.end(),
                                      [](int16_t s) { return s == -32768 || s == 32767; });
    stats->synth_wraps = static_cast<int64_t>(synth_wrap_count - wraps_before);
  }
  return 0;
}

namespace {
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void tag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}
}  // namespace

int write_wav(const std::string& path, const std::vector<int16_t>& samples) {
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> file;
  file.reserve(44 + bytes);
  tag(file, "RIFF");
  // The RIFF size excludes its own 8 bytes: 36 header bytes after it plus the data.
  put32(file, 36 + bytes);
  tag(file, "WAVE");
  tag(file, "fmt ");
  put32(file, 16);
  put16(file, 1);           // linear PCM
  put16(file, 1);           // mono
  put32(file, audio_rate);  // 22050 samples per second
  // Byte rate: 22050 frames times 2 bytes per mono 16-bit frame, 44100.
  put32(file, audio_rate * 2);
  put16(file, 2);   // block align
  put16(file, 16);  // bits per sample
  tag(file, "data");
  put32(file, bytes);
  // Each sample is written little-endian through put16, the order WAV requires.
  for (int16_t s : samples) put16(file, static_cast<uint16_t>(s));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The file is closed even after a short write; either failure gives -1.
  return (std::fclose(f) == 0 && ok) ? 0 : -1;
}
