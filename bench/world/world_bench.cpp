// World step and scene drawing under load: N balls hanging on ropes from N
// pins in a grid, over a theme background, its ground strip and three pots.
// The node table holds 256 nodes, so N stops at 128 (128 pins + 128 balls).
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/image.h"
#include "pack/registry.h"
#include "physics/sim.h"
#include "physics/step.h"
#include "world/catalogue.h"
#include "world/draw.h"
#include "world/world.h"
#include "tests/world/test_picture.h"

namespace {

struct pictures {
  picture ball{16, 16, 0x001E}, pin{4, 4, 0xFFFF}, rope{64, 64, 0xA145}, pot{64, 64, 0x7BEF},
      background{240, 320, 0x0010}, ground{240, 40, 0x4208};
};

void build_scene(int n, pictures& p) {
  // A transparent corner on every picture, as ball pictures have.
  for (picture* q : {&p.ball, &p.pin, &p.rope, &p.pot, &p.background, &p.ground}) q->pixels[0] = colour_key;
  build_catalogue();
  for (int k = 0; k < 8; ++k) node_types[k].frames[0] = &p.ball.res;
  node_types[0].frames[0] = &p.pin.res;
  for (auto& r : rope_types) r.image = &p.rope.res;
  for (int k : {0, 1, 2}) rig_types[k].quads[0].image = &p.pot.res;
  scene_image_types[10].image = &p.background.res;
  scene_image_types[12].image = &p.ground.res;

  clear_world();
  const int cols = n <= 16 ? 4 : (n <= 64 ? 8 : 16);
  const int rows = n / cols;
  const float dx = 240.0f / static_cast<float>(cols);
  const float dy = 220.0f / static_cast<float>(rows);
  world_add_scene_image(10, 120.0f, 160.0f);
  world_add_scene_image(12, 120.0f, 305.0f);
  world_add_rig(2, 40.0f, 272.0f, 0, 2);
  world_add_rig(0, 120.0f, 272.0f, 0, 2);
  world_add_rig(1, 200.0f, 272.0f, 0, 2);
  for (int i = 0; i < n; ++i) {
    const float x = dx * (static_cast<float>(i % cols) + 0.5f);
    const float y = 10.0f + dy * static_cast<float>(i / cols);
    const int pin = world_add_node(0, x, y);
    const int ball = world_add_node(1 + i % 7, x + 3.0f, y + dy * 0.6f);
    world_add_rope(i % 4, pin, ball);
  }
  level_outcome = 0;
}

void BM_world_step(benchmark::State& state) {
  pictures p;
  build_scene(static_cast<int>(state.range(0)), p);
  sim_set_quiet(true);
  world_snapshot* start = sim_snapshot_new();
  sim_snapshot(start);
  int k = 0;
  for (auto _ : state) {
    world_step(0);
    if (++k == 600) {  // keep the scene from settling into a pile
      state.PauseTiming();
      sim_restore(start);
      k = 0;
      state.ResumeTiming();
    }
  }
  sim_snapshot_free(start);
  sim_set_quiet(false);
  clear_world();
  build_catalogue();
}
BENCHMARK(BM_world_step)->Arg(16)->Arg(64)->Arg(128);

void BM_draw_world(benchmark::State& state) {
  pictures p;
  build_scene(static_cast<int>(state.range(0)), p);
  sim_set_quiet(true);
  for (int i = 0; i < 30; ++i) world_step(0);  // ropes at their rest shape
  std::vector<uint16_t> frame(240 * 320);
  for (auto _ : state) {
    draw_world(frame.data(), 0);
    benchmark::DoNotOptimize(frame.data());
  }
  sim_set_quiet(false);
  clear_world();
  build_catalogue();
}
BENCHMARK(BM_draw_world)->Arg(16)->Arg(64)->Arg(128);

}  // namespace
