// physics/level_measures.cpp - the level measures.
#include "physics/level_measures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "physics/sim.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace {

// ---- the world between runs ------------------------------------------------

// A snapshot that frees itself.
struct snap {
  // Allocated with the object and freed once by the destructor; copying is deleted so two owners
  // never free the same snapshot.
  world_snapshot* s = sim_snapshot_new();
  snap() = default;
  snap(const snap&) = delete;
  snap& operator=(const snap&) = delete;
  ~snap() { sim_snapshot_free(s); }
  void take() { sim_snapshot(s); }
  void put() const { sim_restore(s); }
};

// A hash of everything that moves. Two equal hashes one step apart mean the
// world stands still for good (world_step depends on nothing else, and the
// gameplay screen passes step time 0 on every step).
uint64_t motion_hash() {
  // The 64-bit FNV offset basis and prime, mixing whole 32-bit values rather than single bytes.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](int32_t v) {
    h ^= static_cast<uint32_t>(v);
    h *= 0x100000001b3ull;
  };
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    // Presence is mixed for every slot, so emptying a slot changes the hash even when nothing else
    // does.
    mix(n ? 1 : 0);
    if (!n) continue;
    mix(n->position.x), mix(n->position.y), mix(n->velocity.x), mix(n->velocity.y), mix(n->scored);
  }
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    mix(g ? 1 : 0);
    if (!g) continue;
    mix(g->position.x), mix(g->position.y), mix(g->velocity.x), mix(g->velocity.y);
    mix(g->angle), mix(g->angular_velocity);
  }
  for (int i = 0; i < rope_count; ++i) {
    const rope* r = ropes[i];
    // An absent rope mixes -1, keeping the count of mixed values fixed per slot.
    mix(r ? r->previous_length : -1);
  }
  for (int i = 0; i < scene_image_count; ++i) {
    const scene_image* m = scene_images[i];
    if (m) mix(m->position.x), mix(m->position.y);
  }
  // The outcome is mixed too, so a decision is never taken for a still world.
  mix(level_outcome);
  return h;
}

// Steps counted by the bounded search.
int64_t g_steps = 0;

// Watches a run for a world at rest: nothing has moved more than
// rest_pixels from where it was rest_steps ago. Balls on the ground tremble
// by a fraction of a pixel for ever, so a world at rest is not bit-for-bit
// still; one at rest for rest_steps is taken as settled for good.
struct settle_watch {
  static constexpr int rest_steps = 240;
  static constexpr int64_t rest_pixels = 65536;  // one pixel
  std::vector<fixed_vec> where;
  int since = -1;

  // Called every 16 steps; true once the world has been at rest long enough.
  bool settled(int t) {
    // Node positions, then each rig's position and scaled angle, then image positions; absent
    // slots enter as (-1, -1) so indices stay aligned between calls.
    std::vector<fixed_vec> now;
    now.reserve(static_cast<size_t>(node_count + rig_count * 2 + scene_image_count));
    for (int i = 0; i < node_count; ++i)
      now.push_back(nodes[i] ? node_world_position(nodes[i]) : fixed_vec{-1, -1});
    for (int i = 0; i < rig_count; ++i) {
      now.push_back(rigs[i] ? rigs[i]->position : fixed_vec{-1, -1});
      // The angle, scaled so that a pixel is about a hundredth of a radian.
      now.push_back(rigs[i] ? fixed_vec{rigs[i]->angle * 100, 0} : fixed_vec{-1, -1});
    }
    for (int i = 0; i < scene_image_count; ++i)
      now.push_back(scene_images[i] ? scene_images[i]->position : fixed_vec{-1, -1});
    // The first call and a change in the number of entries both count as movement and start a new
    // reference.
    bool moved = since < 0 || now.size() != where.size();
    for (size_t i = 0; !moved && i < now.size(); ++i) {
      const int64_t dx = static_cast<int64_t>(now[i].x) - where[i].x;
      const int64_t dy = static_cast<int64_t>(now[i].y) - where[i].y;
      // Squared distances are compared in 64 bits, with no square root; any entry more than one
      // pixel from its reference counts as movement.
      moved = dx * dx + dy * dy > rest_pixels * rest_pixels;
    }
    // The new positions become the reference, and the rest period restarts from t.
    if (moved) {
      where = std::move(now);
      since = t;
      return false;
    }
    // Example: a reference taken at t = 33 with no later movement returns true at t = 273, 240
    // steps on.
    return t - since >= rest_steps;
  }
};

// Steps the world from step t (cuts[next..] still to come, sorted by step)
// until the outcome is decided or t reaches limit. Once no cut is left, a
// world that stands still, or has been at rest for settle_watch::rest_steps,
// ends the run early (its outcome stays 0). Returns the outcome; t is the
// number of steps run.
int run(const std::vector<lm_cut>& cuts, size_t next, int& t, int limit, bool* still = nullptr,
        bool stop_when_still = true) {
  if (still) *still = false;
  settle_watch settle;
  while (t < limit) {
    // Cuts due at or before t are made before this step, which needs cuts in ascending step order.
    for (; next < cuts.size() && cuts[next].step <= t; ++next) sim_cut_slot(cuts[next].slot);
    // Probes only once every cut is made, and only when t is a multiple of 16, which keeps the
    // cost of hashing and settle checks small.
    const bool probe = stop_when_still && next >= cuts.size() && (t & 15) == 0;
    const uint64_t before = probe ? motion_hash() : 0;
    sim_step();
    ++t;
    ++g_steps;
    // A decision returns at once, with t counting the deciding step.
    if (level_outcome != 0) return level_outcome;
    // Either test ends the run undecided and sets *still.
    if (probe && (motion_hash() == before || settle.settled(t))) {
      if (still) *still = true;
      return 0;
    }
  }
  // Also reached when t starts at or past limit; the outcome is returned as it stands.
  return level_outcome;
}

// Cuts every rope still there.
void cut_all() {
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i]) sim_cut_slot(i);
}

int present_ropes() {
  int n = 0;
  for (int i = 0; i < rope_count; ++i) n += ropes[i] != nullptr;
  return n;
}

// ---- random numbers (a fixed generator, so every figure repeats) -----------

struct random_source {
  uint64_t state;
  // The splitmix64 mixer; the upper 32 bits of the mixed value are returned.
  uint32_t next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  // A plain modulo of the 32-bit value; n must be positive.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

constexpr uint64_t luck_seed = 0x7a1e5c0ffee5eedull;
constexpr uint64_t order_seed = 0x5eed0f0de55ull;
constexpr uint64_t stall_seed = 0x57a11ed5eedull;

// Each sequence cuts a random number of distinct ropes at random steps. One seed always yields the
// same sequences, so the figures repeat from run to run.
std::vector<std::vector<lm_cut>> random_sequences(const std::vector<int>& slots, uint64_t seed, int count) {
  std::vector<std::vector<lm_cut>> out;
  if (slots.empty()) return out;
  random_source rnd{seed};
  const int n = static_cast<int>(slots.size());
  for (int s = 0; s < count; ++s) {
    // k lies between 1 and n, the number of ropes present.
    const int k = 1 + rnd.below(n);
    std::vector<int> pool = slots;
    std::vector<lm_cut> cuts;
    for (int i = 0; i < k; ++i) {
      // A partial Fisher-Yates shuffle: pool[0..i] holds the ropes picked so far, so no rope is
      // cut twice in one sequence.
      const int pick = i + rnd.below(n - i);
      std::swap(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(pick)]);
      // Every cut step is below lm_luck_cut_until.
      cuts.push_back({pool[static_cast<size_t>(i)], rnd.below(lm_luck_cut_until)});
    }
    // Stable, so cuts at the same step keep their pick order; run needs steps in ascending order.
    std::stable_sort(cuts.begin(), cuts.end(), [](const lm_cut& a, const lm_cut& b) { return a.step < b.step; });
    out.push_back(cuts);
  }
  return out;
}

