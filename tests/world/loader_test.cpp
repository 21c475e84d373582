// The level loader, the world tables and the operations on them.
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pack/registry.h"
#include "base/log.h"
#include "tests/support/log_capture.h"
#include "tests/world/level_bytes.h"

namespace {

using level_test::level_bytes;
using level_test::load;
using level_test::px;

// Each test starts and ends with an empty world and a zero level_outcome, so one test's world or
// outcome never reaches the next; `log` collects what the code under test logs while the fixture
// lives.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    build_catalogue();
    clear_world();
    // Reset after clear_world because clearing can itself set level_outcome (see
    // ClearingRunsTheLostBallRule).
    level_outcome = 0;
  }
  void TearDown() override {
    clear_world();
    level_outcome = 0;
  }
  // Only warning-level texts; several tests count them to pin how many records were rejected.
  std::vector<std::string> warnings() const { return log.texts(log_warning); }
  log_capture log;
};

TEST_F(Loader, TrailingBytesOfAChunkAreIgnored) {
  level_bytes l;
  l.node(1, px(10), px(20));
  l.node(3, px(30), px(40));
  // Each record here is 24 bytes (50 = 2 × 24 + 2), so the two 0xEE bytes are too few for a third
  // record and make no node.
  l.nods.resize(50, 0xEE);  // two records and two stray bytes
  ASSERT_EQ(load(l.build("HN")), 0);
  EXPECT_EQ(node_count, 2);
  ASSERT_NE(nodes[1], nullptr);
  // type points into node_types at the record's kind, while index comes from the slot and velocity
  // and scored start at zero.
  EXPECT_EQ(nodes[1]->type, &node_types[3]);
  EXPECT_EQ(nodes[1]->position, (fixed_vec{px(30), px(40)}));
  EXPECT_EQ(nodes[1]->index, 1);
  EXPECT_EQ(nodes[1]->velocity, (fixed_vec{0, 0}));
  EXPECT_EQ(nodes[1]->scored, 0);
}

TEST_F(Loader, NegativeKindLeavesItsSlotEmptyButCounted) {
  level_bytes l;
  // A record of kind -1 still takes its slot number, so later records keep their positions: node 4
  // stays at slot 4, and the counts include the empty slots.
  for (int i = 0; i < 5; ++i) l.node(i == 3 ? -1 : 1, px(i * 20), px(50));
  // Any negative kind empties the slot, not only -1, and none of these logs a warning.
  l.rig(-7, 0, 0, 0, 0);
  l.rig(2, px(100), px(200), 0, 2);
  l.image(-1, 0, 0);
  l.image(12, px(120), px(300));
  l.rope(-1, 0, 1, 0, 0);
  l.rope(0, 0, 1, px(20), px(20));
  ASSERT_EQ(load(l.build()), 0);
  EXPECT_EQ(node_count, 5);
  EXPECT_EQ(nodes[3], nullptr);
  EXPECT_NE(nodes[4], nullptr);
  EXPECT_EQ(rig_count, 2);
  EXPECT_EQ(rigs[0], nullptr);
  EXPECT_NE(rigs[1], nullptr);
  EXPECT_EQ(scene_image_count, 2);
  EXPECT_EQ(scene_images[0], nullptr);
  EXPECT_EQ(rope_count, 2);
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_NE(ropes[1], nullptr);
  EXPECT_TRUE(warnings().empty());
}

