// audio/sample.cpp - decoding SAMP resources and their load/unload routines.
#include "audio/sample.h"

#include <cstring>
#include <new>

#include "audio/audio.h"
#include "audio/shared.h"
#include "pack/chunk.h"
#include "pack/registry.h"
#include "base/log.h"

zu_sample::zu_sample(zu_packres* res) : owner(res), head{}, frame_count(0), data(nullptr) {
  const uint8_t* bytes = getdata(res);
  zu_chunkreader reader{bytes, 0, bytes ? res->size : 0};
  uint32_t tag = 0;
  const char* name = nullptr;
  uint32_t size = 0;
  const uint8_t* chunk = nullptr;
  // The first chunk must be HEAD; otherwise the sample stays empty, with frame_count 0 and data
  // nullptr.
  if (!bytes || !nextchunk(&reader, &tag, &name, &size, &chunk) || tag != fourcc("HEAD")) {
    log_message(log_error, "zu_sample::zu_sample(%s) Invalid Format.",
                res ? res->name.c_str() : "");
    return;
  }
  // head{} zeroed the array, so a HEAD shorter than 4 bytes reads format 0 and decodes as 16-bit.
  std::memcpy(head, chunk, size < 16 ? size : 16);
  const int16_t format = static_cast<int16_t>(read_u16le(head + 2));
  while (nextchunk(&reader, &tag, &name, &size, &chunk)) {
    if (tag != fourcc("DATA")) continue;
    // The last DATA chunk is the sample's data.
    delete[] data;
    data = nullptr;
    frame_count = 0;
    // 8-bit uses one frame per byte; 16-bit uses two bytes per frame and drops an odd last byte
    // (1001 bytes give 500 frames).
    const uint32_t count = format == 1 ? size : size / 2;
    if (count == 0) continue;
    data = new (std::nothrow) int16_t[count];
    if (!data) continue;
    if (format == 1) {
      // Example: byte 0 gives -32768, 128 gives 0, 255 gives 32512.
      for (uint32_t i = 0; i < count; ++i) data[i] = static_cast<int16_t>((chunk[i] - 128) * 256);
    } else {
      for (uint32_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>(static_cast<int16_t>(read_u16le(chunk + 2 * i)) >> 2);
    }
    frame_count = static_cast<int>(count);
  }
}

zu_sample::~zu_sample() { delete[] data; }

int zu_samp_load(zu_packres* res) {
  log_message(log_info, "zu_samp_load(%s)", res->name.c_str());
  // The sample is decoded before the lock is taken, so the refill never waits on it; a failed
  // allocation stores nullptr and still returns 0.
  zu_sample* sample = new (std::nothrow) zu_sample(res);
  std::lock_guard<std::mutex> hold(audio_lock());
  res->object = sample;
  return 0;
}

int zu_samp_unload(zu_packres* res) {
  log_message(log_info, "zu_samp_unload(%s)", res->name.c_str());
  zu_sample* sample;
  {
    // Voices and instruments see the resource without an object from now on.
    std::lock_guard<std::mutex> hold(audio_lock());
    sample = static_cast<zu_sample*>(res->object);
    res->object = nullptr;
  }
  // The delete happens outside the lock; the refill can no longer reach the sample, since the
  // object pointer was cleared under it.
  delete sample;
  return 0;
}
