// talvex-solve - searches the cut sequences that win a level.
//
//   talvex-solve LEVEL.txt [--grid G] [--until T] [--cuts N] [--steps S]
//   talvex-solve LEVEL.txt --trace N [--nocut]
//
// Tries every sequence of up to N cuts (default: the level's solution length
// plus one, at least 1) of the level's ropes, each cut at a step on a grid of
// G steps (default 20) from 0 up to T (default 600), at most one cut per
// grid step, and plays each sequence
// for up to S steps (default 3600). Cuts go by rope slot, as if every tap
// selected the intended rope. Prints how many cut sequences win, the
// shortest, and which ropes no winning sequence needs.
//
// --trace N plays the level's own solution (taps through rope_pick; with
// --nocut no taps at all) and prints every ball every N steps: for tuning.
//
//   talvex-solve LEVEL.txt --stats [--update]
//   talvex-solve --table LEVEL.txt...
//
// --stats prints the level's measures (physics/level_measures.h) as the stats
// block of its header; --update also writes that block into the file.
// --table prints docs/levels-table.md from the levels' headers.
// --likeness lists the earlier levels most like this one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "physics/sim.h"
#include "world/level_text.h"
#include "tools/solve/levels.h"
#include "physics/level_measures.h"
#include "world/world.h"

namespace {

struct cut {
  int slot;
  int step;
};

struct search {
  int steps = 0;
  int grid = 20, until = 600, max_cuts = 2, max_steps = 3600;
  int rope_total = 0;
  std::vector<cut> current;
  std::vector<bool> cut_done;
  long runs = 0;
  struct win {
    std::vector<cut> cuts;
    int at;
  };
  std::vector<win> wins;
  std::vector<world_snapshot*> snaps;  // one per depth

  ~search() {
    for (world_snapshot* p : snaps) sim_snapshot_free(p);
  }

  // Walks forward from the current state; at every grid step branches on
  // each rope still there.
  void walk() {
    ++runs;
    while (steps < max_steps) {
      const int t = steps;
      if (t % grid == 0 && t <= until && static_cast<int>(current.size()) < max_cuts) {
        const size_t depth = current.size();
        while (snaps.size() <= depth) snaps.push_back(sim_snapshot_new());
        world_snapshot* snap = snaps[depth];
        bool saved = false;
        for (int r = 0; r < rope_total; ++r) {
          if (cut_done[static_cast<size_t>(r)]) continue;
          // A player needs a tap on the rope and one on the scissors for
          // each cut, so two cuts never fall on the same grid step.
          if (!current.empty() && current.back().step == t) continue;
          if (!saved) {
            sim_snapshot(snap);
            saved = true;
          }
          if (sim_cut_slot(r) != 0) continue;  // gone with its ball
          current.push_back({r, t});
          cut_done[static_cast<size_t>(r)] = true;
          walk();
          cut_done[static_cast<size_t>(r)] = false;
          current.pop_back();
          sim_restore(snap);
          steps = t;
        }
      }
      sim_step();
      ++steps;
      if (level_outcome == 1) {
        wins.push_back({current, steps});
        return;
      }
      if (level_outcome != 0) return;
    }
  }
};

std::string cut_text(const lf_level& lv, const std::vector<cut>& cuts) {
  if (cuts.empty()) return "(no cut)";
  std::string s;
  for (const cut& c : cuts) {
    if (!s.empty()) s += ", ";
    s += lv.ropes[static_cast<size_t>(c.slot)].name + " at " + std::to_string(c.step);
  }
  return s;
}

void print_nodes(const lf_level& lv) {
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    if (!n || n->type->kind == 0) continue;
    const fixed_vec p = node_world_position(n);
    std::printf("  %s(%.1f,%.1f v%.2f,%.2f%s)", lv.nodes[static_cast<size_t>(i)].name.c_str(),
                p.x / 65536.0, p.y / 65536.0, n->velocity.x / 65536.0, n->velocity.y / 65536.0,
                n->scored ? " in" : "");
  }
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    if (!g || g->mode >= 2) continue;
    std::printf("  %s(%.1f,%.1f a%.1f)", lv.rigs[static_cast<size_t>(i)].name.c_str(),
                g->position.x / 65536.0, g->position.y / 65536.0, g->angle / 65536.0 * 57.29578);
  }
  std::printf("\n");
}

