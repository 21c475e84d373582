// libFuzzer target: level text of any bytes through the level compiler. A
// text that parses compiles to resource bytes that decode again, and the
// decoded level written as text parses again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/level_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  lf_level level;
  std::string error;
  if (!lf_parse(text, level, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const byte_block bytes = lf_compile(level);
  lf_level decoded;
  if (!lf_decode(bytes.data(), bytes.size(), decoded, error)) std::abort();
  lf_level again;
  if (!lf_parse(lf_to_text(decoded), again, error)) std::abort();
  return 0;
}
