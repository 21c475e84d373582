// The level measures on small made-up levels whose figures are known, the
// stats block in a header, the likeness metric and the gates' arithmetic.
#include "physics/level_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

lf_level parse(const std::string& text) {
  lf_level lv;
  std::string error;
  EXPECT_TRUE(lf_parse(text, lv, error)) << error;
  return lv;
}

lm_stats measure(const std::string& text, int number = 20) {
  lm_stats s;
  EXPECT_EQ(lm_measure(parse(text), number, {}, s), 0);
  return s;
}

// Two balls, each over its own pot: both cuts are needed, in either order.
const char* two_drops = R"(title Two Drops
pin pa at 60 40
pin pb at 180 40
blue ball a at 60 100
gold ball b at 180 100
blue pot apot at 60 220
gold pot bpot at 180 220
rope ra from pa to a slack -3.3
rope rb from pb to b slack -3.3
solution
tap 60 70 step 30 cuts ra
tap 180 70 step 60 cuts rb
)";

TEST(measures, two_drops_need_both_cuts_in_any_order) {
  const lm_stats s = measure(two_drops);
  EXPECT_EQ(s.ropes, 2);
  EXPECT_EQ(s.intended, 2);
  EXPECT_EQ(s.solution_outcome, 1);
  EXPECT_EQ(s.first_cut, 30);
  EXPECT_GT(s.solution_step, 60);
  EXPECT_EQ(s.step0_outcome, 1);
  EXPECT_EQ(s.orders_tried, 2);
  EXPECT_EQ(s.orders_won, 2);
  EXPECT_EQ(s.orders_won_unintended, 0);  // no order line: not an order level
  // One cut never wins, and the search covered every single cut.
  EXPECT_EQ(s.fewest_cuts, 0);
  EXPECT_EQ(s.searched_cuts, 1);
  // Exactly the sequences that cut both ropes win; the others, finished by
  // cutting what is left at step 600, win too: no dead end.
  int both = 0;
  for (const auto& seq : lm_luck_sequences({0, 1})) both += seq.size() == 2;
  EXPECT_EQ(s.luck_wins, both);
  EXPECT_EQ(s.dead_ends, 0);
  // Either cut may come at any step in reach: each window spans it all.
  ASSERT_EQ(s.windows.size(), 2u);
  for (const lm_window& w : s.windows) {
    EXPECT_EQ(w.earliest, 0);
    EXPECT_EQ(w.latest, w.step + lm_window_reach);
    EXPECT_TRUE(w.ends_at_reach);
  }
  EXPECT_TRUE(s.under_buttons.empty());
}

TEST(measures, an_order_line_makes_other_winning_orders_count) {
  const std::string text = std::string(two_drops).insert(std::string(two_drops).find("solution"),
                                                         "order ra rb\n");
  const lf_level lv = parse(text);
  ASSERT_EQ(lv.orders.size(), 1u);
  const lm_stats s = measure(text);
  EXPECT_EQ(s.orders_won, 2);
  EXPECT_EQ(s.orders_won_unintended, 1);
  EXPECT_EQ(s.first_bad_order, (std::vector<int>{1, 0}));
  std::vector<std::string> gates;
  for (const lm_gate_failure& g : lm_gates(20, lv, s)) gates.push_back(g.gate);
  EXPECT_EQ(gates, (std::vector<std::string>{"step0", "order"}));
}

// A ball that can only end on the ground under the scissors, and a pot
// under the menu button: every sequence is a dead end.
const char* dead_end = R"(title Nowhere
theme forest
pin top at 220 40
blue ball b at 220 100
red pot menu-pot at 20 262
rope r from top to b slack -3.3
solution
tap 220 70 step 30 cuts r
)";

TEST(measures, a_ball_left_on_the_ground_is_a_dead_end_under_the_button) {
  const lm_stats s = measure(dead_end);
  EXPECT_EQ(s.luck_wins, 0);
  EXPECT_EQ(s.dead_ends, lm_luck_runs);
  EXPECT_EQ(s.solution_outcome, 0);
  EXPECT_EQ(s.step0_outcome, 0);
  EXPECT_TRUE(s.windows.at(0).latest < s.windows.at(0).earliest) << "a cut that never wins has no window";
  const std::set<std::string> under(s.under_buttons.begin(), s.under_buttons.end());
  EXPECT_TRUE(under.count("pot menu-pot under the menu button"));
  EXPECT_TRUE(under.count("ball b rests under the scissors button"));
  // Every random run ends with the ball on the ground and nothing to cut.
  EXPECT_EQ(s.stall_runs, lm_stall_runs);
  EXPECT_EQ(s.stalls, lm_stall_runs);
  ASSERT_EQ(s.first_stall.size(), 1u);
  EXPECT_EQ(s.out_of_sight, 0);
  std::set<std::string> gates;
  for (const lm_gate_failure& g : lm_gates(45, parse(dead_end), s)) gates.insert(g.gate);
  EXPECT_EQ(gates, (std::set<std::string>{"two-ropes", "pace", "dead-end", "buttons", "stall", "holes"}));
}

