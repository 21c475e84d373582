// audio/synth.h - the sample-based synthesizer: 16 MIDI channels with up to
// 32 sounding notes each, the pitch table, the multi-tap echo and the master
// music volume.
//
// The sequencer (audio/song.h) applies events to the channels and calls
// zu_midi_synth for the spans between them, inside the refill, with the lock
// held. Song start resets the channels and clears the echo history;
// zu_music_volume (audio/audio.h) sets the master volume from the game thread.
#pragma once

#include <cstdint>

constexpr int channel_count = 16;
constexpr int max_notes = 32;  // a further note on is dropped
constexpr uint8_t no_note = 0xFF;

struct note {
  int position;       // 24.8: frame index * 256
  int key;            // MIDI key 0..127
  int volume;         // current, velocity units
  int volume_target;  // velocity units
  int released;       // non-zero once a note off came
};

struct channel {
  uint8_t key_map[128];  // per key, the slot of the note it holds (repeat instruments), or no_note
  note notes[max_notes];  // slots 0..note_count-1 sound
  int note_count;
  int pitch_bend;  // 0x8000 = no bend, 30720..34815
  int program;     // index into the instrument map
  int volume;      // effective volume, (controller-7 volume * master) >> 8
  int c7_volume;   // last controller-7 value, 127 after song start
};

extern channel midi_channels[channel_count];
// Master music volume, 0..256 (256 = full).
extern int master_volume;

// For key k, floor(32768 * 2^((k - 60) / 12)): key 60 is 32768, 72 is 65536,
// 48 is 16384; keys 0..7 follow the same formula (key 0 is 1024).
extern const int32_t pitch_table[128];

struct echo_tap {
  int delay;  // output samples
  int gain;   // 1/256
};
constexpr int echo_tap_count = 7;
extern const echo_tap echo_taps[echo_tap_count];
constexpr int echo_length = 65536;
// The dry music of the last 65536 samples, and the next write index.
extern int16_t echo_history[echo_length];
extern int echo_write;

// How many 16-bit sums wrapped around in the synthesizer since program
// start: per output sample, the sum of all note terms counts once and the
// echo sum counts once. Only tools and tests read it (headroom checks).
extern uint64_t synth_wrap_count;

// Mixes every sounding note of every channel into the n samples of span
// (16-bit wrap-around), removes the notes that ended, then applies the echo
// and the final shift by 3. n may be 0 (then only ended notes are removed).
void zu_midi_synth(int n, int16_t* span);

// Song start's channel reset: program 0, controller-7 volume 127, effective
// volume from the master, no bend, no notes, empty key maps. Lock held.
void reset_channels();
// Clears the echo history (the write index stays). Lock held.
void clear_echo();
