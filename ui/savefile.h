// ui/savefile.h - replacing a small file in the per-user data directory
// in one piece.
//
// Settings and profiles are written to a temporary file beside the target
// ("<name>.tmp"), flushed to the disk, then renamed over the old file, so a
// crash, a full disk or a failed write never leaves a truncated or empty
// file behind. Game thread only.
#pragma once

#include <cstddef>

// Writes `size` bytes as the file `name` in the per-user data directory.
// Returns 0, or -1 after logging "ERROR: couldn't write %s" (level 2); the
// old file, if any, is then left as it was.
int save_user_file(const char* name, const void* data, size_t size);

// Test hook: while set, the next writes stop after the temporary file was
// written and before the rename, as a crash at that moment would (the
// write reports failure and the temporary file stays).
void savefile_fail_before_rename(bool on);