// A ball hangs beside the screen, wholly outside the frame, while another
// drops into its pot: whatever the cuts, the first one stays out of sight
// while the level is undecided.
const char* beside = R"(title Beside
pin out-pin at 262 40
red ball out at 262 100
pin pin at 120 40
blue ball b at 120 100
blue pot pot at 120 220
rope out-rope from out-pin to out slack -3.3
rope r from pin to b slack -3.3
solution
tap 120 70 step 30 cuts r
)";

TEST(measures, a_ball_outside_the_frame_is_out_of_sight) {
  const lm_stats s = measure(beside);
  EXPECT_EQ(s.out_of_sight, lm_stall_runs);
  EXPECT_GT(s.out_of_sight_steps, lm_out_of_sight);
  EXPECT_FALSE(s.first_out_of_sight.empty());
  std::set<std::string> gates;
  for (const lm_gate_failure& g : lm_gates(20, parse(beside), s)) gates.insert(g.gate);
  EXPECT_TRUE(gates.count("out-of-sight"));
  // The two drops keep every ball in sight and leave nothing undecided.
  const lm_stats plain = measure(two_drops);
  EXPECT_EQ(plain.out_of_sight, 0);
  EXPECT_EQ(plain.stalls, 0);
}

TEST(measures, a_deadline_names_the_window_that_must_win) {
  const std::string base = two_drops;
  const size_t at = base.find("solution");
  struct row {
    const char* line;
    bool holes;  // the holes gate fails
  };
  const row rows[] = {
      {"", false},                              // both cuts win at any step
      {"deadline ra from 0 to 100\n", false},   // a wide deadline that wins throughout
      {"deadline ra from 20 to 40\n", true},    // narrower than a humane window
      {"deadline ra from 40 to 100\n", true},   // the intended step 30 lies outside
  };
  for (const row& r : rows) {
    const std::string text = std::string(base).insert(at, r.line);
    const lf_level lv = parse(text);
    const lm_stats s = measure(text);
    bool holes = false;
    for (const lm_gate_failure& g : lm_gates(20, lv, s)) holes |= g.gate == "holes";
    EXPECT_EQ(holes, r.holes) << r.line;
  }
  lf_level lv;
  std::string error;
  for (const char* bad : {"deadline ra from 40 to 20\n", "deadline nope from 0 to 40\n",
                          "deadline pa from 0 to 40\n", "deadline ra 0 40\n",
                          "deadline ra from 0 to 40\ndeadline ra from 0 to 50\n"})
    EXPECT_FALSE(lf_parse(std::string(base).insert(at, bad), lv, error)) << bad;
}

TEST(measures, luck_sequences_are_fixed_and_within_the_rules) {
  const std::vector<int> slots{0, 2, 5};
  const auto a = lm_luck_sequences(slots);
  EXPECT_EQ(a.size(), static_cast<size_t>(lm_luck_runs));
  std::set<size_t> sizes;
  for (const auto& seq : a) {
    sizes.insert(seq.size());
    std::set<int> ropes;
    for (size_t i = 0; i < seq.size(); ++i) {
      EXPECT_TRUE(std::count(slots.begin(), slots.end(), seq[i].slot));
      EXPECT_TRUE(ropes.insert(seq[i].slot).second) << "a rope cut twice";
      EXPECT_GE(seq[i].step, 0);
      EXPECT_LT(seq[i].step, lm_luck_cut_until);
      if (i) {
        EXPECT_LE(seq[i - 1].step, seq[i].step);
      }
    }
  }
  EXPECT_EQ(sizes, (std::set<size_t>{1, 2, 3}));
  const auto b = lm_luck_sequences(slots);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[i].size(); ++j) {
      EXPECT_EQ(a[i][j].slot, b[i][j].slot);
      EXPECT_EQ(a[i][j].step, b[i][j].step);
    }
}

