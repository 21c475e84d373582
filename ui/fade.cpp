// ui/fade.cpp - the one fade of the screens.
#include "ui/fade.h"

#include "audio/audio.h"
#include "shell/frame.h"

// Integer division truncates: to dark, elapsed 2500 of 10000 gives part 64 and shade 192. Elapsed
// past duration is clamped to 0 or 256.
int fade_shade(fade_way way, int elapsed, int duration) {
  const int part = (elapsed * 256) / duration;
  int shade = way == fade_to_dark ? 256 - part : part;
  if (shade < 0) shade = 0;
  if (shade > 256) shade = 256;
  return shade;
}

int fade_frame(fade_way way, int elapsed, int duration) {
  const int shade = fade_shade(way, elapsed, duration);
  darken(shade);
  // Full shade 256 maps to volume 65536.
  zu_music_volume(shade * 256);
  return shade;
}
