// Ropes: spring, damping, slack, rigid poles, the tap hit test.
#include "physics/rope.h"

#include "physics/node.h"

#include "tests/physics/world_fixture.h"

namespace {

using Ropes = world_test;

// Two free steel balls on a horizontal line, a rope between them.
struct rope_case {
  // The rope kind handed to put_rope.
  int kind;
  // previous stands for the rope's length on the last step, so damping acts on gap minus previous.
  fixed gap, rest, previous;
  fixed expect_a;  // x velocity of node_a (on the left) afterwards
};

// Every case rebuilds two kind-4 balls gap apart. The balls must get equal and opposite x
// velocities and no y velocity.
TEST_F(Ropes, SpringAndDampingAlongTheRope) {
  const rope_case cases[] = {
      {1, px(40), px(50), px(40), 0},                      // slack and still
      {1, px(60), px(50), px(60), 327680},                 // 10.0 * 0.5 toward b
      {0, px(60), px(50), px(60), 9830},                   // 10.0 * 983
      {2, px(40), px(50), px(40), -327680},                // a pole pushes
      {1, px(61), px(60), px(60), 32768 + 11468},          // stretching adds damping
      {1, px(40), px(50), px(41), -11468},                 // slack rope: damping only
      {1, px(1), px(50), px(9), 0},                        // 1.0 apart: nothing
  };
  for (const auto& c : cases) {
    clear_world();
    node* a = put_node(0, 4, px(100), px(100));
    node* b = put_node(1, 4, px(100) + c.gap, px(100));
    rope* r = put_rope(0, c.kind, 0, 1);
    r->rest_length = c.rest;
    r->previous_length = c.previous;
    rope_step(r);
    EXPECT_EQ(a->velocity.x, c.expect_a) << c.kind << " gap " << c.gap;
    EXPECT_EQ(b->velocity.x, fixed_neg(c.expect_a)) << c.kind;
    EXPECT_EQ(a->velocity.y, 0);
    // The step stores this step's length, ready for the next step's damping.
    EXPECT_EQ(r->previous_length, c.gap);
  }
}

// A 10.0 stretch gives the kind-4 ball 327680 (5.0), and the kind-5 ball a sixteenth of that the
// other way, so the impulse is divided by each end's mass.
TEST_F(Ropes, ImpulseIsDividedByEachEndsMass) {
  node* a = put_node(0, 4, px(100), px(100));
  node* b = put_node(1, 5, px(100), px(160));  // heavy, below
  rope* r = put_rope(0, 1, 0, 1);
  r->rest_length = px(50);
  rope_step(r);
  EXPECT_EQ(a->velocity, (fixed_vec{0, 327680}));
  EXPECT_EQ(b->velocity, (fixed_vec{0, -20480}));
}

// A pin still takes the rope's impulse as velocity, but its own node step, even with gravity,
// neither moves it nor keeps that velocity.
TEST_F(Ropes, PinOnARopeGainsVelocityButNeverMoves) {
  node* pin = put_node(0, 0, px(100), px(100));
  put_node(1, 4, px(100), px(160));
  rope* r = put_rope(0, 1, 0, 1);
  r->rest_length = px(50);
  rope_step(r);
  EXPECT_EQ(pin->velocity, (fixed_vec{0, 327680}));
  node_step(pin, gravity_per_step, 0);
  EXPECT_EQ(pin->position, (fixed_vec{px(100), px(100)}));
  EXPECT_EQ(pin->velocity, (fixed_vec{0, 0}));
}

// The rope runs from (50,100) to (150,100). Taps 7 pixels off it hit and taps 8 off miss, and both
// end points count while one pixel past either end does not.
TEST_F(Ropes, TapsSelectNearTheRopeAndBetweenItsEnds) {
  put_node(0, 0, px(50), px(100));
  put_node(1, 0, px(150), px(100));
  put_rope(0, 0, 0, 1);
  const struct {
    int x, y, slot;
  } taps[] = {
      {100, 107, 0}, {100, 93, 0}, {100, 108, -1}, {100, 92, -1},
      {150, 100, 0}, {151, 100, -1}, {49, 100, -1}, {50, 100, 0},
  };
  for (const auto& t : taps) EXPECT_EQ(rope_pick(t.x, t.y), t.slot) << t.x << "," << t.y;
}

// A rope 7 pixels long is never picked. Slots 2 and 3 lie 3 pixels either side of the tap, so the
// tie goes to the lower slot until that slot is deleted.
TEST_F(Ropes, ShortRopesCannotBePickedAndTheLowerSlotWins) {
  put_node(0, 0, px(50), px(100));
  put_node(1, 0, px(57), px(100));
  put_rope(0, 0, 0, 1);
  EXPECT_EQ(rope_pick(53, 100), -1);
  put_node(2, 0, px(50), px(104));
  put_node(3, 0, px(150), px(104));
  put_node(4, 0, px(50), px(98));
  put_node(5, 0, px(150), px(98));
  put_rope(3, 0, 2, 3);
  put_rope(2, 0, 4, 5);
  EXPECT_EQ(rope_pick(100, 101), 2);
  delete_rope_slot(2);
  EXPECT_EQ(rope_pick(100, 101), 3);
}

TEST_F(Ropes, DiagonalRopeHitTest) {
  put_node(0, 0, px(0), px(0));
  put_node(1, 0, px(100), px(100));
  rope* r = put_rope(0, 0, 0, 1);
  // rope_hit takes a fixed point, where rope_pick takes whole pixels, and returns 1 for a hit and
  // 0 for a miss.
  EXPECT_EQ(rope_hit(r, {px(50), px(55)}), 1);   // 3.5 from the line
  EXPECT_EQ(rope_hit(r, {px(50), px(62)}), 0);   // 8.5 from the line
  EXPECT_EQ(rope_hit(r, {px(-3), px(-3)}), 0);   // beyond node_a on the line
}

}  // namespace
