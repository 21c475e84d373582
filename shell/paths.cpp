// shell/paths.cpp - bounded path building and the pack's search order.
#include "shell/paths.h"

#include <cstdio>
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

// Appends dir (length n, a '/' added when missing), `sub` and `name` as the
// next place, unless it does not fit or is already there.
void add_place(pack_places* out, const char* dir, size_t n, const char* sub, const char* name) {
  if (out->count >= pack_places_max || n == 0) return;
  char path[pack_path_max];
  const bool slash = dir[n - 1] == '/';
  const int written = std::snprintf(path, sizeof path, "%.*s%s%s%s", static_cast<int>(n), dir, slash ? "" : "/",
                                    sub, name);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return;
  for (int i = 0; i < out->count; ++i)
    if (std::strcmp(out->path[i], path) == 0) return;
  std::memcpy(out->path[out->count++], path, static_cast<size_t>(written) + 1);
}

}  // namespace

int makepath(const char* name, char* out, size_t cap) { return join(plat_exe_dir, name, out, cap); }
int userpath(const char* name, char* out, size_t cap) { return join(plat_user_dir, name, out, cap); }

int pack_search_places(const char* exe_dir, const char* data_dirs, const char* name, pack_places* out) {
  out->count = 0;
  if (exe_dir && exe_dir[0]) {
    size_t n = std::strlen(exe_dir);
    add_place(out, exe_dir, n, "", name);
    // The parent of the executable's directory: drop trailing '/'s, then the
    // last component ("/usr/games/" -> "/usr/").
    while (n > 1 && exe_dir[n - 1] == '/') --n;
    while (n > 0 && exe_dir[n - 1] != '/') --n;
    if (n > 0) add_place(out, exe_dir, n, "share/talvex/", name);
  }
  const char* list = data_dirs && data_dirs[0] ? data_dirs : "/usr/local/share/:/usr/share/";
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ':');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > 0 && p[0] == '/') add_place(out, p, n, "talvex/", name);
    p += n;
    if (*p == ':') ++p;
  }
  return out->count;
}

int find_pack(const pack_places& places) {
  for (int i = 0; i < places.count; ++i) {
    if (FILE* f = std::fopen(places.path[i], "rb")) {
      std::fclose(f);
      return i;
    }
  }
  return -1;
}
