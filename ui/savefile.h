// ui/savefile.h - replacing a small file in the per-user data directory
// in one piece.
//
// Settings and profiles are written to a temporary file beside the target
// ("<name>.tmp"), flushed to the disk, then renamed over the old file, and
// the directory is synced so the rename itself survives a power cut; a
// crash, a full disk or a failed write never leaves a truncated or empty
// file behind. Game thread only.
#pragma once

#include <cstddef>

// Writes `size` bytes as the file `name` in the per-user data directory.
// Returns 0, or -1 after logging "ERROR: couldn't write %s" (level 2); the
// old file, if any, is then left as it was.
int save_user_file(const char* name, const void* data, size_t size);

// Moves the file `name` of the per-user data directory aside, to the first
// free name of "<name>.bad", "<name>.bad1" ... "<name>.bad99", so a file the
// game cannot read is never overwritten. Logs (level 2, so it reaches stderr)
// "<path> cannot be read (<why>); kept as <new path>". Returns 0, or -1 after
// logging why it could not be moved (the file is then left where it was).
int keep_user_file_aside(const char* name, const char* why);

// Reads up to `cap` bytes of the file `name` of the per-user data directory.
// Returns the number of bytes read, cap + 1 when the file is longer than
// `cap`; -1 when there is no such file, -2 when it exists but cannot be read
// (a directory in its place, no permission).
long read_user_file(const char* name, void* out, size_t cap);

// Test hook: while set, the next writes stop after the temporary file was
// written and before the rename, as a crash at that moment would (the
// write reports failure and the temporary file stays).
void savefile_fail_before_rename(bool on);