int trace(const lf_level& lv, const byte_block& bytes, int every, int steps, bool nocut) {
  if (sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return 1;
  size_t next = 0;
  for (int step = 0; step < steps; ++step) {
    while (!nocut && next < lv.solution.size() && lv.solution[next].step <= step) {
      const lf_tap& t = lv.solution[next++];
      const int slot = sim_cut_tap(t.x, t.y);
      std::printf("step %d: tap %d %d cuts %s\n", step, t.x, t.y,
                  slot >= 0 ? lv.ropes[static_cast<size_t>(slot)].name.c_str() : "nothing");
    }
    if (step % every == 0) {
      std::printf("%5d", step);
      print_nodes(lv);
    }
    sim_step();
    if (level_outcome != 0) {
      std::printf("%5d", step + 1);
      print_nodes(lv);
      std::printf("outcome %d at step %d\n", level_outcome, step + 1);
      return 0;
    }
  }
  std::printf("no outcome in %d steps\n", steps);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: talvex-solve LEVEL.txt [--grid G] [--until T] [--cuts N] [--steps S]\n"
               "       talvex-solve LEVEL.txt --trace N [--nocut]\n"
               "       talvex-solve LEVEL.txt --stats [--update]\n"
               "       talvex-solve LEVEL.txt --likeness\n"
               "       talvex-solve --table LEVEL.txt...\n");
  return 2;
}

