// tests/physics/world_fixture.h - a world built by hand for physics tests,
// with every sound of the simulation recorded instead of played.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/fixed.h"
#include "physics/sound.h"
#include "physics/step.h"
#include "tests/support/pixels.h"
#include "world/catalogue.h"
#include "world/world.h"

// One sound the simulation asked for, recorded as the hook received it.
struct played_sound {
  zu_packres* sample;
  fixed volume;
};

class world_test : public ::testing::Test {
 protected:
  void SetUp() override {
    build_catalogue();
    clear_world();
    level_outcome = 0;
    // The hook gets &sounds as its user pointer, so record appends to this test's own vector.
    physics_set_sound_hook(record, &sounds);
  }
  void TearDown() override {
    EXPECT_EQ(world_validate(), 0) << "the test left the tables broken";
    // The hook is removed before the fixture, and with it sounds, goes away.
    physics_set_sound_hook(nullptr, nullptr);
    clear_world();
    level_outcome = 0;
  }

  // One world step at step time t, then the tables checked.
  void step(int t) {
    world_step(t);
    EXPECT_EQ(world_validate(), 0) << "after the step at time " << t;
  }

  // Each put fills its slot directly and raises the count to slot + 1 but never lowers it, so
  // tests may leave gaps or fill slots in any order.
  node* put_node(int slot, int kind, fixed x, fixed y) {
    nodes[slot] = node_init(slot, kind, x, y);
    if (node_count < slot + 1) node_count = slot + 1;
    return nodes[slot];
  }
  rig* put_rig(int slot, int kind, fixed x, fixed y, fixed angle, int mode) {
    rigs[slot] = rig_init(slot, kind, x, y, angle, mode);
    if (rig_count < slot + 1) rig_count = slot + 1;
    return rigs[slot];
  }
  rope* put_rope(int slot, int kind, int a, int b) {
    // Nodes a and b must be put first, because the rope takes their table pointers.
    ropes[slot] = rope_init(slot, kind, nodes[a], nodes[b]);
    if (rope_count < slot + 1) rope_count = slot + 1;
    return ropes[slot];
  }
  scene_image* put_image(int slot, int kind, fixed x, fixed y) {
    // Unlike the other puts, the image is made from float coordinates rather than fixed ones.
    scene_images[slot] = scene_image_init(kind, static_cast<float>(x), static_cast<float>(y));
    if (scene_image_count < slot + 1) scene_image_count = slot + 1;
    return scene_images[slot];
  }

  static void record(zu_packres* sample, fixed volume, void* user) {
    static_cast<std::vector<played_sound>*>(user)->push_back({sample, volume});
  }
  std::vector<played_sound> sounds;
};