TEST(measures, order_lines_allow_their_order_among_other_ropes) {
  lf_level lv = parse(two_drops);
  lv.orders = {{2, 0}, {1, 3, 0}};
  struct row {
    std::vector<int> order;
    bool allowed;
  };
  const row rows[] = {
      {{2, 0, 1, 3}, true},   // the first line, nothing between
      {{2, 1, 3, 0}, true},   // both lines
      {{1, 2, 3, 0}, true},   // the second line, the first's ropes in its order too
      {{0, 2, 1, 3}, false},  // 0 before 2, and 0 before 1: neither line
      {{3, 1, 0, 2}, false},
  };
  for (const row& r : rows) {
    std::string text;
    for (int x : r.order) text += std::to_string(x) + " ";
    EXPECT_EQ(lm_order_allowed(lv, r.order), r.allowed) << text;
  }
}

// The level text with the named objects (all when `names` is empty) moved
// by (dx, dy).
std::string moved(const std::string& text, const std::vector<std::string>& names, int dx, int dy) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    const size_t at = line.find(" at ");
    if (at != std::string::npos) {
      const std::string name = line.substr(line.rfind(' ', at - 1) + 1, at - line.rfind(' ', at - 1) - 1);
      std::istringstream nums(line.substr(at + 4));
      int x = 0, y = 0;
      nums >> x >> y;
      std::string rest;
      std::getline(nums, rest);
      if (names.empty() || std::count(names.begin(), names.end(), name))
        line = line.substr(0, at) + " at " + std::to_string(x + dx) + " " + std::to_string(y + dy) + rest;
    }
    out += line + "\n";
  }
  return out;
}

TEST(measures, likeness_finds_a_layout_inside_another) {
  const lf_level base = parse(two_drops);
  struct row {
    const char* what;
    std::string later;
    double contained;
    bool flagged;
  };
  const std::string no_taps = std::string(two_drops).substr(0, std::string(two_drops).find("solution"));
  const row rows[] = {
      {"the same", two_drops, 1.0, true},
      {"all shifted", moved(no_taps, {}, 30, -12), 1.0, true},
      {"one ball 40 px off", moved(no_taps, {"a"}, 40, 0), 6.0 / 8, true},  // its rope goes too
      {"two pots off", moved(no_taps, {"apot", "bpot"}, 0, 40), 6.0 / 8, true},
      {"a pin and its pot off", moved(no_taps, {"pa", "apot", "bpot"}, -40, 30), 4.0 / 8, false},
  };
  for (const row& r : rows) {
    const lm_likeness l = lm_likeness_of(base, parse(r.later));
    EXPECT_NEAR(l.contained, r.contained, 1e-9) << r.what;
    EXPECT_EQ(l.flagged, r.flagged) << r.what;
  }
  // The layout mirrored left to right (the balls and pots trade sides):
  // no shift lays it on the earlier one, the mirror image does.
  std::string mirror;
  {
    std::istringstream in(no_taps);
    std::string line;
    while (std::getline(in, line)) {
      const size_t a = line.find(" at ");
      if (a != std::string::npos) {
        std::istringstream nums(line.substr(a + 4));
        int x = 0, y = 0;
        nums >> x >> y;
        std::string rest;
        std::getline(nums, rest);
        line = line.substr(0, a) + " at " + std::to_string(240 - x) + " " + std::to_string(y) + rest;
      }
      mirror += line + "\n";
    }
  }
  const lm_likeness mirrored = lm_likeness_of(base, parse(mirror));
  EXPECT_EQ(mirrored.contained, 1.0);
  EXPECT_TRUE(mirrored.flagged);
  // A small layout (fewer than lm_contained_min_items) is not flagged
  // for being inside a bigger one...
  const lf_level small = parse("pin p at 60 40\nblue ball a at 60 100\nrope r from p to a\n");
  EXPECT_EQ(lm_likeness_of(small, base).contained, 1.0);
  EXPECT_FALSE(lm_likeness_of(small, base).flagged);
  // ...but repeating its taps is, whatever the layout.
  const lm_likeness taps = lm_likeness_of(
      base, parse("pin p at 10 10\nred ball x at 10 40\nred ball y at 10 80\nrope r1 from p to x\n"
                  "rope r2 from x to y\nsolution\ntap 60 70 step 30 cuts r1\ntap 180 70 step 62 cuts r2\n"));
  EXPECT_LT(taps.contained, 0.5);
  EXPECT_EQ(taps.taps_replayed, 2);
  EXPECT_TRUE(taps.flagged);
}

