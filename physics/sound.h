// physics/sound.h - the sounds of the simulation.
//
// Contacts and the outcome rules play their sounds through these two calls,
// which hand them to the effect voices (audio/audio.h). A tool or test may
// install a hook: it then receives every sound instead of the voices,
// including sounds whose handle is nullptr (a name the pack lacks), which
// the voices would drop. Tools that step levels many times install a hook
// that does nothing. Game thread only.
#pragma once

#include <cstdint>

#include "base/fixed.h"

struct zu_packres;

// A contact sound at the given volume (1.0 and above play at 1.0), pitch 1.0.
void physics_play(zu_packres* sample, fixed volume);
// A rule's sound at volume 1.0 and pitch 1.0 (zu_samp_play).
void physics_play_full(zu_packres* sample);

// volume is the value passed to physics_play, or 65536 for physics_play_full.
using physics_sound_hook = void (*)(zu_packres* sample, fixed volume, void* user);
// nullptr restores playing through the voices.
void physics_set_sound_hook(physics_sound_hook hook, void* user);
