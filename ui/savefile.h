// ui/savefile.h - replacing a small file in the per-user data directory
// in one piece, and keeping that directory to one game at a time.
//
// Settings, profiles and the remembered window are written to a temporary
// file beside the target ("<name>.<pid>-<n>.tmp", created exclusively, so
// no two writers ever share one), flushed to the disk, then renamed over
// the old file, and the directory is synced so the rename itself survives a
// power cut; a crash, a full disk or a failed write never leaves a truncated
// or empty file behind. Every file is read through open_regular_file
// (base/file.h): a FIFO, device or directory in a file's place never blocks
// the game. Game thread only.
#pragma once

#include <cstddef>

// Writes `size` bytes as the file `name` in the per-user data directory.
// Returns 0, or -1 after logging "ERROR: couldn't write <path>: <reason>"
// (level 2, the reason being the system's, such as "No space left on
// device"); the old file, if any, is then left as it was. Without a data
// directory nothing is written and nothing more is said (user_dir_take has
// said it once).
int save_user_file(const char* name, const void* data, size_t size);

// The most copies kept aside per file: "<name>.bad" (the oldest),
// "<name>.bad1" ... "<name>.bad9" (the newest).
constexpr int kept_aside_max = 10;

// Moves the file `name` of the per-user data directory aside, to the first
// free name of "<name>.bad", "<name>.bad1" ... "<name>.bad9"; when all ten
// are taken the oldest is dropped and the others move down one, so a file
// the game cannot read is never overwritten and old copies never stop a
// save. Logs (level 2, so it reaches stderr) "<path> cannot be read (<why>);
// kept as <new path>". Returns 0, or -1 after logging why it could not be
// moved (the file is then left where it was).
int keep_user_file_aside(const char* name, const char* why);

// Reads up to `cap` bytes of the file `name` of the per-user data directory.
// Returns the number of bytes read, cap + 1 when the file is longer than
// `cap`; -1 when there is no such file (or no data directory), -2 when it
// exists but cannot be read (a directory, FIFO or device in its place, no
// permission), with `*why` (when given) saying which.
long read_user_file(const char* name, void* out, size_t cap, const char** why = nullptr);

// Takes the per-user data directory for this process at start-up: an
// advisory lock on its file "talvex.lock", so a second game on the same
// directory cannot overwrite the first one's profiles. Returns 0 when this
// process holds it (taking it again only counts), 1 when another game holds
// it (after logging "talvex is already running with the data folder DIR"),
// or 0 after saying once on stderr why nothing will be saved (no data
// directory, one that cannot be used) or why it cannot be locked: the game
// plays on. user_dir_release undoes one user_dir_take.
int user_dir_take();
void user_dir_release();

// Test hook: while set, the next writes stop after the temporary file was
// written and before the rename, as a crash at that moment would (the
// write reports failure and the temporary file stays).
void savefile_fail_before_rename(bool on);
