// The node step: ball contacts, integration, the play field, impulses.
#include "physics/node.h"

#include <string>

#include "physics/sim.h"
#include "physics/step.h"
#include "tests/physics/world_fixture.h"

namespace {

using Balls = world_test;

TEST_F(Balls, ContactStartsBelowTheSumOfTheRadii) {
  const struct {
    fixed gap;
    bool touch;
  } cases[] = {{px(16), false}, {1048000, true}, {px(16) - 1, true}, {px(17), false}};
  for (const auto& c : cases) {
    clear_world();
    node* s = put_node(0, 1, px(100), px(100));
    node* t = put_node(1, 1, px(100) + c.gap, px(100));
    EXPECT_EQ(node_step(t, 0, 1), 0);
    EXPECT_EQ(s->position.x != px(100), c.touch) << c.gap;
  }
}

TEST_F(Balls, SamePositionMovesNothingButStillScores) {
  node* s = put_node(0, 1, px(100), px(100));
  node* t = put_node(1, 1, px(100), px(100));
  s->scored = 1;
  s->velocity = {1000, 0};
  t->velocity = {0, 0};
  EXPECT_EQ(node_step(t, 0, 1), 0);
  EXPECT_EQ(t->position, s->position);
  EXPECT_EQ(s->velocity, (fixed_vec{1000, 0}));
  EXPECT_EQ(t->velocity, (fixed_vec{0, 0}));
  EXPECT_EQ(t->scored, 1);  // a ball of the same type touching a potted one
}

TEST_F(Balls, HeadOnBallsOfEqualMassExchangeSpeeds) {
  node* s = put_node(0, 1, px(100), px(100));
  node* t = put_node(1, 1, px(115), px(100));
  s->velocity = {px(1), 0};
  t->velocity = {px(-1), 0};
  node_step(t, 0, 1);
  EXPECT_EQ(t->velocity, (fixed_vec{px(1), 0}));
  EXPECT_EQ(s->velocity, (fixed_vec{px(-1), 0}));
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].volume, 16384);  // |J| = 2.0, shifted right by 3
  EXPECT_EQ(sounds[0].sample, node_types[1].collide_sound);
  // Overlap 1.0 + 1024, half each; then t moves by its new velocity.
  EXPECT_EQ(s->position.x, px(100) - 33280);
  EXPECT_EQ(t->position.x, px(115) + 33280 + px(1));
}

TEST_F(Balls, HeavyBallMovesOneSeventeenthOfTheOverlap) {
  node* s = put_node(0, 1, px(100), px(100));
  node* t = put_node(1, 5, px(115), px(100));  // mass 16.0
  node_step(t, 0, 1);
  // pen = 1.0 + 1024 = 66560; ws = 1/17 = 3855, wt = 16/17 = 61680:
  // 3915 and 62643 of the 66560, rounded down.
  EXPECT_EQ(t->position.x, px(115) + 3915);
  EXPECT_EQ(s->position.x, px(100) - 62643);
  EXPECT_TRUE(sounds.empty());  // resting balls: no impulse
  EXPECT_EQ(t->velocity, (fixed_vec{0, 0}));
}

TEST_F(Balls, FallingFromRestMovesZeroThenAFifth) {
  node* t = put_node(0, 1, px(50), px(50));
  node_step(t, gravity_per_step, 0);
  EXPECT_EQ(t->position.y, px(50));
  EXPECT_EQ(t->velocity.y, 3276);
  node_step(t, gravity_per_step, 0);
  EXPECT_EQ(t->position.y, px(50) + 3276);
  EXPECT_EQ(t->velocity.y, 6552);
}

TEST_F(Balls, LeavingThePlayFieldOnlyInY) {
  const struct {
    int kind;
    fixed x, y;
    int expect;
  } cases[] = {
      {1, px(10), 32768000, 0},      {1, px(10), 32768001, -1}, {1, px(10), -32768000, 0},
      {1, px(10), -32768001, -1},    {1, px(-9000), px(10), 0}, {0, px(10), px(600), 0},
  };
  for (const auto& c : cases) {
    clear_world();
    node* t = put_node(0, c.kind, c.x, c.y);
    EXPECT_EQ(node_step(t, 0, 0), c.expect) << c.y;
  }
}

