// base/file.cpp - the non-blocking, regular-file-only open.
#include "base/file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the kind of a non-regular file for the caller's message; any type not matched gets the
// generic text.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

}  // namespace

FILE* open_regular_file(const char* path, const char** why) {
  const char* reason = nullptr;
  FILE* f = nullptr;
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; O_CLOEXEC keeps the
  // descriptor out of child processes.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = errno == ENOENT ? "no such file" : std::strerror(errno);
  } else {
    struct stat info;
    if (fstat(fd, &info) != 0) {
      reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
      reason = kind_of(info.st_mode);
      // errno is set after kind_of so the caller sees EISDIR for a directory and EINVAL for any
      // other non-regular kind.
      errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else {
      // Reads of a regular file never block; the flag is dropped all the same.
      const int flags = fcntl(fd, F_GETFL);
      if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      f = fdopen(fd, "rb");
      if (f) {
        // The stream now owns the descriptor, so -1 keeps the close below from closing it a second
        // time.
        fd = -1;
      } else {
        reason = std::strerror(errno);
      }
    }
    if (fd >= 0) {
      // close may change errno; saving it keeps the errno of the failure that led here.
      const int saved = errno;
      close(fd);
      errno = saved;
    }
  }
  if (why) *why = reason;
  return f;
}
