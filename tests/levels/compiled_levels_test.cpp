// Every shipped level compiles to the very bytes listed in
// compiled_levels.txt, and decompiles to the very text: the level text
// library's arithmetic and writer stay as they were when the table was made.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/fixed.h"
#include "pack/writer.h"
#include "world/level_text.h"

namespace {

uint64_t fnv1a(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3u;
  }
  return h;
}

// One line of the table: "FILE SIZE BYTES_HASH TEXT_HASH".
std::string table_line(const std::string& file, const byte_block& bytes, const std::string& text) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s %zu %016llx %016llx", file.c_str(), bytes.size(),
                static_cast<unsigned long long>(fnv1a(bytes.data(), bytes.size())),
                static_cast<unsigned long long>(fnv1a(text.data(), text.size())));
  return buf;
}

std::map<std::string, std::string> expected_lines() {
  std::ifstream in(std::filesystem::path(TALVEX_SOURCE_DIR) / "tests/levels/compiled_levels.txt");
  std::map<std::string, std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines[line.substr(0, line.find(' '))] = line;
  return lines;
}

TEST(compiled_levels, every_level_compiles_and_decompiles_as_listed) {
  const std::map<std::string, std::string> expected = expected_lines();
  ASSERT_FALSE(expected.empty());
  const std::filesystem::path dir = std::filesystem::path(TALVEX_SOURCE_DIR) / "levels";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // The levels are NN-name.txt (levels/CMakeLists.txt lives there too).
    if (entry.path().extension() != ".txt" || file.size() < 3 || !std::isdigit(static_cast<unsigned char>(file[0])) ||
        !std::isdigit(static_cast<unsigned char>(file[1])) || file[2] != '-')
      continue;
    byte_block source;
    ASSERT_TRUE(read_file(entry.path().string(), source)) << file;
    lf_level level;
    std::string error;
    ASSERT_TRUE(lf_parse(std::string(source.begin(), source.end()), level, error))
        << file << ":" << error;
    const byte_block bytes = lf_compile(level);
    lf_level decoded;
    ASSERT_TRUE(lf_decode(bytes.data(), bytes.size(), decoded, error)) << file << ": " << error;
    const std::string line = table_line(file, bytes, lf_to_text(decoded));
    const auto it = expected.find(file);
    if (it == expected.end()) {
      ADD_FAILURE() << file << " is not in compiled_levels.txt; its line:\n" << line;
      continue;
    }
    EXPECT_EQ(it->second, line) << "the line for a changed level:\n" << line;
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(expected.size())) << "a listed level file is gone";
}

// A rope's measured length is vec_length's: carried ends through the rig's
// rotation cache, and a length beyond 32 bits held at INT32_MAX rather than
// wrapped negative.
TEST(compiled_levels, rope_lengths_are_measured_like_the_loader) {
  lf_level level;
  std::string error;
  ASSERT_TRUE(lf_parse("sling arm at 100 100 angle 90\n"
                       "pin a at 10 20\n"
                       "pin b on arm at 30 0\n"
                       "pin far1 at -16384 -16384\n"
                       "pin far2 at 16384 16384\n"
                       "rope near from a to b\n"
                       "rope far from far1 to far2\n",
                       level, error))
      << error;
  const rotation r = rotation_cache(level.rigs[0].angle);
  const fixed_vec b = frame_to_world({30 << 16, 0}, {100 << 16, 100 << 16}, r.cos, r.sin);
  EXPECT_EQ(level.ropes[0].rest, vec_length(vec_sub(b, {10 << 16, 20 << 16})));
  EXPECT_EQ(level.ropes[1].rest, INT32_MAX);
  EXPECT_EQ(level.ropes[1].previous, INT32_MAX);
}

}  // namespace
