// libFuzzer target: sound recipes of any bytes, read and (when short enough
// to be quick) synthesised. A recipe is refused with a message or makes a
// sound of exactly its length; nothing is undefined on the way.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/soundgen/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  sg_recipe r;
  std::string error;
  if (!sg_read_recipe(text, "fuzz.txt", r, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // Synthesis costs frames x layers x partials: keep each run short.
  if (r.length > 0.25 || r.layers.size() > 6) return 0;
  sg_sound sound;
  if (!sg_synth(r, "fuzz.txt", sound, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (static_cast<long>(sound.frames.size()) != std::lround(r.length * 22050)) std::abort();
  return 0;
}
