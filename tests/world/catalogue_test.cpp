// The catalogue: constants, the halving pass, outlines and bound radii.
#include "world/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gfx/image.h"
#include "pack/registry.h"
#include "pack/writer.h"

namespace {

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { build_catalogue(); }
};

TEST_F(Catalogue, RopeStiffnessAndDampingAreHalved) {
  const struct {
    int kind;
    int32_t flags;
    fixed stiffness, damping;
  } cases[] = {{0, 0, 983, 1638},        {1, 0, 32768, 11468}, {2, rope_rigid, 32768, 11468},
               {3, 0, 32768, 11468},     {4, 0, 983, 1638},    {63, 0, 983, 1638}};
  for (const auto& c : cases) {
    EXPECT_EQ(rope_types[c.kind].flags, c.flags) << c.kind;
    EXPECT_EQ(rope_types[c.kind].stiffness, c.stiffness) << c.kind;
    EXPECT_EQ(rope_types[c.kind].damping, c.damping) << c.kind;
  }
}

TEST_F(Catalogue, NodeKinds) {
  const struct {
    int kind;
    fixed mass, radius;
    int32_t flags;
  } cases[] = {{0, 65536, 524288, node_static}, {1, 65536, 524288, 0}, {4, 65536, 524288, 0},
               {5, 1048576, 524288, 0},         {6, 131072, 720896, 0}, {7, 131072, 720896, 0},
               {8, 65536, 524288, 0},           {63, 65536, 524288, 0}};
  for (const auto& c : cases) {
    const node_type& t = node_types[c.kind];
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.mass, c.mass) << c.kind;
    EXPECT_EQ(t.radius, c.radius) << c.kind;
    EXPECT_EQ(t.flags, c.flags) << c.kind;
    EXPECT_EQ(t.bounce, 65536);
    EXPECT_EQ(t.frame_count, 1);
  }
  EXPECT_FALSE(is_coloured_kind(node_types[8].kind));
  EXPECT_TRUE(is_coloured_kind(node_types[6].kind));
}

TEST_F(Catalogue, RigKindsAndBoundRadii) {
  const struct {
    int kind;
    int32_t segments, inertia;
    fixed bounce, bound;
    int32_t floor_mask;
  } cases[] = {
      {0, 7, 32768, 32768, 3268204, pot_accepts_red},
      {1, 7, 32768, 32768, 3268204, pot_accepts_gold},
      {2, 7, 32768, 32768, 3268204, pot_accepts_blue},
      {3, 1, 16384, 65536, 3490108, 0},
      {4, 4, 4096, 16384, 2637760, 0},
      {5, 6, 4096, 16384, 2637760, 0},
      {6, 4, 4096, 32768, 2642074, 0},
      {7, 4, 4096, 32768, 2642074, 0},
      {8, 7, 32768, 32768, 3268204, pot_accepts_green},
      {9, 7, 32768, 32768, 3268204, pot_accepts_purple},
      {10, 0, 16384, 65536, 524288, 0},
      {63, 0, 16384, 65536, 524288, 0},
  };
  for (const auto& c : cases) {
    const rig_type& g = rig_types[c.kind];
    EXPECT_EQ(g.segment_count, c.segments) << c.kind;
    EXPECT_EQ(g.inertia, c.inertia) << c.kind;
    EXPECT_EQ(g.bounce, c.bounce) << c.kind;
    EXPECT_EQ(g.bound_radius, c.bound) << c.kind;
    EXPECT_EQ(g.mass, 524288) << c.kind;
    if (c.segments == 7) {
      for (int j = 0; j < 7; ++j)
        EXPECT_EQ(g.segments[j].pot_mask, j == 3 ? c.floor_mask : 0) << c.kind << ":" << j;
      EXPECT_EQ(g.segments[3].p0, (fixed_vec{-23 * 65536, 24 * 65536}));
      EXPECT_EQ(g.segments[3].p1, (fixed_vec{23 * 65536, 24 * 65536}));
    }
  }
  // The flat boards have half-pixel edges.
  EXPECT_EQ(rig_types[6].segments[0].p0, (fixed_vec{-32 * 65536, -294912}));
  EXPECT_EQ(rig_types[7].quads[0].uv[0], (fixed_vec{0, 32768}));
  EXPECT_EQ(rig_types[4].quads[0].corners[1], (fixed_vec{16 * 65536, -16 * 65536}));
}

