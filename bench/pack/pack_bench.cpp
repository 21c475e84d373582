// Opening a hostile pack: a good header chunk followed by a 64 MB zero-filled
// tail (a copy cut short and padded by the file system), and one followed by
// 100,000 (or 16,383) empty chunks of a registered type. Either must be accepted or
// refused quickly; the time is one addpack, from open to the refusal or the
// sorted table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/log.h"
#include "pack/registry.h"
#include "pack/writer.h"

namespace {

std::string scratch(const char* what) {
  return "/tmp/talvex_bench_pack_" + std::to_string(getpid()) + "_" + what + ".pak";
}

// Writes the header chunk, then `tail` as it is.
void write_pack(const std::string& path, const byte_block& tail) {
  pack_builder p;
  p.header("bench");
  p.bytes.insert(p.bytes.end(), tail.begin(), tail.end());
  p.save(path);
}

void open_pack(benchmark::State& state, const std::string& path) {
  log_set_stderr(false);
  int result = 0;
  for (auto _ : state) {
    zu_packsystem reg;
    result = reg.addpack(path.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["result"] = result;
  log_set_stderr(true);
}

void BM_PackZeroTail64MB(benchmark::State& state) {
  const std::string path = scratch("zeros");
  write_pack(path, byte_block(64u << 20, 0));
  open_pack(state, path);
  std::remove(path.c_str());
}
BENCHMARK(BM_PackZeroTail64MB)->Unit(benchmark::kMillisecond);

void BM_PackManyEmptyChunks(benchmark::State& state) {
  const std::string path = scratch("chunks");
  byte_block tail;
  for (int64_t i = 0; i < state.range(0); ++i) append_chunk(tail, fourcc("RAWD"), "", nullptr, 0);
  write_pack(path, tail);
  open_pack(state, path);
  state.counters["chunks"] = static_cast<double>(state.range(0));
  std::remove(path.c_str());
}
// 100,000 chunks are refused once past the most a pack may hold; 16,383
// after the header are the largest pack accepted.
BENCHMARK(BM_PackManyEmptyChunks)->Arg(100000)->Arg(16383)->Unit(benchmark::kMillisecond);

}  // namespace
