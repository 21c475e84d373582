// audio/sample.h - sample resources (SAMP): the decoded sound that effect
// voices and instruments play.
//
// A SAMP resource is a run of chunks: HEAD first (16 bytes; the signed 16-bit
// value at offset 2 is the format, 1 = 8-bit frames, anything else = 16-bit),
// then DATA with the frames. 8-bit frames (128 = silence) become
// (byte - 128) * 256; 16-bit frames are stored at a quarter of their level
// (arithmetic shift right by 2). Frames play at 22050 per second at pitch 1.0.
//
// zu_audio_open registers zu_samp_load / zu_samp_unload (audio/audio.h) for
// SAMP; the registry builds every sample at loadall on the game thread.
#pragma once

#include <cstdint>

#include "pack/registry.h"

struct zu_sample {
  // Builds the sample from getdata(res). An invalid resource (no leading
  // HEAD) gives an empty sample and an error diagnostic.
  explicit zu_sample(zu_packres* res);
  ~zu_sample();
  zu_sample(const zu_sample&) = delete;
  zu_sample& operator=(const zu_sample&) = delete;

  int frames() const { return frame_count; }
  const int16_t* samples() const { return data; }

  zu_packres* owner;
  uint8_t head[16];  // HEAD's first 16 bytes, zero-filled when shorter
  int frame_count;   // frames in data; 0 when invalid or without DATA
  int16_t* data;     // owned; nullptr when empty
};

// The sample object a resource already holds, without building it (the
// device thread uses this; the game thread builds objects beforehand).
inline const zu_sample* loaded_sample(const zu_packres* res) {
  return res ? static_cast<const zu_sample*>(res->object) : nullptr;
}
