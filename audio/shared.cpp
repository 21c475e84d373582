// audio/shared.cpp - the audio lock and the deferred diagnostics.
#include "audio/shared.h"

#include "base/log.h"

namespace {
std::mutex g_lock;
constexpr int max_deferred = 16;
int g_deferred[max_deferred];
int g_deferred_count = 0;
}  // namespace

std::mutex& audio_lock() { return g_lock; }

void audio_defer_no_sample(int program) {
  // Program changes past sixteen queued before a flush are dropped without a trace.
  if (g_deferred_count < max_deferred) g_deferred[g_deferred_count++] = program;
}

void audio_flush_diagnostics() {
  int programs[max_deferred];
  int count;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    count = g_deferred_count;
    // The queue is copied under the lock and logged after it is released, so logging never holds
    // up the refill.
    for (int i = 0; i < count; ++i) programs[i] = g_deferred[i];
    g_deferred_count = 0;
  }
  for (int i = 0; i < count; ++i) log_message(log_error, "no sample(%d)", programs[i]);
}
