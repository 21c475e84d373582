// The quad rasterizer: coverage, texel mapping, clipping and winding.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gfx/image.h"
#include "gfx/quad.h"
#include "gfx_fixtures.h"

namespace {

constexpr int32_t one = 65536;  // 1.0 in 16.16: the whole texture

// Every texel different; a diagonal pattern of key texels.
uint16_t texel_value(int x, int y) {
  if ((x + 2 * y) % 7 == 0) return colour_key;
  return static_cast<uint16_t>(0x8000 | (y << 6) | x);
}

// The same texture without keys, for coverage checks.
uint16_t solid_value(int x, int y) { return static_cast<uint16_t>(0x8000 | (y << 6) | x); }

struct quad {
  quad_point c[4];
  quad_point uv[4];
};

quad square(int x0, int y0, int x1, int y1, int32_t u0 = 0, int32_t v0 = 0, int32_t u1 = one,
            int32_t v1 = one) {
  return quad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
}

// The frame a texel mapping predicts: expect(x, y) gives the texel
// coordinates for a covered pixel, or false for an uncovered one.
using mapping = std::function<bool(int x, int y, int& tx, int& ty)>;

void expect_frame(const test_frame& frame, const mapping& expect,
                  uint16_t (*texture)(int, int) = texel_value) {
  int wrong = 0;
  for (int y = 0; y < test_frame::height; ++y) {
    for (int x = 0; x < test_frame::width; ++x) {
      int tx = 0, ty = 0;
      uint16_t want = test_frame::background;
      if (expect(x, y, tx, ty)) {
        const uint16_t t = texture(tx, ty);
        if (t != colour_key) want = t;
      }
      if (frame.at(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << frame.at(x, y)
                      << ", want " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

class DrawQuad : public testing::Test {
 protected:
  test_image texture{64, 64, texel_value};
  test_image solid{64, 64, solid_value};
  test_frame frame;

  void draw(const quad& q, const test_image& img) { draw_quad(img.get(), q.c, q.uv, frame.data()); }
  void draw(const quad& q) { draw(q, texture); }
};

TEST_F(DrawQuad, AxisAlignedSquareCopiesTexelForTexelWithoutItsBottomRow) {
  draw(square(10, 10, 74, 74));
  expect_frame(frame, [](int x, int y, int& tx, int& ty) {
    tx = x - 10;
    ty = y - 10;
    return x >= 10 && x < 74 && y >= 10 && y < 74;  // row 74 and column 74 not drawn
  });
}

TEST_F(DrawQuad, TextureCoordinatesStepDownTheEdgesToo) {
  // u runs down the sides and v across: the texture comes out transposed.
  const quad q{{{10, 10}, {74, 10}, {74, 74}, {10, 74}}, {{0, 0}, {0, one}, {one, one}, {one, 0}}};
  draw(q);
  expect_frame(frame, [](int x, int y, int& tx, int& ty) {
    tx = y - 10;
    ty = x - 10;
    return x >= 10 && x < 74 && y >= 10 && y < 74;
  });
}

TEST_F(DrawQuad, SlantedParallelogramStepsItsEdgesIn2012) {
  // The sides move 10 pixels over 64 rows: 640/4096 of a pixel a row.
  const quad q{{{10, 10}, {74, 10}, {84, 74}, {20, 74}}, {{0, 0}, {one, 0}, {one, one}, {0, one}}};
  draw(q);
  expect_frame(frame, [](int x, int y, int& tx, int& ty) {
    const int k = y - 10;
    const int xs = 10 + ((640 * k) >> 12);
    tx = x - xs;
    ty = k;
    return y >= 10 && y < 74 && x >= xs && x < xs + 64;
  });
}

TEST_F(DrawQuad, DiamondCoversRowsTopToBottomMinusOne) {
  const quad q{{{50, 10}, {90, 50}, {50, 90}, {10, 50}}, {{0, 0}, {one, 0}, {one, one}, {0, one}}};
  draw(q, solid);
  for (int y = 0; y < test_frame::height; ++y) {
    int xs = 0, xe = 0;  // empty
    if (y > 10 && y <= 50) {
      xs = 50 - (y - 10);
      xe = 50 + (y - 10);
    } else if (y > 50 && y < 90) {
      xs = 10 + (y - 50);
      xe = 90 - (y - 50);
    }
    for (int x = 0; x < test_frame::width; ++x) {
      const bool covered = x >= xs && x < xe;
      ASSERT_EQ(frame.at(x, y) != test_frame::background, covered) << x << "," << y;
    }
  }
}

TEST_F(DrawQuad, CounterClockwiseCornersDrawNothing) {
  const quad_point ccw[][4] = {
      {{10, 10}, {10, 74}, {74, 74}, {74, 10}},
      {{10, 74}, {74, 74}, {74, 10}, {10, 10}},
      {{74, 74}, {74, 10}, {10, 10}, {10, 74}},
      {{50, 10}, {10, 50}, {50, 90}, {90, 50}},
      {{-30, 100}, {-30, 400}, {300, 400}, {300, 100}},  // clipped first
  };
  const quad_point uv[4] = {{0, 0}, {0, one}, {one, one}, {one, 0}};
  for (const auto& c : ccw) {
    draw_quad(texture.get(), c, uv, frame.data());
    EXPECT_EQ(frame.pixels, test_frame().pixels) << c[0].x << "," << c[0].y;
  }
}

TEST_F(DrawQuad, NothingVisibleDrawsNothing) {
  const quad cases[] = {
      square(-80, 10, -16, 74),    // wholly left
      square(-64, 10, 0, 74),      // touching x = 0 from the left
      square(240, 10, 300, 74),    // wholly right
      square(10, -100, 74, -10),   // above
      square(10, 320, 74, 400),    // below
      square(10, 40, 74, 40),      // zero height
      square(-500, -500, -400, 900),
  };
  for (const quad& q : cases) {
    draw(q);
    EXPECT_EQ(frame.pixels, test_frame().pixels) << q.c[0].x << "," << q.c[0].y;
  }
}

TEST_F(DrawQuad, ImageWithoutPixelsOrTooSmallDrawsNothing) {
  const quad q = square(10, 10, 74, 74);
  draw_quad(nullptr, q.c, q.uv, frame.data());
  byte_block head_only;
  append_chunk(head_only, fourcc("HEAD"), "", byte_block{0, 0, 1, 0, 64, 0, 64, 0});
  test_image empty(head_only);
  draw(q, empty);
  test_image small(8, 8, solid_value);
  draw(q, small);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

TEST_F(DrawQuad, LeftEdgeClipInterpolatesTextureCoordinates) {
  // Cut at half way: the first visible column shows texel 32.
  draw(square(-32, 10, 32, 74));
  expect_frame(frame, [](int x, int y, int& tx, int& ty) {
    tx = x + 32;
    ty = y - 10;
    return x < 32 && y >= 10 && y < 74;
  });
}

TEST_F(DrawQuad, LeftEdgeClipAtAnUnevenFraction) {
  // 60 pixels wide, 20 of them off the screen: t = (320 << 24) / 960 =
  // 5592405, u at x = 0 is (65536 * t) >> 24 = 21845; filled u starts at
  // 349520 and steps (1048576 - 349520) / 40 = 17476 per column.
  draw(square(-20, 10, 40, 74), solid);
  for (int y = 10; y < 74; ++y) {
    ASSERT_EQ(frame.at(0, y), solid_value(21, y - 10));   // 349520 >> 14
    ASSERT_EQ(frame.at(1, y), solid_value(22, y - 10));   // 366996 >> 14
    ASSERT_EQ(frame.at(20, y), solid_value(42, y - 10));  // 699040 >> 14
    ASSERT_EQ(frame.at(39, y), solid_value(62, y - 10));  // 1031084 >> 14
    ASSERT_EQ(frame.at(40, y), test_frame::background);
  }
}

TEST_F(DrawQuad, BottomEdgeClipDrawsDownToRow319) {
  draw(square(10, 288, 74, 352));
  expect_frame(frame, [](int x, int y, int& tx, int& ty) {
    tx = x - 10;
    ty = y - 288;
    return x >= 10 && x < 74 && y >= 288;  // rows 288..319: texel rows 0..31
  });
}

TEST_F(DrawQuad, BottomEdgeClipAtAnUnevenFraction) {
  // 70 rows from y = 290, cut at 320: t = (480 << 24) / 1120 = 7190235,
  // v at the cut is (65536 * t) >> 24 = 28086; filled it is 449376 and the
  // left edge steps 449376 / 30 = 14979 a row.
  draw(square(10, 290, 74, 360), solid);
  EXPECT_EQ(frame.at(10, 290), solid_value(0, 0));
  EXPECT_EQ(frame.at(10, 300), solid_value(0, 9));    // 149790 >> 14
  EXPECT_EQ(frame.at(10, 318), solid_value(0, 25));   // 419412 >> 14
  EXPECT_EQ(frame.at(73, 319), solid_value(63, 26));  // 434391 >> 14
  EXPECT_EQ(frame.at(74, 319), test_frame::background);
  EXPECT_EQ(frame.at(10, 289), test_frame::background);
}

TEST_F(DrawQuad, ClippedOnAllFourSidesFillsTheScreen) {
  draw(square(-100, -100, 340, 420, 0, 0, 4 * one, 4 * one), solid);
  for (int y = 0; y < test_frame::height; ++y)
    for (int x = 0; x < test_frame::width; ++x)
      ASSERT_NE(frame.at(x, y), test_frame::background) << x << "," << y;
}

TEST_F(DrawQuad, TextureCoordinatesRepeatModulo64Texels) {
  struct repeat_case {
    const char* what;
    int32_t u0, u1;
    int scale, offset;  // texel column = (scale * j + offset) mod 64
  };
  const repeat_case cases[] = {
      {"0 to 2.0: twice", 0, 2 * one, 2, 0},
      {"-1.0 to 0: once", -one, 0, 1, 0},
      {"0.5 to 1.5: shifted", one / 2, one + one / 2, 1, 32},
      {"3.0 to 4.0", 3 * one, 4 * one, 1, 0},
  };
  for (const repeat_case& rc : cases) {
    SCOPED_TRACE(rc.what);
    frame = test_frame();
    draw(square(10, 10, 74, 74, rc.u0, rc.u0, rc.u1, rc.u1));
    expect_frame(frame, [&](int x, int y, int& tx, int& ty) {
      tx = (rc.scale * (x - 10) + rc.offset) & 63;
      ty = (rc.scale * (y - 10) + rc.offset) & 63;
      return x >= 10 && x < 74 && y >= 10 && y < 74;
    });
  }
}

TEST_F(DrawQuad, RopeBandAlongADiagonalStaysWithinItsBox) {
  // An 8-pixel band 100 long at 45 degrees, as ropes are drawn.
  const quad q{{{100, 100}, {106, 94}, {176, 164}, {170, 170}},
               {{0, 0}, {one / 8, 0}, {one / 8, 4 * one}, {0, 4 * one}}};
  draw(q, solid);
  int drawn = 0;
  for (int y = 0; y < test_frame::height; ++y)
    for (int x = 0; x < test_frame::width; ++x)
      if (frame.at(x, y) != test_frame::background) {
        ++drawn;
        ASSERT_TRUE(x >= 100 && x < 176 && y >= 94 && y < 170) << x << "," << y;
      }
  // Area 6 * sqrt(2) * 70 * sqrt(2) = 840, give or take the edge pixels.
  EXPECT_GT(drawn, 700);
  EXPECT_LT(drawn, 980);
}

// Pixel for pixel as the rasterizer has always drawn: 400 random quads
// (upright rectangles, whose rows keep one texture row, convex and crossed
// ones, some larger than the screen) over a random texture with keys.
// FNV-1a of the frame after every 10 quads.
uint64_t random_quads_hash() {
  uint32_t seed = 2024;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  std::vector<uint16_t> texels(64 * 64);
  for (uint16_t& t : texels) t = next(8) == 0 ? colour_key : static_cast<uint16_t>(next(65536));
  dax_texture texture{};
  texture.header[2] = 1;
  texture.header[4] = 64;
  texture.header[6] = 64;
  texture.pixels = texels.data();
  std::vector<uint16_t> frame(240 * 320, 0x0842);
  uint64_t h = 0xcbf29ce484222325ull;
  for (int q = 0; q < 400; ++q) {
    quad_point c[4], uv[4];
    const int kind = q % 4;
    const int x0 = next(330) - 45, y0 = next(410) - 45, w = 1 + next(kind == 3 ? 300 : 120),
              hgt = 1 + next(kind == 3 ? 380 : 120);
    const int32_t u0 = next(8 << 16) - (4 << 16), v0 = next(8 << 16) - (4 << 16);
    const int32_t du = next(12 << 16) - (6 << 16), dv = next(12 << 16) - (6 << 16);
    if (kind == 0 || kind == 3) {  // upright rectangles: v the same along every row
      c[0] = {x0, y0}; c[1] = {x0 + w, y0}; c[2] = {x0 + w, y0 + hgt}; c[3] = {x0, y0 + hgt};
      uv[0] = {u0, v0}; uv[1] = {u0 + du, v0}; uv[2] = {u0 + du, v0 + dv}; uv[3] = {u0, v0 + dv};
    } else {  // anything: slanted, turned, crossed
      for (int k = 0; k < 4; ++k) {
        c[k] = {x0 + next(w + 60) - 30, y0 + next(hgt + 60) - 30};
        uv[k] = {u0 + next(8 << 16), v0 + next(8 << 16)};
      }
      if (kind == 1) {  // a convex one, clockwise on screen
        c[0] = {x0, y0}; c[1] = {x0 + w, y0 + next(20)}; c[2] = {x0 + w - next(20), y0 + hgt}; c[3] = {x0 + next(20), y0 + hgt - next(20)};
      }
    }
    draw_quad(&texture, c, uv, frame.data());
    if (q % 10 == 9)
      for (uint16_t p : frame) {
        h = (h ^ (p & 0xFF)) * 0x100000001b3ull;
        h = (h ^ (p >> 8)) * 0x100000001b3ull;
      }
  }
  return h;
}

TEST(DrawQuadPixels, RandomQuadsDrawTheSameFrames) {
  EXPECT_EQ(random_quads_hash(), 0xcc5b6931a1609db5ull) << std::hex << random_quads_hash();
}

}  // namespace
