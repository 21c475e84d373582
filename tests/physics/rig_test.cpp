// Rigs: modes, the angular limit, angle wrapping, outline contacts.
#include "physics/rig.h"

#include "physics/node.h"
#include "physics/rope.h"
#include "tests/physics/world_fixture.h"

namespace {

using Rigs = world_test;

TEST_F(Rigs, AngularVelocityIsClampedBeforeTurning) {
  const struct {
    int mode;
    fixed spin, angle_after, spin_after;
  } cases[] = {
      {0, 10000, 6862, 6862},   {1, 10000, 6862, 6862},  {1, -10000, 411774 - 6862, -6862},
      {-4, 100, 100, 100},      {2, 10000, 0, 0},        {7, 5, 0, 0},
  };
  for (const auto& c : cases) {
    rig* g = put_rig(0, 4, px(100), px(100), 0, c.mode);
    g->angular_velocity = c.spin;
    EXPECT_EQ(rig_step(g, 0), 0);
    // A negative spin wraps the angle into one turn, so -6862 lands on 411774 - 6862.
    EXPECT_EQ(g->angle, c.angle_after) << c.mode << " " << c.spin;
    EXPECT_EQ(g->angular_velocity, c.spin_after) << c.mode;
    const rotation r = rotation_cache(c.angle_after);
    EXPECT_EQ(g->cos, r.cos);
    EXPECT_EQ(g->sin, r.sin);
    // Every case reuses rig slot 0, so the world is cleared before the next put_rig.
    clear_world();
  }
}

// The cases show a full turn is 411774 raw. At -100 the angle gains one turn and becomes 411674,
// and at 458752 it loses one and becomes 46978. At -823548, two turns back, it lands on 0. Exactly
// one turn stays 411774, while one unit more wraps to 1. The most negative int still ends inside
// the range, at 329536.
TEST_F(Rigs, AnglesWrapIntoOneTurn) {
  const struct {
    fixed start, expect;
  } cases[] = {{-100, 411674}, {411775, 1}, {411774, 411774}, {458752, 46978},
               {-823548, 0},   {0, 0},      {-2147483647 - 1, 329536}};
  for (const auto& c : cases) {
    rig* g = put_rig(0, 4, px(100), px(100), c.start, 1);
    rig_step(g, 0);
    EXPECT_EQ(g->angle, c.expect) << c.start;
    clear_world();
  }
}

TEST_F(Rigs, FreeRigGainsGravityBeforeMoving) {
  rig* g = put_rig(0, 4, px(100), px(100), 0, 0);
  // From rest, one step moves a free rig (mode 0) down by the full 3276 raw of gravity, so
  // velocity is added before the position moves.
  rig_step(g, gravity_per_step);
  EXPECT_EQ(g->position.y, px(100) + 3276);
  rig* axle = put_rig(1, 4, px(100), px(100), 0, 1);
  axle->velocity = {5, 5};
  // An axle (mode 1) stays where it was put and loses even the velocity it was given.
  rig_step(axle, gravity_per_step);
  EXPECT_EQ(axle->position, (fixed_vec{px(100), px(100)}));
  EXPECT_EQ(axle->velocity, (fixed_vec{0, 0}));
  // The rig already has 3276 of velocity, so the next step reaches exactly 500.0 (32768000 raw)
  // and still returns 0. The step after that passes it and returns -1.
  g->position.y = 32768000 - 3276 * 2;
  EXPECT_EQ(rig_step(g, gravity_per_step), 0);
  EXPECT_EQ(rig_step(g, gravity_per_step), -1);
}

// A ball of mass 1.0 falls at 1.0 per step onto the horizontal top of a
// fixed, still bar (rig kind 3: mass 8.0, bounce 1.0).
TEST_F(Rigs, BallOnAFixedBarBouncesWithTheWorkedImpulse) {
  rig* g = put_rig(0, 3, px(120), px(100), 0, 2);
  // The bar's top lies at 100.0 - 32 * 65535/65536.
  const fixed top = px(100) - 2097120;
  node* b = put_node(0, 1, px(120), top - px(7));
  b->velocity = {0, px(1)};
  EXPECT_EQ(rig_step(g, gravity_per_step), 0);
  // The ball bounces back at -50972 raw while the bar is given 14563 downward, and one sound plays
  // at 29127 with the bar's first segment sound.
  EXPECT_EQ(b->velocity, (fixed_vec{0, -50972}));
  EXPECT_EQ(g->velocity, (fixed_vec{0, 14563}));
  // The contact pushes the ball's centre out to 8.0 plus 4096 raw (1/16) above the top.
  EXPECT_EQ(b->position, (fixed_vec{px(120), top - px(8) - 4096}));
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].volume, 29127);
  EXPECT_EQ(sounds[0].sample, rig_types[3].segments[0].sound);
  EXPECT_EQ(level_outcome, 0);
  // The fixed rig's turn is cleared on its next step, its angle unchanged.
  EXPECT_NE(g->angular_velocity, 1);
  g->angular_velocity = 500;
  // Moving the ball far above keeps the next step free of contact, so only the fixed rig clearing
  // its own motion shows.
  b->position.y = px(10);
  rig_step(g, gravity_per_step);
  EXPECT_EQ(g->angle, 0);
  EXPECT_EQ(g->angular_velocity, 0);
  EXPECT_EQ(g->velocity, (fixed_vec{0, 0}));
}

