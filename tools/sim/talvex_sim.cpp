// talvex-sim - runs a level without a window, for level design, solution
// checks and tests.
//
//   talvex-sim [--pack FILE] (--level N | --file LEVELFILE)
//              [--cut STEP:SLOT ...] [--steps N] [--trace]
//
// A level file holds the raw bytes of a level resource. A cut deletes the
// rope in that slot just before world step STEP (counting from 0), as the
// scissors button does; cuts of one step apply in the order given. Prints
// "outcome=<o> step=<k>", k being the first step after which the outcome was
// not 0 (-1 if it stayed 0). --trace adds the world's state after every step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "gfx/image.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "physics/sim.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace {

struct cut {
  int step;
  int slot;
};

int usage() {
  std::fprintf(stderr,
               "usage: talvex-sim [--pack FILE] (--level N | --file LEVELFILE) "
               "[--cut STEP:SLOT ...] [--steps N] [--trace]\n");
  return 2;
}

bool parse_int(const char* s, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < -2147483647L || v > 2147483647L) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pack_path = nullptr;
  const char* level_file = nullptr;
  int level_number = 0;
  bool have_level = false;
  int steps = 3600;
  bool trace = false;
  std::vector<cut> cuts;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--pack" && has_value) {
      pack_path = argv[++i];
    } else if (a == "--level" && has_value) {
      if (!parse_int(argv[++i], &level_number) || level_number <= 0) return usage();
      have_level = true;
    } else if (a == "--file" && has_value) {
      level_file = argv[++i];
    } else if (a == "--steps" && has_value) {
      if (!parse_int(argv[++i], &steps) || steps < 0) return usage();
    } else if (a == "--cut" && has_value) {
      const char* v = argv[++i];
      const char* colon = std::strchr(v, ':');
      if (!colon) return usage();
      const std::string step_text(v, colon);
      cut c{};
      if (!parse_int(step_text.c_str(), &c.step) || !parse_int(colon + 1, &c.slot)) return usage();
      cuts.push_back(c);
    } else if (a == "--trace") {
      trace = true;
    } else {
      return usage();
    }
  }
  if (have_level == (level_file != nullptr)) return usage();
  if (have_level && !pack_path) {
    std::fprintf(stderr, "talvex-sim: --level needs --pack\n");
    return 2;
  }

  zu_packsystem* registry = nullptr;
  if (pack_path) {
    registry = new zu_packsystem();
    registry->addtype(type_imag, dax_tex_load, dax_tex_unload);
    registry->addtype(type_samp, zu_samp_load, zu_samp_unload);
    registry->addtype(type_ooid, nullptr, nullptr);
    if (registry->addpack(pack_path) != 0) {
      std::fprintf(stderr, "talvex-sim: cannot open pack %s\n", pack_path);
      delete registry;
      return 1;
    }
    g_registry = registry;
    registry->loadall();
  }
  build_catalogue();
  sim_set_quiet(true);

  int loaded = 0;
  if (have_level) {
    loaded = sim_load_level(level_number);
  } else {
    byte_block bytes;
    if (!read_file(level_file, bytes)) {
      std::fprintf(stderr, "talvex-sim: cannot read %s\n", level_file);
      return 1;
    }
    loaded = sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  if (loaded != 0) {
    std::fprintf(stderr, "talvex-sim: the level did not load (%d)\n", loaded);
    return 1;
  }
  // A level with records out of range is refused, not played without them
  // (the loader has said which).
  if (level_skipped_records() != 0) {
    std::fprintf(stderr, "talvex-sim: the level is damaged: %d records out of range\n", level_skipped_records());
    return 1;
  }

  int first = -1;
  std::string out;
  for (int k = 0; k < steps; ++k) {
    for (const cut& c : cuts)
      if (c.step == k) sim_cut_slot(c.slot);
    sim_step();
    if (first < 0 && level_outcome != 0) first = k;
    if (trace) {
      out.clear();
      sim_append_trace(k, out);
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
  }
  std::printf("outcome=%d step=%d\n", level_outcome, first);

  clear_world();
  if (registry) {
    g_registry = nullptr;
    build_catalogue();  // drop the handles into the pack before it closes
    delete registry;
  }
  return 0;
}
