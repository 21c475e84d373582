// tests/content/art/art_pack.h - the built pack's pictures for the content
// tests: a fixture that opens build/talvex.pak once and decodes IMAG
// resources into plain 5-6-5 pixel arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pack/registry.h"

namespace art_test {

constexpr uint16_t key = 0x001F;

struct pic {
  int w = 0, h = 0;
  std::vector<uint16_t> px;
  uint16_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  // Outside the picture counts as clear: nothing is drawn there.
  bool visible(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && at(x, y) != key; }
};

// The pack, opened once for all cases.
class art_pack : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Decodes an IMAG by its chunks; an empty picture when missing or bad.
  static pic load(const char* name);

  static std::unique_ptr<zu_packsystem> registry_;
  static bool opened_;
};

}  // namespace art_test
