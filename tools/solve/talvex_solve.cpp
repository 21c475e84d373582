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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/level/levelfmt.h"
#include "tools/solve/levelsim.h"
#include "world/world.h"

namespace {

struct cut {
  int slot;
  int step;
};

struct search {
  ls_session sim;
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

  // Walks forward from the current state; at every grid step branches on
  // each rope still there.
  void walk() {
    ++runs;
    while (sim.steps() < max_steps) {
      const int t = sim.steps();
      if (t % grid == 0 && t <= until && static_cast<int>(current.size()) < max_cuts) {
        ls_snapshot snap;
        bool saved = false;
        for (int r = 0; r < rope_total; ++r) {
          if (cut_done[static_cast<size_t>(r)]) continue;
          // A player needs a tap on the rope and one on the scissors for
          // each cut, so two cuts never fall on the same grid step.
          if (!current.empty() && current.back().step == t) continue;
          if (!saved) {
            sim.save(snap);
            saved = true;
          }
          if (!sim.cut(r)) continue;  // gone with its ball
          current.push_back({r, t});
          cut_done[static_cast<size_t>(r)] = true;
          walk();
          cut_done[static_cast<size_t>(r)] = false;
          current.pop_back();
          sim.restore(snap);
        }
      }
      sim.step();
      if (sim.outcome() == 1) {
        wins.push_back({current, sim.steps()});
        return;
      }
      if (sim.outcome() != 0) return;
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
  ls_session s;
  if (!s.load(bytes)) return 1;
  size_t next = 0;
  for (int step = 0; step < steps; ++step) {
    while (!nocut && next < lv.solution.size() && lv.solution[next].step <= step) {
      const lf_tap& t = lv.solution[next++];
      const int slot = s.tap(t.x, t.y);
      std::printf("step %d: tap %d %d cuts %s\n", step, t.x, t.y,
                  slot >= 0 ? lv.ropes[static_cast<size_t>(slot)].name.c_str() : "nothing");
    }
    if (step % every == 0) {
      std::printf("%5d", step);
      print_nodes(lv);
    }
    s.step();
    if (s.outcome() != 0) {
      std::printf("%5d", step + 1);
      print_nodes(lv);
      std::printf("outcome %d at step %d\n", s.outcome(), step + 1);
      return 0;
    }
  }
  std::printf("no outcome in %d steps\n", steps);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: talvex-solve LEVEL.txt [--grid G] [--until T] [--cuts N] [--steps S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* path = argv[1];
  int grid = 20, until = 600, cuts = -1, steps = 3600, every = 0;
  bool nocut = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--nocut")) {
      nocut = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--grid")) grid = v;
    else if (!std::strcmp(argv[i], "--until")) until = v;
    else if (!std::strcmp(argv[i], "--cuts")) cuts = v;
    else if (!std::strcmp(argv[i], "--steps")) steps = v;
    else if (!std::strcmp(argv[i], "--trace")) every = v;
    else return usage();
    ++i;
  }
  if (grid < 1 || until < 0 || steps < 1) return usage();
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
  if (cuts < 0) cuts = std::max<int>(1, static_cast<int>(lv.solution.size()) + 1);
  const byte_block bytes = lf_compile(lv);
  if (every > 0) return trace(lv, bytes, every, steps, nocut);

  search s;
  s.grid = grid;
  s.until = until;
  s.max_cuts = cuts;
  s.max_steps = steps;
  s.rope_total = static_cast<int>(lv.ropes.size());
  s.cut_done.assign(lv.ropes.size(), false);
  if (!s.sim.load(bytes)) {
    std::fprintf(stderr, "%s: the loader refused the level\n", path);
    return 1;
  }
  s.walk();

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
              grid, until, cuts, steps, s.runs);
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
    for (const auto& o : orders) {
      if (shown++ == 8) {
        std::printf(" ...");
        break;
      }
      std::string t;
      for (int r : o) t += (t.empty() ? "" : ">") + lv.ropes[static_cast<size_t>(r)].name;
      std::printf(" [%s]", t.empty() ? "none" : t.c_str());
    }
    std::printf("\n");
  }
  std::string never;
  for (size_t r = 0; r < lv.ropes.size(); ++r)
    if (!needed[r] && lv.ropes[r].kind >= 0) never += (never.empty() ? "" : ", ") + lv.ropes[r].name;
  std::printf("never needed: %s\n", never.empty() ? "none" : never.c_str());
  return 0;
}
