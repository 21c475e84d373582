// Fixed-point operations: rounding, wrap-around, lengths and rotation.
#include "base/fixed.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct binary_case {
  fixed a, b, expect;
};

TEST(FixedMul, RoundsTowardMinusInfinityAndWraps) {
  const binary_case cases[] = {
      {65536, 65536, 65536},          // 1.0 * 1.0
      {-1, 1, -1},                    // raw units: floor, not 0
      {-3, 32768, -2},                // -3 * 0.5 = -1.5 -> -2
      {3, 32768, 1},                  // 3 * 0.5 = 1.5 -> 1
      {2147418112, 131072, -131072},  // 32767.0 * 2.0 wraps to -2.0
      {-65536, 65536, -65536},
      {INT32_MIN, INT32_MIN, 0},      // bits above 47 dropped
      {65535, 655360, 655350},        // the rotation cache's 1.0
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_mul(c.a, c.b), c.expect) << c.a << " * " << c.b;
}

TEST(FixedDiv, TruncatesTowardZeroAndWraps) {
  const binary_case cases[] = {
      {65536, 196608, 21845},    // 1.0 / 3.0
      {-65536, 196608, -21845},  // truncation toward zero
      {1, 196608, 0},            // raw 1 / 3.0
      {65536, 65536, 65536},
      {327680, -131072, -163840},
      {INT32_MAX, 1, -65536},    // quotient beyond 32 bits keeps its low word
      {5, 0, 0},                 // a zero divisor gives 0 rather than a trap
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_div(c.a, c.b), c.expect) << c.a << " / " << c.b;
}

TEST(FixedVec, AddSubWrapDotCross) {
  EXPECT_EQ(vec_add({INT32_MAX, 0}, {1, 0}).x, INT32_MIN);
  EXPECT_EQ(vec_sub({INT32_MIN, 0}, {1, 0}).x, INT32_MAX);
  EXPECT_EQ(fixed_neg(INT32_MIN), INT32_MIN);
  // Each product is rounded on its own: floor(-0.5) + floor(-0.5) = -2.
  EXPECT_EQ(vec_dot({-1, -1}, {32768, 32768}), -2);
  EXPECT_EQ(vec_dot({131072, 196608}, {65536, 65536}), 327680);
  EXPECT_EQ(vec_cross({655360, 0}, {0, 65536}), 655360);
  EXPECT_EQ(vec_cross({0, 65536}, {655360, 0}), -655360);
}

TEST(FixedVec, LengthIsTruncatedRootOfExactSquares) {
  const struct {
    fixed_vec v;
    fixed expect;
  } cases[] = {
      {{196608, 262144}, 327680},  // (3.0, 4.0)
      {{65536, 65536}, 92681},     // sqrt 2
      {{1, 1}, 1},
      {{0, 0}, 0},
      {{-196608, -262144}, 327680},
      {{INT32_MIN, 0}, INT32_MAX},  // beyond the range stops at its top
      {{INT32_MIN, INT32_MIN}, INT32_MAX},
      {{46340, 46341}, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(vec_length(c.v), c.expect) << c.v.x << "," << c.v.y;
}

TEST(FixedVec, DivideAndNormalize) {
  EXPECT_EQ(vec_div({196608, -65536}, 131072), (fixed_vec{98304, -32768}));
  EXPECT_EQ(vec_normalize({196608, 262144}), (fixed_vec{39321, 52428}));
  EXPECT_EQ(vec_normalize({0, -4194240}), (fixed_vec{0, -65536}));
  EXPECT_EQ(vec_normalize({0, 0}), (fixed_vec{0, 0}));
}

TEST(RotationCache, SinglePrecisionAngleThenDoubleCosine) {
  const struct {
    fixed angle;
    int32_t cos, sin;
  } cases[] = {
      {0, 65535, 0},
      {102943, 0, 65534},       // about pi / 2
      {205887, -65534, 0},      // about pi
      {6862, 65176, 6849},      // the angular speed limit
      {411774, 65534, 0},       // the full turn
  };
  for (const auto& c : cases) {
    const rotation r = rotation_cache(c.angle);
    EXPECT_EQ(r.cos, c.cos) << c.angle;
    EXPECT_EQ(r.sin, c.sin) << c.angle;
  }
  // Angles above 2^24 raw lose their low bits in single precision.
  const rotation a = rotation_cache(16777217);
  const rotation b = rotation_cache(16777216);
  EXPECT_EQ(a.cos, b.cos);
  EXPECT_EQ(a.sin, b.sin);
}

TEST(FrameToWorld, RotationCacheScalesAndSineIsNegatedFirst) {
  EXPECT_EQ(frame_to_world({655360, 0}, {0, 0}, 65535, 0), (fixed_vec{655350, 0}));
  EXPECT_EQ(frame_to_world({655360, 0}, {6553600, 6553600}, 65535, 0),
            (fixed_vec{7208950, 6553600}));
  // y = 1 raw, sin = 1: fixed_mul(-1, 1) is -1, where -fixed_mul(1, 1) would be 0.
  EXPECT_EQ(frame_to_world({0, 1}, {0, 0}, 0, 1).x, -1);
  // A quarter turn carries +x to +y (clockwise on the screen).
  const fixed_vec q = frame_to_world({655360, 0}, {0, 0}, 0, 65534);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 655340);
}

TEST(LineFoot, FootOfPointOnHorizontalAndDiagonalLines) {
  // Horizontal line y = 10.0: u = (1, 0), nn = (0, -1).
  const fixed_vec u{65536, 0};
  const fixed_vec nn{0, -65536};
  EXPECT_EQ(line_foot({0, 655360}, u, nn, {1310720, 196608}), (fixed_vec{1310720, 655360}));
  // A diagonal through the origin: the foot of (2, 0) is (1, 1), up to rounding.
  const fixed_vec d = vec_normalize({65536, 65536});
  const fixed_vec dn = vec_normalize({d.y, fixed_neg(d.x)});
  const fixed_vec f = line_foot({0, 0}, d, dn, {131072, 0});
  EXPECT_NEAR(f.x, 65536, 8);
  EXPECT_NEAR(f.y, 65536, 8);
}

}  // namespace
