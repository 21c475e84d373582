// tools/shot/shot.h - runs the real game (main_routine, a level link, or a
// level file in the preview) on the headless backend from a script, keeping
// named frames and all the audio.
//
// Script lines (one command a line, '#' starts a comment):
//   ticks N      ticks per frame from here on (default 166)
//   wait N       N frames
//   down X Y / move X Y / up X Y   stylus messages at this point
//   tap X Y      down here, up one frame later (the script moves on a frame)
//   key K        a key press: esc, enter, backspace, space, or one printable
//                character (the script stays on its frame)
//   shot NAME    the last frame presented before this point, as NAME
//   focus lost / focus gained   the window lost or regained the focus
//   quit         the system's quit message
// When the script ends the game gets the quit message (again every frame
// until it has ended).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct shot_script {
  struct event {
    int frame;
    int kind;  // plat_message_kind
    int x, y;
  };
  std::vector<event> events;                       // in script order
  std::map<int, int> ticks;                        // frame -> ticks per frame from then on
  std::vector<std::pair<int, std::string>> shots;  // frame cursor, name
  int end_frame = 0;                               // the cursor after the last line
};

// Parses a script. Returns 0, or -1 with `error` naming the line (also for
// a script longer than 16777216 frames).
int shot_parse(const std::string& text, shot_script& out, std::string& error);

struct shot_run_result {
  int status = 0;                                           // main_routine's result
  int frames = 0;                                           // frames presented
  std::map<std::string, std::vector<uint16_t>> shots;       // 240 x 320 frames
  std::vector<int16_t> audio;                               // 22050 Hz mono
};

// Runs the game once: the pack is found in `pack_dir` (as "talvex.pak"),
// settings and profiles in `data_dir`. Resets the headless backend first.
// With a level link in `link` the run plays that link on its own
// (game/link_play.h) in place of the whole game, as the browser's game page
// does when its address holds "#level=...". With a level text file in
// `level` the run plays that level from its first frame through the level
// preview (game/preview.h, without its measures) in place of the whole game.
shot_run_result shot_run(const shot_script& script, const std::string& pack_dir,
                         const std::string& data_dir, const std::string& link = {},
                         const std::string& level = {});
