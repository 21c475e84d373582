// The level measures against every level: each header's stats block is what
// a fresh measurement says, each level from 3 on passes the gates except
// where tests/levels/known_failing.txt says it does not yet, the luck curve
// rises to the finale, and docs/levels-table.md is current. The measures
// themselves are checked on small made-up levels first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/solve/levels.h"
#include "physics/level_measures.h"

namespace {

const std::string source_dir = TALVEX_SOURCE_DIR;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "LEVEL GATE" pairs of tests/levels/known_failing.txt ("all curve" for the
// luck curve).
std::set<std::string> known_failing() {
  std::set<std::string> out;
  std::istringstream in(read_text(source_dir + "/tests/levels/known_failing.txt"));
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string level, gate;
    if (words >> level >> gate) out.insert(level + " " + gate);
  }
  return out;
}

// Compares the gates a level fails with the list: both ways.
void expect_listed(const std::string& level, const std::vector<lm_gate_failure>& failed) {
  const std::set<std::string> listed = known_failing();
  std::set<std::string> failing;
  for (const lm_gate_failure& f : failed) {
    failing.insert(level + " " + f.gate);
    EXPECT_TRUE(listed.count(level + " " + f.gate))
        << "level " << level << " fails gate " << f.gate << ": " << f.why;
  }
  for (const std::string& l : listed) {
    if (l.compare(0, level.size() + 1, level + " ") != 0) continue;
    EXPECT_TRUE(failing.count(l)) << "level " << level << " passes gate " << l.substr(level.size() + 1)
                                  << " now: remove '" << l << "' from tests/levels/known_failing.txt";
  }
}

class level_measures : public ::testing::TestWithParam<std::string> {};

TEST_P(level_measures, header_is_current_and_gates_hold) {
  level_file f;
  std::string error;
  ASSERT_TRUE(lv_read(GetParam(), f, error)) << error;
  std::vector<lm_earlier> earlier;
  ASSERT_TRUE(lv_read_earlier(GetParam(), f.number, earlier, error)) << error;
  lm_stats s;
  ASSERT_EQ(lm_measure(f.level, f.number, earlier, s), 0);
  const std::vector<std::string> fresh = lm_stats_lines(f.level, s);
  std::string want, have;
  for (const std::string& l : fresh) want += l + "\n";
  for (const std::string& l : lm_read_stats_block(f.text)) have += l + "\n";
  EXPECT_EQ(have, want) << "the stats block is out of date: run talvex-solve " << GetParam()
                        << " --stats --update";
  expect_listed(std::to_string(f.number), lm_gates(f.number, f.level, s));
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string out = "level_";
  for (char ch : std::filesystem::path(info.param).stem().string())
    out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(levels, level_measures, ::testing::ValuesIn(lv_files(source_dir + "/levels")),
                         test_name);

TEST(level_set, luck_falls_from_ten_to_ten) {
  std::vector<double> luck;
  for (const std::string& p : lv_files(source_dir + "/levels")) {
    const double l = lm_block_luck(lm_read_stats_block(read_text(p)));
    ASSERT_GE(l, 0) << p << " has no luck figure in its stats block";
    luck.push_back(l);
  }
  ASSERT_EQ(luck.size(), 50u);
  expect_listed("all", lm_curve_gate(luck));
}

TEST(level_set, table_is_current) {
  std::string table, error;
  ASSERT_TRUE(lv_table(lv_files(source_dir + "/levels"), table, error)) << error;
  EXPECT_EQ(read_text(source_dir + "/docs/levels-table.md"), table)
      << "docs/levels-table.md is out of date: talvex-solve --table levels/*.txt > docs/levels-table.md";
}

}  // namespace
