// libFuzzer target: talvex-shot scripts of any bytes. A script parses or is
// refused naming a line; a parsed one has its events in frame order and
// every shot and tick change inside the script's frames.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/shot/shot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  shot_script script;
  std::string error;
  if (shot_parse(text, script, error) != 0) {
    if (error.empty()) std::abort();
    return 0;
  }
  int last = 0;
  for (const shot_script::event& e : script.events) {
    if (e.frame < last || e.frame > script.end_frame) std::abort();
    last = e.frame;
  }
  for (const auto& [frame, ticks] : script.ticks)
    if (frame < 0 || frame > script.end_frame || ticks < 0) std::abort();
  for (const auto& shot : script.shots)
    if (shot.first < 0 || shot.first > script.end_frame) std::abort();
  return 0;
}
