// tools/solve/levelsim.h - runs a compiled level through the game's own
// loader and physics without a pack or a window: for talvex-solve and the
// level tests.
//
// The catalogue is built without resources (pictures and sounds are none;
// every physical constant is there). A cut at step S is applied just before
// world step S (steps count from 0), the way the gameplay screen deletes a
// rope between two steps.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/writer.h"
#include "base/fixed.h"

// Builds the catalogue once (without resources) and silences the log.
void ls_init();

// A saved state of the running world, restorable while the same level
// stays loaded in ls_session.
struct ls_snapshot {
  struct node_state {
    bool present;
    int32_t scored;
    fixed_vec position, velocity;
  };
  struct rope_state {
    bool present;
    fixed rest, previous;
  };
  struct rig_state {
    bool present;
    fixed_vec position, velocity;
    fixed angle, angular_velocity;
    int32_t cos, sin;
  };
  struct image_state {
    bool present;
    fixed_vec position;
  };
  std::vector<node_state> nodes;
  std::vector<rope_state> ropes;
  std::vector<rig_state> rigs;
  std::vector<image_state> images;
  int outcome = 0;
  int step = 0;
};

// One loaded level. Only one session runs at a time (the world is global).
class ls_session {
 public:
  // Loads the level bytes into the world; false when the loader refuses.
  bool load(const byte_block& level);
  // One world step.
  void step();
  // Cuts the rope in a slot (the scissors); false if the slot was empty.
  bool cut(int slot);
  // A player's tap then the scissors: the rope rope_pick selects is cut.
  // Returns the slot cut, or -1 when the tap selected nothing.
  int tap(int x, int y);
  int outcome() const;
  int steps() const { return steps_; }

  void save(ls_snapshot& s) const;
  // Puts the world back as it was when saved (reloads, deletes what had
  // gone, copies the moving state).
  void restore(const ls_snapshot& s);

 private:
  byte_block level_;
  int steps_ = 0;
};

struct ls_tap {
  int x, y, step;
};

// Plays taps (in step order) for up to max_steps steps, stopping at the
// outcome. Returns the outcome (1 won, -1 lost, 0 neither) and the step
// count when it was decided in *at (or max_steps). picked, if given,
// receives the slot each tap cut (-1: nothing).
int ls_play(const byte_block& level, const std::vector<ls_tap>& taps, int max_steps,
            int* at = nullptr, std::vector<int>* picked = nullptr);
