// talvex-render - renders a song (and effects) to a 22050 Hz mono 16-bit WAV
// through the game's own sequencer, synthesizer, voice mixer and refill,
// and reports the headroom.
//
//   talvex-render --pack FILE --song NAME --seconds S OUT.wav
//   talvex-render --mid FILE.mid --map SCRIPT --pack FILE --seconds S OUT.wav
// Options:
//   --map SCRIPT         instrument map script file (default: the pack's
//                        "midimap_default")
//   --sfx NAME@SECONDS   also start the SAMP resource NAME at that time
//                        (repeatable)
//
// Prints one line: samples written, output samples at the 16-bit limits,
// and synthesizer sums that wrapped around 16 bits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/audio.h"
#include "audio/render.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: talvex-render --pack FILE --song NAME --seconds S OUT.wav\n"
               "       talvex-render --mid FILE.mid --map SCRIPT --pack FILE --seconds S OUT.wav\n"
               "options: --map SCRIPT, --sfx NAME@SECONDS (repeatable)\n");
  return 2;
}

struct sfx_request {
  std::string name;
  double seconds;
};

struct options {
  std::string pack, song, mid, map, out;
  double seconds = -1;
  std::vector<sfx_request> sfx;
};

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--pack") {
      if (!value(o.pack)) return false;
    } else if (a == "--song") {
      if (!value(o.song)) return false;
    } else if (a == "--mid") {
      if (!value(o.mid)) return false;
    } else if (a == "--map") {
      if (!value(o.map)) return false;
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.seconds = std::strtod(v.c_str(), &end);
      if (*end || o.seconds < 0) return false;
    } else if (a == "--sfx") {
      if (!value(v)) return false;
      const size_t at = v.rfind('@');
      if (at == std::string::npos || at == 0) return false;
      char* end = nullptr;
      const double t = std::strtod(v.c_str() + at + 1, &end);
      if (*end || t < 0) return false;
      o.sfx.push_back({v.substr(0, at), t});
    } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
      o.out = a;
    } else {
      return false;
    }
  }
  if (o.pack.empty() || o.out.empty() || o.seconds < 0) return false;
  if (o.mid.empty() == o.song.empty()) return false;  // exactly one song source
  return true;
}

// A small pack holding the song file and the map script given on the
// command line, added after the main pack (whose samples they use).
int extra_pack(const options& o, std::string& path) {
  pack_builder b;
  b.header("talvex-render");
  byte_block bytes;
  if (!o.mid.empty()) {
    if (!read_file(o.mid, bytes)) {
      std::fprintf(stderr, "talvex-render: cannot read %s\n", o.mid.c_str());
      return -1;
    }
    b.add(type_midi, "render_song", bytes);
  }
  if (!o.map.empty()) {
    if (!read_file(o.map, bytes)) {
      std::fprintf(stderr, "talvex-render: cannot read %s\n", o.map.c_str());
      return -1;
    }
    b.add(type_scrp, "render_map", bytes);
  }
  char name[] = "/tmp/talvex_render_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return -1;
  close(fd);
  path = name;
  return b.save(path);
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) return usage();

  headless_reset();
  headless_set_audio_auto_pull(false);
  zu_packsystem registry;
  g_registry = &registry;
  registry.addtype(type_scrp, nullptr, nullptr);
  zu_audio_open();  // registers SAMP and MIDI; blocks are rendered by hand below
  int status = 1;
  std::string extra;
  do {
    if (registry.addpack(o.pack.c_str()) != 0) {
      std::fprintf(stderr, "talvex-render: cannot open pack %s\n", o.pack.c_str());
      break;
    }
    if (!o.mid.empty() || !o.map.empty()) {
      if (extra_pack(o, extra) != 0 || registry.addpack(extra.c_str()) != 0) {
        std::fprintf(stderr, "talvex-render: cannot stage the song and map\n");
        break;
      }
    }
    registry.loadall();
    zu_packres* map = getres(type_scrp, o.map.empty() ? "midimap_default" : "render_map");
    if (!map) {
      std::fprintf(stderr, "talvex-render: no instrument map\n");
      break;
    }
    zu_midi_loadmap(map);
    zu_packres* song = getres(type_midi, o.mid.empty() ? o.song.c_str() : "render_song");
    if (!song) {
      std::fprintf(stderr, "talvex-render: no song %s\n", o.song.c_str());
      break;
    }
    std::vector<render_effect> effects;
    bool missing = false;
    for (const sfx_request& r : o.sfx) {
      zu_packres* s = getres(type_samp, r.name.c_str());
      if (!s) {
        std::fprintf(stderr, "talvex-render: no sound %s\n", r.name.c_str());
        missing = true;
      }
      effects.push_back({s, static_cast<int64_t>(r.seconds * audio_rate + 0.5)});
    }
    if (missing) break;
    const int64_t samples = static_cast<int64_t>(o.seconds * audio_rate + 0.5);
    std::vector<int16_t> out;
    render_stats stats{};
    const int result = render_song(song, samples, effects, out, &stats);
    if (result != 0) {
      std::fprintf(stderr, "talvex-render: the song could not start (%d)\n", result);
      break;
    }
    if (write_wav(o.out, out) != 0) {
      std::fprintf(stderr, "talvex-render: cannot write %s\n", o.out.c_str());
      break;
    }
    std::printf("%s: %lld samples, %lld at the 16-bit limits, %lld synth sums wrapped\n",
                o.out.c_str(), static_cast<long long>(out.size()),
                static_cast<long long>(stats.limit_hits), static_cast<long long>(stats.synth_wraps));
    status = 0;
  } while (false);
  zu_audio_close();
  zu_voices_reset();
  g_registry = nullptr;
  if (!extra.empty()) std::remove(extra.c_str());
  return status;
}
