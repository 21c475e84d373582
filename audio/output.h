// audio/output.h - the audio system as a whole, beyond audio/audio.h.
#pragma once

// Puts every piece of audio state back to program start: voices free, no
// song, no instrument map, switches on, master volume full, 40 samples per
// tick. For tests and tools that build a fresh registry (the map and the
// voices refer to resources of the old one). Not while a device runs.
void zu_audio_reset();

// Whether the music and effect switches are on.
int zu_music_enabled();
int zu_sfx_enabled();
