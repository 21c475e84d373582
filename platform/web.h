// platform/web.h - what the browser backend offers the game's browser entry
// (game/web_main.cpp) beyond the platform interface. Game thread only.
#pragma once

// After a game has ended: shows the page's end screen ("Tap to play
// again") and waits, with the game suspended, until the player taps it.
// Returns 1 then: the caller starts another game in the same page. With a
// nonzero `status` (the game could not start or go on) the page says so and
// offers no other game; the call returns 0 at once.
int web_end_screen(int status);
