// libFuzzer target: song notation and instrument map scripts of any bytes
// through the song compiler. The input is split at the first "\n%%\n": the
// part before it is the map script, the rest the song.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "tools/songc/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n%%\n");
  const std::string map_text = split == std::string::npos ? std::string() : input.substr(0, split);
  const std::string song_text = split == std::string::npos ? input : input.substr(split + 4);

  std::map<std::string, songc::song_instrument> instruments = {
      {"inst_piano", {0, 60}}, {"inst_bass", {1, 36}}, {"inst_kick", {9, 60}}};
  for (const songc::map_binding& b : songc::read_map_script(map_text))
    instruments[b.sample] = songc::song_instrument{b.program, 60};
  const songc::song_result r = songc::compile_song(song_text, "fuzz.txt", instruments);
  if (r.error.empty() && r.midi.size() < 14) std::abort();  // a song is at least its header
  return 0;
}
