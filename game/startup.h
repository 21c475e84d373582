// game/startup.h - start-up and shut-down of the whole game.
//
// The entry (game/main.cpp for players, talvex-shot and the tests on the
// headless backend) opens the display, calls main_routine once, and closes
// the display. main_routine starts every subsystem in its fixed order,
// runs the logo and the title screen (the whole game), and tears everything
// down again.
#pragma once

// Creates the registry, registers IMAG and SCRP, starts audio (which
// registers SAMP and MIDI). Returns 0.
int shell_start();
// Stops audio and destroys the registry with everything it holds. Returns 0.
int shell_stop();

// The main routine. `pack` is the pack file to play, or nullptr to look for
// talvex.pak in the places of pack_search_places (shell/paths.h), with
// XDG_DATA_DIRS from the environment. Returns 0 after a normal run (also
// after a quit during the logo), or 1 when the game could not start or
// could not go on: another game holds the data folder ("talvex is already
// running with the data folder DIR"), no pack was found (every place tried is listed on
// stderr), the pack could not be opened or is damaged, or a screen found a
// picture, sound or level missing or damaged (each with a line on stderr
// naming the pack and what is wrong).
int main_routine(const char* pack = nullptr);

// The first and last part of main_routine, for a run that shows other
// screens (the level preview): open_run finds and opens the pack, checks
// its pictures and sounds, loads the instrument map, starts `song` (a MIDI
// resource, or nullptr for none), builds the catalogue, reads the settings;
// 0, or 1 as main_routine (everything is released again then). close_run
// releases what open_run made.
int open_run(const char* pack, const char* song);
void close_run();

// The pack open_run would open: `pack` when given, else the first of the
// search places that holds one (as main_routine); nullptr after listing
// every place tried on stderr.
const char* game_pack_path(const char* pack);