// A node's rig index is resolved while NODS is read, against the rigs loaded so far, so chunk
// order decides whether a node is carried.
TEST_F(Loader, CarriersAreLookedUpWhenTheNodesAreRead) {
  level_bytes l;
  l.rig(4, px(100), px(100), 0, 1);
  l.node(0, px(10), 0, 0);
  // RIGS before NODS: the node rides on rig 0, its x and y in the rig's frame.
  ASSERT_EQ(load(l.build("HRN")), 0);
  ASSERT_NE(nodes[0], nullptr);
  EXPECT_EQ(nodes[0]->carrier, rigs[0]);
  // The carried position goes through the rig's cached rotation, and the expected x is pinned
  // exactly, so any change in that fixed-point arithmetic shows here.
  EXPECT_EQ(node_world_position(nodes[0]), (fixed_vec{7208950, 6553600}));
  // NODS before RIGS: a free node at the world point (10, 0).
  ASSERT_EQ(load(l.build("HNR")), 0);
  EXPECT_EQ(nodes[0]->carrier, nullptr);
  EXPECT_EQ(node_world_position(nodes[0]), (fixed_vec{px(10), 0}));
  EXPECT_NE(rigs[0], nullptr);
  // A rig index naming an empty rig slot: not carried.
  level_bytes e;
  e.rig(-1, 0, 0, 0, 0);
  e.node(1, px(5), px(5), 0);
  // Rig index 200 lies inside the table but past rig_count; like the emptied slot 0, it leaves the
  // node free.
  e.node(1, px(5), px(5), 200);
  ASSERT_EQ(load(e.build("HRN")), 0);
  EXPECT_EQ(nodes[0]->carrier, nullptr);
  EXPECT_EQ(nodes[1]->carrier, nullptr);
}

// STRS stores both lengths from the record as given, without measuring the nodes' distance (60
// here, against a rest length of 40).
TEST_F(Loader, RopesKeepTheRecordLengthsAndNeedTheirNodesFirst) {
  level_bytes l;
  l.node(0, px(100), px(100));
  l.node(1, px(160), px(100));
  l.rope(0, 0, 1, px(40), px(41));
  ASSERT_EQ(load(l.build("HNS")), 0);
  ASSERT_NE(ropes[0], nullptr);
  EXPECT_EQ(ropes[0]->rest_length, px(40));
  EXPECT_EQ(ropes[0]->previous_length, px(41));
  EXPECT_EQ(ropes[0]->node_a, nodes[0]);
  EXPECT_EQ(ropes[0]->node_b, nodes[1]);
  EXPECT_EQ(ropes[0]->type, &rope_types[0]);
  // STRS before NODS names empty node slots: the rope is skipped.
  ASSERT_EQ(load(l.build("HSN")), 0);
  EXPECT_EQ(rope_count, 1);
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_NE(nodes[1], nullptr);
  EXPECT_FALSE(warnings().empty());
}

TEST_F(Loader, ChunkSequenceMustStartWithHead) {
  level_bytes l;
  l.node(1, px(10), px(10));
  // -2 marks a block whose first chunk is not HEAD, including an empty block; nothing is loaded.
  EXPECT_EQ(load(l.build("NH")), -2);
  EXPECT_EQ(node_count, 0);
  EXPECT_EQ(nodes[0], nullptr);
  EXPECT_EQ(load(l.build("")), -2);
  EXPECT_EQ(load_level(0, nullptr, 0), -2);
  EXPECT_EQ(load(l.build("H")), 0);
  // HEAD alone is a valid, empty level.
  EXPECT_EQ(node_count + rope_count + rig_count + scene_image_count, 0);
  // Unknown tags after HEAD are skipped.
  byte_block bytes = l.build("H");
  append_chunk(bytes, fourcc("XTRA"), "x", "abcd", 4);
  const byte_block rest = l.build("N");
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(node_count, 1);
}

TEST_F(Loader, RigsKeepTheirAngleUnwrappedWithItsCache) {
  level_bytes l;
  // The angle (7.0, beyond a full turn) is stored as given, not reduced; cos and sin come from
  // rotation_cache of that same value, and a negative mode is stored as is.
  l.rig(4, px(50), px(60), 458752, -3);  // angle 7.0
  ASSERT_EQ(load(l.build("HR")), 0);
  const rig* g = rigs[0];
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->angle, 458752);
  EXPECT_EQ(g->mode, -3);
  const rotation c = rotation_cache(458752);
  EXPECT_EQ(g->cos, c.cos);
  EXPECT_EQ(g->sin, c.sin);
  EXPECT_EQ(g->angular_velocity, 0);
  EXPECT_EQ(g->index, 0);
}

