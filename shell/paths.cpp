// shell/paths.cpp - bounded path building and the pack's search order.
#include "shell/paths.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "platform/platform.h"

namespace {

// Returns -1 when the directory cannot be read or the result does not fit. "/game/" plus "ab"
// needs 9 bytes, so a cap of 8 fails, leaving out empty.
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
// next place, unless it is already there.
void add_place(pack_places* out, const char* dir, size_t n, const char* sub, const char* name) {
  // An empty directory adds no place.
  if (n == 0) return;
  std::string path(dir, n);
  if (dir[n - 1] != '/') path += '/';
  path += sub;
  path += name;
  // A repeated path is dropped, so count stays the number of distinct places.
  for (const std::string& p : out->path)
    if (p == path) return;
  out->path.push_back(path);
  out->count = static_cast<int>(out->path.size());
}

}  // namespace

int makepath(const char* name, char* out, size_t cap) { return join(plat_exe_dir, name, out, cap); }
int userpath(const char* name, char* out, size_t cap) { return join(plat_user_dir, name, out, cap); }

// All three lists are cleared, so a second call starts fresh.
int pack_search_places(const char* exe_dir, const char* data_dirs, const char* name, pack_places* out) {
  out->count = 0;
  out->path.clear();
  out->why.clear();
  if (exe_dir && exe_dir[0]) {
    size_t n = std::strlen(exe_dir);
    add_place(out, exe_dir, n, "", name);
    // The parent of the executable's directory: drop trailing '/'s, then the
    // last component ("/usr/games/" -> "/usr/").
    while (n > 1 && exe_dir[n - 1] == '/') --n;
    while (n > 0 && exe_dir[n - 1] != '/') --n;
    // Only an absolute directory keeps a '/' here. "/usr/games/" gives "/usr/share/talvex/name"; a
    // bare "games/" adds nothing.
    if (n > 0) add_place(out, exe_dir, n, "share/talvex/", name);
  }
  const char* list = data_dirs && data_dirs[0] ? data_dirs : "/usr/local/share/:/usr/share/";
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ':');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Empty and relative entries are skipped. "a::/opt" adds only "/opt/talvex/name", with the '/'
    // added by add_place.
    if (n > 0 && p[0] == '/') add_place(out, p, n, "talvex/", name);
    p += n;
    if (*p == ':') ++p;
  }
  return out->count;
}

int find_pack(pack_places& places) {
  places.why.clear();
  for (int i = 0; i < places.count; ++i) {
    const char* why = nullptr;
    // Only opening is checked; the file is closed at once.
    if (FILE* f = open_regular_file(places.path[static_cast<size_t>(i)].c_str(), &why)) {
      std::fclose(f);
      return i;
    }
    // One reason per place that failed. On success why has i entries; on -1 it has count entries.
    places.why.emplace_back(why ? why : "cannot be opened");
  }
  return -1;
}
