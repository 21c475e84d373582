// libFuzzer target: SAMP resources of any bytes, decoded and then played by
// an effect voice at a few pitches, once and looped, through the mixer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/voices.h"
#include "pack/registry.h"
#include "base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  log_set_stderr(false);
  std::vector<uint8_t> bytes(data, data + size);
  zu_packres res{};
  res.name = "snd_Fuzz";
  res.type = type_samp;
  res.size = static_cast<uint32_t>(size);
  res.raw = bytes.data();
  res.restype = zu_restype{type_samp, zu_samp_load, zu_samp_unload};
  zu_samp_load(&res);
  res.raw = nullptr;
  const zu_sample* sample = loaded_sample(&res);
  if (!sample) return 0;
  if (sample->frames() < 0 || (sample->frames() > 0) != (sample->samples() != nullptr)) std::abort();

  zu_voices_reset();
  int16_t block[512];
  const int32_t pitches[] = {65536, 3 * 65536 + 7, 1000};
  for (int32_t pitch : pitches) {
    const int v = zu_samp_play_ex(&res, 65536, pitch);
    if (v >= 0) zu_voice_set_loop(v, pitch == 1000);
  }
  for (int b = 0; b < 4; ++b) zu_voices_mix(block, 512);
  zu_voices_reset();
  zu_samp_unload(&res);
  return 0;
}
