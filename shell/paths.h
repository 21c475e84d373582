// shell/paths.h - where the game's files are.
//
// The pack is looked for in a fixed order of places (pack_search_places);
// settings and profiles live in the per-user data directory (an installed
// game's own directory is not writable). Paths are built into bounded
// buffers; a path that does not fit is an error (-1) and leaves `out` as an
// empty string. Game thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The executable's directory followed by `name`.
int makepath(const char* name, char* out, size_t cap);
// The per-user data directory followed by `name` ("config.dat", "save.000").
int userpath(const char* name, char* out, size_t cap);

// The places a pack file called `name` is looked for, in order:
//   1. beside the executable (`exe_dir`, ending in '/');
//   2. share/talvex/ beside the executable's parent directory (an install
//      tree: PREFIX/bin/talvex finds PREFIX/share/talvex/), so a moved tree
//      still works;
//   3. talvex/ under each absolute directory of `data_dirs`, a list
//      separated by ':' as in XDG_DATA_DIRS (nullptr or empty: the default
//      "/usr/local/share/:/usr/share/"), every one of them.
// A place that repeats an earlier one is left out. Returns the number of
// places. Called once at start-up (the lists are allocated).
constexpr size_t pack_path_max = 1024;  // the executable's directory
struct pack_places {
  int count;
  std::vector<std::string> path;
  // After find_pack: why each place tried was not taken ("no such file",
  // "a FIFO, not a regular file", ...), one per place before the one found.
  std::vector<std::string> why;
};
int pack_search_places(const char* exe_dir, const char* data_dirs, const char* name, pack_places* out);

// The index of the first place holding a regular file that can be opened
// (checked without blocking), or -1; `why` says what each place tried held.
int find_pack(pack_places& places);
