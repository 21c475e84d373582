// physics/sound.cpp - routing of the simulation's sounds.
#include "physics/sound.h"

#include "audio/audio.h"

namespace {
// A null hook sends sounds to the effect voices.
physics_sound_hook g_hook = nullptr;
void* g_user = nullptr;
}  // namespace

void physics_set_sound_hook(physics_sound_hook hook, void* user) {
  g_hook = hook;
  g_user = user;
}

void physics_play(zu_packres* sample, fixed volume) {
  if (g_hook) {
    // The hook receives every call, even one whose sample is nullptr.
    g_hook(sample, volume, g_user);
    return;
  }
  // Plays at the given volume with pitch 1.0.
  zu_samp_play_ex(sample, volume, fixed_one);
}

void physics_play_full(zu_packres* sample) {
  if (g_hook) {
    g_hook(sample, fixed_one, g_user);
    return;
  }
  zu_samp_play(sample);
}
