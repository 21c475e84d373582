// shell/paths.h - where the game's files are.
//
// The pack is looked for in a fixed order of places (pack_search_places);
// settings and profiles live in the per-user data directory (an installed
// game's own directory is not writable). Paths are built into bounded
// buffers; a path that does not fit is an error (-1) and leaves `out` as an
// empty string. Game thread only.
#pragma once

#include <cstddef>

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
//      "/usr/local/share/:/usr/share/").
// A place whose path would not fit, or that repeats an earlier one, is
// left out. Returns the number of places.
constexpr int pack_places_max = 16;
constexpr size_t pack_path_max = 1024;
struct pack_places {
  int count;
  char path[pack_places_max][pack_path_max];
};
int pack_search_places(const char* exe_dir, const char* data_dirs, const char* name, pack_places* out);

// The index of the first place holding a readable file, or -1.
int find_pack(const pack_places& places);
