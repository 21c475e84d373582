// tests/physics/busy_level.h - a level that exercises every part of the
// physics at once: slings on axles and falling free, fixed pots, a pole,
// chains, heavy and light balls, carried pins, a springy platform, a moving
// platform, a hidden-layer platform and a ground strip; plus a cut list.
#pragma once

#include <vector>

#include "tests/world/level_bytes.h"

namespace level_test {

struct timed_cut {
  int step;
  int slot;
};

inline byte_block busy_level() {
  level_bytes l;
  l.rig(5, px(120), px(140), 0, 1);       // 0: long sling on an axle
  l.rig(2, px(36), px(272), 0, 2);        // 1: blue pot, fixed
  l.rig(0, px(190), px(272), 0, 2);       // 2: red pot, fixed
  l.rig(6, px(120), px(205), 19661, 1);   // 3: board on an axle, tilted 0.3
  l.rig(4, px(205), px(60), 0, 0);        // 4: short sling, free: falls away
  l.rig(-1, 0, 0, 0, 0);                  // 5: empty

  l.node(0, px(40), px(20));               // 0 pin
  l.node(0, px(120), px(20));              // 1 pin
  l.node(0, px(200), px(20));              // 2 pin
  l.node(1, px(40), px(80));               // 3 blue
  l.node(3, px(120), px(80));              // 4 red
  l.node(2, px(200), px(92));              // 5 gold
  l.node(4, px(100), px(112));             // 6 steel
  l.node(5, px(140), px(100));             // 7 heavy
  l.node(6, px(62), px(130));              // 8 green
  l.node(7, px(178), px(128));             // 9 purple
  l.node(0, px(-28), 0, 0);                // 10 pin on the sling
  l.node(0, px(28), 0, 0);                 // 11 pin on the sling
  l.node(1, px(92), px(180));              // 12 blue
  l.node(0, 0, 0, 4);                      // 13 pin on the falling sling
  l.node(8, px(205), px(100));             // 14 a ball of no colour
  l.node(-1, 0, 0);                        // 15 empty

  l.image(12, px(120), px(305), 0);                            // ground
  l.image(10, px(120), px(160), 0);                            // background
  l.image(24, px(120), px(250), 2);                            // springy platform
  l.image(1, px(30), px(200), 9, 13107, 0, 0, 200);            // moving platform
  l.image(8, px(205), px(205), 8);                             // outline only

  l.rope(0, 0, 3, px(55), px(60));
  l.rope(1, 1, 4, px(60), px(60));
  l.rope(3, 2, 5, px(70), px(72));
  l.rope(2, 3, 6, px(70), px(70));
  l.rope(0, 4, 7, px(30), px(32));
  l.rope(1, 0, 8, px(100), px(112));
  l.rope(0, 2, 9, px(100), px(110));
  l.rope(3, 10, 6, px(40), px(45));
  l.rope(0, 11, 12, px(50), px(60));
  l.rope(0, 13, 14, px(40), px(40));
  l.rope(-1, 0, 1, 0, 0);
  return l.build();
}

inline std::vector<timed_cut> busy_cuts() {
  return {{60, 1}, {150, 0}, {150, 3}, {400, 5}, {700, 2}, {900, 6}, {1200, 7}, {1500, 8}};
}

}  // namespace level_test