// ---- buttons ---------------------------------------------------------------

struct box {
  double x0, y0, x1, y1;
  const char* name;
};
// The two buttons as drawn: the scissors fill the 44 x 44 corner right of
// x 196 and below y 276, the menu button 36 x 36 below y 284.
const box buttons[] = {{196, 276, 240, 320, "scissors"}, {0, 284, 36, 320, "menu"}};

bool is_pot_kind(int kind) { return kind <= 2 || kind == 8 || kind == 9; }

// Checks the world now: pots overlapping a button, and (when `resting`)
// balls at rest overlapping one. Adds descriptions not yet listed.
void check_buttons(const lf_level& lv, const std::vector<int>& rest_steps, int need_rest,
                   std::vector<std::string>& out) {
  auto add = [&out](const std::string& s) {
    // Findings are added only once, since the check runs on every step.
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    // A rig's kind is the index of its type in rig_types.
    if (!g || !is_pot_kind(static_cast<int>(g->type - rig_types))) continue;
    const double x = g->position.x / 65536.0, y = g->position.y / 65536.0;
    // A pot counts as reaching 27 pixels to either side, 24 below and 23 above its position; the
    // comparisons are strict, so touching edges do not count.
    for (const box& b : buttons)
      if (x + 27 > b.x0 && x - 27 < b.x1 && y + 24 > b.y0 && y - 23 < b.y1)
        add("pot " + lv.rigs[static_cast<size_t>(i)].name + " under the " + b.name + " button");
  }
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    // Balls of kind 0 are skipped, and so are balls that have not rested need_rest steps; a ball
    // passing through a button's area is not reported.
    if (!n || n->type->kind == 0 || rest_steps[static_cast<size_t>(i)] < need_rest) continue;
    const fixed_vec p = node_world_position(n);
    const double x = p.x / 65536.0, y = p.y / 65536.0;
    const double r = n->type->radius / 65536.0;
    for (const box& b : buttons) {
      // Clamping gives the box's point nearest the centre. Example: a ball of radius 8 at (190,
      // 300) is nearest to (196, 300), 6 pixels away, so it counts as under the scissors.
      const double cx = std::clamp(x, b.x0, b.x1), cy = std::clamp(y, b.y0, b.y1);
      if ((cx - x) * (cx - x) + (cy - y) * (cy - y) < r * r)
        add("ball " + lv.nodes[static_cast<size_t>(i)].name + " rests under the " + b.name +
            " button");
    }
  }
}

// Per node, how long it has stayed within rest_reach of where it was: a
// ball on the ground never stands quite still, it trembles by a fraction of
// a pixel.
struct rest_watch {
  // Sized for every world slot, so indexing by node slot never falls outside.
  std::vector<fixed_vec> anchor = std::vector<fixed_vec>(world_slots);
  std::vector<int> steps = std::vector<int>(world_slots, 0);

  void update() {
    constexpr int64_t reach = 98304;  // 1.5 pixels
    for (int i = 0; i < node_count; ++i) {
      const node* n = nodes[i];
      int& c = steps[static_cast<size_t>(i)];
      if (!n) {
        c = 0;
        continue;
      }
      const fixed_vec p = node_world_position(n);
      fixed_vec& a = anchor[static_cast<size_t>(i)];
      const int64_t dx = p.x - a.x, dy = p.y - a.y;
      // Moving more than 1.5 pixels from the anchor, or starting fresh, sets a new anchor and
      // restarts the count at 1.
      if (c == 0 || dx * dx + dy * dy > reach * reach) {
        a = p;
        c = 1;
      } else {
        ++c;
      }
    }
  }
};

constexpr int rest_needed = 60;

// Plays taps (slot -1) or slot cuts through the whole run, watching the
// buttons. Returns the outcome; at gets the steps run.
int play_watching(const lf_level& lv, const std::vector<sim_cut>& cuts, int limit, int& at,
                  std::vector<std::string>& under) {
  rest_watch rest;
  size_t next = 0;
  int outcome = 0;
  at = limit;
  for (int k = 0; k < limit; ++k) {
    for (; next < cuts.size() && cuts[next].step <= k; ++next) {
      // A negative slot marks a tap at the given screen point; a tap may cut whatever rope lies
      // there.
      if (cuts[next].slot >= 0) sim_cut_slot(cuts[next].slot);
      else sim_cut_tap(cuts[next].x, cuts[next].y);
    }
    sim_step();
    rest.update();
    // Buttons are checked after every step, including steps after the decision.
    check_buttons(lv, rest.steps, rest_needed, under);
    // Only the first decision is recorded, even if level_outcome changes later.
    if (level_outcome != 0 && outcome == 0) {
      outcome = level_outcome;
      // at counts the deciding step. For a decision at k = 99, at = 100 and the last step run is k
      // = 220.
      at = k + 1;
    }
    // Balls keep settling after the outcome; 120 more steps show where.
    if (outcome != 0 && k >= at + 120) break;
  }
  return outcome;
}

// ---- the measures, one by one -------------------------------------------------

struct context {
  const lf_level& lv;
  std::vector<int> slots;  // ropes present at the start
  snap root;
};

void measure_solution(context& c, lm_stats& out) {
  // Solution taps carry slot -1, so play_watching plays them as taps.
  std::vector<sim_cut> taps;
  for (const lf_tap& t : c.lv.solution) taps.push_back({t.step, -1, t.x, t.y});
  // Every play starts from the world as loaded.
  c.root.put();
  out.solution_outcome = play_watching(c.lv, taps, lm_run_limit, out.solution_step, out.under_buttons);
  // -1 when the solution has no taps.
  out.first_cut = c.lv.solution.empty() ? -1 : c.lv.solution.front().step;
  // Without any cut, as the player first sees it.
  c.root.put();
  int at = 0;
  // Its outcome is discarded; this run only adds to under_buttons.
  play_watching(c.lv, {}, 600, at, out.under_buttons);
}

void measure_luck(context& c, lm_stats& out) {
  const std::vector<std::vector<lm_cut>> seqs = lm_luck_sequences(c.slots);
  snap at600;
  for (const std::vector<lm_cut>& cuts : seqs) {
    c.root.put();
    int t = 0;
    // All cut steps lie below lm_luck_cut_until, so this first phase makes every cut of the
    // sequence.
    int o = run(cuts, 0, t, lm_luck_cut_until);
    if (o != 0) {
      out.luck_wins += o == 1;
      continue;
    }
    const bool ropes_left = present_ropes() > 0;
    // The snapshot is taken only when ropes remain, since only then does the dead-end test below
    // need to come back here.
    if (ropes_left) at600.take();
    int ta = t;
    // Continues without further cuts; a win here counts as a lucky sequence.
    o = run({}, 0, ta, lm_run_limit);
    out.luck_wins += o == 1;
    if (ropes_left) {
      at600.put();
      // From the same point, every rope left is cut, to see whether the level can still be
      // decided.
      cut_all();
      int tb = t;
      o = run({}, 0, tb, lm_run_limit);
    }
    // A dead end is a sequence whose final run stays undecided: the run after cutting the
    // remaining ropes when some were left, else the plain continuation. A run that stops early on
    // a still or settled world counts as undecided.
    out.dead_ends += o == 0;
  }
}

// Counts, per coloured ball, the steps it has stayed wholly outside the
// frame while the level is undecided; `longest` is the longest stay so far.
// Steel and heavy balls decide nothing: one that flew away leaves the
// player watching the balls that do.
struct sight_watch {
  int outside[world_slots] = {};
  int longest = 0;

