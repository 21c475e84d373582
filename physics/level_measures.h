// physics/level_measures.h - the figures that say how a level plays: how much
// luck wins it, whether shortcuts win it, how tight its timing is, and how
// much it resembles an earlier level. talvex-solve prints and stores them,
// the level tests check them against the gates (docs/levels.md, "Designing
// a level").
//
// Everything runs through the game's own loader and physics (physics/sim.h)
// in the one world (world/world.h), so one level is measured at a time in a
// process (the level preview measures in a process of its own, beside the
// game's). Every figure is deterministic: the random sequences come from a
// fixed seed, and the bounded searches are bounded by a count of simulated
// steps, never by the clock.
//
// Steps count from 0; a cut "at step S" happens just before world step S,
// as the gameplay screen deletes a rope between two steps. "Won at step K"
// means K steps had run when the level was decided.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/level_text.h"

// The limits of the measures (steps, 60 to the second).
constexpr int lm_luck_runs = 400;        // random sequences for luck
constexpr int lm_luck_cut_until = 600;   // random cuts fall in 0..599
constexpr int lm_run_limit = 2400;       // every run stops here (40 s)
constexpr int lm_order_gap = 15;         // steps between cuts in the order runs
constexpr int lm_order_cap = 720;        // orders tried at most
constexpr int lm_grid = 10;              // the shortcut search's grid
constexpr int lm_grid_until = 600;       // the grid runs over 0..590
constexpr int lm_coarse_grid = 60;      // the shortcut search's first, quick pass
constexpr int64_t lm_coarse_budget = 800000;     // simulated steps for that pass
constexpr int64_t lm_shortcut_budget = 1600000;  // simulated steps for both passes
// A level of three intended cuts gets enough for the complete search of
// every pair of cuts on the fine grid (about 8 to 20 million steps); with
// more cuts no budget a test can afford completes the search.
constexpr int64_t lm_shortcut_budget_three = 24000000;
constexpr int lm_window_reach = 600;     // a cut's window is looked for this far either way
constexpr int lm_stall_runs = 2000;      // random sequences for stalls and balls out of sight
constexpr int lm_decide_within = 600;    // a run with nothing left to cut is decided this soon after its last cut
constexpr int lm_complete_at[2] = {600, 900};  // a run undecided with ropes left is completed at these steps
constexpr int lm_out_of_sight = 60;      // steps a ball may stay wholly outside the frame, undecided
constexpr int lm_hole_reach = 30;        // every step this close to an intended cut's step wins
constexpr int lm_deadline_min = 30;      // the narrowest window a deadline may name

// One cut by rope slot.
struct lm_cut {
  int slot;
  int step;
};

// The steps one intended cut may move to, alone, with the level still won.
struct lm_window {
  int rope = -1;      // rope slot
  int step = 0;       // the solution's step
  int earliest = 0;   // first step of the unbroken run of winning steps around `step`
  int latest = 0;     // its last step
  bool ends_at_reach = false;  // the run reached lm_window_reach (or step 0) on a side
};

// How much a later level resembles an earlier one.
struct lm_likeness {
  int level = 0;           // the earlier level's number
  double contained = 0;    // share of the earlier layout found in the later one (0..1)
  int taps_replayed = 0;   // the earlier solution's taps repeated in the later one
  int taps = 0;            // the earlier solution's tap count
  int items = 0;           // objects and ropes of the earlier layout
  bool flagged = false;    // a near-copy: see lm_likeness_of
};
constexpr double lm_contained_flag = 0.75;
constexpr int lm_contained_min_items = 6;

struct lm_stats {
  int ropes = 0;     // ropes present at the start
  int intended = 0;  // cuts of the stored solution
  // The stored solution, played through taps as the player does.
  int solution_outcome = 0;
  int solution_step = 0;  // steps run when decided (lm_run_limit if undecided)
  int first_cut = -1;     // the solution's first tap step
  // Luck: random sequences that win by lm_run_limit.
  int luck_wins = 0;
  // Dead ends: luck sequences that, with every remaining rope cut at step
  // lm_luck_cut_until, are still undecided at lm_run_limit.
  int dead_ends = 0;
  // Stalls among lm_stall_runs random sequences (their own seed): a run with
  // nothing left to cut, undecided lm_decide_within steps after its last
  // cut. A run still undecided then with ropes left is completed twice, every
  // remaining rope cut at each step of lm_complete_at, and each completion
  // is one more run with nothing left to cut.
  int stall_runs = 0;
  int stalls = 0;
  std::vector<lm_cut> first_stall;  // its cuts; slot -1 stands for "every rope left"
  // Runs in which a coloured ball stays wholly outside the 240 x 320 frame
  // for more than lm_out_of_sight steps while the level is undecided.
  int out_of_sight = 0;
  std::vector<lm_cut> first_out_of_sight;
  int out_of_sight_steps = 0;       // the longest such stay, in steps
  // Every rope cut at step 0.
  int step0_outcome = 0;
  int step0_step = 0;
  // Every rope cut lm_order_gap steps apart, in every order (or a seeded
  // sample of lm_order_cap orders).
  int orders_tried = 0;
  int orders_won = 0;
  int orders_won_unintended = 0;  // won although no `order` line allows it (order levels only)
  std::vector<int> first_won_order;  // rope slots of one winning order (empty if none)
  std::vector<int> first_bad_order;  // one winning order that no `order` line allows
  std::vector<std::vector<int>> won_orders;  // every winning order (order levels only)
  // The fewest cuts that win on the grid, searched from 1 up to intended - 1,
  // first on the coarse grid, then on the fine one (a coarse win is the
  // fewest only as far as the fine search came).
  int fewest_cuts = 0;        // 0 when no search found a win
  int searched_cuts = 0;      // the search covered every sequence of up to this many cuts
  int coarse_searched_cuts = 0;  // the same on the coarse grid
  std::vector<lm_cut> fewest; // the first winning sequence with fewest_cuts cuts
  // Each intended cut's window, in the solution's order.
  std::vector<lm_window> windows;
  // Resemblance to every earlier level, most similar first.
  std::vector<lm_likeness> likeness;
  // Pots and resting balls under the buttons, each a short description.
  std::vector<std::string> under_buttons;
};

