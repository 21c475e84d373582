// base/log.h - the one diagnostic routine of the game.
//
// Every subsystem of the game formats its diagnostics printf-style and passes them
// here with a level. Errors (level 2) go to stderr, so a player sees why the
// game did not start; warnings and information are discarded unless a sink
// is installed (tests install one to check a message was given).
#pragma once

#include <cstdarg>

enum log_level : int {
  log_error = 2,
  log_warning = 8,
  log_info = 16,
};

// Formats and routes one message. Safe to call from any thread.
void log_message(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A sink sees every message, whatever its level, after formatting (at most
// 1023 characters). Pass nullptr to remove it. Used by tests.
using log_sink = void (*)(int level, const char* text, void* user);
void log_set_sink(log_sink sink, void* user);

// Whether level-2 errors are also written to stderr (default on).
void log_set_stderr(bool on);
