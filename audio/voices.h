// audio/voices.h - the 64 effect voices.
//
// Each voice plays one SAMP resource from its start, with a volume and a
// pitch that glide linearly to their targets over one block, once or in a
// loop. The game thread claims voices (zu_samp_play / zu_samp_play_ex in
// audio/audio.h) and moves their targets; the refill mixes them on the
// device thread with zu_voices_mix.
#pragma once

#include <cstdint>

struct zu_packres;

constexpr int voice_count = 64;

struct voice {
  int64_t position;       // source frame * 65536 (48.16)
  int32_t pitch;          // 16.16 source frames per output sample
  int32_t pitch_target;   // 16.16
  int32_t volume;         // 16.16 gain, 65536 = unity
  int32_t volume_target;  // 16.16
  int loop;               // non-zero: wrap at the sample's end
  zu_packres* sample;     // nullptr: the voice is free
};

// Adds every playing voice into the n samples of block, voices in index
// order: per output sample the term (frame * (vol >> 12)) >> 12, cut to 16
// bits, is added with 16-bit wrap-around (no saturation). Ramps run over the
// n samples and end on their targets. A one-shot voice is freed when it
// passes the end of its sample, and so is a voice whose sample has no data.
// Runs inside the refill (lock held); tests may call it directly.
void zu_voices_mix(int16_t* block, int n);

// A copy of voice `index` (0..63), taken under the lock; a free, zeroed
// voice for an index out of range. For tests and tools.
voice voice_state(int index);
// Number of voices in use. For tests and tools.
int voices_in_use();