  void update() {
    // Counts freeze once the level is decided.
    if (level_outcome != 0) return;
    for (int i = 0; i < node_count; ++i) {
      const node* n = nodes[i];
      if (!n || !is_coloured_kind(n->type->kind)) {
        outside[i] = 0;
        continue;
      }
      const fixed_vec p = node_world_position(n);
      const int64_t r = n->type->radius;
      // Wholly outside means the ball's circle lies past one edge of the 240 x 320 frame, in fixed
      // point where 65536 is a pixel.
      const bool out = p.x + r < 0 || p.x - r > int64_t{240} * 65536 || p.y + r < 0 ||
                       p.y - r > int64_t{320} * 65536;
      // The count restarts when the ball comes back in sight; longest keeps the largest count of
      // the whole run.
      outside[i] = out ? outside[i] + 1 : 0;
      longest = std::max(longest, outside[i]);
    }
  }
};

// Steps from t to limit (cuts[next..] still to come) watching for balls out
// of sight. With `stop_frozen`, a world that stands still bit for bit once
// no cut is left ends the run (it stays undecided for ever).
int run_sight(const std::vector<lm_cut>& cuts, size_t next, int& t, int limit, sight_watch& sight,
              bool stop_frozen) {
  while (t < limit) {
    for (; next < cuts.size() && cuts[next].step <= t; ++next) sim_cut_slot(cuts[next].slot);
    // Unlike run, only a world still bit for bit ends the run; the settle test is not used.
    const bool probe = stop_frozen && next >= cuts.size() && (t & 15) == 0;
    const uint64_t before = probe ? motion_hash() : 0;
    sim_step();
    ++t;
    ++g_steps;
    sight.update();
    if (level_outcome != 0) return level_outcome;
    if (probe && motion_hash() == before) return 0;
  }
  return level_outcome;
}

// The random sequences of the stall measure: as the luck sequences, with
// their own seed and count.
std::vector<std::vector<lm_cut>> stall_sequences(const std::vector<int>& slots);

// Plays each stall sequence and records a stall when the level stays undecided: after the
// continuation when no ropes remain, or when some do, after every rope left is cut at either
// completion step. It also tracks how long coloured balls stay out of sight.
void measure_stalls(context& c, lm_stats& out) {
  const std::vector<std::vector<lm_cut>> seqs = stall_sequences(c.slots);
  snap at_first, at_second;
  out.stall_runs = static_cast<int>(seqs.size());
  for (const std::vector<lm_cut>& cuts : seqs) {
    // Sequences are sorted by step and never empty, so back() holds the last cut.
    const int last = cuts.back().step;
    bool stalled = false;
    std::vector<lm_cut> stall_cuts = cuts;
    sight_watch sight;
    c.root.put();
    int t = 0;
    // Runs up to the first completion step without the freeze stop, so out-of-sight counts keep
    // growing.
    int o = run_sight(cuts, 0, t, lm_complete_at[0], sight, false);
    // A copy of the watch as it stood at lm_complete_at[0], for the runs that restart from that
    // point.
    sight_watch sight_first = sight;
    if (o == 0) {
      at_first.take();
      // Gives the world lm_decide_within steps past the last cut; a frozen world stops early only
      // when no ropes are left to cut.
      o = run_sight({}, 0, t, last + lm_decide_within, sight, present_ropes() == 0);
    }
    int longest = sight.longest;
    // Undecided with no ropes left to cut is a stall at once.
    if (o == 0 && present_ropes() == 0) stalled = true;
    if (o == 0 && !stalled) {
      // Ropes are left: complete the run at each completion step.
      at_first.put();
      // The second branch restarts from the watch as it stood at lm_complete_at[0], since the
      // world is restored to that point.
      sight_watch sight_second = sight_first;
      int t2 = lm_complete_at[0];
      const int o2 = run_sight({}, 0, t2, lm_complete_at[1], sight_second, false);
      // at_second is taken only when this run stays undecided; otherwise the k = 1 round is
      // skipped.
      if (o2 == 0) at_second.take();
      for (int k = 0; k < 2 && !stalled; ++k) {
        if (k == 1 && o2 != 0) break;
        (k == 0 ? at_first : at_second).put();
        sight_watch w = k == 0 ? sight_first : sight_second;
        cut_all();
        int tc = lm_complete_at[k];
        // Cuts every rope left and allows lm_decide_within steps. Still undecided is a stall,
        // noted as a cut of slot -1 (printed as "the rest") at that step.
        if (run_sight({}, 0, tc, tc + lm_decide_within, w, true) == 0) {
          stalled = true;
          stall_cuts.push_back({-1, lm_complete_at[k]});
        }
        longest = std::max(longest, w.longest);
      }
      longest = std::max(longest, sight_second.longest);
    }
    // Only the first stall's cuts are kept, for the message.
    if (stalled && out.stalls++ == 0) out.first_stall = stall_cuts;
    // Out of sight counts sequences whose longest stay exceeds lm_out_of_sight; only the first
    // such sequence's cuts are kept.
    if (longest > lm_out_of_sight && out.out_of_sight++ == 0) out.first_out_of_sight = cuts;
    out.out_of_sight_steps = std::max(out.out_of_sight_steps, longest);
  }
}

void measure_step0(context& c, lm_stats& out) {
  c.root.put();
  // Cuts every rope before the first step.
  cut_all();
  out.step0_step = 0;
  out.step0_outcome = run({}, 0, out.step0_step, lm_run_limit);
}

struct order_search {
  context& c;
  lm_stats& out;
  int n;
  std::vector<int> order;
  std::vector<bool> used;
  std::vector<std::unique_ptr<snap>> snaps;

  // Every order adds to orders_tried; only wins are sorted further, into intended ones and ones
  // that no order line allows.
  void count(int outcome) {
    ++out.orders_tried;
    if (outcome != 1) return;
    ++out.orders_won;
    if (out.first_won_order.empty()) out.first_won_order = order;
    if (!c.lv.orders.empty()) out.won_orders.push_back(order);
    // Only levels with order lines record winning orders and check them against the lines.
    if (!c.lv.orders.empty() && !lm_order_allowed(c.lv, order)) {
      ++out.orders_won_unintended;
      if (out.first_bad_order.empty()) out.first_bad_order = order;
    }
  }
  // Every completion of the current order gets the same outcome.
  void complete(int outcome) {
    if (static_cast<int>(order.size()) == n) {
      count(outcome);
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (used[static_cast<size_t>(i)]) continue;
      used[static_cast<size_t>(i)] = true;
      order.push_back(c.slots[static_cast<size_t>(i)]);
      complete(outcome);
      order.pop_back();
      used[static_cast<size_t>(i)] = false;
    }
  }
  // The world stands at step depth * gap, before that step's cut.
  void walk(int depth) {
    if (depth == n) {
      int t = depth * lm_order_gap;
      count(run({}, 0, t, lm_run_limit));
      return;
    }
    // One snapshot per depth, shared by all branches at that depth, so each prefix of cuts is
    // simulated only once.
    snap& s = *snaps[static_cast<size_t>(depth)];
    s.take();
    for (int i = 0; i < n; ++i) {
      if (used[static_cast<size_t>(i)]) continue;
      // The world is restored before each branch, since the previous branch moved it on.
      s.put();
      used[static_cast<size_t>(i)] = true;
      order.push_back(c.slots[static_cast<size_t>(i)]);
      sim_cut_slot(c.slots[static_cast<size_t>(i)]);
      // The cut itself decided the level, so every order starting with this prefix is counted at
      // once.
      if (level_outcome != 0) {
        complete(level_outcome);
      } else if (depth + 1 == n) {
        walk(depth + 1);
      } else {
        int t = depth * lm_order_gap;
        // Runs to the next cut's step; a decision before then settles every completion.
        const int o = run({}, 0, t, (depth + 1) * lm_order_gap);
        if (o != 0) complete(o);
        else walk(depth + 1);
      }
      order.pop_back();
      used[static_cast<size_t>(i)] = false;
    }
  }
};