TEST_F(Balls, StaticNodeOnlyLosesItsVelocity) {
  node* pin = put_node(0, 0, px(10), px(10));
  node* ball = put_node(1, 1, px(10), px(10));
  pin->velocity = {px(3), 0};
  EXPECT_EQ(node_step(pin, gravity_per_step, 0), 0);
  EXPECT_EQ(pin->velocity, (fixed_vec{0, 0}));
  EXPECT_EQ(pin->position, (fixed_vec{px(10), px(10)}));
  node_step(ball, 0, 1);  // a ball on a pin: no contact
  EXPECT_EQ(ball->position, (fixed_vec{px(10), px(10)}));
}

TEST_F(Balls, CollisionSoundThreshold) {
  // Equal masses, bounce 1.0: J = vn, |J| >> 3 must exceed 4096.
  const struct {
    fixed vn;
    bool sounds;
    fixed volume;
  } cases[] = {{-32776, true, 4097}, {-32774, false, 0}, {32776, true, 4097}};
  for (const auto& c : cases) {
    clear_world();
    sounds.clear();
    put_node(0, 1, px(100), px(100));
    node* t = put_node(1, 1, px(115), px(100));
    t->velocity = {c.vn, 0};
    node_step(t, 0, 1);
    ASSERT_EQ(sounds.size(), c.sounds ? 1u : 0u) << c.vn;
    if (c.sounds) {
      EXPECT_EQ(sounds[0].volume, c.volume);
    }
  }
  // Bounces of 0.5 make J = 1.25 of the split closing speed: 32775 is silent.
  node_type soft = node_types[1];
  soft.bounce = 32768;
  clear_world();
  sounds.clear();
  node* s = put_node(0, 1, px(100), px(100));
  node* t = put_node(1, 1, px(115), px(100));
  s->type = &soft;
  t->type = &soft;
  t->velocity = {-52440, 0};
  node_step(t, 0, 1);
  EXPECT_EQ(s->velocity.x, -32775);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(Balls, CarriedNodeRidesItsRigAndPassesImpulses) {
  rig* g = put_rig(0, 3, px(100), px(100), 0, 2);
  node* n = put_node(0, 4, px(10), 0);
  n->carrier = g;
  EXPECT_EQ(node_world_position(n), (fixed_vec{7208950, 6553600}));
  node_apply_impulse(n, {0, px(1)});
  EXPECT_EQ(n->velocity, (fixed_vec{0, 0}));
  EXPECT_EQ(g->velocity, (fixed_vec{0, 8192}));
  // Torque of (0, 1.0) at 9.99985 to the right, divided by 16384.
  EXPECT_EQ(g->angular_velocity, fixed_mul(655350, px(1)) / 16384);
  // A carried node that is not static still runs the whole node step on its
  // stored (rig-frame) position.
  n->velocity = {0, 0};
  EXPECT_EQ(node_step(n, gravity_per_step, 0), 0);
  EXPECT_EQ(n->velocity.y, 3276);
  n->position.y = 32768001;
  EXPECT_EQ(node_step(n, 0, 0), -1);
}

TEST_F(Balls, RigImpulseAtAPoint) {
  rig* g = put_rig(0, 0, px(100), px(100), 0, 2);  // a pot: mass 8.0, inertia 32768
  rig_apply_impulse(g, {0, px(1)}, {px(110), px(100)});
  EXPECT_EQ(g->velocity, (fixed_vec{0, 8192}));
  EXPECT_EQ(g->angular_velocity, 20);
  rig_apply_impulse(g, {0, px(1)}, {px(90), px(100)});
  EXPECT_EQ(g->angular_velocity, 0);
  rig_apply_impulse(g, {px(-1), 0}, {px(100), px(100)});
  EXPECT_EQ(g->velocity, (fixed_vec{-8192, 16384}));
}

TEST_F(Balls, PinGainsVelocityFromImpulsesUntilItsNextStep) {
  node* pin = put_node(0, 0, px(10), px(10));
  node_apply_impulse(pin, {px(2), 0});
  EXPECT_EQ(pin->velocity, (fixed_vec{px(2), 0}));
  node_step(pin, gravity_per_step, 0);
  EXPECT_EQ(pin->velocity, (fixed_vec{0, 0}));
  EXPECT_EQ(pin->position, (fixed_vec{px(10), px(10)}));
}

// step_all_nodes against node_step slot by slot, on worlds where the order
// of the pairs matters: each case builds a world, which runs 30 steps both
// ways from the same start; every step's state and sounds must agree.
class AllNodes : public world_test {
 protected:
  // Node steps only (no ropes, rigs or images), the reference way.
  static void step_slot_by_slot() {
    for (int i = 0; i < node_count; ++i)
      if (nodes[i] && node_step(nodes[i], gravity_per_step, i) == -1) delete_node_slot(i);
  }
  std::string run(world_snapshot* start, bool reference) {
    sim_restore(start);
    sounds.clear();
    std::string trace;
    for (int k = 0; k < 30; ++k) {
      if (reference)
        step_slot_by_slot();
      else
        step_all_nodes(gravity_per_step);
      sim_append_trace(k, trace);
    }
    for (const played_sound& p : sounds) trace += " " + std::to_string(p.volume);
    return trace;
  }
  void expect_same_steps(const char* what) {
    world_snapshot* start = sim_snapshot_new();
    sim_snapshot(start);
    const std::string reference = run(start, true);
    const std::string fast = run(start, false);
    sim_snapshot_free(start);
    EXPECT_EQ(fast, reference) << what;
  }
  // Balls that only fill the table so the crowd's grid is used: far above,
  // apart, at rest (they touch nothing in 30 steps).
  void fill(int from, int count) {
    for (int i = 0; i < count; ++i) put_node(from + i, 1, px(20 * i), px(-300));
  }
};

TEST_F(AllNodes, MatchesNodeStepInEveryWorld) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % range);
  };
  const char* names[] = {"a few balls", "a crowd in a heap", "a crowd at the ends of the range",
                         "a push across a cell edge", "big and small balls", "carried pins and balls"};
  for (int c = 0; c < 6; ++c) {
    clear_world();
    switch (c) {
      case 0:  // the every-pair walk: fewer balls than a crowd
        for (int i = 0; i < 12; ++i) put_node(i, 1 + i % 7, px(100 + 9 * (i % 4)), px(100 + 9 * (i / 4)));
        break;
      case 1:  // 200 balls overlapping in a 90 px square, moving every way, pins among them
        for (int i = 0; i < 200; ++i) {
          node* n = put_node(i, i % 9 == 0 ? 0 : 1 + next(7), px(80) + next(90 << 16), px(80) + next(90 << 16));
          n->velocity = {next(4 << 16) - (2 << 16), next(4 << 16) - (2 << 16)};
        }
        break;
      case 2:  // x beyond the screen both ways, where differences wrap around
        for (int i = 0; i < 60; ++i) {
          const fixed x = i % 2 ? INT32_MAX - next(40 << 16) : INT32_MIN + next(40 << 16);
          put_node(i, 1 + next(7), x, px(100) + next(40 << 16));
        }
        break;
      case 3:  // slot 26 pushes slot 28 (at the right edge of a 16 px cell)
               // into slot 27, two cells to its right
        fill(0, 26);
        put_node(26, 1, px(16 * 6 + 2), px(100));
        put_node(27, 1, px(16 * 8), px(100));
        put_node(28, 1, px(16 * 7) - 6554, px(100));  // 16.1 from slot 27
        break;
      case 4:  // radius 8 and 11 together, light and heavy: 32 px cells
        fill(0, 30);
        for (int i = 0; i < 40; ++i) put_node(30 + i, 1 + next(7), px(60) + next(60 << 16), px(200) + next(30 << 16));
        break;
      case 5: {  // balls in a rig's frame: their world places turn with it
        fill(0, 30);
        rig* g = put_rig(0, 5, px(120), px(140), 30000, 1);
        for (int i = 0; i < 10; ++i) {
          node* n = put_node(30 + i, 1 + i % 3, px(-40 + 9 * i), 0);
          n->carrier = g;
          put_node(40 + i, 1, px(80 + 9 * i), px(142));
        }
        break;
      }
    }
    expect_same_steps(names[c]);
  }
}

}  // namespace
