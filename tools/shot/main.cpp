// tools/shot/main.cpp - talvex-shot: the real game on the headless backend,
// driven by a script, writing PNG frames and a WAV of all its sound.
//
//   talvex-shot --pack FILE --data-dir DIR --script FILE --out DIR
//               [--link LINK | --level FILE]
//
// With --link the run plays that level link on its own (game/link_play.h),
// as the browser's game page plays an address with "#level=...". With
// --level it plays the level text in FILE from its first frame, as the
// level preview does (game/preview.h, without the measures): the frames a
// level's designer looks at, at 1x.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/render.h"
#include "platform/png.h"
#include "base/file.h"
#include "tools/shot/shot.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: talvex-shot --pack FILE --data-dir DIR --script FILE --out DIR [--link LINK | --level FILE]\n"
               "  --link LINK   play that level link on its own, in place of the whole game\n"
               "  --level FILE  play the level text in FILE from its first frame, as the level preview does\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pack, data_dir, script_path, out_dir, link, level;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--pack")
      pack = argv[++i];
    else if (a == "--data-dir")
      data_dir = argv[++i];
    else if (a == "--script")
      script_path = argv[++i];
    else if (a == "--out")
      out_dir = argv[++i];
    else if (a == "--link")
      link = argv[++i];
    else if (a == "--level")
      level = argv[++i];
    else
      return usage();
  }
  if (pack.empty() || data_dir.empty() || script_path.empty() || out_dir.empty()) return usage();
  if (!link.empty() && !level.empty()) return usage();

  // Opened without blocking: a FIFO or a directory is refused with its kind.
  const char* why = nullptr;
  FILE* in = open_regular_file(script_path.c_str(), &why);
  if (!in) {
    std::fprintf(stderr, "talvex-shot: cannot read %s: %s\n", script_path.c_str(), why);
    return 1;
  }
  std::stringstream text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.write(buf, static_cast<std::streamsize>(n));
  std::fclose(in);
  shot_script script;
  std::string error;
  if (shot_parse(text.str(), script, error) != 0) {
    std::fprintf(stderr, "talvex-shot: %s: %s\n", script_path.c_str(), error.c_str());
    return 1;
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  fs::create_directories(data_dir, ec);
  // The game finds its pack as "talvex.pak" beside the executable; a pack of
  // another name is linked under that name in a scratch directory.
  fs::path pack_path = fs::absolute(pack, ec);
  if (!fs::exists(pack_path)) {
    std::fprintf(stderr, "talvex-shot: no pack at %s\n", pack.c_str());
    return 1;
  }
  fs::path pack_dir = pack_path.parent_path();
  fs::path scratch;
  if (pack_path.filename() != "talvex.pak") {
    scratch = fs::temp_directory_path() / ("talvex-shot-" + std::to_string(::getpid()));
    fs::create_directories(scratch, ec);
    fs::remove(scratch / "talvex.pak", ec);
    fs::create_symlink(pack_path, scratch / "talvex.pak", ec);
    if (ec) {
      std::fprintf(stderr, "talvex-shot: cannot link the pack: %s\n", ec.message().c_str());
      return 1;
    }
    pack_dir = scratch;
  }

  const shot_run_result result = shot_run(script, pack_dir.string(), data_dir, link, level);
  if (!scratch.empty()) fs::remove_all(scratch, ec);

  int status = 0;
  for (const auto& [name, pixels] : result.shots) {
    const std::string path = (fs::path(out_dir) / (name + ".png")).string();
    if (png_write_565(path, pixels.data(), 240, 320) != 0) {
      std::fprintf(stderr, "talvex-shot: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  const std::string wav = (fs::path(out_dir) / "audio.wav").string();
  if (write_wav(wav, result.audio) != 0) {
    std::fprintf(stderr, "talvex-shot: cannot write %s\n", wav.c_str());
    status = 1;
  }
  std::printf("talvex-shot: %d frames, %zu shots, %.2f s of audio, game status %d\n", result.frames,
              result.shots.size(), static_cast<double>(result.audio.size()) / 22050.0, result.status);
  return result.status != 0 ? result.status : status;
}
