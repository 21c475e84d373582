// TALVEX_ASSERT: the test main switches the checks on; a failed check names
// the file, the line and the expression and ends the program; switched off,
// the expression is not evaluated at all.
#include "base/check.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
bool counted(bool value) {
  ++evaluations;
  return value;
}

TEST(Check, OnInTestsAndEvaluatedOnlyWhileOn) {
  EXPECT_TRUE(talvex_checking()) << "the test main switches the checks on";
  evaluations = 0;
  TALVEX_ASSERT(counted(true));
  EXPECT_EQ(evaluations, 1);
  talvex_set_checking(false);
  TALVEX_ASSERT(counted(false));  // off: neither evaluated nor failed
  talvex_set_checking(true);
  EXPECT_EQ(evaluations, 1);
}

TEST(CheckDeathTest, AFailedCheckReportsFileLineAndExpressionThenAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(TALVEX_ASSERT(counted(1 + 1 == 3)),
               "check_test\\.cpp:[0-9]+: invariant failed: counted\\(1 \\+ 1 == 3\\)");
}

}  // namespace
