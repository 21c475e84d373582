// Graphics benchmarks. Every figure is measured in the same run as a memcpy
// of one frame (240 x 320 x 2 = 153600 bytes) and printed as a ratio to it
// at the end, so the numbers compare across machines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "gfx/quad.h"
#include "gfx/text.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "physics/sim.h"
#include "world/catalogue.h"
#include "world/draw.h"
#include "world/world.h"

namespace {

constexpr int width = 240;
constexpr int height = 320;
constexpr size_t frame_bytes = width * height * sizeof(uint16_t);
constexpr int32_t one = 65536;

// An image decoded by the real load routine from bytes made in memory.
struct bench_image {
  zu_packres res{};
  bench_image(const std::string& name, int w, int h, uint16_t (*pixel)(int, int)) {
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = pixel(x, y);
    byte_block bytes = make_image_resource(w, h, pixels.data());
    res.name = name;
    res.type = type_imag;
    res.size = static_cast<uint32_t>(bytes.size());
    res.raw = bytes.data();
    dax_tex_load(&res);
    res.raw = nullptr;
  }
  ~bench_image() { dax_tex_unload(&res); }
  const dax_texture* get() const { return static_cast<const dax_texture*>(res.object); }
};

// A picture with about a quarter of its pixels keyed, as sprites have.
uint16_t picture_pixel(int x, int y) {
  if (((x >> 3) + (y >> 3)) % 4 == 0) return colour_key;
  return static_cast<uint16_t>((x * 7 + y * 13) | 0x0800);
}
// Shade values 0..32 with keyed holes.
uint16_t shade_pixel(int x, int y) {
  if (((x >> 3) + (y >> 3)) % 4 == 0) return colour_key;
  return static_cast<uint16_t>(((x + y) & 31) == 31 ? 32 : (x + y) & 31);
}
uint16_t texture_pixel(int x, int y) {
  if (((x ^ y) & 15) == 0) return colour_key;
  return static_cast<uint16_t>(0x8000 | (y << 6) | x);
}
// An 8 x 8 font, 16 cells a row: each glyph 5 columns wide.
uint16_t font_pixel(int x, int y) {
  return (x % 8) < 5 && (y % 8) < 7 && ((x + y) & 1) ? uint16_t{0xFFFF} : colour_key;
}
// A 16 x 16 shade font.
uint16_t shade_font_pixel(int x, int y) {
  return (x % 16) < 11 && (y % 16) < 14 ? static_cast<uint16_t>((x + y) & 15) : colour_key;
}

std::vector<uint16_t> frame_a(width* height, 0x7BEF);
std::vector<uint16_t> frame_b(width* height, 0x0000);

void BM_memcpy_frame(benchmark::State& state) {
  for (auto _ : state) {
    std::memcpy(frame_b.data(), frame_a.data(), frame_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame_bytes);
}
BENCHMARK(BM_memcpy_frame);

void BM_draw_image(benchmark::State& state, int mode) {
  static const bench_image picture("picture", width, height, picture_pixel);
  static const bench_image shade("shade", width, height, shade_pixel);
  const dax_texture* img = mode == shade_mode ? shade.get() : picture.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(draw_image(img, nullptr, 0, 0, frame_b.data(), width, mode));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_draw_image, copy, copy_mode);
BENCHMARK_CAPTURE(BM_draw_image, key, key_mode);
BENCHMARK_CAPTURE(BM_draw_image, shade, shade_mode);

void BM_draw_quad_screen(benchmark::State& state) {
  static const bench_image texture("texture", 64, 64, texture_pixel);
  // Slightly larger than the screen so the clipper cuts all four sides.
  const quad_point c[4] = {{-4, -4}, {244, -4}, {244, 324}, {-4, 324}};
  const quad_point uv[4] = {{0, 0}, {4 * one, 0}, {4 * one, 5 * one}, {0, 5 * one}};
  for (auto _ : state) {
    draw_quad(texture.get(), c, uv, frame_b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_quad_screen);

void BM_draw_quad_rope(benchmark::State& state) {
  static const bench_image texture("texture", 64, 64, texture_pixel);
  // A rope band 8 wide and 100 long, from (70, 60) to (130, 140).
  const quad_point c[4] = {{67, 62}, {73, 58}, {133, 138}, {127, 142}};
  const quad_point uv[4] = {{0, 0}, {one, 0}, {one, 100 * one / 64}, {0, 100 * one / 64}};
  for (auto _ : state) {
    draw_quad(texture.get(), c, uv, frame_b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_quad_rope);

void BM_draw_text(benchmark::State& state, int mode) {
  static bench_image small_font("Font_Small", 128, 64, font_pixel);
  static bench_image regular_font("Font_Regular", 256, 128, shade_font_pixel);
  if (mode == key_mode)
    set_font(&small_font.res, 8, 8, 16, key_mode);
  else
    set_font(&regular_font.res, 16, 16, 16, shade_mode);
  for (auto _ : state) {
    benchmark::DoNotOptimize(draw_text(4, 100, frame_b.data(), "SCORE: %05d LEVEL %d", 12345, 7));
    benchmark::ClobberMemory();
  }
  set_font(nullptr, 8, 8, 16, key_mode);
}
// 20 characters, in the 8 x 8 key font and in the 16 x 16 shade font.
BENCHMARK_CAPTURE(BM_draw_text, small_key, key_mode);
BENCHMARK_CAPTURE(BM_draw_text, regular_shade, shade_mode);

// A whole frame of a level as the game draws it, from the built pack
// (build/talvex.pak): its theme, platforms, pots, ropes and balls. Level 45
// has the most to draw.
void BM_draw_level(benchmark::State& state) {
  static bool opened = [] {
    g_registry = new zu_packsystem;
    g_registry->addtype(type_imag, dax_tex_load, dax_tex_unload);
    g_registry->addtype(type_ooid, nullptr, nullptr);
    if (g_registry->addpack(TALVEX_BINARY_DIR "/talvex.pak") != 0) return false;
    g_registry->loadall();
    build_catalogue();
    return true;
  }();
  if (!opened || sim_load_level(static_cast<int>(state.range(0))) != 0) {
    state.SkipWithError("no " TALVEX_BINARY_DIR "/talvex.pak: build the pack first");
    return;
  }
  for (auto _ : state) {
    draw_world(frame_b.data(), 0);
    benchmark::ClobberMemory();
  }
  clear_world();
}
BENCHMARK(BM_draw_level)->Arg(45);

// Shows the usual table, then each benchmark's time as a multiple of the
// frame memcpy measured in the same run.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // CPU time: the wall clock of a shared machine says more about the
      // neighbours than about the code.
      const double ns = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      results_.push_back({r.benchmark_name(), ns});
      if (r.benchmark_name() == "BM_memcpy_frame") memcpy_ns_ = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (memcpy_ns_ <= 0) return;
    std::printf("\nCPU time relative to a memcpy of %zu bytes (%.0f ns):\n", frame_bytes, memcpy_ns_);
    for (const auto& [name, ns] : results_)
      std::printf("  %-28s %10.0f ns  %6.2f x memcpy\n", name.c_str(), ns, ns / memcpy_ns_);
  }

 private:
  std::vector<std::pair<std::string, double>> results_;
  double memcpy_ns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
