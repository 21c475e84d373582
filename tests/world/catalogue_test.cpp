// The catalogue: tables made afresh each build, the kinds the rules rely on,
// one pot a colour, outlines and their bound radii, handles from the pack.
#include "world/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "tests/support/test_pack.h"

namespace {

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { build_catalogue(); }
};

template <typename T, size_t n>
std::vector<unsigned char> bytes_of(const T (&table)[n]) {
  std::vector<unsigned char> out(sizeof table);
  std::memcpy(out.data(), table, sizeof table);
  return out;
}

// The tables are made afresh each time: nothing (such as the halving of the
// rope factors) is applied twice.
TEST_F(Catalogue, BuildingAgainGivesTheSameTables) {
  const auto nodes_before = bytes_of(node_types), ropes_before = bytes_of(rope_types);
  const auto rigs_before = bytes_of(rig_types), images_before = bytes_of(scene_image_types);
  build_catalogue();
  EXPECT_EQ(bytes_of(node_types), nodes_before);
  EXPECT_EQ(bytes_of(rope_types), ropes_before);
  EXPECT_EQ(bytes_of(rig_types), rigs_before);
  EXPECT_EQ(bytes_of(scene_image_types), images_before);
}

TEST_F(Catalogue, WithoutARegistryEveryHandleIsEmpty) {
  ASSERT_EQ(g_registry, nullptr);
  for (int k = 0; k < node_kind_count; ++k) {
    for (zu_packres* f : node_types[k].frames) EXPECT_EQ(f, nullptr) << k;
    EXPECT_EQ(node_types[k].collide_sound, nullptr) << k;
  }
  for (int k = 0; k < rope_kind_count; ++k) EXPECT_EQ(rope_types[k].image, nullptr) << k;
  for (int k = 0; k < rig_kind_count; ++k) {
    for (const rig_quad& q : rig_types[k].quads) EXPECT_EQ(q.image, nullptr) << k;
    for (const outline_segment& s : rig_types[k].segments) EXPECT_EQ(s.sound, nullptr) << k;
  }
  for (int k = 0; k < scene_image_kind_count; ++k) EXPECT_EQ(scene_image_types[k].image, nullptr) << k;
  EXPECT_EQ(pot_sound, nullptr);
}

// What the loader, the outcome rules and the step rely on: each node type
// knows its own number, pins stay put, the balls all move, and the special
// balls differ from the plain one the way their names say.
TEST_F(Catalogue, NodeKindsBehaveAsTheirNamesSay) {
  for (int k = 0; k < node_kind_count; ++k) EXPECT_EQ(node_types[k].kind, k);
  EXPECT_TRUE(node_types[kind_pin].flags & node_static);
  EXPECT_FALSE(is_coloured_kind(kind_pin));
  const int balls[] = {kind_blue, kind_gold, kind_red, kind_steel, kind_heavy, kind_green, kind_purple};
  for (int k : balls) {
    EXPECT_EQ(node_types[k].flags & (node_static | node_hidden), 0) << k;
    EXPECT_GT(node_types[k].mass, 0) << k;
    EXPECT_GT(node_types[k].radius, 0) << k;
    EXPECT_EQ(is_coloured_kind(k), k != kind_steel && k != kind_heavy) << k;
  }
  const node_type& plain = node_types[kind_blue];
  EXPECT_GT(node_types[kind_heavy].mass, node_types[kind_steel].mass);
  EXPECT_EQ(node_types[kind_heavy].radius, plain.radius);
  for (int k : {kind_green, kind_purple}) EXPECT_GT(node_types[k].radius, plain.radius) << k;
  for (int k : {kind_gold, kind_red, kind_steel}) {
    EXPECT_EQ(node_types[k].mass, plain.mass) << k;
    EXPECT_EQ(node_types[k].radius, plain.radius) << k;
  }
}

