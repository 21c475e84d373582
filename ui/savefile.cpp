// ui/savefile.cpp - write to a unique temporary file, flush, rename over the
// old one; the data directory's lock.
#include "ui/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/log.h"
#include "shell/paths.h"

namespace {

bool g_fail_before_rename = false;
bool g_no_dir_said = false;
unsigned g_tmp_counter = 0;
int g_lock_fd = -1;
int g_lock_count = 0;

// The data directory with its trailing '/', or false when there is none.
bool user_dir(char* dir, size_t cap) { return userpath("", dir, cap) == 0; }

// Says once that nothing will be saved, with the reason.
void say_not_saving(const char* why) {
  if (g_no_dir_said) return;
  g_no_dir_said = true;
  log_message(log_error, "talvex: %s; settings and profiles will not be saved (name a folder with --data-dir DIR)",
              why);
}

// Makes a rename in the per-user data directory durable. Returns false when
// the directory could not be synced (the rename itself has happened).
bool sync_user_dir() {
  char dir[1024];
  if (!user_dir(dir, sizeof dir)) return false;
  if (dir[0] == 0) std::snprintf(dir, sizeof dir, ".");
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Writes all of `data` to `fd` and pushes it to the disk. Returns 0 or errno.
int write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return fsync(fd) == 0 ? 0 : errno;
}

// Removes temporaries "<path>.<pid>-<n>.tmp" that a process that no longer
// runs (a crash, a kill) left beside `path`, and this process's own.
void remove_leftovers(const char* dir, const char* name) {
  DIR* d = opendir(dir[0] ? dir : ".");
  if (!d) return;
  const size_t n = std::strlen(name);
  while (const dirent* e = readdir(d)) {
    const char* f = e->d_name;
    const size_t len = std::strlen(f);
    if (len <= n + 5 || std::strncmp(f, name, n) != 0 || f[n] != '.' || std::strcmp(f + len - 4, ".tmp") != 0)
      continue;
    char* end = nullptr;
    const long pid = std::strtol(f + n + 1, &end, 10);
    if (end == f + n + 1 || *end != '-' || pid <= 0) continue;
    if (pid != static_cast<long>(getpid()) && !(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
    const std::string full = std::string(dir) + f;
    unlink(full.c_str());
  }
  closedir(d);
}

bool taken(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string aside_name(const char* path, int n) {
  return std::string(path) + (n == 0 ? ".bad" : ".bad" + std::to_string(n));
}

}  // namespace

void savefile_fail_before_rename(bool on) { g_fail_before_rename = on; }

int save_user_file(const char* name, const void* data, size_t size) {
  char dir[1024];
  char path[1024];
  if (!user_dir(dir, sizeof dir)) {
    say_not_saving("there is no data folder (neither HOME nor XDG_DATA_HOME is set)");
    return -1;
  }
  if (g_no_dir_said) return -1;  // the folder cannot be used, as was said
  if (userpath(name, path, sizeof path) != 0) {
    log_message(log_error, "ERROR: couldn't write %s%s: the path is too long", dir, name);
    return -1;
  }
  // A name no other writer uses, created here and nowhere else.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = std::string(path) + "." + std::to_string(getpid()) + "-" + std::to_string(++g_tmp_counter) + ".tmp";
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    log_message(log_error, "ERROR: couldn't write %s: %s", path, std::strerror(errno));
    return -1;
  }
  int failure = write_all(fd, data, size);
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    unlink(tmp.c_str());
    log_message(log_error, "ERROR: couldn't write %s: %s", path, std::strerror(failure));
    return -1;
  }
  if (g_fail_before_rename) {
    log_message(log_error, "ERROR: couldn't write %s (stopped before the rename)", path);
    return -1;
  }
  if (std::rename(tmp.c_str(), path) != 0) {
    const int e = errno;
    unlink(tmp.c_str());
    log_message(log_error, "ERROR: couldn't write %s: %s", path, std::strerror(e));
    return -1;
  }
  if (!sync_user_dir())
    log_message(log_error, "ERROR: couldn't sync the directory of %s: %s", path, std::strerror(errno));
  remove_leftovers(dir, name);
  return 0;
}

int keep_user_file_aside(const char* name, const char* why) {
  char path[1024];
  if (userpath(name, path, sizeof path) != 0) return -1;
  int free_slot = -1;
  for (int n = 0; n < kept_aside_max && free_slot < 0; ++n)
    if (!taken(aside_name(path, n))) free_slot = n;
  std::error_code ec;
  if (free_slot < 0) {
    // Every name is taken: the oldest copy goes, the others move down one.
    std::filesystem::remove_all(aside_name(path, 0), ec);
    for (int n = 1; n < kept_aside_max && !ec; ++n)
      std::filesystem::rename(aside_name(path, n), aside_name(path, n - 1), ec);
    free_slot = kept_aside_max - 1;
  }
  const std::string aside = aside_name(path, free_slot);
  if (!ec) std::filesystem::rename(path, aside, ec);
  if (ec) {
    log_message(log_error, "ERROR: %s cannot be read (%s) and could not be kept aside (%s); left as it is", path,
                why, ec.message().c_str());
    return -1;
  }
  sync_user_dir();
  log_message(log_error, "ERROR: %s cannot be read (%s); kept as %s", path, why, aside.c_str());
  return 0;
}

long read_user_file(const char* name, void* out, size_t cap, const char** why) {
  char path[1024];
  if (why) *why = nullptr;
  if (userpath(name, path, sizeof path) != 0) return -1;
  const char* reason = nullptr;
  FILE* f = open_regular_file(path, &reason);
  if (!f) {
    if (errno == ENOENT) return -1;
    if (why) *why = reason;
    return -2;
  }
  size_t got = std::fread(out, 1, cap, f);
  // One byte more tells a longer file apart.
  unsigned char extra;
  if (got == cap && std::fread(&extra, 1, 1, f) == 1) ++got;
  const bool failed = std::ferror(f) != 0;
  if (failed && why) *why = std::strerror(errno);
  std::fclose(f);
  return failed ? -2 : static_cast<long>(got);
}

int user_dir_take() {
  if (g_lock_count > 0) {
    ++g_lock_count;
    return 0;
  }
  g_no_dir_said = false;
  char dir[1024];
  if (!user_dir(dir, sizeof dir)) {
    say_not_saving("there is no data folder (neither HOME nor XDG_DATA_HOME is set)");
    return 0;
  }
  if (dir[0] == 0) return 0;  // files beside the process (tests): nothing to hold
  struct stat info;
  const char* unusable = nullptr;
  if (stat(dir, &info) != 0)
    unusable = std::strerror(errno);
  else if (!S_ISDIR(info.st_mode))
    unusable = "not a directory";
  if (unusable) {
    const std::string why = std::string("cannot use the data folder ") + dir + " (" + unusable + ")";
    say_not_saving(why.c_str());
    return 0;
  }
  const std::string lock = std::string(dir) + "talvex.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    log_message(log_error, "talvex: cannot lock the data folder %s (%s): another game on it could overwrite this one's saves",
                dir, std::strerror(errno));
    return 0;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) {
      log_message(log_error, "talvex is already running with the data folder %s", dir);
      return 1;
    }
    log_message(log_error, "talvex: cannot lock the data folder %s (%s): another game on it could overwrite this one's saves",
                dir, std::strerror(e));
    return 0;
  }
  g_lock_fd = fd;
  g_lock_count = 1;
  return 0;
}

void user_dir_release() {
  if (g_lock_count == 0 || --g_lock_count > 0) return;
  if (g_lock_fd >= 0) close(g_lock_fd);  // closing drops the lock
  g_lock_fd = -1;
}
