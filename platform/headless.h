// platform/headless.h - controls of the headless backend, for tests and tools.
//
// The headless backend needs no display and no sound device. Its counter runs
// at 10000 counts per second (one count is one game tick) and advances by a
// fixed number of ticks at every plat_present, which also counts frames.
// A scripted tape delivers stylus, focus and quit messages when a given
// frame has been presented. Every presented frame can be kept or handed to
// a hook; audio blocks are pulled as the virtual clock passes them.
//
// Call headless_reset before each run; it forgets the tape, the frames, the
// hooks and the directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Forget everything: clock 0, frame 0, no tape, no hooks, no open display,
// default 166 ticks per frame, directories "./".
void headless_reset();

// Ticks added to the virtual clock at every present (from now on).
void headless_set_ticks_per_frame(int ticks);

// Advances the clock without a frame (for tests of frame_ticks).
void headless_advance_clock(uint64_t ticks);

// Queues a message to be delivered once `frame` frames have been presented
// (frame 0: before the first present). Messages of one frame keep their order.
void headless_script(int frame, plat_message_kind kind, int x = 0, int y = 0);
// Number of tape messages not yet delivered.
int headless_script_pending();

// Frames presented so far (shown or not).
int headless_frame_count();
// The last frame shown, or empty when none was shown.
const std::vector<uint16_t>& headless_last_frame();
// Called for every present with the frame index (from 0) and the pixels
// (nullptr when the game had no focus).
using headless_frame_hook = void (*)(int frame, const uint16_t* pixels, void* user);
void headless_set_frame_hook(headless_frame_hook hook, void* user);

// Directories the game sees (each gets a trailing '/' added if missing).
void headless_set_exe_dir(const std::string& dir);
void headless_set_user_dir(const std::string& dir);

// Audio: when `auto_pull` is on (the default), every present pulls as many
// 2048-sample blocks as the clock has passed since the device was opened.
// Each pulled block goes to the sink, if one is set.
using headless_audio_sink = void (*)(const int16_t* block, int count, void* user);
void headless_set_audio_sink(headless_audio_sink sink, void* user);
void headless_set_audio_auto_pull(bool on);
// Pulls one block by hand into `block` (2048 samples). Returns 0, or -1
// when no device is open.
int headless_audio_pull(int16_t* block);
// Whether plat_audio_open succeeded and plat_audio_close was not yet called.
bool headless_audio_is_open();
// Makes the next plat_audio_open fail (to test a missing sound device).
void headless_fail_audio_open(bool fail);
// Makes the next plat_open_display fail.
void headless_fail_display_open(bool fail);
