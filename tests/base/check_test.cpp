// TALVEX_ASSERT: a failed check names the file, the line and the expression
// and ends the program; where checks are compiled out, the expression is
// not evaluated.
#include "base/check.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
bool counted(bool value) {
  ++evaluations;
  return value;
}

TEST(Check, APassingCheckEvaluatesOnceWhenOnAndNeverWhenOff) {
  evaluations = 0;
  TALVEX_ASSERT(counted(true));
  EXPECT_EQ(evaluations, talvex_asserts_on ? 1 : 0);
}

TEST(CheckDeathTest, AFailedCheckReportsFileLineAndExpressionThenAborts) {
  if (!talvex_asserts_on) GTEST_SKIP() << "checks are compiled out in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(TALVEX_ASSERT(counted(1 + 1 == 3)),
               "check_test\\.cpp:[0-9]+: invariant failed: counted\\(1 \\+ 1 == 3\\)");
}

}  // namespace