TEST_F(Loader, SceneImagePositionsPassThroughSinglePrecision) {
  level_bytes l;
  // Image positions pass through float: 300.5 in fixed point survives, while 16777217, one above
  // 2^24, is not a float and rounds to 16777216 on both signs.
  l.image(12, px(120), 19693568, 3, 65536, -2, 5, 9);  // y = 300.5
  l.image(12, 16777217, -16777217);
  // Kind 255 still lies inside scene_image_types, unlike 256 in the next test.
  l.image(255, px(1), px(2), 9);
  ASSERT_EQ(load(l.build("HI")), 0);
  const scene_image* m = scene_images[0];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->position, (fixed_vec{px(120), 19693568}));
  EXPECT_EQ(m->velocity, (fixed_vec{65536, -2}));
  EXPECT_EQ(m->move_from, 5);
  EXPECT_EQ(m->move_until, 9);
  EXPECT_EQ(m->layer, 3);
  EXPECT_EQ(scene_images[1]->position, (fixed_vec{16777216, -16777216}));
  EXPECT_EQ(scene_images[2]->type, &scene_image_types[255]);
}

// Nine warnings: four for the skipped rig, node, node and image records and five for the ropes.
// Skipped records still take their slots, so later records are named by record position.
TEST_F(Loader, RecordsThatWouldBreakTheTablesAreSkippedWithAWarning) {
  level_bytes l;
  l.rig(64, 0, 0, 0, 0);         // rig kind beyond the table
  l.rig(9, px(50), px(50), 0, 2);
  l.node(64, px(1), px(1));      // node kind beyond the table
  l.node(1, px(2), px(2), 256);  // rig index beyond the table
  l.node(1, px(3), px(3), 1);
  l.node(0, px(4), px(4));
  l.image(256, 0, 0);            // scene image kind beyond the table
  l.image(255, 0, 0);
  l.rope(64, 2, 3, px(1), px(1));  // rope kind beyond the table
  l.rope(0, 0, 3, px(1), px(1));   // node 0 is empty
  l.rope(0, 2, 4, px(1), px(1));   // node 4 is beyond the node count
  l.rope(0, 2, -1, px(1), px(1));  // negative slot
  l.rope(0, 2, 256, px(1), px(1)); // beyond the table
  l.rope(1, 2, 3, px(1), px(1));
  ASSERT_EQ(load(l.build()), 0);
  EXPECT_EQ(rigs[0], nullptr);
  EXPECT_NE(rigs[1], nullptr);
  EXPECT_EQ(nodes[0], nullptr);
  EXPECT_EQ(nodes[1], nullptr);
  ASSERT_NE(nodes[2], nullptr);
  // Rig index 1 names the second rig because the rejected first rig still occupied slot 0.
  EXPECT_EQ(nodes[2]->carrier, rigs[1]);
  EXPECT_EQ(scene_images[0], nullptr);
  EXPECT_NE(scene_images[1], nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ropes[i], nullptr) << i;
  EXPECT_NE(ropes[5], nullptr);
  EXPECT_EQ(rope_count, 6);
  EXPECT_EQ(warnings().size(), 9u);
}

TEST_F(Loader, RecordsPastTheTableAndRepeatedChunksAreIgnored) {
  level_bytes l;
  // The 257th record has no slot: the table stops at 256 and the overflow logs one warning.
  for (int i = 0; i < 257; ++i) l.node(4, px(i % 240), px(i / 240));
  ASSERT_EQ(load(l.build("HN")), 0);
  EXPECT_EQ(node_count, 256);
  EXPECT_NE(nodes[255], nullptr);
  EXPECT_EQ(warnings().size(), 1u);

  level_bytes first, second;
  first.node(1, px(10), px(10));
  second.node(3, px(20), px(20));
  second.node(3, px(30), px(30));
  // A second NODS chunk is ignored as a whole: the count stays 1 and slot 0 keeps kind 1, not kind
  // 3.
  byte_block bytes = first.build("HN");
  const byte_block again = second.build("N");
  bytes.insert(bytes.end(), again.begin(), again.end());
  ASSERT_EQ(load(bytes), 0);
  EXPECT_EQ(node_count, 1);
  EXPECT_EQ(nodes[0]->type, &node_types[1]);
}

