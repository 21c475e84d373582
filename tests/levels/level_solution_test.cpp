// Replays every level's solution through the game's own loader and physics
// (catalogue without resources, no pack) and checks that the level is fair:
// it is won by the solution, not won without a cut, calm at the start, its
// taps pick the intended ropes cleanly, and it forgives cuts a quarter
// second early or late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "physics/rope.h"
#include "physics/sim.h"
#include "world/level_text.h"
#include "world/world.h"

namespace {

// Every replay through play stops after this many steps. The solution must reach outcome 1 within
// them, and taps_pick_their_ropes_cleanly walks no further.
constexpr int max_steps = 3600;  // one minute
// calm_while_the_player_looks steps this long with no taps, and fails if the level is decided at
// any of these steps.
constexpr int look_steps = 180;  // three seconds
// This is the farthest any coloured node may drift from its loaded position during look_steps. It
// is measured in whole pixels, after dividing the 16.16 fixed-point world coordinates by 65536.
constexpr double calm_pixels = 6.0;
// Each solution tap is moved by minus this, zero or plus this many steps in
// forgives_cuts_a_quarter_second_off.
constexpr int slack_steps = 15;  // a quarter second

// Only names of the form NN-name.txt are kept. The length test needs at least one character
// between "NN-" and ".txt", so "01-a.txt" (8 characters) is the shortest that passes.
std::vector<std::string> level_files() {
  std::vector<std::string> out;
  const std::filesystem::path dir = std::filesystem::path(TALVEX_SOURCE_DIR) / "levels";
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
        std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
        e.path().extension() == ".txt")
      out.push_back(e.path().string());
  }
  // directory_iterator gives no set order, so sorting keeps the instantiated test list and its
  // order the same on every run.
  std::sort(out.begin(), out.end());
  return out;
}

// Holds a parsed level, the bytes lf_compile makes from it, and its solution as sim_cut taps.
// Every test replays these compiled bytes, not the text.
struct loaded {
  lf_level level;
  byte_block bytes;
  std::vector<sim_cut> taps;
};

// Loads the level's bytes into the world (outcome 0); true when it loads.
bool start(const loaded& l) {
  sim_setup_headless();
  // A return of 0 from sim_load_bytes is a successful load; anything else makes start return
  // false.
  return sim_load_bytes(l.bytes.data(), static_cast<uint32_t>(l.bytes.size())) == 0;
}

// Plays taps from the start; the outcome, and in *at the steps run.
int play(const loaded& l, const std::vector<sim_cut>& taps, int* at) {
  // -2 can never equal 1, so a level that fails to load also fails every EXPECT_EQ(..., 1) on the
  // outcome.
  if (!start(l)) return -2;
  // The taps are passed in the order given. forgives_cuts_a_quarter_second_off sorts its shifted
  // taps by step before calling this.
  return sim_play(taps.data(), static_cast<int>(taps.size()), max_steps, at);
}

// The EXPECT checks record a failure but still return. A file that fails to read or parse
// therefore yields whatever lf_parse left in the level, and the test goes on with it.
loaded load(const std::string& path) {
  loaded l;
  byte_block text;
  EXPECT_TRUE(read_file(path, text)) << path;
  std::string error;
  EXPECT_TRUE(lf_parse(std::string(text.begin(), text.end()), l.level, error)) << path << ":" << error;
  l.bytes = lf_compile(l.level);
  // Each tap keeps its step and pixel position; the second sim_cut field is always set to -1 here.
  for (const lf_tap& t : l.level.solution) l.taps.push_back({t.step, -1, t.x, t.y});
  return l;
}

// Only nodes of these kinds are measured by the calm check; nodes of other kinds may move freely
// during look_steps.
bool coloured(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6 || kind == 7; }

