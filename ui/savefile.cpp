// ui/savefile.cpp - write to a temporary file, flush, rename over the old one.
#include "ui/savefile.h"

#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "base/log.h"
#include "shell/paths.h"

namespace {

bool g_fail_before_rename = false;

// Pushes the file's bytes past the C library and the system caches.
bool flush_to_disk(FILE* f) {
  if (std::fflush(f) != 0) return false;
#if defined(__unix__) || defined(__APPLE__)
  if (fsync(fileno(f)) != 0) return false;
#endif
  return true;
}

}  // namespace

void savefile_fail_before_rename(bool on) { g_fail_before_rename = on; }

int save_user_file(const char* name, const void* data, size_t size) {
  char path[1024];
  char tmp[1024 + 8];
  if (userpath(name, path, sizeof path) != 0) {
    log_message(log_error, "ERROR: couldn't write %s (path too long)", name);
    return -1;
  }
  std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
  FILE* f = std::fopen(tmp, "wb");
  if (!f) {
    log_message(log_error, "ERROR: couldn't write %s", path);
    return -1;
  }
  const bool written = std::fwrite(data, 1, size, f) == size && flush_to_disk(f);
  if (std::fclose(f) != 0 || !written) {
    std::remove(tmp);
    log_message(log_error, "ERROR: couldn't write %s", path);
    return -1;
  }
  if (g_fail_before_rename) {
    log_message(log_error, "ERROR: couldn't write %s (stopped before the rename)", path);
    return -1;
  }
  if (std::rename(tmp, path) != 0) {
    std::remove(tmp);
    log_message(log_error, "ERROR: couldn't write %s", path);
    return -1;
  }
  return 0;
}