// The earlier levels a level is compared with: their numbers and layouts.
struct lm_earlier {
  int number;
  lf_level level;
};

// The stages of a measure, in the order lm_measure runs them.
enum lm_stage : int {
  lm_stage_solution,    // solution_*, first_cut, under_buttons
  lm_stage_step0,       // step0_*
  lm_stage_luck,        // luck_wins, dead_ends
  lm_stage_stalls,      // stalls, stall_runs, first_stall, out_of_sight*, first_out_of_sight
  lm_stage_orders,      // orders_*, first_won_order, first_bad_order
  lm_stage_windows,     // windows
  lm_stage_fewer_cuts,  // fewest_cuts, searched_cuts, coarse_searched_cuts, fewest
};

struct lm_options {
  // Called after each stage, with the figures so far.
  void (*ready)(lm_stage stage, const lm_stats& so_far, void* user) = nullptr;
  void* user = nullptr;
};

// Measures a parsed level (number: its number, for the comparison with the
// earlier levels) in the world, which it leaves empty; sim_setup_headless
// runs first. Returns 0, or -1 when the level does not load.
int lm_measure(const lf_level& level, int number, const std::vector<lm_earlier>& earlier,
               lm_stats& out, const lm_options& options = {});

// The measures as lines of text, each handed to `line` as soon as it is
// ready, with the stage that made it (-1 for the others): with `earlier`
// (not null, even when empty), first the likeness line, comparing with every
// earlier level but the one numbered `number`; then each stage's lines
// (lm_stage_lines, and after the solution stage the pots and resting balls
// under the buttons); then "  measured in X.X s", or "  the measures could
// not load the level". What the preview's measuring mode prints and the
// browser's level page shows. Returns lm_measure's result.
int lm_measure_lines(const lf_level& level, int number, const std::vector<lm_earlier>* earlier,
                     void (*line)(int stage, const char* text, void* user), void* user);

// Only the likeness part (cheap): fills out.likeness.
void lm_compare(const lf_level& level, const std::vector<lm_earlier>& earlier, lm_stats& out);
// How much of `earlier` lies in `later` (see docs/levels.md). Flagged when
// at least lm_contained_flag of an earlier layout of lm_contained_min_items
// objects and ropes or more lies in the later one, or when the later
// solution repeats every tap (two or more) of the earlier one.
lm_likeness lm_likeness_of(const lf_level& earlier, const lf_level& later);

// The random cut sequences of the luck measure for a level with `ropes`
// ropes (slots 0..ropes-1 of the present ones, given as `slots`).
std::vector<std::vector<lm_cut>> lm_luck_sequences(const std::vector<int>& slots);

// The lines of the stats block that one stage fills (each starting with two
// spaces): what the preview prints as each stage ends.
std::vector<std::string> lm_stage_lines(lm_stage stage, const lf_level& level, const lm_stats& s);
// The stats block for the level's header (lines without the leading "# ").
std::vector<std::string> lm_stats_lines(const lf_level& level, const lm_stats& s);
// Reads the stats block back out of a level file's text (the lines as
// lm_stats_lines wrote them); empty when the file has none.
std::vector<std::string> lm_read_stats_block(const std::string& file_text);
// The file text with its stats block replaced (or added at the end of the
// leading comment; an older "talvex-solve summary" block is replaced too).
std::string lm_write_stats_block(const std::string& file_text, const std::vector<std::string>& lines);

// Whether an order of rope slots is allowed by one of the level's `order`
// lines: the ropes of that line come in its order (other ropes anywhere).
bool lm_order_allowed(const lf_level& level, const std::vector<int>& order);

// ---- gates ------------------------------------------------------------------
// What every level from 3 on must pass (docs/levels.md, "Designing a
// level"). Gate names: two-ropes (from level 11 on), step0, fewer-cuts,
// order, copy, pace, luck (levels 41-50), dead-end, buttons, stall,
// out-of-sight, holes.
struct lm_gate_failure {
  std::string gate;
  std::string why;
};
constexpr int lm_first_gated_level = 3;
constexpr int lm_solution_by = 900;
constexpr int lm_first_cut_by = 300;
constexpr double lm_late_luck_limit = 10.0;   // per cent, levels 41-50
constexpr double lm_last_ten_median = 3.0;    // per cent
std::vector<lm_gate_failure> lm_gates(int number, const lf_level& level, const lm_stats& s);
// The luck curve: per ten levels (1-10, 11-20, ...) the median luck in per
// cent; fails unless each median is below the one before and the last is at
// most lm_last_ten_median. luck[i] is level i+1's luck in per cent.
std::vector<double> lm_ten_medians(const std::vector<double>& luck);
std::vector<lm_gate_failure> lm_curve_gate(const std::vector<double>& luck);
// The luck in per cent that a stats block states, or -1.
double lm_block_luck(const std::vector<std::string>& block);
