// Outlines: the nearest point of a segment, the push out of one, and which
// balls the push-out loop visits.
#include "physics/outline.h"

#include <vector>

#include "tests/physics/world_fixture.h"

namespace {

using Outlines = world_test;

TEST_F(Outlines, NearestPointIsTheFootOrTheCloserEnd) {
  const segment_line s = line_of_segment({px(10), px(20)}, {px(50), px(20)});
  EXPECT_EQ(s.length, px(40));
  EXPECT_EQ(s.nn.x, 0);
  EXPECT_LT(s.nn.y, 0) << "the normal of a left-to-right segment points up (y down)";
  const struct {
    fixed_vec p, q;
  } cases[] = {
      {{px(30), px(5)}, {px(30), px(20)}},   // above the middle: the foot
      {{px(30), px(20)}, {px(30), px(20)}},  // on the segment
      {{px(0), px(0)}, {px(10), px(20)}},    // before A
      {{px(90), px(40)}, {px(50), px(20)}},  // beyond B
  };
  for (const auto& c : cases) {
    const fixed_vec q = nearest_on_segment(s, c.p);
    EXPECT_EQ(q.x, c.q.x) << c.p.x << "," << c.p.y;
    EXPECT_EQ(q.y, c.q.y) << c.p.x << "," << c.p.y;
  }
}

TEST_F(Outlines, ATouchingBallIsPushedToItsRadiusPlusTheMargin) {
  const segment_line s = line_of_segment({px(10), px(100)}, {px(90), px(100)});
  node* b = put_node(0, kind_blue, px(50), px(96));  // 4 above, radius 8
  outline_touch touch;
  ASSERT_TRUE(outline_touches(s, b, touch));
  const fixed_vec nc = outline_push(b, s, touch);
  EXPECT_EQ(b->position.x, px(50));
  EXPECT_EQ(b->position.y, px(92) - 4096);  // 8 + 0.0625 above the segment
  EXPECT_EQ(nc.x, 0);
  EXPECT_EQ(nc.y, -fixed_one);

  // A centre exactly on the segment leaves along the segment's normal.
  node* on = put_node(1, kind_blue, px(30), px(100));
  ASSERT_TRUE(outline_touches(s, on, touch));
  outline_push(on, s, touch);
  EXPECT_EQ(on->position.x, px(30));
  EXPECT_EQ(on->position.y, px(92) - 4096);

  node* clear = put_node(2, kind_blue, px(70), px(92));  // exactly one radius away
  EXPECT_FALSE(outline_touches(s, clear, touch));
}

TEST_F(Outlines, TheLoopVisitsNearFreeBallsAndPlacesTheSegmentsOnce) {
  outline_segment segments[2] = {};
  segments[0].p0 = {px(-10), 0};
  segments[0].p1 = {px(10), 0};
  segments[1].p0 = {px(10), 0};
  segments[1].p1 = {px(10), px(10)};
  const fixed_vec origin = {px(100), px(100)};
  put_node(0, kind_blue, px(100), px(95));   // near: visited
  put_node(1, kind_pin, px(100), px(95));    // static: skipped
  put_node(2, kind_blue, px(200), px(100));  // beyond the bound: skipped
  put_node(4, kind_red, px(105), px(110));   // near, after an empty slot: visited
  rig* g = put_rig(0, kind_beam, px(0), px(0), 0, 2);
  put_node(5, kind_blue, px(100), px(100))->carrier = g;  // carried: skipped

  int placed_points = 0;
  std::vector<int> visits;  // ball slot * 10 + segment
  outline_push_balls(
      origin, segments, 2, px(30),
      [&](fixed_vec p) {
        ++placed_points;
        return vec_add(origin, p);
      },
      [&](int j, const segment_line& line, node* b) {
        visits.push_back(b->index * 10 + j);
        EXPECT_EQ(line.a, vec_add(origin, segments[j].p0));
      });
  EXPECT_EQ(placed_points, 4) << "two segments, two ends each, placed once";
  EXPECT_EQ(visits, (std::vector<int>{0, 1, 40, 41}));
  nodes[5]->carrier = nullptr;
}

}  // namespace
