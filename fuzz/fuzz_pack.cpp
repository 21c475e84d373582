// libFuzzer target: the pack parser and the chunk reader on arbitrary bytes.
// The input is written to a file (the parser reads packs from files), capped
// at 2 MiB (fuzzing itself stays far below; scripts/fuzz.sh runs a larger
// regression case, a pack of 100,000 empty chunks); every indexed resource
// is then read and walked as chunks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pack/registry.h"
#include "base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (2u << 20)) return 0;
  static const std::string path = "/tmp/talvex_fuzz_pack_" + std::to_string(getpid()) + ".pak";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  log_set_stderr(false);

  zu_packsystem reg;
  reg.addtype(type_imag, nullptr, nullptr);
  reg.addtype(type_ooid, nullptr, nullptr);
  // addpack refuses a damaged pack; the parser itself still indexes the
  // whole chunks before the fault, so walk those too.
  zu_packparser parser(&reg, path.c_str());
  if (parser.error == -2 && parser.fault.empty()) std::abort();
  for (zu_packres& r : parser.entries) {
    if (const uint8_t* bytes = getdata(&r)) {
      volatile uint8_t first = r.size ? bytes[0] : 0;
      (void)first;
    }
    freeres(&r);
  }
  if (reg.addpack(path.c_str()) != 0) return 0;
  for (zu_packres& r : reg.pack(0)->entries) {
    const uint8_t* bytes = getdata(&r);
    if (!bytes) continue;
    zu_chunkreader cr{bytes, 0, r.size};
    uint32_t tag, len;
    const char* name;
    const uint8_t* d;
    volatile uint32_t sum = 0;
    while (nextchunk(&cr, &tag, &name, &len, &d)) {
      if (len) sum = sum + d[0] + d[len - 1];
    }
    reg.getres(0, r.name.c_str());
  }
  return 0;
}