void measure_orders(context& c, lm_stats& out) {
  const int n = static_cast<int>(c.slots.size());
  if (n == 0) return;
  // Computes n! but stops multiplying once it passes lm_order_cap, so the product cannot overflow.
  long total = 1;
  for (int i = 2; i <= n && total <= lm_order_cap; ++i) total *= i;
  order_search o{c, out, n, {}, std::vector<bool>(static_cast<size_t>(n), false), {}};
  if (total <= lm_order_cap) {
    // One snapshot per depth, 0 to n - 1.
    for (int i = 0; i < n; ++i) o.snaps.push_back(std::make_unique<snap>());
    c.root.put();
    o.walk(0);
    return;
  }
  // Too many orders: a seeded sample of distinct ones, each played alone.
  random_source rnd{order_seed};
  std::set<std::vector<int>> seen;
  while (static_cast<int>(seen.size()) < lm_order_cap) {
    std::vector<int> order = c.slots;
    // A seeded Fisher-Yates shuffle of the ropes present.
    for (int i = n - 1; i > 0; --i) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(rnd.below(i + 1))]);
    // Repeated orders are skipped; the loop ends because more than lm_order_cap distinct orders
    // exist whenever this branch runs.
    if (!seen.insert(order).second) continue;
    std::vector<lm_cut> cuts;
    // Rope i of the order is cut at step i * lm_order_gap, as in the exhaustive walk.
    for (int i = 0; i < n; ++i) cuts.push_back({order[static_cast<size_t>(i)], i * lm_order_gap});
    c.root.put();
    int t = 0;
    o.order = order;
    o.count(run(cuts, 0, t, lm_run_limit));
  }
}

struct shortcut_search {
  context& c;
  int k;                // cuts to place
  int grid;             // steps between the grid points
  // Compared with g_steps, so the budget counts simulation steps, not time.
  int64_t budget_end;   // g_steps at which the search gives up
  bool out_of_budget = false;
  bool found = false;
  std::vector<lm_cut> current, win;
  // done[i] marks slots[i] as already cut in current.
  std::vector<bool> done;
  // One snapshot per number of cuts placed.
  std::vector<std::unique_ptr<snap>> snaps;

  // The world stands at grid step t with current.size() cuts placed: tries
  // every placement of the remaining cuts at grid steps from t on.
  void walk(int t) {
    const size_t placed = current.size();
    snap& s = *snaps[placed];
    while (!found && !out_of_budget) {
      // The number of grid points from t up to lm_grid_until, rounded up. Example: 25 steps left
      // on a 10-step grid gives 3 (t, t + 10, t + 20).
      const int left = (lm_grid_until - t + grid - 1) / grid;
      // Too few grid points remain for the cuts still to place, so no placement from here can
      // finish.
      if (left < k - static_cast<int>(placed)) return;
      s.take();
      for (size_t i = 0; i < c.slots.size() && !found && !out_of_budget; ++i) {
        if (done[i]) continue;
        s.put();
        // A nonzero return means the rope could not be cut, and the branch is skipped.
        if (sim_cut_slot(c.slots[i]) != 0) continue;
        current.push_back({c.slots[i], t});
        done[i] = true;
        int tt = t;
        const bool last = static_cast<int>(placed) + 1 == k;
        // The last cut runs to the limit; any earlier cut runs only to the next grid point.
        const int o = run({}, 0, tt, last ? lm_run_limit : t + grid);
        if (o == 1) {
          found = true;
          win = current;
        } else if (o == 0 && !last) {
          // Undecided with cuts still to place: tries them from the next grid point on. A cut
          // therefore only follows the one before it at a later grid point.
          walk(t + grid);
        }
        done[i] = false;
        current.pop_back();
        // The budget is checked after each branch, so a search may overrun it by one branch.
        if (g_steps > budget_end) out_of_budget = true;
      }
      if (found || out_of_budget) return;
      // Back to this grid point, then one grid step without cutting, to try the same cuts later.
      s.put();
      const uint64_t before = motion_hash();
      int tt = t;
      // The still stop is off, so the run covers the whole grid step; a decision with no cut ends
      // the search from this point.
      if (run({}, 0, tt, t + grid, nullptr, false) != 0) return;
      // A world that is back where it was a grid step ago repeats itself:
      // every later placement plays as one already tried, only later.
      if (motion_hash() == before) return;
      t += grid;
    }
  }
};

// Searches every sequence of k cuts on a grid; true when one wins (out.fewest
// set). *complete is false when the budget ran out first.
bool search_shortcuts(context& c, int k, int grid, int64_t budget_end, lm_stats& out, bool* complete) {
  shortcut_search s{c, k, grid, budget_end, false, false, {}, {}, std::vector<bool>(c.slots.size(), false), {}};
  // k + 1 snapshots cover every count of cuts placed while walking, 0 to k - 1.
  for (int i = 0; i <= k; ++i) s.snaps.push_back(std::make_unique<snap>());
  c.root.put();
  s.walk(0);
  *complete = !s.out_of_budget;
  if (!s.found) return false;
  out.fewest_cuts = static_cast<int>(s.win.size());
  out.fewest = s.win;
  return true;
}

// First a quick pass on the coarse grid (its points are points of the fine
// grid, so a win there is a win on the fine grid), then the fine grid.
void measure_shortcuts(context& c, lm_stats& out) {
  // Both limits count from the same start, so steps spent on the coarse grid also count against
  // the fine grid's budget.
  const int64_t coarse_end = g_steps + lm_coarse_budget;
  const int64_t budget_end = g_steps + (out.intended == 3 ? lm_shortcut_budget_three : lm_shortcut_budget);
  bool complete = false;
  // k rises from 1, so the first win found uses the fewest cuts on that grid.
  for (int k = 1; k < out.intended; ++k) {
    if (search_shortcuts(c, k, lm_coarse_grid, coarse_end, out, &complete)) return;
    if (!complete) break;
    // Records the largest k the coarse grid searched completely.
    out.coarse_searched_cuts = k;
  }
  for (int k = 1; k < out.intended; ++k) {
    if (search_shortcuts(c, k, lm_grid, budget_end, out, &complete)) {
      out.searched_cuts = k;
      return;
    }
    // Stops at the first count whose search ran out of budget; searched_cuts keeps the last
    // complete one.
    if (!complete) return;
    out.searched_cuts = k;
  }
}

