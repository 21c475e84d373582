// audio/song.cpp - starting a song: the copy, the chunk walk, the reset.
#include "audio/song.h"

#include <cstring>
#include <mutex>

#include "audio/audio.h"
#include "audio/midimap.h"
#include "audio/shared.h"
#include "audio/synth.h"
#include "pack/registry.h"

song_state g_song;

namespace {

// Big-endian reads inside the copy; bytes past its end read as 0.
uint32_t be(const song_state& s, int64_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int64_t p = at + i;
    v = (v << 8) | (p >= 0 && p < s.size ? s.data[static_cast<size_t>(p)] : 0u);
  }
  return v;
}

// Finds the header values and the last MTrk chunk.
void walk_chunks(song_state& s) {
  constexpr uint32_t mthd = 0x4D546864;  // "MThd" read big-endian
  constexpr uint32_t mtrk = 0x4D54726B;  // "MTrk"
  uint32_t id = be(s, 0, 4);
  int64_t at = 4;
  while (at < s.size) {
    const int64_t length = be(s, at, 4);
    const int64_t data = at + 4;
    if (id == mthd) {
      s.format = static_cast<int>(be(s, data, 2));
      s.track_count = static_cast<int>(be(s, data + 2, 2));
      s.division = static_cast<int>(be(s, data + 4, 2));
    }
    if (id == mtrk && data <= s.size) s.track_start = s.position = static_cast<int>(data);
    const int64_t next = data + length;
    if (next < s.size - 4) id = be(s, next, 4);
    at = next + 4;
  }
}

}  // namespace

int zu_midi_play(zu_packres* res) {
  if (!instrument_map_loaded()) return -1;
  if (!res) return -2;
  if (res->size == 0 || res->size > 0x7FFFFFFF) return -3;
  // The file is read here, on the game thread, before the lock is taken.
  const uint8_t* bytes = getdata(res);
  if (!bytes) return -3;
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    song_state& s = g_song;
    s.pending_wait = 0;
    if (s.data.size() < res->size) s.data.resize(res->size);
    std::memcpy(s.data.data(), bytes, res->size);
    s.position = -1;
    s.size = static_cast<int>(res->size);
    s.format = s.track_count = s.division = 0;
    s.pass_events = 0;
    s.pass_time = false;
    walk_chunks(s);
    reset_channels();
    clear_echo();
  }
  freeres(res);
  audio_flush_diagnostics();
  return 0;
}

void zu_midi_reset() {
  std::lock_guard<std::mutex> hold(audio_lock());
  song_state& s = g_song;
  s.size = 0;
  s.position = -1;
  s.track_start = 0;
  s.pending_wait = 0;
  s.running_status = -1;
  s.samples_per_tick = 40;
  s.format = s.track_count = s.division = 0;
  s.pass_events = 0;
  s.pass_time = false;
  master_volume = 256;
  reset_channels();
  clear_echo();
}
