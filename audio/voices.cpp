// audio/voices.cpp - effect voices: claiming, controls and the mixer.
#include "audio/voices.h"

#include <cstdlib>
#include <mutex>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/shared.h"
#include "base/check.h"
#include "pack/registry.h"

namespace {

voice g_voices[voice_count];

constexpr int32_t unity = 65536;

int32_t abs_fixed(int32_t v) {
  if (v == INT32_MIN) return INT32_MAX;
  return v < 0 ? -v : v;
}

bool valid(int index) { return index >= 0 && index < voice_count; }

// At the sample's end a looping voice wraps to its start; a one-shot voice
// is freed. Returns false when the voice ended.
inline bool wrap_at_end(voice& v, int64_t& position, int64_t length) {
  if (position < length) return true;
  position -= length;
  if (!v.loop) {
    v.sample = nullptr;
    return false;
  }
  // A pitch above the sample's length would still point past it.
  if (position >= length) position %= length;
  return true;
}

// Mixes one voice; returns false when it ended (the caller frees it).
void mix_voice(voice& v, int16_t* block, int n) {
  const zu_sample* sample = loaded_sample(v.sample);
  if (!sample || !sample->data || sample->frame_count <= 0) {
    v.sample = nullptr;  // nothing to play: free the voice
    return;
  }
  const int16_t* data = sample->data;
  const int64_t frames = sample->frame_count;
  const int64_t length = frames << 16;
  // Ramps over the block, in 32-bit words as the voice stores them.
  int32_t vol = static_cast<int32_t>(static_cast<uint32_t>(v.volume) << 8);
  const int32_t vol_step = static_cast<int32_t>(
      (static_cast<int64_t>(v.volume_target) - v.volume) * 256 / n);
  int32_t step = static_cast<int32_t>(static_cast<uint32_t>(v.pitch) << 8);
  const int32_t step_step =
      static_cast<int32_t>((static_cast<int64_t>(v.pitch_target) - v.pitch) * 256 / n);
  int64_t position = v.position;
  if (position < 0 || position >= length) position = 0;  // never read outside the data
  TALVEX_ASSERT(n > 0 && position >= 0 && position < length);
  if (vol_step == 0 && step_step == 0) {
    // No ramp: constant gain and increment, run from one end of the sample
    // to the next. The same samples as the general loop below.
    const int32_t g = vol >> 12;
    const int64_t inc = step >> 8;
    int j = 0;
    while (j < n) {
      int m = n - j;
      if (inc > 0) {
        const int64_t left = (length - position + inc - 1) / inc;
        if (left < m) m = static_cast<int>(left);
      }
      int16_t* out = block + j;
      TALVEX_ASSERT(m >= 0 && position + (m - 1) * inc < length);
      for (int k = 0; k < m; ++k) {
        out[k] = static_cast<int16_t>(out[k] + static_cast<int16_t>((data[position >> 16] * g) >> 12));
        position += inc;
      }
      j += m;
      if (!wrap_at_end(v, position, length)) break;
    }
    v.position = position;
    return;
  }
  for (int j = 0; j < n; ++j) {
    TALVEX_ASSERT(position >= 0 && position < length);
    const int32_t s = data[position >> 16];
    const int32_t g = vol >> 12;
    position += step >> 8;
    vol = static_cast<int32_t>(static_cast<uint32_t>(vol) + static_cast<uint32_t>(vol_step));
    block[j] = static_cast<int16_t>(block[j] + static_cast<int16_t>((s * g) >> 12));
    step = static_cast<int32_t>(static_cast<uint32_t>(step) + static_cast<uint32_t>(step_step));
    if (!wrap_at_end(v, position, length)) break;
  }
  v.position = position;
  v.volume = v.volume_target;
  v.pitch = v.pitch_target;
}

}  // namespace

void zu_voices_mix(int16_t* block, int n) {
  if (n <= 0) return;
  for (voice& v : g_voices)
    if (v.sample) mix_voice(v, block, n);
}

int zu_samp_play_ex(zu_packres* sample, int32_t volume, int32_t pitch) {
  if (!sample) return -1;
  // Build the object here, on the game thread, so the mixer never reads the
  // pack (normally loadall has made it already).
  getobject(sample);
  int index = -1;
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    if (!g_sfx_on) return -1;  // effects off: the sound is dropped
    for (int i = 0; i < voice_count; ++i) {
      if (!g_voices[i].sample) {
        index = i;
        break;
      }
    }
    if (index >= 0) {
      TALVEX_ASSERT(index < voice_count && !g_voices[index].sample);
      voice& v = g_voices[index];
      if (volume > unity) volume = unity;
      v.position = 0;
      v.volume = v.volume_target = volume;
      v.pitch = v.pitch_target = abs_fixed(pitch);
      v.loop = 0;
      v.sample = sample;
    }
  }
  audio_flush_diagnostics();
  return index;
}

int zu_samp_play(zu_packres* sample) { return zu_samp_play_ex(sample, unity, unity); }

int zu_voice_set_volume(int index, int32_t volume) {
  if (!valid(index)) return index;
  if (volume < 0) volume = 0;
  if (volume > unity) volume = unity;
  std::lock_guard<std::mutex> hold(audio_lock());
  g_voices[index].volume_target = volume;
  return index;
}

int zu_voice_set_pitch(int index, int32_t pitch) {
  if (!valid(index)) return index;
  std::lock_guard<std::mutex> hold(audio_lock());
  g_voices[index].pitch_target = abs_fixed(pitch);
  return index;
}

int zu_voice_set_loop(int index, int on) {
  if (!valid(index)) return index;
  std::lock_guard<std::mutex> hold(audio_lock());
  g_voices[index].loop = on;
  return index;
}

int zu_voice_stop(int index) {
  if (!valid(index)) return index;
  std::lock_guard<std::mutex> hold(audio_lock());
  g_voices[index].volume_target = 0;
  g_voices[index].loop = 0;
  return index;
}

void zu_voice_stop_all() {
  std::lock_guard<std::mutex> hold(audio_lock());
  for (voice& v : g_voices) {
    v.volume_target = 0;
    v.loop = 0;
  }
}

void zu_voices_reset() {
  std::lock_guard<std::mutex> hold(audio_lock());
  for (voice& v : g_voices) v = voice{};
}

voice voice_state(int index) {
  if (!valid(index)) return voice{};
  std::lock_guard<std::mutex> hold(audio_lock());
  return g_voices[index];
}

int voices_in_use() {
  std::lock_guard<std::mutex> hold(audio_lock());
  int count = 0;
  for (const voice& v : g_voices) count += v.sample != nullptr;
  return count;
}
