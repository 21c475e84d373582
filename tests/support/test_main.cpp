// The main of every test executable: the TALVEX_ASSERT checks switched on
// (world_step then also runs world_validate after every step), whatever the
// build type, then the tests.
#include <gtest/gtest.h>

#include "base/check.h"

int main(int argc, char** argv) {
  talvex_set_checking(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