TEST_F(Catalogue, SceneImageKindsAndBoundRadii) {
  const struct {
    int kind;
    int32_t segments;
    fixed bounce, bound;
  } cases[] = {
      {0, 4, 32768, 3474318},   {1, 4, 32768, 2094760},  {8, 4, 32768, 3474318},
      {9, 4, 32768, 2094760},   {24, 4, 61440, 3474318}, {25, 4, 61440, 2094760},
      {28, 4, 32768, 3474318},  {29, 4, 32768, 2094760}, {10, 0, 32768, 524288},
      {12, 1, 32768, 8408312},  {14, 1, 32768, 8445812}, {16, 1, 32768, 8403953},
      {18, 1, 32768, 8431159},  {21, 1, 32768, 8391952}, {23, 1, 32768, 8403953},
      {27, 1, 32768, 8445812},  {30, 0, 32768, 524288},  {63, 0, 32768, 524288},
      {64, 0, 0, 0},            {255, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const scene_image_type& m = scene_image_types[c.kind];
    EXPECT_EQ(m.segment_count, c.segments) << c.kind;
    EXPECT_EQ(m.bounce, c.bounce) << c.kind;
    EXPECT_EQ(m.bound_radius, c.bound) << c.kind;
  }
  // A platform runs clockwise from its top left corner.
  const outline_segment* s = scene_image_types[1].segments;
  EXPECT_EQ(s[0].p0, (fixed_vec{-22 * 65536, -622592}));
  EXPECT_EQ(s[1].p1, (fixed_vec{22 * 65536, 425984}));
  EXPECT_EQ(s[3].p1, s[0].p0);
}

// Writes a pack holding a few of the catalogue's names and builds with it.
TEST(CatalogueWithPack, MissingNamesLeaveHandlesEmptyAndOutlinesIntact) {
  const std::string path = std::string(TALVEX_BINARY_DIR) + "/tests/catalogue_test.pak";
  pack_builder pb;
  pb.header("talvex test");
  const uint16_t pixel = 0x07E0;
  pb.add(type_imag, "Platform10", make_image_resource(1, 1, &pixel));
  pb.add(type_imag, "Pot_Red", make_image_resource(1, 1, &pixel));
  const int16_t frames[4] = {0, 1, 2, 3};
  pb.add(type_samp, "snd_Wood", make_sample_resource16(frames, 4));
  ASSERT_EQ(pb.save(path), 0);

  zu_packsystem registry;
  registry.addtype(type_imag, nullptr, nullptr);
  registry.addtype(type_samp, nullptr, nullptr);
  ASSERT_EQ(registry.addpack(path.c_str()), 0);
  zu_packsystem* saved = g_registry;
  g_registry = &registry;
  build_catalogue();
  g_registry = saved;

  EXPECT_EQ(scene_image_types[8].image, nullptr);  // Platform9 is missing
  EXPECT_EQ(scene_image_types[8].segment_count, 4);
  ASSERT_NE(scene_image_types[8].segments[0].sound, nullptr);
  EXPECT_EQ(scene_image_types[8].segments[0].sound->name, "snd_Wood");
  ASSERT_NE(scene_image_types[9].image, nullptr);
  EXPECT_EQ(scene_image_types[9].image->name, "Platform10");
  ASSERT_NE(rig_types[0].quads[0].image, nullptr);
  EXPECT_EQ(rig_types[0].quads[0].image->name, "Pot_Red");
  EXPECT_EQ(rig_types[4].segments[3].sound, rig_types[4].segments[0].sound);
  EXPECT_EQ(rig_types[4].segments[4].sound, nullptr);  // unused segments keep the default
  EXPECT_EQ(pot_sound, nullptr);
  build_catalogue();  // leave no handles into the closed pack
  std::remove(path.c_str());
}

}  // namespace
