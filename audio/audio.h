// audio/audio.h - the game's sound: the output device and its two blocks,
// 64 effect voices, sample resources, songs, the instrument map, and the
// sequencer and synthesizer with its echo.
//
// The refill runs on the device's thread; every call below may be made from
// the game thread at any moment (the audio layer keeps the two apart).
// Volumes and pitches are 16.16 fixed (65536 = 1.0).
#pragma once

#include <cstdint>

struct zu_packres;

// ---- output (device, switches) ----
// Registers SAMP and MIDI, opens the sound device, frees all voices.
// Returns 0, or -1 when no sound device could be opened (the types are
// registered all the same, and the game then runs silent).
int zu_audio_open();
// Stops the device; no refill runs after this returns.
void zu_audio_close();
// One block refill in the fixed order: zero, music, effects, doubling.
// Called by the device (the platform backend) for each block.
void zu_audio_refill(int16_t* block, int count);
void zu_music_enable(int on);
void zu_sfx_enable(int on);

// ---- samples (SAMP load and unload routines) ----
int zu_samp_load(zu_packres* res);
int zu_samp_unload(zu_packres* res);

// ---- effect voices ----
// Plays a sample in the lowest free voice; returns the voice (0..63) or -1.
int zu_samp_play(zu_packres* sample);
int zu_samp_play_ex(zu_packres* sample, int32_t volume, int32_t pitch);
int zu_voice_set_volume(int voice, int32_t volume);
int zu_voice_set_pitch(int voice, int32_t pitch);
int zu_voice_set_loop(int voice, int on);
int zu_voice_stop(int voice);
void zu_voice_stop_all();
void zu_voices_reset();

// ---- music ----
// Loads the instrument map script (nullptr: does nothing).
void zu_midi_loadmap(zu_packres* script);
// Makes the resource the current song: 0, or -1 no map, -2 no entry, -3 empty.
int zu_midi_play(zu_packres* song);
// Master music volume, 0..65536.
void zu_music_volume(int32_t volume);
