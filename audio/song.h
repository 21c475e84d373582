// audio/song.h - the current song and the sequencer that plays it.
//
// zu_midi_play (audio/audio.h) copies a MIDI resource into the song's own
// buffer on the game thread; the sequencer, zu_midi_render, reads its events
// at their times inside the refill and applies them to the channels of
// audio/synth.h, synthesizing the spans between events. Only the last MTrk
// chunk of a file plays, and it loops for ever.
//
// Malformed songs are contained: no read ever leaves the copy; running out of
// data acts as an end of track; a pass through the track that yields no
// event, or takes no time, before it would start again stops the song
// (play position -1), so the device thread never spins.
#pragma once

#include <cstdint>
#include <vector>

struct song_state {
  std::vector<uint8_t> data;  // the private copy; grows to the largest song, never shrinks
  int size = 0;               // bytes of data in use
  int position = -1;          // next byte to read; -1: no song
  int track_start = 0;        // first event of the played track
  int pending_wait = 0;       // output samples before the next event is read
  int running_status = -1;    // status of the last event
  int samples_per_tick = 40;  // output samples per song tick
  int format = 0;             // MThd values; division 0 means no MThd seen
  int track_count = 0;
  int division = 0;
  // Guards against tracks that would loop without progress.
  int pass_events = 0;     // events applied since the track (re)started
  bool pass_time = false;  // whether any output time passed since then
};

extern song_state g_song;

// Adds n samples of music into block: events are applied at their times,
// the synthesizer fills the spans between them. Nothing while no song plays.
// Runs inside the refill (lock held); tests may call it directly.
void zu_midi_render(int n, int16_t* block);

// Back to program start: no song, 40 samples per tick, no running status,
// channels reset, echo cleared. For tests and tools (takes the lock).
void zu_midi_reset();
