// libFuzzer target: songs of any bytes through song start, the sequencer and
// the synthesizer. A song never reads outside its copy and never spins.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/song.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"
#include "base/log.h"

namespace {

zu_packsystem* setup() {
  log_set_stderr(false);
  headless_reset();
  headless_set_audio_auto_pull(false);
  pack_builder pack;
  pack.header("fuzz");
  int16_t frames[3000];
  for (int i = 0; i < 3000; ++i) frames[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  pack.add(type_samp, "ins_A", make_sample_resource16(frames, 3000));
  pack.add(type_samp, "ins_B", make_sample_resource16(frames, 7));
  const std::string map =
      "program0 = ins_A\nprogram1 = ins_A repeat 100 2000\nprogram2 = ins_B repeat\n"
      "program3 = ins_B repeat 5 3\n";
  pack.add(type_scrp, "midimap_default", byte_block(map.begin(), map.end()));
  const std::string path = "/tmp/talvex_fuzz_midi.pak";
  pack.save(path);
  auto* registry = new zu_packsystem();
  g_registry = registry;
  registry->addtype(type_scrp, nullptr, nullptr);
  zu_audio_open();
  registry->addpack(path.c_str());
  registry->loadall();
  zu_midi_loadmap(getres(type_scrp, "midimap_default"));
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zu_packsystem* registry = setup();
  (void)registry;
  if (size == 0 || size > 65536) return 0;
  zu_packres res{};
  res.name = "Music_Fuzz";
  res.type = type_midi;
  res.size = static_cast<uint32_t>(size);
  res.raw = static_cast<uint8_t*>(std::malloc(size));
  std::memcpy(res.raw, data, size);
  if (zu_midi_play(&res) != 0) std::abort();  // freeres released the copy
  int16_t block[2048];
  for (int b = 0; b < 8; ++b) zu_audio_refill(block, 2048);
  if (g_song.position > g_song.size) std::abort();  // at the end is fine: the next read runs out
  return 0;
}
