// Scene drawing on small fixtures: the order of the passes, sprite
// placement, rope bands and rig quads.
#include "world/draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/image.h"
#include "pack/registry.h"
#include "tests/support/pixels.h"
#include "tests/world/test_picture.h"

namespace {

// Every colour is non-zero, so a zeroed frame tells an untouched pixel from a drawn one.
constexpr uint16_t red = 0xF800, green = 0x07E0, blue = 0x001E, white = 0xFFFF, yellow = 0xFFE0;

// Each test starts from a freshly built catalogue and an empty world and ends the same way. Tests
// point the shared type tables at their own local pictures, and rebuilding in TearDown drops those
// handles before the pictures go out of scope.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    build_catalogue();
    clear_world();
    // The frame is 240 pixels a row and 320 rows, row-major, which is how at() indexes it.
    frame.assign(240 * 320, 0);
  }
  void TearDown() override {
    clear_world();
    level_outcome = 0;
    build_catalogue();
  }
  uint16_t at(int x, int y) const { return frame[static_cast<size_t>(y * 240 + x)]; }
  // Puts a scene image of the given kind in a slot at whole-pixel x, y, which are converted with
  // px and passed as floats. The count only grows, so draw_world reaches this slot.
  scene_image* put_image(int slot, int kind, int x, int y, int layer) {
    scene_images[slot] = scene_image_init(kind, static_cast<float>(px(x)), static_cast<float>(px(y)));
    scene_images[slot]->layer = layer;
    if (scene_image_count < slot + 1) scene_image_count = slot + 1;
    return scene_images[slot];
  }
  // Puts a node in a slot at fixed-point x, y and grows the node count to cover it, in the same
  // way as put_image.
  node* put_node(int slot, int kind, fixed x, fixed y) {
    nodes[slot] = node_init(slot, kind, x, y);
    if (node_count < slot + 1) node_count = slot + 1;
    return nodes[slot];
  }
  std::vector<uint16_t> frame;
};

// Slots 1 and 3 overlap at (10,10) in the low class, and the later slot wins although its layer is
// smaller. At (50,50) the layer -5 image is under the node. Layers 9 and 100 draw over the nodes
// at (20,20) and (60,60). The layer 8 image at (30,30) leaves the frame untouched.
TEST_F(Draw, LayerClassesAndSlotOrder) {
  picture r(4, 4, red), g(4, 4, green), b(4, 4, blue), y(4, 4, yellow), w(4, 4, white);
  scene_image_types[40].image = &r.res;
  scene_image_types[41].image = &g.res;
  scene_image_types[42].image = &b.res;
  scene_image_types[43].image = &y.res;
  node_types[1].frames[0] = &w.res;
  put_image(0, 42, 20, 20, 9);   // over everything
  put_image(1, 40, 10, 10, 7);   // low class, first
  put_image(2, 43, 30, 30, 8);   // never drawn
  put_image(3, 41, 10, 10, 0);   // low class, after slot 1 whatever its layer
  put_image(4, 40, 50, 50, -5);  // negative layers are low
  put_image(5, 43, 60, 60, 100);
  put_node(0, 1, px(20), px(20));
  put_node(1, 1, px(50), px(50));
  put_node(2, 1, px(60), px(60));
  draw_world(frame.data(), 0);
  EXPECT_EQ(at(10, 10), green);
  EXPECT_EQ(at(20, 20), blue);
  EXPECT_EQ(at(30, 30), 0);
  EXPECT_EQ(at(50, 50), white);
  EXPECT_EQ(at(60, 60), yellow);
}

// The 17-wide sprite at x 100 starts at 100 - 8 = 92 and ends at 108. The stripes at fixed x
// -32768 take column -1 from an arithmetic shift, and half of their width 4 moves the left edge to
// -3. So columns -3 to 0 get red, green, blue and yellow, and only yellow falls on screen.
TEST_F(Draw, SpritesAreCentredWithArithmeticShifts) {
  picture wide(17, 1, white);
  picture stripes(4, 1, 0);
  stripes.set(0, 0, red);
  stripes.set(1, 0, green);
  stripes.set(2, 0, blue);
  stripes.set(3, 0, yellow);
  // These are copies of kind 1's type, so each node carries its own picture through its type
  // pointer without touching the catalogue entry.
  node_type kinds[2] = {node_types[1], node_types[1]};
  kinds[0].frames[0] = &wide.res;
  kinds[1].frames[0] = &stripes.res;
  put_node(0, 1, px(100), px(30))->type = &kinds[0];
  put_node(1, 1, -32768, px(40))->type = &kinds[1];  // x = -0.5 lands on column -1
  draw_world(frame.data(), 0);
  EXPECT_EQ(at(91, 30), 0);
  EXPECT_EQ(at(92, 30), white);  // 100 - 17 / 2
  EXPECT_EQ(at(108, 30), white);
  EXPECT_EQ(at(109, 30), 0);
  EXPECT_EQ(at(0, 40), yellow);  // -1 - 2 = -3: column 0 shows the last source column
  EXPECT_EQ(at(1, 40), 0);
}

