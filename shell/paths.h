// shell/paths.h - where the game's files are.
//
// The pack lives beside the executable; settings and profiles live in the
// per-user data directory (an installed game's own directory is not
// writable). Both build a path into a bounded buffer; a path that does not
// fit is an error (-1) and leaves `out` as an empty string.
#pragma once

#include <cstddef>

// The executable's directory followed by `name` (used for "talvex.pak").
int makepath(const char* name, char* out, size_t cap);
// The per-user data directory followed by `name` ("config.dat", "save.000").
int userpath(const char* name, char* out, size_t cap);
