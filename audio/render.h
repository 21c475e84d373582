// audio/render.h - offline rendering of songs and effects, through the same
// sequencer, synthesizer, voice mixer and refill as the game.
//
// Used by the talvex-render tool and by content tests to review songs and
// check their headroom. Runs on the calling thread; no device is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zu_packres;

// An effect started at a given output sample (0 = the first).
struct render_effect {
  zu_packres* sample;
  int64_t at;
};

struct render_stats {
  int64_t limit_hits;   // output samples equal to -32768 or 32767 after the doubling
  int64_t synth_wraps;  // 16-bit sums that wrapped in the synthesizer
};

// Renders `samples` output samples (22050 per second) of `song` (a MIDI
// resource; nullptr renders effects alone) into `out`, mixing in the
// effects at their times. Needs g_registry with the song's pack and an
// instrument map loaded (zu_midi_loadmap). Starts from a clean song state
// (40 samples per tick, no running status), full master volume, music and
// effects on, all voices free. Returns 0, or the negative result of
// zu_midi_play (-1 no map, -2 no song, -3 empty).
int render_song(zu_packres* song, int64_t samples, const std::vector<render_effect>& effects,
                std::vector<int16_t>& out, render_stats* stats);

// Writes 22050 Hz mono 16-bit PCM as a WAV file. Returns 0, or -1.
int write_wav(const std::string& path, const std::vector<int16_t>& samples);