// Every case here must be skipped: a hidden type that has a picture, a kind with no picture, a
// scene image with no picture, and a rig whose first quad has no image. The all-zero frame shows
// that the rig's second quad, which does have a picture, is not drawn either.
TEST_F(Draw, HiddenNodesAndMissingPicturesDrawNothing) {
  picture w(4, 4, white);
  node_type hidden = node_types[1];
  hidden.frames[0] = &w.res;
  hidden.flags = node_hidden;
  put_node(0, 1, px(20), px(20))->type = &hidden;
  put_node(1, 1, px(40), px(40));  // catalogue built without a pack: no picture
  put_image(0, 12, 120, 300, 0);
  rig_type no_first = rig_types[3];
  no_first.quads[0].image = nullptr;
  no_first.quads[1] = rig_types[3].quads[0];
  no_first.quads[1].image = &w.res;
  rigs[0] = rig_init(0, 3, px(120), px(120), 0, 2);
  rigs[0]->type = &no_first;
  rig_count = 1;
  draw_world(frame.data(), 0);
  for (uint16_t p : frame) ASSERT_EQ(p, 0);
}

// Ends 64 pixels apart on one row give a band 8 high, with corners 4 either side of the line at
// each end. rope_band returns 0 once the ends are closer than 1.0. The rope never enters the
// world's table, so the test deletes it itself.
TEST_F(Draw, RopeBandCornersAndLengthLimit) {
  nodes[0] = node_init(0, 0, px(10), px(50));
  nodes[1] = node_init(1, 0, px(74), px(50));
  node_count = 2;
  rope* r = rope_init(0, 0, nodes[0], nodes[1]);
  quad_point c[4];
  ASSERT_EQ(rope_band(r, c), 1);
  const quad_point expect[4] = {{10, 54}, {10, 46}, {74, 46}, {74, 54}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k].x, expect[k].x) << k;
    EXPECT_EQ(c[k].y, expect[k].y) << k;
  }
  nodes[1]->position = {px(10) + 32768, px(50)};
  EXPECT_EQ(rope_band(r, c), 0);  // 0.5 apart
  nodes[1]->position = {px(11), px(50)};
  EXPECT_EQ(rope_band(r, c), 1);  // exactly 1.0
  delete r;
}

TEST_F(Draw, RopeAndHighlightPaintTheBand) {
  picture tex(64, 64, red);
  rope_types[0].image = &tex.res;
  nodes[0] = node_init(0, 0, px(10), px(50));
  nodes[1] = node_init(1, 0, px(74), px(50));
  node_count = 2;
  ropes[0] = rope_init(0, 0, nodes[0], nodes[1]);
  rope_count = 1;
  draw_world(frame.data(), 0);
  // The band covers rows 46 to 54 around y 50, so rows 44 and 56 stay clear of the texture.
  EXPECT_EQ(at(40, 50), red);
  EXPECT_EQ(at(40, 44), 0);
  EXPECT_EQ(at(40, 56), 0);
  picture sel(64, 64, yellow);
  draw_rope_highlight(ropes[0], frame.data(), &sel.res);
  EXPECT_EQ(at(40, 50), yellow);
  draw_rope_highlight(ropes[0], frame.data(), nullptr);  // no picture: nothing
}

// The 16-wide balls are centred on x 10 and 74, so they cover columns 2 to 17 and 66 to 81. Every
// checked column outside them, 40 and 60, turns yellow. Every column inside them stays green.
TEST_F(Draw, HighlightStaysBehindThePiecesAtTheRopesEnds) {
  // A piece over each end of the band: the highlight paints the band
  // between them and never over them.
  picture tex(64, 64, red), sel(64, 64, yellow), ball(16, 16, green);
  rope_types[0].image = &tex.res;
  node_types[1].frames[0] = &ball.res;
  put_node(0, 1, px(10), px(50));
  put_node(1, 1, px(74), px(50));
  ropes[0] = rope_init(0, 0, nodes[0], nodes[1]);
  rope_count = 1;
  draw_world(frame.data(), 0);
  ASSERT_EQ(at(70, 50), green);
  ASSERT_EQ(at(12, 50), green);
  draw_rope_highlight(ropes[0], frame.data(), &sel.res);
  EXPECT_EQ(at(40, 50), yellow);
  EXPECT_EQ(at(60, 50), yellow);
  for (int x : {3, 12, 17, 66, 70, 81}) EXPECT_EQ(at(x, 50), green) << x;
}

// Unturned, the square covers (70,70), 30 pixels out on each axis, but not (60,100), 40 out on one
// axis. So its half side lies between 30 and 40. After the turn the diagonal becomes an edge
// direction and (70,70) falls outside. A corner, at least 30 times the square root of 2, about 42
// pixels out, reaches (100,140).
TEST_F(Draw, RigQuadFollowsTheRotationCache) {
  picture tex(64, 64, green);
  rig_type pot = rig_types[2];
  pot.quads[0].image = &tex.res;
  rigs[0] = rig_init(0, 2, px(100), px(100), 0, 2);
  rigs[0]->type = &pot;
  rig_count = 1;
  draw_world(frame.data(), 0);
  EXPECT_EQ(at(100, 100), green);
  EXPECT_EQ(at(70, 70), green);
  EXPECT_EQ(at(60, 100), 0);
  // Turned by 45 degrees the corners reach beyond the square, the edges' middles do not.
  frame.assign(240 * 320, 0);
  // Only the cached cos and sin are changed, not an angle, so the drawn turn must come from the
  // cache.
  const rotation q = rotation_cache(51472);
  rigs[0]->cos = q.cos;
  rigs[0]->sin = q.sin;
  draw_world(frame.data(), 0);
  EXPECT_EQ(at(100, 140), green);
  EXPECT_EQ(at(70, 70), 0);
}

}  // namespace
