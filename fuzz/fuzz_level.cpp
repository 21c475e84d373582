// Fuzzes the level loader and the physics: any byte block must load (or be
// refused) and step without a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>

#include "physics/rope.h"
#include "physics/sim.h"
#include "physics/step.h"
#include "world/catalogue.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    build_catalogue();
    sim_set_quiet(true);
    return true;
  }();
  (void)ready;
  if (sim_load_bytes(data, static_cast<uint32_t>(size)) == 0) {
    for (int k = 0; k < 120; ++k) {
      if (k == 30) sim_cut_tap(120, 100);
      world_step(0);
    }
  }
  clear_world();
  level_outcome = 0;
  return 0;
}