TEST_F(Rigs, FixedRigHitOffCentreGainsSpinButDoesNotTurn) {
  rig* g = put_rig(0, 3, px(120), px(100), 0, 2);
  const fixed top = px(100) - 2097120;
  node* b = put_node(0, 1, px(140), top - px(7));
  b->velocity = {0, px(1)};
  rig_step(g, 0);
  EXPECT_GT(g->angular_velocity, 0);  // a push down on the right turns it clockwise
  EXPECT_EQ(g->angle, 0);
  // On its next step the fixed rig (mode 2) drops that spin without turning.
  rig_step(g, 0);
  EXPECT_EQ(g->angle, 0);
  EXPECT_EQ(g->angular_velocity, 0);
}

// The ball sits diagonally outside the bar's corner at (-32, -32) in the rig's frame. It is pushed
// straight away from the corner, along the diagonal, to 8.0 plus 4096 raw from it.
TEST_F(Rigs, BallBeyondASegmentEndIsPushedOutRadiallyFromTheCorner) {
  rig* g = put_rig(0, 3, px(120), px(100), 0, 2);
  const fixed_vec a = frame_to_world({px(-32), px(-32)}, g->position, g->cos, g->sin);
  node* b = put_node(0, 4, a.x - px(4), a.y - px(4));
  rig_step(g, 0);
  const fixed_vec d = vec_sub(b->position, a);
  EXPECT_LT(d.x, 0);
  EXPECT_NEAR(d.x, d.y, 2);
  EXPECT_NEAR(vec_length(d), px(8) + 4096, 4);
}

TEST_F(Rigs, BallCentredOnTheSegmentIsPushedAlongItsNormal) {
  rig* g = put_rig(0, 3, px(120), px(100), 0, 2);
  const fixed top = px(100) - 2097120;
  // A centre lying exactly on the segment has no offset to push along, yet the ball still ends 8.0
  // plus 4096 raw above it.
  node* b = put_node(0, 4, px(120), top);
  rig_step(g, 0);
  EXPECT_EQ(b->position, (fixed_vec{px(120), top - px(8) - 4096}));
}

TEST_F(Rigs, BoundRadiusRejectsBallsAtOrBeyondIt) {
  // The bar is a local copy of kind 3 with a segment of ±20.0 and a bound radius. A ball just over
  // 9.0 from the rig is skipped while the radius is 9.0 and is reached once it is 10.0.
  rig_type bar = rig_types[3];
  bar.segments[0].p0 = {px(-20), 0};
  bar.segments[0].p1 = {px(20), 0};
  bar.bound_radius = px(9);
  rig* g = put_rig(0, 3, px(100), px(100), 0, 2);
  // Pointing the rig at the copy leaves the shared rig_types table unchanged.
  g->type = &bar;
  node* b = put_node(0, 4, px(109), px(100) - px(1));
  node* far = put_node(1, 4, px(90), px(100) - 589806);  // about 9.0 from the origin
  (void)far;
  const fixed_vec before = b->position;
  EXPECT_GE(vec_length(vec_sub(before, g->position)), px(9));
  rig_step(g, 0);
  EXPECT_EQ(b->position, before);
  bar.bound_radius = px(10);
  rig_step(g, 0);
  EXPECT_NE(b->position, before);
}

// The pin rides the axle 20.0 to its right in the rig's frame, and a heavy ball below pulls it
// through the rope. Over three steps the axle turns (its angle rises above 0) while its position
// stays put.
TEST_F(Rigs, AxleTurnsWhenARopePullsACarriedPinOffCentre) {
  rig* g = put_rig(0, 4, px(100), px(100), 0, 1);
  node* pin = put_node(0, 0, px(20), 0);
  pin->carrier = g;
  put_node(1, 5, px(120), px(180));
  rope* r = put_rope(0, 1, 0, 1);
  r->rest_length = px(40);
  for (int i = 0; i < 3; ++i) {
    rope_step(r);
    rig_step(g, gravity_per_step);
  }
  EXPECT_EQ(g->position, (fixed_vec{px(100), px(100)}));
  EXPECT_GT(g->angle, 0);
}

// A pin (kind 0) and a ball carried by another rig both overlap the bar's top, yet the bar's step
// moves neither.
TEST_F(Rigs, CarriedAndStaticNodesAreNotPushed) {
  rig* g = put_rig(0, 3, px(120), px(100), 0, 2);
  const fixed top = px(100) - 2097120;
  node* pin = put_node(0, 0, px(120), top - px(2));
  rig* other = put_rig(1, 10, px(0), px(0), 0, 2);
  node* rider = put_node(1, 4, px(120), top - px(2));
  rider->carrier = other;
  rig_step(g, 0);
  EXPECT_EQ(pin->position, (fixed_vec{px(120), top - px(2)}));
  EXPECT_EQ(rider->position, (fixed_vec{px(120), top - px(2)}));
}

}  // namespace
