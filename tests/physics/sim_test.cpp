// Determinism of the whole simulation, the session API and talvex-sim.
#include "physics/sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/physics/busy_level.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace {

using level_test::busy_cuts;
using level_test::busy_level;

uint64_t fnv1a(uint64_t h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

class Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    build_catalogue();
    sim_set_quiet(true);
  }
  void TearDown() override {
    sim_set_quiet(false);
    clear_world();
    level_outcome = 0;
  }

  // Steps `from` to `to` - 1 with the busy cuts; the trace goes into *text
  // (if given) and into the returned hash.
  static uint64_t run(int from, int to, std::string* text = nullptr,
                      uint64_t h = 0xcbf29ce484222325ull) {
    std::string out;
    for (int k = from; k < to; ++k) {
      for (const auto& c : busy_cuts())
        if (c.step == k) sim_cut_slot(c.slot);
      sim_step();
      EXPECT_EQ(world_validate(), 0) << "after step " << k;
      out.clear();
      sim_append_trace(k, out);
      h = fnv1a(h, out);
      if (text) *text += out;
    }
    return h;
  }
};

// The hash of 3000 steps of the busy level's trace. Any change to the
// rounding or the order of the physics changes it.
constexpr uint64_t busy_trace_hash = 0x4fb66db01b7cca0eull;

TEST_F(Sim, BusyLevelTraceIsBitExact) {
  const byte_block bytes = busy_level();
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  const uint64_t h = run(0, 3000);
  EXPECT_EQ(h, busy_trace_hash) << std::hex << h;
  EXPECT_EQ(level_outcome, -1);  // the heavy ball lands on the blue pot's floor
}

// A crowd: 120 balls of every kind packed so that neighbours touch, each on
// a rope from its own pin; a sling on an axle carrying two pins with balls;
// pots and a ground; two loose balls far outside the screen on either side.
// Ropes are cut one by one so the balls pile up, fall off and leave.
void build_crowd() {
  clear_world();
  world_add_scene_image(12, 120.0f, 310.0f);
  world_add_rig(2, 40.0f, 272.0f, 0, 2);
  world_add_rig(0, 120.0f, 272.0f, 0, 2);
  world_add_rig(1, 200.0f, 272.0f, 0, 2);
  const int sling = world_add_rig(5, 120.0f, 60.0f, 0, 1);
  for (int i = 0; i < 120; ++i) {
    const int row = i / 10, col = i % 10;
    const float x = 30.0f + 15.9f * static_cast<float>(col) + (row & 1 ? 7.95f : 0.0f);
    const float y = 90.0f + 13.77f * static_cast<float>(row);
    const int pin = world_add_node(0, x, y - 16.0f);
    const int ball = world_add_node(1 + i % 7, x, y);
    world_add_rope(i % 4, pin, ball);
  }
  for (float side : {-28.0f, 28.0f}) {
    const int pin = world_add_node(0, side, 0.0f);
    nodes[pin]->carrier = rigs[sling];
    world_add_rope(3, pin, world_add_node(side < 0 ? 1 : 3, 120.0f + side, 80.0f));
  }
  world_add_node(1, -3000.0f, 100.0f);
  world_add_node(4, 5000.0f, 100.0f);
  level_outcome = 0;
}

// The hash of 1500 steps of the crowd's trace, a rope cut every 10 steps.
constexpr uint64_t crowd_trace_hash = 0x5ae6001b7266c0bcull;

TEST_F(Sim, CrowdTraceIsBitExact) {
  build_crowd();
  uint64_t h = 0xcbf29ce484222325ull;
  std::string out;
  for (int k = 0; k < 1500; ++k) {
    if (k % 10 == 0) sim_cut_slot((k / 10 * 37) % 122);
    sim_step();
    out.clear();
    sim_append_trace(k, out);
    h = fnv1a(h, out);
  }
  EXPECT_EQ(h, crowd_trace_hash) << std::hex << h;
}

TEST_F(Sim, RestoringASnapshotReplaysTheSameSteps) {
  const byte_block bytes = busy_level();
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  run(0, 140);
  world_snapshot* s = sim_snapshot_new();
  sim_snapshot(s);
  std::string first, second;
  run(140, 900, &first);
  const int outcome = level_outcome;
  sim_restore(s);
  run(140, 900, &second);
  EXPECT_EQ(level_outcome, outcome);
  EXPECT_EQ(first, second);
  // Restoring into an emptied world rebuilds every object.
  clear_world();
  sim_restore(s);
  std::string third;
  run(140, 900, &third);
  EXPECT_EQ(first, third);
  sim_snapshot_free(s);
}

TEST_F(Sim, CutsByTapAndBySlot) {
  const byte_block bytes = busy_level();
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(sim_cut_tap(40, 50), 0);  // halfway along the blue ball's rope
  EXPECT_EQ(ropes[0], nullptr);
  EXPECT_EQ(sim_cut_tap(5, 300), -1);
  EXPECT_EQ(sim_cut_slot(0), -1);
  EXPECT_EQ(sim_cut_slot(10), -1);  // a skipped record
  EXPECT_EQ(sim_cut_slot(1), 0);
  EXPECT_EQ(sim_cut_slot(999), -1);
}

TEST_F(Sim, RunUntilOutcomeReportsTheStep) {
  level_test::level_bytes l;
  l.node(3, level_test::px(100), level_test::px(400));  // a red ball about to fall out
  const byte_block bytes = l.build("HN");
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  // After step k it has fallen 3276 * k (k + 1) / 2 raw: past 100.0 at k = 63.
  const int k = sim_run_until_outcome(1000);
  EXPECT_EQ(k, 63);
  EXPECT_EQ(level_outcome, -1);
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(level_outcome, 0);
  EXPECT_EQ(sim_run_until_outcome(63), -1);
}

// talvex-sim prints exactly the session's trace for a level file.
TEST_F(Sim, ToolTraceMatchesTheSession) {
  const std::string dir = std::string(TALVEX_BINARY_DIR) + "/tests";
  const std::string level_path = dir + "/busy_level.ooid";
  const byte_block bytes = busy_level();
  ASSERT_EQ(write_file_atomic(level_path, bytes.data(), bytes.size()), 0);

  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  std::string expect;
  int first = -1;
  std::string out;
  for (int k = 0; k < 400; ++k) {
    for (const auto& c : busy_cuts())
      if (c.step == k) sim_cut_slot(c.slot);
    sim_step();
    EXPECT_EQ(world_validate(), 0) << "after step " << k;
    if (first < 0 && level_outcome != 0) first = k;
    sim_append_trace(k, expect);
  }
  expect += "outcome=" + std::to_string(level_outcome) + " step=" + std::to_string(first) + "\n";

  std::string command = std::string(TALVEX_BINARY_DIR) + "/talvex-sim --file " + level_path +
                        " --steps 400 --trace";
  for (const auto& c : busy_cuts())
    command += " --cut " + std::to_string(c.step) + ":" + std::to_string(c.slot);
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) got.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(got.size(), expect.size());
  EXPECT_TRUE(got == expect);
}

}  // namespace