// The measures as lines, as the preview's measuring mode prints them and
// the browser's level page shows them: without earlier levels no likeness
// line, each stage's lines tagged with their stage, the time last; with
// earlier levels the likeness first, leaving out the level's own number.
TEST(measures, lines_come_stage_by_stage_and_the_likeness_only_with_earlier_levels) {
  struct line {
    int stage;
    std::string text;
    bool operator==(const line&) const = default;
  };
  const auto collect = [](int stage, const char* text, void* user) {
    static_cast<std::vector<line>*>(user)->push_back(line{stage, text});
  };
  const lf_level level = parse(two_drops);
  std::vector<line> got;
  ASSERT_EQ(lm_measure_lines(level, 20, nullptr, collect, &got), 0);
  lm_stats s;
  ASSERT_EQ(lm_measure(level, 20, {}, s), 0);
  std::vector<line> want;
  for (int stage = lm_stage_solution; stage <= lm_stage_fewer_cuts; ++stage) {
    for (const std::string& l : lm_stage_lines(static_cast<lm_stage>(stage), level, s))
      want.push_back(line{stage, l});
    if (stage == lm_stage_solution)
      for (const std::string& u : s.under_buttons) want.push_back(line{stage, "  " + u});
  }
  ASSERT_EQ(got.size(), want.size() + 1);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  EXPECT_EQ(got.back().stage, -1);
  EXPECT_EQ(got.back().text.rfind("  measured in ", 0), 0u) << got.back().text;
  EXPECT_EQ(got.back().text.substr(got.back().text.size() - 2), " s");

  const std::vector<lm_earlier> earlier = {{7, parse(two_drops)}, {20, parse(two_drops)}};
  std::vector<line> with;
  ASSERT_EQ(lm_measure_lines(level, 20, &earlier, collect, &with), 0);
  ASSERT_EQ(with.size(), got.size() + 1);
  EXPECT_EQ(with.front(), (line{-1, "  likeness: closest shipped level 7 (100 % of its layout found here); "
                                    "copies of shipped levels: 7"}));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), with.begin() + 1));
  std::vector<line> alone;
  const std::vector<lm_earlier> only_itself = {{20, parse(two_drops)}};
  ASSERT_EQ(lm_measure_lines(level, 20, &only_itself, collect, &alone), 0);
  EXPECT_EQ(alone.front(), (line{-1, "  likeness: no shipped level to compare with"}));
}

TEST(measures, stats_block_replaces_the_old_one_and_reads_back) {
  const std::string old_header =
      "# Level 9: Test\n# Idea: a test.\n#\n# talvex-solve summary:\n#   search: old\n#   shortest: old\n"
      "title Test\npin p at 1 2\n";
  const std::vector<std::string> block{"stats (talvex-solve --stats --update rewrites this block):",
                                       "  luck 12.50 % (50 of 400 random sequences), dead ends 0"};
  const std::string once = lm_write_stats_block(old_header, block);
  EXPECT_EQ(once,
            "# Level 9: Test\n# Idea: a test.\n#\n# stats (talvex-solve --stats --update rewrites this block):\n"
            "#   luck 12.50 % (50 of 400 random sequences), dead ends 0\ntitle Test\npin p at 1 2\n");
  EXPECT_EQ(lm_read_stats_block(once), block);
  EXPECT_EQ(lm_write_stats_block(once, block), once);
  EXPECT_EQ(lm_block_luck(block), 12.5);
  // No block yet: it goes at the end of the leading comment.
  const std::string added = lm_write_stats_block("# Level 9: Test\ntitle Test\n", block);
  EXPECT_EQ(lm_read_stats_block(added), block);
  EXPECT_EQ(added.find("# Level 9: Test\n#\n# stats"), 0u);
  EXPECT_TRUE(lm_read_stats_block("title Test\n").empty());
}

TEST(measures, luck_curve_gate) {
  auto tens = [](std::vector<double> medians) {
    std::vector<double> luck;
    for (double m : medians)
      for (int i = 0; i < 10; ++i) luck.push_back(m + (i - 5) * 0.01);
    return luck;
  };
  EXPECT_TRUE(lm_curve_gate(tens({40, 20, 10, 5, 2})).empty());
  EXPECT_EQ(lm_curve_gate(tens({40, 20, 20.1, 5, 2})).size(), 1u);  // a ten no harder than the one before
  EXPECT_EQ(lm_curve_gate(tens({40, 20, 10, 5, 3.5})).size(), 1u);  // the finale's ten too easy
  const std::vector<double> m = lm_ten_medians({1, 9, 3, 7, 5, 2, 8, 4, 6, 10, 100});
  EXPECT_EQ(m, (std::vector<double>{5.5, 100}));
}

}  // namespace
