// ui/savefile.cpp - write to a temporary file, flush, rename over the old one.
#include "ui/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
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

// Makes a rename in the per-user data directory durable. Returns false when
// the directory could not be synced (the rename itself has happened).
bool sync_user_dir() {
#if defined(__unix__) || defined(__APPLE__)
  char dir[1024];
  if (userpath("", dir, sizeof dir) != 0) return false;
  if (dir[0] == 0) std::snprintf(dir, sizeof dir, ".");
  const int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
#else
  return true;
#endif
}

bool exists(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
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
  if (!sync_user_dir()) log_message(log_error, "ERROR: couldn't sync the directory of %s", path);
  return 0;
}

int keep_user_file_aside(const char* name, const char* why) {
  char path[1024];
  char aside[1024 + 16];
  if (userpath(name, path, sizeof path) != 0) return -1;
  for (int n = 0; n < 100; ++n) {
    if (n == 0)
      std::snprintf(aside, sizeof aside, "%s.bad", path);
    else
      std::snprintf(aside, sizeof aside, "%s.bad%d", path, n);
    if (exists(aside)) continue;
    if (std::rename(path, aside) != 0) break;
    sync_user_dir();
    log_message(log_error, "ERROR: %s cannot be read (%s); kept as %s", path, why, aside);
    return 0;
  }
  log_message(log_error, "ERROR: %s cannot be read (%s) and could not be kept aside; left as it is",
              path, why);
  return -1;
}

long read_user_file(const char* name, void* out, size_t cap) {
  char path[1024];
  if (userpath(name, path, sizeof path) != 0) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return errno == ENOENT ? -1 : -2;
  size_t got = std::fread(out, 1, cap, f);
  // One byte more tells a longer file apart.
  unsigned char extra;
  if (got == cap && std::fread(&extra, 1, 1, f) == 1) ++got;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? -2 : static_cast<long>(got);
}
