// libFuzzer target: received level links. The input is taken both as a
// whole link and as the deflate data inside one; either way the link is
// refused with a message or opens into a level that compiled and loaded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "physics/sim.h"
#include "world/level_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (sim_setup_headless(), true);
  (void)ready;
  if (size > 2 * link_fragment_cap) return 0;
  const std::string as_link(reinterpret_cast<const char*>(data), size);
  const std::string as_data = std::string("#") + link_key + link_base64url(data, size);
  for (const std::string* link : {&as_link, &as_data}) {
    link_level level;
    std::string error;
    if (link_open(*link, level, error)) {
      if (level.text.size() > link_text_cap || level.bytes.empty()) std::abort();
    } else if (error.empty()) {
      std::abort();  // a refusal always says why
    }
  }
  return 0;
}