// Every coloured ball has exactly one pot kind, whose floor (its lowest
// level edge) accepts that colour alone; no other segment accepts any.
TEST_F(Catalogue, EachColourHasOnePotWhoseFloorAcceptsItAlone) {
  const struct {
    int ball;
    int32_t mask;
  } colours[] = {{kind_blue, pot_accepts_blue},   {kind_gold, pot_accepts_gold},
                 {kind_red, pot_accepts_red},     {kind_green, pot_accepts_green},
                 {kind_purple, pot_accepts_purple}};
  int pots_of[5] = {};
  for (int k = 0; k < rig_kind_count; ++k) {
    const rig_type& g = rig_types[k];
    int floors = 0;
    fixed lowest = INT32_MIN;  // of the level segments
    for (int j = 0; j < g.segment_count; ++j)
      if (g.segments[j].p0.y == g.segments[j].p1.y) lowest = std::max(lowest, g.segments[j].p0.y);
    for (int j = 0; j < 16; ++j) {
      const outline_segment& s = g.segments[j];
      if (s.pot_mask == 0) continue;
      ++floors;
      EXPECT_LT(j, g.segment_count) << k;
      EXPECT_EQ(s.p0.y, s.p1.y) << k << ": a floor is level";
      EXPECT_EQ(s.p0.y, lowest) << k << ": the floor is the lowest level edge";
      int matched = 0;
      for (int c = 0; c < 5; ++c)
        if (s.pot_mask == colours[c].mask) ++pots_of[c], ++matched;
      EXPECT_EQ(matched, 1) << k << ": a floor accepts one colour";
    }
    EXPECT_LE(floors, 1) << k;
  }
  for (int c = 0; c < 5; ++c) {
    EXPECT_TRUE(is_coloured_kind(colours[c].ball));
    EXPECT_EQ(pots_of[c], 1) << "ball kind " << colours[c].ball;
  }
}

// Outlines: no segment of zero length, and every end at least one plain
// ball's radius inside the bound radius, so no ball of that size touching
// the outline is left out of the contact tests.
template <typename T>
void expect_outline(const T& type, const char* what, int k) {
  SCOPED_TRACE(std::string(what) + " " + std::to_string(k));
  ASSERT_GE(type.segment_count, 0);
  ASSERT_LE(type.segment_count, 16);
  if (type.segment_count == 0) return;
  fixed farthest = 0;
  for (int j = 0; j < type.segment_count; ++j) {
    const outline_segment& s = type.segments[j];
    EXPECT_NE(s.p0, s.p1) << j;
    farthest = std::max({farthest, vec_length(s.p0), vec_length(s.p1)});
  }
  EXPECT_GE(type.bound_radius, farthest + node_types[kind_blue].radius);
}

TEST_F(Catalogue, OutlinesLieWellInsideTheirBoundRadius) {
  int platforms = 0;
  for (int k = 0; k < rig_kind_count; ++k) expect_outline(rig_types[k], "rig", k);
  for (int k = 0; k < scene_image_kind_count; ++k) {
    const scene_image_type& m = scene_image_types[k];
    expect_outline(m, "scene image", k);
    if (m.segment_count != 4) continue;
    // A platform is a closed loop: each segment starts where the one before
    // it ends, and the last ends where the first begins.
    ++platforms;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.segments[j].p0, m.segments[(j + 3) % 4].p1) << k << ":" << j;
  }
  EXPECT_GT(platforms, 0);
}

// Writes a pack holding a few of the catalogue's names and builds with it.
TEST(CatalogueWithPack, MissingNamesLeaveHandlesEmptyAndOutlinesIntact) {
  pack_builder pb;
  pb.header("talvex test");
  const uint16_t pixel = 0x07E0;
  pb.add(type_imag, "Platform10", make_image_resource(1, 1, &pixel));
  pb.add(type_imag, "Pot_Red", make_image_resource(1, 1, &pixel));
  const int16_t frames[4] = {0, 1, 2, 3};
  pb.add(type_samp, "snd_Wood", make_sample_resource16(frames, 4));
  {
    test_pack files;  // the game's registry, open while the handles are checked
    files.registry().addtype(type_imag, nullptr, nullptr);
    files.registry().addtype(type_samp, nullptr, nullptr);
    ASSERT_EQ(files.open(pb), 0);
    build_catalogue();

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
    build_catalogue();  // the pack closes next: leave no handles into it
  }
}

}  // namespace
