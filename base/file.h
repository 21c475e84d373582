// base/file.h - opening a file to read it, never blocking and never taking a
// FIFO, a device or a directory for one.
//
// Every file the game and its tools read (the pack, settings, profiles, the
// remembered window, tool inputs) is opened here: the file is opened without
// blocking (a FIFO with no writer would otherwise hang the open for ever),
// then checked to be a regular file. Any thread.
#pragma once

#include <cstdio>

// Opens `path` for binary reading. Returns the stream, or nullptr with
// `*why` (when `why` is not nullptr) set to a short reason for a message,
// such as "no such file", "a directory, not a file", "a FIFO, not a regular
// file" or the system's own text ("Permission denied"), and errno set
// (ENOENT when there is no such file).
FILE* open_regular_file(const char* path, const char** why);
