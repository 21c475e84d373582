// talvex-level - compiles level text into an OOID resource and back.
//
//   talvex-level compile IN.txt OUT.OOID   text to resource content
//   talvex-level check IN.txt...            parse only, report errors
//   talvex-level decompile IN.OOID          resource content to text (stdout)
//   talvex-level link IN.txt [ADDRESS]      a link that carries the level (stdout)
//   talvex-level unlink LINK                a link's level text, checked in full (stdout)
#include <cstdio>
#include <cstring>
#include <string>

#include "pack/writer.h"
#include "physics/sim.h"
#include "world/level_link.h"
#include "world/level_text.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: talvex-level compile IN.txt OUT.OOID\n"
               "       talvex-level check IN.txt...\n"
               "       talvex-level decompile IN.OOID\n"
               "       talvex-level link IN.txt [ADDRESS]\n"
               "       talvex-level unlink LINK\n");
  return 2;
}

bool load_text(const char* path, lf_level& level) {
  byte_block bytes;
  if (!read_file(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read the file\n", path);
    return false;
  }
  std::string error;
  if (!lf_parse(std::string(bytes.begin(), bytes.end()), level, error)) {
    std::fprintf(stderr, "%s:%s\n", path, error.c_str());
    return false;
  }
  // An empty file parses, but a level without a single object is no level.
  if (level.nodes.empty() && level.rigs.empty() && level.ropes.empty()) {
    std::fprintf(stderr, "%s: holds no level (no nodes, rigs or ropes)\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "compile" && argc == 4) {
    lf_level level;
    if (!load_text(argv[2], level)) return 1;
    const byte_block out = lf_compile(level);
    if (write_file_atomic(argv[3], out.data(), out.size()) != 0) {
      std::fprintf(stderr, "%s: cannot write the file\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (cmd == "check") {
    int bad = 0;
    for (int i = 2; i < argc; ++i) {
      lf_level level;
      if (!load_text(argv[i], level)) ++bad;
    }
    return bad ? 1 : 0;
  }
  if (cmd == "decompile" && argc == 3) {
    byte_block bytes;
    if (!read_file(argv[2], bytes)) {
      std::fprintf(stderr, "%s: cannot read the file\n", argv[2]);
      return 1;
    }
    lf_level level;
    std::string error;
    if (!lf_decode(bytes.data(), bytes.size(), level, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(lf_to_text(level).c_str(), stdout);
    return 0;
  }
  if (cmd == "link" && (argc == 3 || argc == 4)) {
    lf_level level;
    if (!load_text(argv[2], level)) return 1;
    byte_block bytes;
    read_file(argv[2], bytes);
    if (bytes.size() > link_text_cap) {
      std::fprintf(stderr, "%s: %zu bytes; a link carries at most %zu\n", argv[2], bytes.size(), link_text_cap);
      return 1;
    }
    const std::string link = std::string(argc == 4 ? argv[3] : "") + "#" +
                             link_fragment(std::string(bytes.begin(), bytes.end()));
    // The receiving end's whole check, so that a link printed here plays.
    sim_setup_headless();
    link_level opened;
    std::string error;
    if (!link_open(link, opened, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::printf("%s\n", link.c_str());
    return 0;
  }
  if (cmd == "unlink" && argc == 3) {
    sim_setup_headless();
    link_level opened;
    std::string error;
    if (!link_open(argv[2], opened, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::fputs(opened.text.c_str(), stdout);
    return 0;
  }
  return usage();
}
