// audio/shared.h - what the game thread and the sound device's thread share.
//
// One lock keeps the two threads apart: the refill holds it for a whole
// block, and every game-thread call that changes voices, the song, the
// channels, the instrument map, the volume or the switches holds it while it
// writes. Work that reads the pack (song bytes, the map script, sample
// objects) is done before the lock is taken, so the refill never waits on
// file access and never touches the file or the heap itself.
//
// The routines that run inside the refill (zu_voices_mix, zu_midi_render,
// zu_midi_synth) do not take the lock; tests and tools that call them
// directly do so from one thread.
#pragma once

#include <mutex>

std::mutex& audio_lock();

// The music and effect switches (audio/output.cpp), 1 = on; written under
// the lock by zu_music_enable / zu_sfx_enable, read by the refill.
extern int g_music_on;
extern int g_sfx_on;

// The device thread must not write to stderr, so the sequencer queues the
// program numbers of "no sample" program changes here (lock held or single
// thread); the game thread logs them on its next locked audio call, or when
// audio_flush_diagnostics is called. At most 16 wait; more are dropped.
void audio_defer_no_sample(int program);
// Logs and forgets the queued diagnostics. Game thread, lock not held.
void audio_flush_diagnostics();
