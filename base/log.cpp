// base/log.cpp - the diagnostic routine.
#include "base/log.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<log_sink> g_sink{nullptr};
std::atomic<void*> g_sink_user{nullptr};
std::atomic<bool> g_stderr{true};
}  // namespace

void log_message(int level, const char* format, ...) {
  log_sink sink = g_sink.load();
  if (level != log_error && !sink) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (level == log_error && g_stderr.load()) {
    std::fputs(text, stderr);
    // Messages of the game end without a line feed except the audio ones.
    size_t n = 0;
    while (text[n]) ++n;
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
  }
  if (sink) sink(level, text, g_sink_user.load());
}

void log_set_sink(log_sink sink, void* user) {
  g_sink_user.store(user);
  g_sink.store(sink);
}

void log_set_stderr(bool on) { g_stderr.store(on); }
