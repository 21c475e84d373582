// The outcome rules: potting, wrong pots, touching potted balls, winning.
#include "physics/rules.h"

#include "physics/node.h"

#include "tests/physics/world_fixture.h"

namespace {

using Rules = world_test;

// Each case starts from an empty world holding a single ball, so a successful pot is also the last
// coloured ball and wins. A mask with the ball's colour bit scores it with pot_sound at 65536, and
// a mask of 0 does nothing. A mask without the colour loses, as do kinds 4, 5 and 8.
TEST_F(Rules, PotRuleByColourBits) {
  const struct {
    int kind;
    int32_t mask;
    int scored, outcome;
  } cases[] = {
      {1, pot_accepts_blue, 1, 1},   {1, pot_accepts_red, 0, -1},   {3, pot_accepts_red, 1, 1},
      {2, pot_accepts_gold, 1, 1},   {6, pot_accepts_green, 1, 1},  {7, pot_accepts_purple, 1, 1},
      {7, pot_accepts_green, 0, -1}, {4, 31, 0, -1},                {5, pot_accepts_blue, 0, -1},
      {1, 0, 0, 0},                  {8, pot_accepts_blue, 0, -1},  {1, 3, 1, 1},
  };
  for (const auto& c : cases) {
    clear_world();
    level_outcome = 0;
    sounds.clear();
    node* b = put_node(0, c.kind, 0, 0);
    pot_rule(b, c.mask);
    EXPECT_EQ(b->scored, c.scored) << c.kind << " mask " << c.mask;
    EXPECT_EQ(level_outcome, c.outcome) << c.kind << " mask " << c.mask;
    EXPECT_EQ(sounds.size(), c.scored ? 1u : 0u);
    if (c.scored) {
      EXPECT_EQ(sounds[0].sample, pot_sound);
      EXPECT_EQ(sounds[0].volume, 65536);
    }
  }
}

// Steel (kind 4) and the pin (kind 0) are not counted, so the level is won only once blue and red
// are both scored.
TEST_F(Rules, WinningWaitsForTheLastColouredBall) {
  node* blue = put_node(0, 1, 0, 0);
  node* red = put_node(1, 3, 0, 0);
  put_node(2, 4, 0, 0);  // steel never counts
  put_node(3, 0, 0, 0);
  pot_rule(blue, pot_accepts_blue);
  EXPECT_EQ(level_outcome, 0);
  pot_rule(red, pot_accepts_red);
  EXPECT_EQ(level_outcome, 1);
  // Once decided, nothing changes it.
  node* gold = put_node(4, 2, 0, 0);
  // After the outcome is set, pot_rule leaves a new gold ball unscored.
  pot_rule(gold, pot_accepts_red);
  EXPECT_EQ(level_outcome, 1);
  EXPECT_EQ(gold->scored, 0);
  pot_rule(blue, pot_accepts_red);  // already scored: ignored
  EXPECT_EQ(level_outcome, 1);
}

// When one ball of a same-kind pair is potted, contact scores the other, whichever of the two is
// scored. A different kind touching a potted ball loses, and when neither or both are scored
// nothing changes.
TEST_F(Rules, TouchingAPottedBall) {
  const struct {
    int t_kind, s_kind;
    int t_scored, s_scored;
    int outcome, t_after;
  } cases[] = {
      {1, 1, 0, 1, 1, 1},   // same type: potted by the touch (and the last one)
      {1, 1, 1, 0, 1, 1},
      {2, 1, 0, 1, -1, 0},  // gold on a potted blue loses
      {4, 1, 0, 1, -1, 0},  // steel too
      {1, 1, 0, 0, 0, 0},   // neither potted
      {1, 2, 1, 1, 0, 1},   // both potted
  };
  for (const auto& c : cases) {
    clear_world();
    level_outcome = 0;
    node* t = put_node(0, c.t_kind, 0, 0);
    node* s = put_node(1, c.s_kind, 0, 0);
    t->scored = c.t_scored;
    s->scored = c.s_scored;
    contact_scoring_rule(t, s);
    EXPECT_EQ(level_outcome, c.outcome) << c.t_kind << "/" << c.s_kind;
    EXPECT_EQ(t->scored, c.t_after);
  }
}

TEST_F(Rules, SecondBallOfATypeIsPottedOnThePottedOne) {
  node* first = put_node(0, 1, px(100), px(100));
  node* second = put_node(1, 1, px(100), px(86));
  put_node(2, 6, px(10), px(10));  // a green ball still to pot
  first->scored = 1;
  // The two blue balls start 14.0 apart. Stepping the second while the first is scored pots it,
  // and the unpotted green keeps the outcome at 0.
  EXPECT_EQ(node_step(second, 0, 1), 0);
  EXPECT_EQ(second->scored, 1);
  EXPECT_EQ(level_outcome, 0);
}

TEST_F(Rules, EmptyTableCountsAsWon) {
  // With no coloured ball on the table, success_check sets a win.
  success_check();
  EXPECT_EQ(level_outcome, 1);
}

}  // namespace