void measure_windows(context& c, lm_stats& out) {
  std::vector<lm_cut> cuts;
  // Each intended cut: the rope of a solution tap at its step.
  for (const lf_tap& t : c.lv.solution) cuts.push_back({t.rope, t.step});
  constexpr int every = 8;
  for (size_t i = 0; i < cuts.size(); ++i) {
    std::vector<lm_cut> others = cuts;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    // Index of the first other cut at or after step t, so a run resumed at t makes exactly the
    // cuts still due.
    auto next_at = [&others](int t) {
      size_t n = 0;
      while (n < others.size() && others[n].step < t) ++n;
      return n;
    };
    lm_window w;
    w.rope = cuts[i].slot;
    w.step = cuts[i].step;
    // The window is searched within lm_window_reach of the intended step; lo is clamped at step 0.
    const int lo = std::max(0, w.step - lm_window_reach), hi = w.step + lm_window_reach;
    // The run without this cut, kept every `every` steps from lo to hi.
    std::vector<std::unique_ptr<snap>> kept;
    int decided_at = -1, decided = 0;
    c.root.put();
    int t = 0;
    // Without the still stop, so the kept snapshots sit at exact steps.
    run(others, 0, t, lo, nullptr, false);
    if (level_outcome != 0) decided_at = t, decided = level_outcome;
    // Keeps a snapshot every 8 steps from lo until past hi, or until the run without this cut is
    // decided.
    while (decided_at < 0 && t <= hi) {
      kept.push_back(std::make_unique<snap>());
      kept.back()->take();
      const int o = run(others, next_at(t), t, t + every, nullptr, false);
      if (o != 0) decided_at = t, decided = o;
    }
    // Cutting at or after the step where the run without this cut was decided leaves that outcome;
    // earlier cuts are replayed from the nearest kept snapshot.
    auto wins_at = [&](int at) {
      if (decided_at >= 0 && at >= decided_at) return decided == 1;
      // Example: lo = 20 and at = 37 give k = 2, the snapshot at step 36, and one step of replay
      // before the cut.
      const size_t k = static_cast<size_t>((at - lo) / every);
      kept[k]->put();
      int tt = lo + static_cast<int>(k) * every;
      run(others, next_at(tt), tt, at, nullptr, false);
      sim_cut_slot(w.rope);
      return run(others, next_at(at), tt, lm_run_limit) == 1;
    };
    // latest one step before the intended step means even the intended step does not win.
    w.latest = w.step - 1;
    for (int at = w.step; at <= hi && wins_at(at); ++at) {
      w.latest = at;
      if (at == hi) w.ends_at_reach = true;
    }
    w.earliest = w.step;
    // The backward scan runs only when the intended step itself wins.
    if (w.latest >= w.step)
      for (int at = w.step - 1; at >= lo && wins_at(at); --at) {
        w.earliest = at;
        if (at == lo) w.ends_at_reach = true;
      }
    out.windows.push_back(w);
  }
}

// ---- likeness --------------------------------------------------------------

struct item {
  int key;  // table and kind
  double x, y;
};

// Objects of a layout (theme pictures left out), positions on the screen.
std::vector<item> layout_items(const lf_level& lv, std::vector<int>& node_item) {
  std::vector<item> out;
  // node_item maps each level node to its item, or -1 for a node left out, so ropes can be matched
  // through their end nodes.
  node_item.assign(lv.nodes.size(), -1);
  for (size_t i = 0; i < lv.nodes.size(); ++i) {
    const lf_node& n = lv.nodes[i];
    if (n.kind < 0) continue;
    double x = n.x / 65536.0, y = n.y / 65536.0;
    // A node on a rig is rotated by the rig's angle (16.16 radians) and moved to the rig's
    // position.
    if (n.rig >= 0) {
      const lf_rig& g = lv.rigs[static_cast<size_t>(n.rig)];
      const double a = g.angle / 65536.0;
      const double wx = g.x / 65536.0 + x * std::cos(a) - y * std::sin(a);
      const double wy = g.y / 65536.0 + x * std::sin(a) + y * std::cos(a);
      x = wx;
      y = wy;
    }
    node_item[i] = static_cast<int>(out.size());
    out.push_back({n.kind, x, y});
  }
  for (const lf_rig& g : lv.rigs)
    if (g.kind >= 0) out.push_back({100 + g.kind, g.x / 65536.0, g.y / 65536.0});
  for (size_t i = static_cast<size_t>(lv.theme_images); i < lv.images.size(); ++i) {
    const lf_image& m = lv.images[i];
    if (m.kind >= 0) out.push_back({1000 + m.kind, m.x / 65536.0, m.y / 65536.0});
  }
  return out;
}

constexpr double likeness_reach = 10.0;  // pixels an object may move and still match
constexpr int tap_reach = 6;             // pixels and steps a tap may move and still repeat

// Matches a's items into b's after shifting a by (dx, dy): per item of a,
// the nearest unmatched item of b of the same key within reach. Returns the
// number matched; match[i] is b's item for a's item i, or -1.
int match_items(const std::vector<item>& a, const std::vector<item>& b, double dx, double dy,
                std::vector<int>& match) {
  match.assign(a.size(), -1);
  std::vector<bool> taken(b.size(), false);
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // best starts at the reach squared, so items farther than 10 pixels never match; <= lets a
    // later candidate at equal distance win.
    double best = likeness_reach * likeness_reach;
    int pick = -1;
    for (size_t j = 0; j < b.size(); ++j) {
      if (taken[j] || b[j].key != a[i].key) continue;
      const double ex = a[i].x + dx - b[j].x, ey = a[i].y + dy - b[j].y;
      const double d = ex * ex + ey * ey;
      if (d <= best) best = d, pick = static_cast<int>(j);
    }
    // Greedy: each item of a takes its nearest free candidate in turn, so the result depends on
    // item order.
    if (pick >= 0) {
      taken[static_cast<size_t>(pick)] = true;
      match[i] = pick;
      ++n;
    }
  }
  return n;
}

}  // namespace

lm_likeness lm_likeness_of(const lf_level& earlier, const lf_level& later) {
  lm_likeness out;
  std::vector<int> a_node, b_node;
  const std::vector<item> plain = layout_items(earlier, a_node), b = layout_items(later, b_node);
  // The earlier layout as it is and mirrored left to right across the
  // screen's middle.
  std::vector<item> mirrored = plain;
  // Mirrors across x = 120, the middle of the 240-pixel-wide screen.
  for (item& p : mirrored) p.x = 240.0 - p.x;
  int rope_total = 0;
  for (const lf_rope& r : earlier.ropes) rope_total += r.kind >= 0;
  // Ropes count as items of their own, alongside the layout's objects.
  const int total = static_cast<int>(plain.size()) + rope_total;
  if (total == 0) return out;
  std::vector<int> match;
  int best = 0;
  const std::vector<item>* sides[] = {&plain, &mirrored};
  for (const std::vector<item>* side : sides) {
    const std::vector<item>& src = *side;
    // Shifts to try: none, and every shift that lays an object of src on one of b.
    std::vector<std::pair<double, double>> shifts{{0, 0}};
    // Shifts are rounded to whole pixels, so near-identical shifts merge in the sort and unique
    // below.
    for (const item& p : src)
      for (const item& q : b)
        if (p.key == q.key) shifts.push_back({std::round(q.x - p.x), std::round(q.y - p.y)});
    std::sort(shifts.begin(), shifts.end());
    shifts.erase(std::unique(shifts.begin(), shifts.end()), shifts.end());
    for (const auto& [dx, dy] : shifts) {
      int n = match_items(src, b, dx, dy, match);
      // Skips a shift that could not beat the best even if every rope matched.
      if (n + rope_total <= best) continue;
      // A rope matches when a rope of its kind joins the objects its ends matched.
      for (const lf_rope& r : earlier.ropes) {
        if (r.kind < 0) continue;
        // a_node turns a rope's end nodes into items; an end without an item, or an unmatched one,
        // leaves the rope unmatched.
        const int ea = a_node[static_cast<size_t>(r.a)], eb = a_node[static_cast<size_t>(r.b)];
        const int ma = ea >= 0 ? match[static_cast<size_t>(ea)] : -1;
        const int mb = eb >= 0 ? match[static_cast<size_t>(eb)] : -1;
        if (ma < 0 || mb < 0) continue;
        for (const lf_rope& q : later.ropes) {
          if (q.kind != r.kind) continue;
          const int qa = b_node[static_cast<size_t>(q.a)], qb = b_node[static_cast<size_t>(q.b)];
          // Either direction counts, so a rope drawn the other way round still matches.
          if ((qa == ma && qb == mb) || (qa == mb && qb == ma)) {
            ++n;
            break;
          }
        }
      }
      best = std::max(best, n);
    }
  }
  // Example: 8 objects and 2 ropes with 9 matched give 0.9.
  out.contained = static_cast<double>(best) / total;
  out.items = total;
  out.taps = static_cast<int>(earlier.solution.size());
  // The taps, as they are and mirrored with the layout.
  for (const bool mirror : {false, true}) {
    int replayed = 0;
    for (const lf_tap& t : earlier.solution) {
      // Tap x is a pixel column, so the mirror of column x is 239 - x.
      const int tx = mirror ? 239 - t.x : t.x;
      for (const lf_tap& u : later.solution)
        if (std::abs(tx - u.x) <= tap_reach && std::abs(t.y - u.y) <= tap_reach &&
            std::abs(t.step - u.step) <= tap_reach) {
          // A later tap may count for several earlier taps.
          ++replayed;
          break;
        }
    }
    out.taps_replayed = std::max(out.taps_replayed, replayed);
  }
  // Flagged when enough of a layout of at least lm_contained_min_items items reappears, or when
  // every tap of a solution of two or more taps is repeated.
  out.flagged = (out.contained >= lm_contained_flag && total >= lm_contained_min_items) ||
                (out.taps >= 2 && out.taps_replayed == out.taps);
  return out;
}

