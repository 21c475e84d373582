// talvex-pak: what `build` packs is what the game's registry reads back,
// `list` names it, `extract` returns its bytes, and damaged input is
// refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pack/registry.h"
#include "pack/writer.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

struct run_result {
  int status;
  std::string output;  // stdout and stderr together
};

// Runs talvex-pak from the build directory through the shell, with stderr joined to stdout, and
// reads all of its output. status is the exit code, or -1 when popen fails or the tool did not
// exit normally.
run_result run(const std::string& args) {
  const std::string command = std::string(TALVEX_BINARY_DIR) + "/talvex-pak " + args + " 2>&1";
  run_result r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class PakTool : public ::testing::Test {
 protected:
  // The directory name carries the process id. Five files go into res, and only the three whose
  // names end in a four-letter type count as resources.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("talvex_pak_tool_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "res");
    put("Ball.IMAG", ball);
    put("level_1.OOID", level);
    put("snd_X.SAMP", sound);
    put("README", {1});          // no type: skipped
    put("Long.TYPEX", {2});      // a type of five letters: skipped
    pak = (dir / "talvex.pak").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const std::string& name, const byte_block& bytes) {
    ASSERT_EQ(write_file_atomic((dir / "res" / name).string(), bytes.data(), bytes.size()), 0);
  }
  // Builds the command that packs everything in res into pak.
  std::string build() { return "build " + pak + " " + (dir / "res").string(); }

  fs::path dir;
  std::string pak;
  const byte_block ball{1, 2, 3, 4, 5}, level{9, 8, 7}, sound{0, 0, 0, 0, 0, 0, 0, 0, 42};
};

TEST_F(PakTool, WhatBuildPacksTheRegistryReadsBack) {
  const run_result built = run(build());
  ASSERT_EQ(built.status, 0) << built.output;
  EXPECT_NE(built.output.find("3 resources"), std::string::npos) << built.output;

  log_capture log;
  zu_packsystem registry;
  // The type routines are null: the registry only needs the three types to look their resources up
  // and return their bytes.
  for (uint32_t type : {type_imag, type_ooid, type_samp}) registry.addtype(type, nullptr, nullptr);
  ASSERT_EQ(registry.addpack(pak.c_str()), 0);
  const struct {
    uint32_t type;
    const char* name;
    const byte_block& bytes;
  } expected[] = {{type_imag, "Ball", ball}, {type_ooid, "level_1", level}, {type_samp, "snd_X", sound}};
  for (const auto& e : expected) {
    zu_packres* res = registry.getres(e.type, e.name);
    ASSERT_NE(res, nullptr) << e.name;
    ASSERT_EQ(res->size, e.bytes.size()) << e.name;
    const uint8_t* data = getdata(res);
    ASSERT_NE(data, nullptr) << e.name;
    EXPECT_EQ(byte_block(data, data + res->size), e.bytes) << e.name;
  }
  // Files that build skipped cannot be looked up.
  EXPECT_EQ(registry.getres(0, "README"), nullptr);
  EXPECT_EQ(registry.getres(0, "Long"), nullptr);
}

TEST_F(PakTool, ListNamesEveryResourceAndExtractReturnsItsBytes) {
  ASSERT_EQ(run(build()).status, 0);
  const run_result listed = run("list " + pak);
  ASSERT_EQ(listed.status, 0) << listed.output;
  // list writes one line per resource with type, name and size in bytes; for example, "SAMP snd_X
  // 9" for the nine bytes of sound.
  const size_t b = listed.output.find("IMAG Ball 5\n"), l = listed.output.find("OOID level_1 3\n"),
               s = listed.output.find("SAMP snd_X 9\n");
  ASSERT_NE(b, std::string::npos) << listed.output;
  ASSERT_NE(l, std::string::npos) << listed.output;
  ASSERT_NE(s, std::string::npos) << listed.output;
  EXPECT_LT(b, l);  // in the sorted order of the files
  EXPECT_LT(l, s);

  const std::string out = (dir / "out.bin").string();
  // extract takes a type, a name and an output file, and writes the resource's bytes there.
  ASSERT_EQ(run("extract " + pak + " SAMP snd_X " + out).status, 0);
  byte_block extracted;
  ASSERT_TRUE(read_file(out, extracted));
  EXPECT_EQ(extracted, sound);
  // The right name with the wrong type is not there.
  EXPECT_EQ(run("extract " + pak + " IMAG snd_X " + out).status, 1);
}

// Per the cases: exit 1 for input that cannot be read or found, and exit 2 for a command line the
// tool does not accept.
TEST_F(PakTool, RefusesDamagedInputAndWrongCommands) {
  ASSERT_EQ(run(build()).status, 0);
  byte_block bytes;
  ASSERT_TRUE(read_file(pak, bytes));
  bytes.resize(bytes.size() - 6);  // the last chunk loses data, not only its padding
  const std::string cut = (dir / "cut.pak").string();
  ASSERT_EQ(write_file_atomic(cut, bytes.data(), bytes.size()), 0);
  const run_result listed = run("list " + cut);
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.output.find("ends inside a chunk"), std::string::npos) << listed.output;

  const struct {
    std::string args;
    int status;
  } cases[] = {
      {"list " + (dir / "missing.pak").string(), 1},
      {"build " + pak + " " + (dir / "no_such_dir").string(), 1},
      {"extract " + pak + " TOOLONG Ball " + (dir / "x").string(), 2},
      {"unpack " + pak, 2},
      {"", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args;
}

}  // namespace
