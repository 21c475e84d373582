// The world step: order, deletion cascades, scene images.
#include "physics/step.h"

#include "physics/node.h"
#include "tests/physics/world_fixture.h"

namespace {

using WorldStep = world_test;

// The ball starts 10 raw short of 500.0 with 100 of velocity, so it crosses the limit in one step.
// It is deleted along with ropes 0 and 2 that hold it, while rope 1 between the pins stays. The
// counts stay at 3, since a deletion empties the slot without shrinking the table.
TEST_F(WorldStep, UnpottedColouredBallFallingOutLosesAndTakesItsRopes) {
  put_node(0, 0, px(100), px(10));
  node* ball = put_node(1, 1, px(100), 32768000 - 10);
  put_node(2, 0, px(150), px(10));
  put_rope(0, 0, 0, 1);
  put_rope(1, 0, 0, 2);
  put_rope(2, 0, 1, 2);
  ball->velocity = {0, 100};
  step(0);
  EXPECT_EQ(nodes[1], nullptr);
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_NE(ropes[1], nullptr);
  EXPECT_EQ(ropes[2], nullptr);
  EXPECT_EQ(node_count, 3);
  EXPECT_EQ(rope_count, 3);
  EXPECT_EQ(level_outcome, -1);
}

// Each ball starts just below -500.0: a scored blue, a steel ball, kinds 5 and 8, and an unscored
// blue after the level is already won. Each is deleted without the outcome changing.
TEST_F(WorldStep, PottedSteelAndLateBallsChangeNothingWhenLost) {
  const struct {
    int kind;
    int scored;
    int outcome_before;
  } cases[] = {{1, 1, 0}, {4, 0, 0}, {5, 0, 0}, {1, 0, 1}, {8, 0, 0}};
  for (const auto& c : cases) {
    clear_world();
    level_outcome = c.outcome_before;
    node* ball = put_node(0, c.kind, px(100), -32768000 - 1);
    ball->scored = c.scored;
    step(0);
    EXPECT_EQ(nodes[0], nullptr);
    EXPECT_EQ(level_outcome, c.outcome_before) << c.kind;
  }
}

// The free rig starts 100 raw short of 500.0 and passes it after gaining 3276 of gravity. Its
// carried pin and the rope on that pin go with it, while the ball, the other pin and the rope
// between them survive.
TEST_F(WorldStep, RigFallingOutDeletesItsPinsAndTheirRopes) {
  rig* g = put_rig(0, 4, px(100), 32768000 - 100, 0, 0);
  node* pin = put_node(0, 0, px(-20), 0);
  pin->carrier = g;
  node* ball = put_node(1, 4, px(80), px(100));
  node* other = put_node(2, 0, px(10), px(10));
  put_rope(0, 0, 0, 1);
  put_rope(1, 0, 1, 2);
  step(0);
  EXPECT_EQ(rigs[0], nullptr);
  EXPECT_EQ(nodes[0], nullptr);
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_EQ(nodes[1], ball);
  EXPECT_EQ(nodes[2], other);
  EXPECT_NE(ropes[1], nullptr);
  EXPECT_EQ(level_outcome, 0);
}

TEST_F(WorldStep, CarriedColouredBallDeletedWithItsRigLosesTheLevel) {
  rig* g = put_rig(0, 4, px(100), px(100), 0, 2);
  node* ball = put_node(0, 2, px(10), 0);
  ball->carrier = g;
  // Deleting a rig deletes the nodes it carries, and losing a coloured ball that way loses the
  // level.
  delete_rig_slot(0);
  EXPECT_EQ(nodes[0], nullptr);
  EXPECT_EQ(level_outcome, -1);
  delete_rig_slot(0);  // an empty slot is left alone
  delete_node_slot(0);
}

// An image moves by its velocity only when move_from <= t < move_until. A window of 0 to 1 moves
// at t 0, but windows ending at 0 or starting at 1 do not, and at t 6 the window 3 to 6 has
// closed.
TEST_F(WorldStep, SceneImagesMoveInsideTheirWindow) {
  const struct {
    int from, until, t;
    bool moves;
  } cases[] = {{0, 1, 0, true}, {1, 5, 0, false}, {-5, 0, 0, false}, {-5, 1, 0, true},
               {3, 6, 5, true}, {3, 6, 6, false}};
  for (const auto& c : cases) {
    clear_world();
    scene_image* m = put_image(0, 1, px(100), px(100));
    m->velocity = {px(1), -5};
    m->move_from = c.from;
    m->move_until = c.until;
    image_step(m, c.t);
    EXPECT_EQ(m->position == (fixed_vec{px(101), px(100) - 5}), c.moves) << c.from << ".." << c.until;
  }
}

TEST_F(WorldStep, GroundStripStopsABallWithoutScoring) {
  // Theme ground kind 12: its floor runs 8.5 above the picture's centre.
  scene_image* m = put_image(0, 12, px(120), px(300));
  // 557056 raw is 8.5, the distance from the picture's centre to its floor.
  const fixed floor = px(300) - 557056;
  node* ball = put_node(0, 1, px(120), floor - px(7));
  ball->velocity = {0, px(1)};
  image_step(m, 0);
  // The ball rests 8.0 plus 4096 raw above the floor, the same clearance rigs give.
  EXPECT_EQ(ball->position, (fixed_vec{px(120), floor - px(8) - 4096}));
  // J = v.nc * mass * (1 + 0.5): the ball keeps -0.5 of its speed.
  EXPECT_EQ(ball->velocity, (fixed_vec{0, -32768}));
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].volume, 12288);  // 1.5 / (8 * 1.0)
  EXPECT_EQ(level_outcome, 0);
  // No velocity was set on the image, so the step leaves it in place.
  EXPECT_EQ(m->position, (fixed_vec{px(120), px(300)}));
}

TEST_F(WorldStep, BallCentredOnAnImageSegmentIsPushedAlongItsNormal) {
  scene_image* m = put_image(0, 12, px(120), px(300));
  const fixed floor = px(300) - 557056;
  node* ball = put_node(0, 4, px(100), floor);
  image_step(m, 0);
  EXPECT_EQ(ball->position, (fixed_vec{px(100), floor - px(8) - 4096}));
}

TEST_F(WorldStep, NodesThenRopesThenRigsThenImages) {
  // A ball resting in contact with a pot's floor, hanging on a rope.
  put_rig(0, 2, px(120), px(200), 0, 2);
  put_node(0, 0, px(120), px(100));
  node* ball = put_node(1, 1, px(120), px(200) + 1572800 - px(8) + 100);
  put_rope(0, 0, 0, 1);
  step(0);
  // The node step ran first (ball moved by nothing, gained gravity), the
  // rope pulled, then the pot pushed it out and potted it.
  EXPECT_EQ(ball->scored, 1);
  EXPECT_EQ(level_outcome, 1);
}

}  // namespace
