// shell/paths.cpp - bounded path building.
#include "shell/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace {

int join(int (*dir_of)(char*, size_t), const char* name, char* out, size_t cap) {
  if (!out || cap == 0) return -1;
  out[0] = '\0';
  char dir[1024];
  if (dir_of(dir, sizeof dir) != 0) return -1;
  const size_t a = std::strlen(dir);
  const size_t b = std::strlen(name);
  if (a + b + 1 > cap) return -1;
  std::memcpy(out, dir, a);
  std::memcpy(out + a, name, b + 1);
  return 0;
}

}  // namespace

int makepath(const char* name, char* out, size_t cap) { return join(plat_exe_dir, name, out, cap); }
int userpath(const char* name, char* out, size_t cap) { return join(plat_user_dir, name, out, cap); }
