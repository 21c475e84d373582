// talvex-soundgen - synthesises the game's sound effects and instruments from
// text recipes into SAMP resources (and WAV files for listening).
//
//   talvex-soundgen [--res DIR] [--wav DIR] RECIPE.txt...
//
// Each recipe file makes one sound named after the file (snd_Wood.txt makes
// "snd_Wood"): DIR/snd_Wood.SAMP (16-bit frames, 22050 Hz mono) and, with
// --wav, DIR/snd_Wood.wav. See assets/sound/README for the recipe syntax.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/render.h"
#include "pack/writer.h"
#include "tools/soundgen/recipe.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "talvex-soundgen: %s\n", message.c_str());
  std::exit(1);
}

// Reads the recipe at `path` and writes each sound it makes to
// res_dir/NAME.SAMP (and wav_dir/NAME.wav), with a line of figures.
void make(const std::string& path, const std::string& res_dir, const std::string& wav_dir) {
  byte_block bytes;
  if (std::filesystem::is_directory(path) || !read_file(path, bytes)) fail(path + ": cannot read");
  soundgen::recipe r;
  std::string error;
  if (soundgen::parse_recipe(std::string(bytes.begin(), bytes.end()), path, r, error) != 0) fail(error);
  for (const soundgen::recipe& one : soundgen::expand_registers(r)) {
    soundgen::sound sound;
    if (soundgen::synthesise(one, path, sound, error) != 0) fail(error);
    const byte_block res = make_sample_resource16(sound.frames.data(), sound.frames.size());
    const std::string out = res_dir + "/" + one.name + ".SAMP";
    if (write_file_atomic(out, res.data(), res.size()) != 0) fail(out + ": cannot write");
    const std::string wav = wav_dir + "/" + one.name + ".wav";
    if (!wav_dir.empty() && write_wav(wav, sound.frames) != 0) fail(wav + ": cannot write");
    std::printf("%-26s %6zu frames  rms %5.0f", one.name.c_str(), sound.frames.size(), sound.rms);
    if (sound.loop_start >= 0) std::printf("  loop %d %d", sound.loop_start, sound.loop_end);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string res_dir = ".", wav_dir;
  std::vector<std::string> recipes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--res" && i + 1 < argc) {
      res_dir = argv[++i];
    } else if (a == "--wav" && i + 1 < argc) {
      wav_dir = argv[++i];
    } else {
      recipes.push_back(a);
    }
  }
  if (recipes.empty()) {
    std::fprintf(stderr, "usage: talvex-soundgen [--res DIR] [--wav DIR] RECIPE.txt...\n");
    return 2;
  }
  std::filesystem::create_directories(res_dir);
  if (!wav_dir.empty()) std::filesystem::create_directories(wav_dir);
  for (const auto& r : recipes) make(r, res_dir, wav_dir);
  return 0;
}
