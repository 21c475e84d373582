// talvex-songc - compiles songs written in the game's notation into
// single-track MIDI files, and checks their headroom through the game's own
// sequencer and synthesizer.
//
//   talvex-songc --map MAPSCRIPT --sounds RECIPEDIR --res RESDIR
//                [--mid DIR] [--check SECONDS [--wav DIR]] SONG.txt...
//
// Each SONG.txt becomes RESDIR/SONG.MIDI (and DIR/SONG.mid). Instruments are
// named as in the map script; their recorded keys come from their recipes.
// --check plays each song for SECONDS through the instrument samples in
// RESDIR, as the game plays it, and fails when any synthesizer sum wraps
// around 16 bits or any output sample reaches the 16-bit limits; --wav also
// writes what it played to DIR/SONG.wav.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/audio.h"
#include "audio/output.h"
#include "audio/render.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/platform.h"
#include "tools/songc/song.h"

namespace fs = std::filesystem;
using namespace songc;

namespace {

std::string slurp(const std::string& path) {
  byte_block b;
  if (!read_file(path, b)) {
    std::fprintf(stderr, "talvex-songc: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(b.begin(), b.end());
}

struct compiled_song {
  std::string name;
  song_result result;
};

// A pack with what the game's music needs: the instrument samples from
// res_dir, the map script as "midimap_default" and the songs. Written to a
// temporary file (its path in `path`). 0, or -1 after saying why.
int build_check_pack(const std::vector<compiled_song>& songs, const std::vector<map_binding>& map,
                     const std::string& map_path, const std::string& res_dir, std::string& path) {
  pack_builder pack;
  pack.header("talvex-songc check");
  byte_block bytes;
  for (const map_binding& b : map) {
    if (!read_file(res_dir + "/" + b.sample + ".SAMP", bytes)) {
      std::fprintf(stderr, "talvex-songc: no sample %s in %s\n", b.sample.c_str(), res_dir.c_str());
      return -1;
    }
    pack.add(type_samp, b.sample, bytes);
  }
  if (!read_file(map_path, bytes)) {
    std::fprintf(stderr, "talvex-songc: cannot read %s\n", map_path.c_str());
    return -1;
  }
  pack.add(type_scrp, "midimap_default", bytes);
  for (const compiled_song& c : songs) pack.add(type_midi, c.name, c.result.midi);
  char name[] = "/tmp/talvex_songc_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    std::fprintf(stderr, "talvex-songc: cannot make a temporary file\n");
    return -1;
  }
  close(fd);
  path = name;
  if (pack.save(path) != 0) {
    std::fprintf(stderr, "talvex-songc: cannot write %s\n", path.c_str());
    return -1;
  }
  return 0;
}

// Plays every song for `seconds` through the game's renderer and prints one
// line a song: size, pass length, output peak and rms, wrapped synthesizer
// sums and output samples at the limits. Returns how many songs wrapped or
// hit the limits, or -1 when the check could not run.
int check_songs(const std::vector<compiled_song>& songs, const std::vector<map_binding>& map,
                const std::string& map_path, const std::string& res_dir, const std::string& wav_dir,
                double seconds) {
  std::string pack_path;
  if (build_check_pack(songs, map, map_path, res_dir, pack_path) != 0) {
    if (!pack_path.empty()) std::remove(pack_path.c_str());
    return -1;
  }
  zu_audio_reset();
  int failures = -1;
  {
    zu_packsystem registry;
    g_registry = &registry;
    registry.addtype(type_samp, zu_samp_load, zu_samp_unload);
    registry.addtype(type_midi, nullptr, nullptr);
    registry.addtype(type_scrp, nullptr, nullptr);
    if (registry.addpack(pack_path.c_str()) != 0) {
      std::fprintf(stderr, "talvex-songc: cannot open %s\n", pack_path.c_str());
    } else {
      registry.loadall();
      zu_midi_loadmap(getres(type_scrp, "midimap_default"));
      failures = 0;
      const int64_t count = static_cast<int64_t>(seconds * audio_rate);
      for (const compiled_song& c : songs) {
        std::printf("%-12s %6zu bytes  %5.1f s a pass", c.name.c_str(), c.result.midi.size(), c.result.seconds);
        std::vector<int16_t> out;
        render_stats stats{};
        const int result = render_song(getres(type_midi, c.name.c_str()), count, {}, out, &stats);
        if (result != 0) {
          std::printf("  does not play (%d)\n", result);
          ++failures;
          continue;
        }
        int peak = 0;
        double sum2 = 0;
        for (int16_t v : out) {
          peak = std::max(peak, std::abs(static_cast<int>(v)));
          sum2 += static_cast<double>(v) * v;
        }
        const double rms = out.empty() ? 0 : std::sqrt(sum2 / static_cast<double>(out.size()));
        std::printf("  out %5d  rms %5.0f  wraps %lld  limits %lld\n", peak, rms,
                    static_cast<long long>(stats.synth_wraps), static_cast<long long>(stats.limit_hits));
        if (stats.synth_wraps > 0 || stats.limit_hits > 0) ++failures;
        if (!wav_dir.empty() && write_wav(wav_dir + "/" + c.name + ".wav", out) != 0) {
          std::fprintf(stderr, "talvex-songc: cannot write %s.wav\n", c.name.c_str());
          ++failures;
        }
      }
    }
    // The voices and the map refer to this registry's resources.
    zu_audio_reset();
    g_registry = nullptr;
  }
  std::remove(pack_path.c_str());
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string map_path, sounds_dir, res_dir = ".", mid_dir, wav_dir;
  double check_seconds = 0;
  std::vector<std::string> songs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--map") map_path = next();
    else if (a == "--sounds") sounds_dir = next();
    else if (a == "--res") res_dir = next();
    else if (a == "--mid") mid_dir = next();
    else if (a == "--wav") wav_dir = next();
    else if (a == "--check") check_seconds = std::atof(next().c_str());
    else songs.push_back(a);
  }
  if (map_path.empty() || sounds_dir.empty() || songs.empty()) {
    std::fprintf(stderr,
                 "usage: talvex-songc --map MAPSCRIPT --sounds RECIPEDIR --res RESDIR [--mid DIR]\n"
                 "                    [--check SECONDS [--wav DIR]] SONG.txt...\n");
    return 2;
  }
  const std::vector<map_binding> map = read_map_script(slurp(map_path));
  std::map<std::string, song_instrument> instruments;
  for (const auto& b : map) {
    song_instrument si;
    si.program = b.program;
    const std::string recipe = sounds_dir + "/" + b.sample + ".txt";
    if (fs::exists(recipe)) si.root_key = recipe_root_key(slurp(recipe));
    instruments[b.sample] = si;
  }
  fs::create_directories(res_dir);
  if (!mid_dir.empty()) fs::create_directories(mid_dir);
  if (!wav_dir.empty()) fs::create_directories(wav_dir);
  int failures = 0;
  std::vector<compiled_song> compiled;
  for (const auto& path : songs) {
    const std::string name = fs::path(path).stem().string();
    const song_result r = compile_song(slurp(path), path, instruments);
    if (!r.error.empty()) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      ++failures;
      continue;
    }
    if (write_file_atomic(res_dir + "/" + name + ".MIDI", r.midi.data(), r.midi.size()) != 0 ||
        (!mid_dir.empty() && write_file_atomic(mid_dir + "/" + name + ".mid", r.midi.data(), r.midi.size()) != 0)) {
      std::fprintf(stderr, "talvex-songc: cannot write %s\n", name.c_str());
      return 1;
    }
    compiled.push_back({name, r});
  }
  if (check_seconds > 0) {
    const int check_failures = check_songs(compiled, map, map_path, res_dir, wav_dir, check_seconds);
    if (check_failures < 0) return 1;
    failures += check_failures;
  } else {
    for (const compiled_song& c : compiled) {
      std::printf("%-12s %6zu bytes  %5.1f s a pass\n", c.name.c_str(), c.result.midi.size(), c.result.seconds);
    }
  }
  return failures ? 1 : 0;
}