void lm_compare(const lf_level& level, const std::vector<lm_earlier>& earlier, lm_stats& out) {
  out.likeness.clear();
  for (const lm_earlier& e : earlier) {
    lm_likeness l = lm_likeness_of(e.level, level);
    l.level = e.number;
    out.likeness.push_back(l);
  }
  std::stable_sort(out.likeness.begin(), out.likeness.end(), [](const lm_likeness& x, const lm_likeness& y) {
    // Flagged levels come first, then higher shares; stable, so ties keep the earlier list's
    // order.
    if (x.flagged != y.flagged) return x.flagged;
    return x.contained > y.contained;
  });
}

std::vector<std::vector<lm_cut>> lm_luck_sequences(const std::vector<int>& slots) {
  return random_sequences(slots, luck_seed, lm_luck_runs);
}

namespace {
std::vector<std::vector<lm_cut>> stall_sequences(const std::vector<int>& slots) {
  return random_sequences(slots, stall_seed, lm_stall_runs);
}
}  // namespace

// True when some order line's ropes all appear in the order, in the line's sequence, with other
// ropes allowed between them. Example: line {2, 0} allows {2, 1, 0} but not {0, 2, 1}.
bool lm_order_allowed(const lf_level& level, const std::vector<int>& order) {
  for (const std::vector<int>& want : level.orders) {
    size_t next = 0;
    for (int r : order)
      if (next < want.size() && r == want[next]) ++next;
    // Ropes of the line must all come, and in its order.
    bool all = next == want.size();
    if (all) return true;
  }
  return false;
}

int lm_measure(const lf_level& level, int number, const std::vector<lm_earlier>& earlier,
               lm_stats& out, const lm_options& options) {
  // Fresh stats, so no figure from an earlier level leaks into this one.
  out = lm_stats{};
  (void)number;
  sim_setup_headless();
  const byte_block bytes = lf_compile(level);
  // On a failed load, the world and outcome are cleared as after a full measure, and -1 is
  // returned.
  if (sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    clear_world();
    level_outcome = 0;
    return -1;
  }
  context c{level, {}, {}};
  // Only ropes present at the start can be cut by the measures.
  for (int i = 0; i < rope_count; ++i)
    if (ropes[i]) c.slots.push_back(i);
  // The root snapshot is the starting point that every measure restores.
  c.root.take();
  out.ropes = static_cast<int>(c.slots.size());
  out.intended = static_cast<int>(level.solution.size());
  // When TALVEX_MEASURE_TIMES is set, each stage prints its time and step count to stderr.
  const bool timed = std::getenv("TALVEX_MEASURE_TIMES") != nullptr;
  auto stage = [&](lm_stage id, const char* name, void (*f)(context&, lm_stats&)) {
    const int64_t before = g_steps;
    const auto t0 = std::chrono::steady_clock::now();
    f(c, out);
    if (timed)
      std::fprintf(stderr, "%-10s %8.3f s %9lld steps\n", name,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                   static_cast<long long>(g_steps - before));
    // The ready callback gets the stats after each stage, so lines can be shown while later stages
    // still run.
    if (options.ready) options.ready(id, out, options.user);
  };
  stage(lm_stage_solution, "solution", measure_solution);
  stage(lm_stage_step0, "step0", measure_step0);
  stage(lm_stage_luck, "luck", measure_luck);
  stage(lm_stage_stalls, "stalls", measure_stalls);
  stage(lm_stage_orders, "orders", measure_orders);
  stage(lm_stage_windows, "windows", measure_windows);
  stage(lm_stage_fewer_cuts, "shortcuts", measure_shortcuts);
  // Likeness is compared last, from the level data alone, with no simulation.
  lm_compare(level, earlier, out);
  // Leaves no world or outcome behind for the next caller.
  clear_world();
  level_outcome = 0;
  return 0;
}

// ---- the stats block ---------------------------------------------------------

