// talvex-songc - compiles songs written in the game's notation into
// single-track MIDI files, and checks their headroom on a model of the synth.
//
//   talvex-songc --map MAPSCRIPT --sounds RECIPEDIR --res RESDIR
//                [--mid DIR] [--check SECONDS [--wav DIR]] SONG.txt...
//
// Each SONG.txt becomes RESDIR/SONG.MIDI (and DIR/SONG.mid). Instruments are
// named as in the map script; their recorded keys come from their recipes.
// --check plays each song for SECONDS through the samples in RESDIR and fails
// when any addition wraps around 16 bits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pack/writer.h"
#include "tools/songc/song.h"

namespace fs = std::filesystem;
using namespace songc;

static std::string slurp(const std::string& path) {
  byte_block b;
  if (!read_file(path, b)) {
    std::fprintf(stderr, "talvex-songc: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(b.begin(), b.end());
}

int main(int argc, char** argv) {
  std::string map_path, sounds_dir, res_dir = ".", mid_dir, wav_dir;
  double check_seconds = 0;
  bool verbose = false;
  std::vector<std::string> songs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--map") map_path = next();
    else if (a == "--sounds") sounds_dir = next();
    else if (a == "--res") res_dir = next();
    else if (a == "--mid") mid_dir = next();
    else if (a == "--wav") wav_dir = next();
    else if (a == "--verbose") verbose = true;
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
  std::map<std::string, synth_sample> samples;
  if (check_seconds > 0) {
    for (const auto& b : map) {
      byte_block content;
      synth_sample s;
      if (!read_file(res_dir + "/" + b.sample + ".SAMP", content) || !decode_sample_resource(content, s)) {
        std::fprintf(stderr, "talvex-songc: no sample %s in %s\n", b.sample.c_str(), res_dir.c_str());
        return 1;
      }
      samples[b.sample] = std::move(s);
    }
  }
  fs::create_directories(res_dir);
  if (!mid_dir.empty()) fs::create_directories(mid_dir);
  if (!wav_dir.empty()) fs::create_directories(wav_dir);
  int failures = 0;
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
    std::printf("%-12s %6zu bytes  %5.1f s a pass", name.c_str(), r.midi.size(), r.seconds);
    if (check_seconds > 0) {
      std::vector<int16_t> wav;
      const render_stats s = render_song(r.midi, map, samples, static_cast<long>(check_seconds * 22050),
                                         wav_dir.empty() ? nullptr : &wav);
      std::printf("  dry %5d  wet %5d  out %5d  rms %5.0f  notes %2d  wraps %ld", s.peak_dry, s.peak_wet,
                  s.peak_out, s.rms_out, s.max_notes, s.wraps);
      if (s.wraps > 0 || s.limit_hits > 0 || s.max_notes > 32) ++failures;
      if (verbose) {
        std::printf("\n  wet peak at %.2f s; channel peaks:", s.peak_wet_at / 22050.0);
        for (int c = 0; c < 16; ++c) {
          if (s.peak_channel[c]) std::printf(" %d:%d", c, s.peak_channel[c]);
        }
      }
      if (!wav_dir.empty()) write_wav(wav_dir + "/" + name + ".wav", wav);
    }
    std::printf("\n");
  }
  return failures ? 1 : 0;
}
