// libFuzzer target: sound recipes of any bytes through the recipe reader
// and, for what it accepts, the synthesis of every sound it makes. The sounds
// are cut to 20 ms so that a run stays quick; the arithmetic per frame is the
// same whatever the length.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/soundgen/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  soundgen::recipe r;
  std::string error;
  if (soundgen::parse_recipe(text, "fuzz.txt", r, error) != 0) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (r.layers.size() > 8) return 0;
  for (soundgen::recipe one : soundgen::expand_registers(r)) {
    one.length = std::min(one.length, 0.02);
    if (one.loop_start_s > one.length) one.loop_start_s = one.length;
    soundgen::sound s;
    error.clear();
    const int result = soundgen::synthesise(one, "fuzz.txt", s, error);
    if (result == 0 && s.frames.empty()) std::abort();
    if (result != 0 && error.empty()) std::abort();
  }
  return 0;
}