// Distance from a pixel to the segment between two world points, in pixels.
double segment_distance(double px, double py, fixed_vec a, fixed_vec b) {
  const double ax = a.x / 65536.0, ay = a.y / 65536.0, bx = b.x / 65536.0, by = b.y / 65536.0;
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

class level_check : public ::testing::TestWithParam<std::string> {};

TEST_P(level_check, solution_wins_within_a_minute) {
  const loaded l = load(GetParam());
  ASSERT_FALSE(l.taps.empty()) << "the level has no solution";
  int at = 0;
  EXPECT_EQ(play(l, l.taps, &at), 1) << "decided at step " << at;
}

// Any outcome but 1 passes, including one undecided at max_steps.
TEST_P(level_check, not_won_without_a_cut) {
  const loaded l = load(GetParam());
  int at = 0;
  EXPECT_NE(play(l, {}, &at), 1) << "won by itself at step " << at;
}

TEST_P(level_check, calm_while_the_player_looks) {
  const loaded l = load(GetParam());
  ASSERT_TRUE(start(l));
  // From here on this vector hides the function start within the test body. It snapshots every
  // live slot before the first step.
  std::vector<fixed_vec> start(static_cast<size_t>(node_count));
  for (int i = 0; i < node_count; ++i)
    if (nodes[i]) start[static_cast<size_t>(i)] = node_world_position(nodes[i]);
  double worst = 0;
  int worst_slot = -1;
  for (int step = 0; step < look_steps; ++step) {
    sim_step();
    // A level decided during the first look_steps is a failure in itself, whatever the drift.
    ASSERT_EQ(level_outcome, 0) << "decided at step " << step + 1;
    for (int i = 0; i < node_count; ++i) {
      const node* n = nodes[i];
      if (!n || !coloured(n->type->kind)) continue;
      const fixed_vec p = node_world_position(n);
      const double d = std::hypot((p.x - start[static_cast<size_t>(i)].x) / 65536.0,
                                  (p.y - start[static_cast<size_t>(i)].y) / 65536.0);
      if (d > worst) {
        worst = d;
        worst_slot = i;
      }
    }
  }
  // worst_slot stays -1 when nothing moved, so max with 0 keeps the index valid. Slot i is named
  // by the level's i-th node.
  EXPECT_LE(worst, calm_pixels) << "ball " << l.level.nodes[static_cast<size_t>(std::max(worst_slot, 0))].name
                                << " moves " << worst << " pixels in the first " << look_steps
                                << " steps";
}

// Before each step it checks and then cuts every tap due at or before that step, in solution
// order. It stops once every tap has been used.
TEST_P(level_check, taps_pick_their_ropes_cleanly) {
  const loaded l = load(GetParam());
  ASSERT_TRUE(start(l));
  size_t next = 0;
  for (int step = 0; step < max_steps && next < l.level.solution.size(); ++step) {
    while (next < l.level.solution.size() && l.level.solution[next].step <= step) {
      const lf_tap& t = l.level.solution[next++];
      const std::string where = "tap on line " + std::to_string(t.line);
      // The two screen regions named in the messages must not hold a solution tap.
      EXPECT_FALSE(t.x > 195 && t.y > 275) << where << " lies on the scissors button";
      EXPECT_FALSE(t.x < 36 && t.y > 285) << where << " lies on the menu button";
      // The tap's rope slot must still hold a rope at this point, or the rest of the test cannot
      // run.
      ASSERT_TRUE(t.rope >= 0 && t.rope < rope_count && ropes[t.rope])
          << where << ": rope " << l.level.ropes[static_cast<size_t>(t.rope)].name << " is gone";
      const rope* r = ropes[t.rope];
      const fixed_vec a = node_world_position(r->node_a), b = node_world_position(r->node_b);
      const double len = std::hypot((b.x - a.x) / 65536.0, (b.y - a.y) / 65536.0);
      EXPECT_GE(len, 8.0) << where << ": rope too short to tap";
      // rope_pick must return exactly the intended rope.
      EXPECT_EQ(rope_pick(t.x, t.y), t.rope) << where << " does not select "
                                             << l.level.ropes[static_cast<size_t>(t.rope)].name;
      // Every other live rope must lie at least 4 pixels from the tap, so a slightly misplaced
      // finger still cuts the intended rope.
      for (int o = 0; o < rope_count; ++o) {
        if (o == t.rope || !ropes[o]) continue;
        const double d = segment_distance(t.x, t.y, node_world_position(ropes[o]->node_a),
                                          node_world_position(ropes[o]->node_b));
        EXPECT_GE(d, 4.0) << where << " is " << d << " pixels from rope "
                          << l.level.ropes[static_cast<size_t>(o)].name;
      }
      sim_cut_tap(t.x, t.y);
    }
    sim_step();
    // A loss at any step fails the test; a win before the last tap does not stop the walk.
    ASSERT_EQ(level_outcome == -1, false) << "lost at step " << step + 1;
  }
}

// All 3^n shift combinations are replayed: 4 taps give 81 full replays.
TEST_P(level_check, forgives_cuts_a_quarter_second_off) {
  const loaded l = load(GetParam());
  const size_t n = l.taps.size();
  ASSERT_GT(n, 0u);
  size_t combos = 1;
  for (size_t i = 0; i < n; ++i) combos *= 3;
  for (size_t c = 0; c < combos; ++c) {
    std::vector<sim_cut> taps = l.taps;
    std::string shifts;
    size_t code = c;
    for (size_t i = 0; i < n; ++i) {
      // Reads c as base-3 digits, one per tap. For n = 2 and c = 5, tap 0 takes digit 2 (+15) and
      // tap 1 takes digit 1 (0), giving shifts "15 0".
      const int shift = (static_cast<int>(code % 3) - 1) * slack_steps;
      code /= 3;
      // Clamping at zero keeps an early shift of a tap near the start from going negative.
      taps[i].step = std::max(0, taps[i].step + shift);
      shifts += (shifts.empty() ? "" : " ") + std::to_string(shift);
    }
    // Shifts can reorder taps; stable_sort keeps the solution order of taps landing on the same
    // step.
    std::stable_sort(taps.begin(), taps.end(),
                     [](const sim_cut& a, const sim_cut& b) { return a.step < b.step; });
    int at = 0;
    EXPECT_EQ(play(l, taps, &at), 1)
        << "shifts " << shifts << ": decided at step " << at;
  }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  const std::string file = std::filesystem::path(info.param).stem().string();
  std::string out = "level_";
  // Any character that is not a letter or digit becomes '_', so "levels/01-swing.txt" is named
  // level_01_swing.
  for (char ch : file) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(levels, level_check, ::testing::ValuesIn(level_files()), test_name);

}  // namespace