// clear_world sets level_outcome to -1 while the kind-1 node is unscored; an unscored kind-4 node
// does not trigger it. Loading a level clears the previous world first, which runs the same rule.
TEST_F(Loader, ClearingRunsTheLostBallRule) {
  level_bytes l;
  l.node(1, px(10), px(10));
  l.node(4, px(20), px(10));
  ASSERT_EQ(load(l.build("HN")), 0);
  clear_world();
  EXPECT_EQ(level_outcome, -1);
  EXPECT_EQ(node_count, 0);

  level_outcome = 0;
  ASSERT_EQ(load(l.build("HN")), 0);
  nodes[0]->scored = 1;
  ASSERT_EQ(load(l.build("H")), 0);
  EXPECT_EQ(level_outcome, 0);
  EXPECT_EQ(nodes[0], nullptr);
}

// The same bytes are filed in a pack as level_12, loaded by number through g_registry, then loaded
// from memory; both snapshots must match value for value.
TEST_F(Loader, PackAndMemoryBlockBuildTheSameWorld) {
  level_bytes l;
  l.rig(5, px(120), px(100), 1000, 1);
  l.node(0, px(-20), 0, 0);
  l.node(7, px(100), px(200));
  l.image(16, px(120), px(310), 0);
  l.rope(3, 0, 1, px(90), px(91));
  const byte_block bytes = l.build();

  const std::string path = std::string(TALVEX_BINARY_DIR) + "/tests/loader_test.pak";
  pack_builder pb;
  pb.header("talvex test");
  pb.add(type_ooid, "level_12", bytes);
  ASSERT_EQ(pb.save(path), 0);
  zu_packsystem registry;
  registry.addtype(type_ooid, nullptr, nullptr);
  ASSERT_EQ(registry.addpack(path.c_str()), 0);
  // The test's registry replaces g_registry so that load_level(12, nullptr, 0) finds the pack's
  // level_12, and the old one is put back at the end.
  zu_packsystem* saved = g_registry;
  g_registry = &registry;

  ASSERT_EQ(load_level(12, nullptr, 0), 0);
  std::vector<int32_t> from_pack;
  auto snapshot = [](std::vector<int32_t>& out) {
    out = {node_count, rope_count, rig_count, scene_image_count};
    for (int i = 0; i < 2; ++i) {
      const node* n = nodes[i];
      const fixed_vec p = node_world_position(n);
      // -1 stands for a free node, otherwise the carrier's slot index.
      out.insert(out.end(), {n->type->kind, p.x, p.y, n->carrier ? n->carrier->index : -1});
    }
    out.insert(out.end(), {rigs[0]->angle, rigs[0]->cos, rigs[0]->sin, ropes[0]->rest_length,
                           ropes[0]->previous_length, scene_images[0]->position.y});
  };
  snapshot(from_pack);
  const zu_packres* res = registry.getres(type_ooid, "level_12");
  ASSERT_NE(res, nullptr);
  // The loader frees the resource's raw bytes once the world is built.
  EXPECT_EQ(res->raw, nullptr);  // released after the load

  // A level with no resource gives -1 and leaves the world that was built before it cleared.
  EXPECT_EQ(load_level(13, nullptr, 0), -1);
  EXPECT_EQ(node_count, 0);

  ASSERT_EQ(load(bytes), 0);
  std::vector<int32_t> from_memory;
  snapshot(from_memory);
  EXPECT_EQ(from_pack, from_memory);
  g_registry = saved;
  clear_world();
  std::remove(path.c_str());
}

// node_set_world_position undoes node_world_position through the carrier, but the round trip does
// not give back px(110) exactly; the expected y pins that rounding.
TEST_F(Loader, SetWorldPositionIsTheInverseThroughTheCarrier) {
  ASSERT_EQ(world_add_rig(4, 100.0f, 100.0f, 102943, 1), 0);  // a quarter turn
  ASSERT_EQ(world_add_node(0, 0.0f, 0.0f), 0);
  node* n = nodes[0];
  n->carrier = rigs[0];
  node_set_world_position(n, {px(100), px(110)});
  // 10 below the origin of a rig turned a quarter is 10 along its own x,
  // scaled by the freshly computed sine of minus the angle (-65534).
  EXPECT_EQ(n->position, (fixed_vec{655340, 0}));
  EXPECT_EQ(node_world_position(n), (fixed_vec{px(100), 7208920}));
  // Without a carrier the given point becomes the position unchanged.
  n->carrier = nullptr;
  node_set_world_position(n, {5, 6});
  EXPECT_EQ(n->position, (fixed_vec{5, 6}));
}