namespace {

std::string rope_name(const lf_level& lv, int slot) {
  return slot >= 0 && slot < static_cast<int>(lv.ropes.size()) ? lv.ropes[static_cast<size_t>(slot)].name : "?";
}

std::string order_text(const lf_level& lv, const std::vector<int>& order) {
  std::string s;
  for (int r : order) s += (s.empty() ? "" : ">") + rope_name(lv, r);
  return s;
}

// "rope at step, ..., every rope left at step".
std::string cuts_text(const lf_level& lv, const std::vector<lm_cut>& cuts) {
  std::string s;
  for (const lm_cut& c : cuts)
    s += (s.empty() ? "" : ", ") + (c.slot < 0 ? std::string("the rest") : rope_name(lv, c.slot)) + " at " +
         std::to_string(c.step);
  return s;
}

std::string outcome_text(int outcome, int step) {
  if (outcome == 1) return "won at step " + std::to_string(step);
  if (outcome == -1) return "lost at step " + std::to_string(step);
  return "undecided";
}

std::string fmt(const char* f, double v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

const char* stats_title = "stats (talvex-solve --stats --update rewrites this block):";
const char* old_title = "talvex-solve summary:";

}  // namespace

std::vector<std::string> lm_stage_lines(lm_stage stage, const lf_level& lv, const lm_stats& s) {
  std::vector<std::string> out;
  switch (stage) {
    case lm_stage_solution:
      out.push_back("  ropes " + std::to_string(s.ropes) + ", intended cuts " + std::to_string(s.intended) +
                    ", solution " + outcome_text(s.solution_outcome, s.solution_step) +
                    ", first cut at step " + std::to_string(s.first_cut));
      break;
    case lm_stage_luck:
      // The luck line gives the share of random sequences that won, as a percentage with two
      // decimals.
      out.push_back("  luck " + fmt("%.2f", 100.0 * s.luck_wins / lm_luck_runs) + " % (" +
                    std::to_string(s.luck_wins) + " of " + std::to_string(lm_luck_runs) +
                    " random sequences), dead ends " + std::to_string(s.dead_ends));
      break;
    case lm_stage_step0:
      out.push_back("  every rope at step 0: " + outcome_text(s.step0_outcome, s.step0_step));
      break;
    case lm_stage_orders: {
      std::string orders = "  every rope 15 steps apart: " + std::to_string(s.orders_won) + " of " +
                           std::to_string(s.orders_tried) + " orders win";
      if (!s.first_won_order.empty()) orders += " (" + order_text(lv, s.first_won_order) + ")";
      out.push_back(orders);
      if (!lv.orders.empty()) {
        out.push_back("  orders no order line allows that win: " + std::to_string(s.orders_won_unintended) +
                      (s.first_bad_order.empty() ? "" : " (" + order_text(lv, s.first_bad_order) + ")"));
        std::string all = "  winning orders:";
        for (size_t i = 0; i < s.won_orders.size(); ++i) all += (i ? ", " : " ") + order_text(lv, s.won_orders[i]);
        if (s.won_orders.empty()) all += " none";
        out.push_back(all);
      }
      break;
    }
    case lm_stage_stalls: {
      std::string stalls = "  stalls " + std::to_string(s.stalls) + " of " + std::to_string(s.stall_runs) +
                           " random sequences";
      if (!s.first_stall.empty()) stalls += " (" + cuts_text(lv, s.first_stall) + ")";
      out.push_back(stalls);
      std::string sight = "  balls out of sight over " + std::to_string(lm_out_of_sight) + " steps: " +
                          std::to_string(s.out_of_sight) + " sequences, longest " +
                          std::to_string(s.out_of_sight_steps) + " steps";
      if (!s.first_out_of_sight.empty()) sight += " (" + cuts_text(lv, s.first_out_of_sight) + ")";
      out.push_back(sight);
      break;
    }
    case lm_stage_fewer_cuts: {
      std::string fewer = "  fewer cuts on the 10-step grid: ";
      // Four cases: no smaller count to try, a win found, every smaller count searched with no
      // win, or a search cut short by its budget.
      if (s.intended <= 1) {
        fewer += "nothing to search";
      } else if (s.fewest_cuts > 0) {
        fewer += std::to_string(s.fewest_cuts) + " win (";
        for (size_t i = 0; i < s.fewest.size(); ++i)
          fewer += (i ? ", " : "") + rope_name(lv, s.fewest[i].slot) + " at " + std::to_string(s.fewest[i].step);
        fewer += ")";
      } else if (s.searched_cuts == s.intended - 1) {
        fewer += "none wins";
      } else {
        fewer += "none wins with up to " + std::to_string(s.searched_cuts) + " (" +
                 std::to_string(s.searched_cuts + 1) + " searched in part";
        if (s.coarse_searched_cuts > s.searched_cuts)
          fewer += "; on the " + std::to_string(lm_coarse_grid) + "-step grid up to " +
                   std::to_string(s.coarse_searched_cuts);
        fewer += ")";
      }
      out.push_back(fewer);
      break;
    }
    case lm_stage_windows: {
      std::string win = "  windows:";
      int tight = -1;
      for (size_t i = 0; i < s.windows.size(); ++i) {
        const lm_window& w = s.windows[i];
        const int width = w.latest - w.earliest + 1;
        // "+" marks a window that reaches the edge of the searched range, so it may extend
        // further.
        win += std::string(i ? "," : "") + " " + rope_name(lv, w.rope) + " " + std::to_string(w.earliest) + ".." +
               std::to_string(w.latest) + (w.ends_at_reach ? "+" : "");
        // Width counts both ends, so a window of 40..45 is 6 steps.
        if (tight < 0 || width < tight) tight = width;
      }
      if (tight >= 0) win += "; tightest " + std::to_string(tight) + " steps";
      out.push_back(win);
      break;
    }
  }
  return out;
}

std::vector<std::string> lm_stats_lines(const lf_level& lv, const lm_stats& s) {
  std::vector<std::string> out;
  out.push_back(stats_title);
  // The lines come in this fixed order, which differs from the order the stages run in.
  for (lm_stage stage : {lm_stage_solution, lm_stage_luck, lm_stage_step0, lm_stage_orders, lm_stage_stalls,
                         lm_stage_fewer_cuts, lm_stage_windows})
    for (std::string& line : lm_stage_lines(stage, lv, s)) out.push_back(std::move(line));
  // Only the flags: the closest level's share moves whenever an earlier
  // level changes (talvex-solve --likeness shows it).
  std::string flags;
  for (const lm_likeness& l : s.likeness)
    if (l.flagged) flags += (flags.empty() ? "" : ", ") + std::to_string(l.level);
  out.push_back("  copies of earlier levels: " + (flags.empty() ? std::string("none") : flags));
  for (const std::string& u : s.under_buttons) out.push_back("  " + u);
  return out;
}

namespace {

// A final newline adds no empty line; "a\n\nb" gives "a", "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find('\n', at);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(at, e - at));
    at = e + 1;
  }
  return out;
}

bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The first and one-past-last line of the block headed by `title`, or
// {-1, -1}.
std::pair<int, int> find_block(const std::vector<std::string>& lines, const std::string& title) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the leading run of comment lines is searched; the first other line ends the search.
    if (!starts(lines[i], "#")) break;
    if (lines[i] == "# " + title) {
      size_t e = i + 1;
      while (e < lines.size() && starts(lines[e], "#   ")) ++e;
      return {static_cast<int>(i), static_cast<int>(e)};
    }
  }
  return {-1, -1};
}

}  // namespace

std::vector<std::string> lm_read_stats_block(const std::string& file_text) {
  const std::vector<std::string> lines = split_lines(file_text);
  const auto [b, e] = find_block(lines, stats_title);
  std::vector<std::string> out;
  // Strips the "# " prefix; the title line is included, and a missing block gives an empty list.
  for (int i = b; i >= 0 && i < e; ++i) out.push_back(lines[static_cast<size_t>(i)].substr(2));
  return out;
}

