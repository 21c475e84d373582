// ui/fade.h - fading the frame and the music together, to dark or from
// dark. Game thread only.
#pragma once

enum fade_way { fade_to_dark, fade_from_dark };

// The shade `elapsed` ticks into a fade of `duration` ticks (duration > 0,
// elapsed >= 0): 256 is full brightness, 0 dark. To dark it falls from 256
// as 256 - elapsed * 256 / duration, from dark it rises as
// elapsed * 256 / duration; either way it stays within 0..256.
int fade_shade(fade_way way, int elapsed, int duration);

// Darkens back_buffer to that shade and sets the music volume to match
// (shade * 256). Returns the shade.
int fade_frame(fade_way way, int elapsed, int duration);
