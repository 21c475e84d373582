// libFuzzer target: instrument map scripts of any bytes. The map never
// writes outside its buffers, whatever the lines, words or numbers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/midimap.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"
#include "base/log.h"

namespace {

zu_packsystem* setup() {
  log_set_stderr(false);
  headless_reset();
  pack_builder pack;
  pack.header("fuzz");
  int16_t frames[100] = {};
  pack.add(type_samp, "S", make_sample_resource16(frames, 100));
  pack.add(type_samp, "3", make_sample_resource16(frames, 10));
  const std::string path = "/tmp/talvex_fuzz_midimap.pak";
  pack.save(path);
  auto* registry = new zu_packsystem();
  g_registry = registry;
  zu_audio_open();
  registry->addpack(path.c_str());
  registry->loadall();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zu_packsystem* registry = setup();
  (void)registry;
  if (size > 16384) return 0;
  zu_packres res{};
  res.name = "midimap_default";
  res.type = type_scrp;
  res.size = static_cast<uint32_t>(size);
  res.raw = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(res.raw, data, size);
  zu_midi_loadmap(&res);  // releases the bytes with freeres
  for (int p = 0; p < 128; ++p) {
    const instrument& in = instrument_for(p);
    if (in.loop_start < 0 || in.loop_end < 0) std::abort();
  }
  return 0;
}
