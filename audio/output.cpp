// audio/output.cpp - the sound device, the refill and the two switches.
//
// The platform backend owns the device and calls zu_audio_refill once per
// block of 2048 samples (22050 Hz mono, signed 16-bit) on its own thread;
// the headless backend calls it as its clock advances or when a block is
// pulled by hand. The refill holds the audio lock for the whole block.
#include <cstring>
#include <mutex>

#include "audio/audio.h"
#include "audio/midimap.h"
#include "audio/output.h"
#include "audio/shared.h"
#include "audio/song.h"
#include "audio/voices.h"
#include "pack/registry.h"
#include "base/log.h"
#include "platform/platform.h"

int g_music_on = 1;
int g_sfx_on = 1;

int zu_audio_open() {
  if (g_registry) {
    g_registry->addtype(type_samp, zu_samp_load, zu_samp_unload);
    g_registry->addtype(type_midi, nullptr, nullptr);
  }
  if (plat_audio_open(zu_audio_refill) != 0) {
    log_message(log_error, "talvex: no sound device found; the game plays without sound\n");
    return -1;
  }
  zu_voices_reset();
  return 0;
}

void zu_audio_close() { plat_audio_close(); }

void zu_audio_refill(int16_t* block, int count) {
  if (!block || count <= 0) return;
  std::lock_guard<std::mutex> hold(audio_lock());
  std::memset(block, 0, static_cast<size_t>(count) * sizeof(int16_t));
  if (g_music_on) zu_midi_render(count, block);
  if (g_sfx_on) zu_voices_mix(block, count);
  for (int i = 0; i < count; ++i) {
    const int x = block[i] * 2;
    block[i] = static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
  }
}

void zu_music_enable(int on) {
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    g_music_on = on;
  }
  audio_flush_diagnostics();
}

void zu_sfx_enable(int on) {
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    g_sfx_on = on;
  }
  audio_flush_diagnostics();
}

int zu_music_enabled() {
  std::lock_guard<std::mutex> hold(audio_lock());
  return g_music_on;
}

int zu_sfx_enabled() {
  std::lock_guard<std::mutex> hold(audio_lock());
  return g_sfx_on;
}

void zu_audio_reset() {
  zu_voices_reset();
  instrument_map_clear();
  zu_midi_reset();
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    g_music_on = 1;
    g_sfx_on = 1;
  }
  audio_flush_diagnostics();
}