TEST_F(Loader, AddOperationsFillTheFirstEmptySlotAndStopWhenFull) {
  // world_add_node_at fills a named slot, raises node_count to slot + 1 and refuses a taken slot
  // with -1. Floats become 16.16 fixed point: 10.5 gives 688128.
  EXPECT_EQ(world_add_node_at(5, 1, 10.5f, 20.25f), 5);
  EXPECT_EQ(node_count, 6);
  EXPECT_EQ(nodes[5]->position, (fixed_vec{688128, 1327104}));
  EXPECT_EQ(world_add_node_at(5, 1, 0, 0), -1);  // taken
  // world_add_node takes the lowest empty slot (0 here, below the count) and leaves the count at
  // 6.
  EXPECT_EQ(world_add_node(1, 40.0f, 20.0f), 0);
  EXPECT_EQ(node_count, 6);
  EXPECT_EQ(world_add_rope(2, 0, 5), 0);
  // The rest length is measured between the nodes: node 5 at (10.5, 20.25) minus node 0 at (40,
  // 20).
  EXPECT_EQ(ropes[0]->rest_length, 1933381);  // length of (-29.5, 0.25)
  EXPECT_EQ(world_add_rope(0, 0, 7), -1);  // empty end
  // The scale is in 16.16 too, so 32768 halves the measured length, and previous_length starts
  // equal to the rest length.
  EXPECT_EQ(world_add_rope_scaled(0, 0, 5, 32768), 1);
  EXPECT_EQ(ropes[1]->rest_length, ropes[0]->rest_length / 2);
  EXPECT_EQ(ropes[1]->previous_length, ropes[1]->rest_length);
  EXPECT_EQ(world_add_scene_image(12, 120.0f, 300.5f), 0);
  EXPECT_EQ(scene_images[0]->position, (fixed_vec{px(120), 19693568}));
  EXPECT_EQ(world_add_rig(64, 0, 0, 0, 0), -1);

  // Each table holds 256 entries; once full, the next add returns -1 and the count stays at 256.
  for (int i = 0; i < 256; ++i) world_add_node(4, 1.0f, 1.0f);
  EXPECT_EQ(node_count, 256);
  EXPECT_EQ(world_add_node(4, 1.0f, 1.0f), -1);
  for (int i = 0; i < 256; ++i) world_add_rig(3, 1.0f, 1.0f, 0, 2);
  EXPECT_EQ(world_add_rig(3, 1.0f, 1.0f, 0, 2), -1);
  EXPECT_EQ(rig_count, 256);
  for (int i = 0; i < 256; ++i) world_add_rope(0, 0, 5);
  EXPECT_EQ(world_add_rope(0, 0, 5), -1);
  for (int i = 0; i < 256; ++i) world_add_scene_image(1, 1.0f, 1.0f);
  EXPECT_EQ(world_add_scene_image(1, 1.0f, 1.0f), -1);
  EXPECT_EQ(scene_image_count, 256);
}

TEST_F(Loader, MovingSceneImageVelocityInSinglePrecision) {
  scene_image* m = scene_image_init_moving(1, 0.0f, 65536.0f, 655360.0f, 65536.0f, 10, 13);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->position, (fixed_vec{0, 65536}));
  EXPECT_EQ(m->velocity, (fixed_vec{218453, 0}));  // 655360 / 3, truncated
  EXPECT_EQ(m->move_from, 10);
  EXPECT_EQ(m->move_until, 13);
  delete m;
}

TEST_F(Loader, ScissorsCutEmptiesTheRopeSlot) {
  world_add_node(0, 10.0f, 10.0f);
  world_add_node(1, 10.0f, 50.0f);
  ASSERT_EQ(world_add_rope(0, 0, 1), 0);
  // A cut empties the slot but keeps rope_count; a second cut of the same slot and indices outside
  // 0..255 are tolerated.
  delete_rope_slot(0);
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_EQ(rope_count, 1);
  delete_rope_slot(0);
  delete_rope_slot(-1);
  delete_rope_slot(256);
}

}  // namespace