int stats(const char* path, bool update) {
  level_file f;
  std::string error;
  if (!lv_read(path, f, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<lm_earlier> earlier;
  if (!lv_read_earlier(path, f.number, earlier, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  lm_stats s;
  if (lm_measure(f.level, f.number, earlier, s) != 0) {
    std::fprintf(stderr, "%s: the loader refused the level\n", path);
    return 1;
  }
  const std::vector<std::string> lines = lm_stats_lines(f.level, s);
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  const std::vector<lm_gate_failure> failed = lm_gates(f.number, f.level, s);
  if (f.number >= lm_first_gated_level)
    std::printf("gates: %s\n", failed.empty() ? "all passed" : "");
  for (const lm_gate_failure& g : failed) std::printf("  %s: %s\n", g.gate.c_str(), g.why.c_str());
  if (update) {
    const std::string text = lm_write_stats_block(f.text, lines);
    if (text != f.text && !lv_write_text(path, text)) {
      std::fprintf(stderr, "%s: cannot write the file\n", path);
      return 1;
    }
  }
  return 0;
}

// The earlier levels most like this one.
int likeness(const char* path) {
  level_file f;
  std::string error;
  std::vector<lm_earlier> earlier;
  if (!lv_read(path, f, error) || !lv_read_earlier(path, f.number, earlier, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  lm_stats s;
  lm_compare(f.level, earlier, s);
  for (size_t i = 0; i < s.likeness.size(); ++i) {
    const lm_likeness& l = s.likeness[i];
    if (i >= 5 && !l.flagged) break;
    std::printf("level %2d: layout %3.0f %% contained, taps %d of %d repeated%s\n", l.level,
                100 * l.contained, l.taps_replayed, l.taps, l.flagged ? "  FLAGGED" : "");
  }
  return 0;
}

int table(int count, char** paths) {
  std::vector<std::string> files(paths, paths + count);
  std::string out, error;
  if (!lv_table(files, out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The search's command line, after the level file.
struct solve_options {
  int grid = 20, until = 600, cuts = -1, steps = 3600, every = 0;
  bool nocut = false, want_stats = false, update = false;
};

// False on a command line that asks for nothing sensible.
bool parse_options(int argc, char** argv, solve_options& o) {
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--nocut")) {
      o.nocut = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--stats")) {
      o.want_stats = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--update")) {
      o.update = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--grid")) o.grid = v;
    else if (!std::strcmp(argv[i], "--until")) o.until = v;
    else if (!std::strcmp(argv[i], "--cuts")) o.cuts = v;
    else if (!std::strcmp(argv[i], "--steps")) o.steps = v;
    else if (!std::strcmp(argv[i], "--trace")) o.every = v;
    else return false;
    ++i;
  }
  if (o.grid < 1 || o.until < 0 || o.steps < 1) return false;
  return !(o.update && !o.want_stats);
}

// Prints what the search found: the winning sequences, the shortest, the
// cut orders and the ropes no win needs.
void report(const char* path, const lf_level& lv, const search& s, const solve_options& o) {
  // Winning rope sets (timing aside), and the ropes some winning set needs:
  // r is needed when a winning set holds r and the set without r never wins.
  std::set<std::vector<int>> sets;
  std::set<std::vector<int>> orders;
  for (const auto& w : s.wins) {
    std::vector<int> order;
    for (const cut& c : w.cuts) order.push_back(c.slot);
    orders.insert(order);
    std::sort(order.begin(), order.end());
    sets.insert(order);
  }
  std::vector<bool> needed(lv.ropes.size(), false);
  for (const auto& set : sets)
    for (int r : set) {
      std::vector<int> without;
      for (int q : set)
        if (q != r) without.push_back(q);
      if (!sets.count(without)) needed[static_cast<size_t>(r)] = true;
    }

  std::printf("level: %s (%s)\n", path, lv.title.c_str());
  std::printf("search: cuts every %d steps from 0 to %d, up to %d cuts, %d steps per run, %ld runs\n",
              o.grid, o.until, o.cuts, o.steps, s.runs);
  std::printf("winning sequences: %zu (%zu cut orders, %zu rope sets)\n", s.wins.size(),
              orders.size(), sets.size());
  if (!s.wins.empty()) {
    const auto best = std::min_element(s.wins.begin(), s.wins.end(), [](const auto& a, const auto& b) {
      if (a.cuts.size() != b.cuts.size()) return a.cuts.size() < b.cuts.size();
      return a.at < b.at;
    });
    std::printf("shortest: %s, won at step %d\n", cut_text(lv, best->cuts).c_str(), best->at);
    std::printf("winning orders:");
    int shown = 0;
    for (const auto& order : orders) {
      if (shown++ == 8) {
        std::printf(" ...");
        break;
      }
      std::string t;
      for (int r : order) t += (t.empty() ? "" : ">") + lv.ropes[static_cast<size_t>(r)].name;
      std::printf(" [%s]", t.empty() ? "none" : t.c_str());
    }
    std::printf("\n");
  }
  std::string never;
  for (size_t r = 0; r < lv.ropes.size(); ++r)
    if (!needed[r] && lv.ropes[r].kind >= 0) never += (never.empty() ? "" : ", ") + lv.ropes[r].name;
  std::printf("never needed: %s\n", never.empty() ? "none" : never.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (!std::strcmp(argv[1], "--table")) return table(argc - 2, argv + 2);
  if (argc == 3 && !std::strcmp(argv[2], "--likeness")) return likeness(argv[1]);
  const char* path = argv[1];
  solve_options o;
  if (!parse_options(argc, argv, o)) return usage();
  sim_setup_headless();
  if (o.want_stats) return stats(path, o.update);
  byte_block text;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "%s: cannot read the file\n", path);
    return 1;
  }
  lf_level lv;
  std::string error;
  if (!lf_parse(std::string(text.begin(), text.end()), lv, error)) {
    std::fprintf(stderr, "%s:%s\n", path, error.c_str());
    return 1;
  }
  if (o.cuts < 0) o.cuts = std::max<int>(1, static_cast<int>(lv.solution.size()) + 1);
  const byte_block bytes = lf_compile(lv);
  if (o.every > 0) return trace(lv, bytes, o.every, o.steps, o.nocut);

  search s;
  s.grid = o.grid;
  s.until = o.until;
  s.max_cuts = o.cuts;
  s.max_steps = o.steps;
  s.rope_total = static_cast<int>(lv.ropes.size());
  s.cut_done.assign(lv.ropes.size(), false);
  if (sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    std::fprintf(stderr, "%s: the loader refused the level\n", path);
    return 1;
  }
  s.walk();
  report(path, lv, s, o);
  return 0;
}