std::string lm_write_stats_block(const std::string& file_text, const std::vector<std::string>& block) {
  std::vector<std::string> lines = split_lines(file_text);
  auto [b, e] = find_block(lines, stats_title);
  // A block under the old title is replaced and renamed to the new one.
  if (b < 0) std::tie(b, e) = find_block(lines, old_title);
  std::vector<std::string> fresh;
  for (const std::string& l : block) fresh.push_back("# " + l);
  if (b < 0) {
    // At the end of the leading comment, after an empty comment line.
    size_t end = 0;
    while (end < lines.size() && starts(lines[end], "#")) ++end;
    fresh.insert(fresh.begin(), "#");
    b = e = static_cast<int>(end);
  }
  lines.erase(lines.begin() + b, lines.begin() + e);
  lines.insert(lines.begin() + b, fresh.begin(), fresh.end());
  std::string out;
  // Every line ends with a newline, including the last.
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// ---- gates --------------------------------------------------------------------

std::vector<lm_gate_failure> lm_gates(int number, const lf_level& lv, const lm_stats& s) {
  std::vector<lm_gate_failure> out;
  // Levels before lm_first_gated_level pass every gate.
  if (number < lm_first_gated_level) return out;
  auto fail = [&out](const char* gate, const std::string& why) { out.push_back({gate, why}); };
  // From level 11 on, a level needs at least two ropes.
  if (number >= 11 && s.ropes < 2) fail("two-ropes", "one rope only");
  if (s.step0_outcome == 1) fail("step0", "cutting every rope at step 0 wins");
  // A shortcut found fails this gate, and so does a search that stopped before covering every
  // smaller count.
  if (s.fewest_cuts > 0)
    fail("fewer-cuts", std::to_string(s.fewest_cuts) + " cuts win on the grid, " +
                           std::to_string(s.intended) + " intended");
  else if (s.intended > 1 && s.searched_cuts < s.intended - 1)
    fail("fewer-cuts", "the search stopped early: complete up to " + std::to_string(s.searched_cuts) + " cuts of " +
                           std::to_string(s.intended - 1));
  if (!lv.orders.empty() && s.orders_won_unintended > 0)
    fail("order", std::to_string(s.orders_won_unintended) + " orders that no order line allows win, e.g. " +
                      order_text(lv, s.first_bad_order));
  for (const lm_likeness& l : s.likeness)
    if (l.flagged)
      fail("copy", "like level " + std::to_string(l.level) + " (layout " + fmt("%.0f", 100 * l.contained) +
                       " % contained, taps " + std::to_string(l.taps_replayed) + " of " +
                       std::to_string(l.taps) + " repeated)");
  // Pace fails on a solution that does not win, wins after lm_solution_by, or first cuts after
  // lm_first_cut_by.
  if (s.solution_outcome != 1 || s.solution_step > lm_solution_by || s.first_cut > lm_first_cut_by)
    fail("pace", "solution " + outcome_text(s.solution_outcome, s.solution_step) + ", first cut at step " +
                     std::to_string(s.first_cut));
  const double luck = 100.0 * s.luck_wins / lm_luck_runs;
  // The luck limit applies from level 41 on.
  if (number >= 41 && luck > lm_late_luck_limit) fail("luck", "luck " + fmt("%.2f", luck) + " %");
  if (s.dead_ends > 0) fail("dead-end", std::to_string(s.dead_ends) + " sequences undecided at step 2400");
  for (const std::string& u : s.under_buttons) fail("buttons", u);
  if (s.stalls > 0)
    fail("stall", std::to_string(s.stalls) + " of " + std::to_string(s.stall_runs) +
                      " sequences undecided " + std::to_string(lm_decide_within) +
                      " steps after their last cut, e.g. " + cuts_text(lv, s.first_stall));
  if (s.out_of_sight > 0)
    fail("out-of-sight", std::to_string(s.out_of_sight) + " sequences keep a ball outside the frame for up to " +
                             std::to_string(s.out_of_sight_steps) + " steps, e.g. " +
                             cuts_text(lv, s.first_out_of_sight));
  for (const lm_window& w : s.windows) {
    const lf_level::deadline* d = nullptr;
    // With several deadlines for one rope, the last one listed is used.
    for (const lf_level::deadline& e : lv.deadlines)
      if (e.rope == w.rope) d = &e;
    // Without a deadline, the window must cover lm_hole_reach steps either side of the intended
    // cut.
    const int from = d ? d->from : std::max(0, w.step - lm_hole_reach);
    const int to = d ? d->to : w.step + lm_hole_reach;
    const std::string name = rope_name(lv, w.rope);
    if (d && d->to - d->from + 1 < lm_deadline_min)
      fail("holes", "the deadline of " + name + " is narrower than " + std::to_string(lm_deadline_min) + " steps");
    if (d && (w.step < d->from || w.step > d->to))
      fail("holes", "the intended cut of " + name + " lies outside its deadline");
    // Fails when the intended step loses, or when the winning window leaves out any step from from
    // to to.
    if (w.latest < w.step || w.earliest > from || w.latest < to)
      fail("holes", name + " wins only at " + std::to_string(w.earliest) + ".." + std::to_string(w.latest) +
                        ", not at every step of " + std::to_string(from) + ".." + std::to_string(to));
  }
  for (const lf_level::deadline& e : lv.deadlines) {
    bool intended = false;
    // A deadline is checked against the ropes that have windows, that is, the ropes the solution
    // cuts.
    for (const lm_window& w : s.windows) intended |= w.rope == e.rope;
    if (!intended) fail("holes", "a deadline for " + rope_name(lv, e.rope) + ", which the solution does not cut");
  }
  return out;
}

std::vector<double> lm_ten_medians(const std::vector<double>& luck) {
  std::vector<double> out;
  // Groups of ten in list order; the last group may be shorter.
  for (size_t from = 0; from < luck.size(); from += 10) {
    std::vector<double> ten(luck.begin() + static_cast<std::ptrdiff_t>(from),
                            luck.begin() + static_cast<std::ptrdiff_t>(std::min(luck.size(), from + 10)));
    std::sort(ten.begin(), ten.end());
    const size_t n = ten.size();
    // Example: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives 2.5.
    out.push_back(n % 2 ? ten[n / 2] : (ten[n / 2 - 1] + ten[n / 2]) / 2);
  }
  return out;
}

std::vector<lm_gate_failure> lm_curve_gate(const std::vector<double>& luck) {
  std::vector<lm_gate_failure> out;
  const std::vector<double> m = lm_ten_medians(luck);
  // Each group's median must be strictly below the one before, so equal medians fail too.
  for (size_t i = 1; i < m.size(); ++i)
    if (!(m[i] < m[i - 1]))
      out.push_back({"curve", "levels " + std::to_string(10 * i + 1) + "-" + std::to_string(10 * i + 10) +
                                  ": median luck " + fmt("%.2f", m[i]) + " %, not below " + fmt("%.2f", m[i - 1]) +
                                  " %"});
  if (!m.empty() && m.back() > lm_last_ten_median)
    out.push_back({"curve", "the last ten's median luck " + fmt("%.2f", m.back()) + " % is above " +
                                fmt("%.0f", lm_last_ten_median) + " %"});
  return out;
}

double lm_block_luck(const std::vector<std::string>& block) {
  for (const std::string& l : block) {
    double v = 0;
    // Matches the "  luck X %" line that lm_stage_lines writes; -1 when the block has none.
    if (std::sscanf(l.c_str(), "  luck %lf %%", &v) == 1) return v;
  }
  return -1;
}

namespace {

struct line_sink {
  const lf_level* level;
  void (*line)(int stage, const char* text, void* user);
  void* user;
};

// Forwards one stage's lines to the caller's sink as soon as that stage is done.
void stage_lines_ready(lm_stage stage, const lm_stats& so_far, void* user) {
  const auto* sink = static_cast<const line_sink*>(user);
  for (const std::string& line : lm_stage_lines(stage, *sink->level, so_far))
    sink->line(stage, line.c_str(), sink->user);
  // Button findings follow the solution stage here, the stage that produces them.
  if (stage == lm_stage_solution)
    for (const std::string& u : so_far.under_buttons) sink->line(stage, ("  " + u).c_str(), sink->user);
}

}  // namespace

int lm_measure_lines(const lf_level& level, int number, const std::vector<lm_earlier>* earlier,
                     void (*line)(int stage, const char* text, void* user), void* user) {
  const auto t0 = std::chrono::steady_clock::now();
  lm_stats s;
  if (earlier) {
    std::vector<lm_earlier> others;
    // The level is never compared with an entry of its own number.
    for (const lm_earlier& e : *earlier)
      if (e.number != number) others.push_back(e);
    lm_compare(level, others, s);
    std::string like = "  likeness: ";
    if (s.likeness.empty()) {
      like += "no shipped level to compare with";
    } else {
      char share[32];
      // The first entry of the sorted list: a flagged level if any, else the one with the highest
      // share.
      std::snprintf(share, sizeof share, "%.0f", 100 * s.likeness.front().contained);
      like += "closest shipped level " + std::to_string(s.likeness.front().level) + " (" + share +
              " % of its layout found here); copies of shipped levels: ";
      std::string flags;
      for (const lm_likeness& l : s.likeness)
        if (l.flagged) flags += (flags.empty() ? "" : ", ") + std::to_string(l.level);
      like += flags.empty() ? "none" : flags;
    }
    line(-1, like.c_str(), user);
  }
  line_sink sink{&level, line, user};
  lm_options options;
  options.ready = stage_lines_ready;
  options.user = &sink;
  // An empty list is passed, since the likeness line above is already out; lm_measure resets s in
  // any case.
  const int r = lm_measure(level, number, {}, s, options);
  if (r != 0) {
    line(-1, "  the measures could not load the level", user);
    return r;
  }
  char closing[96];
  // The time covers the likeness comparison as well as every stage.
  std::snprintf(closing, sizeof closing, "  measured in %.1f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  line(-1, closing, user);
  return 0;
}
