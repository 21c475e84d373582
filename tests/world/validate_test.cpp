// world_validate: a world built through the table operations passes, and
// each way of breaking the tables' rules is caught and named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/log.h"
#include "tests/support/log_capture.h"
#include "world/world.h"

namespace {

// SetUp builds a small valid world through the add operations, with a carried node and a rope, so
// each case below breaks exactly one rule.
class Validate : public ::testing::Test {
 protected:
  void SetUp() override {
    build_catalogue();
    clear_world();
    level_outcome = 0;
    // Pin 0 and a blue ball 1 carried by rig 0, joined by rope 0; a picture.
    ASSERT_EQ(world_add_node(kind_pin, 120, 20), 0);
    ASSERT_EQ(world_add_node(kind_blue, 120, 60), 1);
    ASSERT_EQ(world_add_rig(0, 120, 200, 0, 2), 0);
    nodes[1]->carrier = rigs[0];
    ASSERT_EQ(world_add_rope(0, 0, 1), 0);
    ASSERT_EQ(world_add_scene_image(1, 120, 300), 0);
  }
  void TearDown() override {
    clear_world();
    level_outcome = 0;
  }
};

// Empty slots below a count and a fully cleared world are both valid.
TEST_F(Validate, TablesBuiltByTheirOperationsPass) {
  EXPECT_EQ(world_validate(), 0);
  delete_rope_slot(0);  // a cut leaves an empty slot below the count
  EXPECT_EQ(world_validate(), 0);
  clear_world();
  EXPECT_EQ(world_validate(), 0);
}

// `breaks` puts the world outside one rule; `mends` must restore it exactly, because the next case
// reuses the same world.
struct breakage {
  const char* rule;  // a part of the warning
  std::function<void()> breaks, mends;
};

TEST_F(Validate, EachBrokenRuleIsFoundAndNamed) {
  // Static so that the capture-free lambdas can point table entries at objects outside the tables;
  // stray_node gets index 1 to match its slot, so the check must compare pointers, not indices.
  static node stray_node;
  static rig stray_rig;
  const breakage cases[] = {
      {"count lies outside", [] { node_count = world_slots + 1; }, [] { node_count = 2; }},
      {"count lies outside", [] { rope_count = -1; }, [] { rope_count = 1; }},
      {"node lies at or above node_count", [] { node_count = 1; }, [] { node_count = 2; }},
      {"rope lies at or above rope_count", [] { rope_count = 0; }, [] { rope_count = 1; }},
      {"rig lies at or above rig_count", [] { rig_count = 0; }, [] { rig_count = 1; }},
      {"scene image lies at or above", [] { scene_image_count = 0; }, [] { scene_image_count = 1; }},
      {"node's index names another slot", [] { nodes[1]->index = 0; }, [] { nodes[1]->index = 1; }},
      {"rope's index names another slot", [] { ropes[0]->index = 3; }, [] { ropes[0]->index = 0; }},
      {"rig's index names another slot", [] { rigs[0]->index = 1; }, [] { rigs[0]->index = 0; }},
      {"node has no type", [] { nodes[0]->type = nullptr; }, [] { nodes[0]->type = &node_types[kind_pin]; }},
      {"rope's end is not in the node table",
       [] { stray_node.index = 1; ropes[0]->node_b = &stray_node; }, [] { ropes[0]->node_b = nodes[1]; }},
      {"rope's end is not in the node table", [] { ropes[0]->node_a = nullptr; },
       [] { ropes[0]->node_a = nodes[0]; }},
      {"carrier is not in the rig table", [] { nodes[1]->carrier = &stray_rig; },
       [] { nodes[1]->carrier = rigs[0]; }},
      {"level_outcome", [] { level_outcome = 2; }, [] { level_outcome = 0; }},
  };
  // A broken world must fail with -1 and an error whose text contains `rule`, and the mended one
  // pass again; a fresh log_capture per case keeps earlier errors from matching.
  for (const breakage& c : cases) {
    SCOPED_TRACE(c.rule);
    log_capture log;
    c.breaks();
    EXPECT_EQ(world_validate(), -1);
    EXPECT_TRUE(log.has_part(log_error, c.rule));
    c.mends();
    EXPECT_EQ(world_validate(), 0);
  }
}

}  // namespace
