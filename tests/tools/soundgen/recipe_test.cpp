// Sound recipes: what the reader refuses and where it says so, and what the
// synthesis makes of a good recipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/soundgen/recipe.h"

namespace {

using soundgen::recipe;

// Each case pairs a recipe text with the whole message the reader must give. Faults tied to one
// line carry "file:line", while whole-recipe checks (length, level, fade, loop, root against
// registers) carry the file alone.
TEST(Recipe, FaultsAreRefusedWithTheirPlace) {
  struct fault_case {
    const char* text;
    const char* message;  // the whole message, "WHERE: what"
  };
  const fault_case cases[] = {
      {"tone freq=440\nexplode now\n", "s.txt:2: unknown command 'explode'"},
      {"tone freq=440 loud\n", "s.txt:1: expected key=value, got 'loud'"},
      {"noise freq=440\n", "s.txt:1: unknown option 'freq' for noise"},
      {"length x\ntone freq=440\n", "s.txt:1: bad number"},
      {"root d4\n", "s.txt:1: root must be a C (c2..c6)"},
      {"registers c4 e4\n", "s.txt:1: registers are Cs (c1..c7)"},
      {"length 11\ntone freq=440\n", "s.txt: length out of range"},
      {"level 0\ntone freq=440\n", "s.txt: level out of range"},
      {"fade 1e300 1\n", "s.txt: fade out of range (0..10000 ms)"},
      {"root c4\nloop 1e10 1\n", "s.txt: loop start out of range (0..length)"},
      {"root c4\nloop 0 -1\n", "s.txt: loop periods out of range"},
      {"root c4\nregisters c3\n", "s.txt: either root or registers"},
      {"loop 0.1 4\n", "s.txt: a loop needs a root"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.text);
    recipe r;
    std::string error;
    // The recipe is read from "dir/s.txt", so every message must start with that directory,
    // showing that the place is reported as the path was given.
    EXPECT_EQ(soundgen::parse_recipe(c.text, "dir/s.txt", r, error), -1);
    EXPECT_EQ(error, std::string("dir/") + c.message);
  }
}

// These recipes read without fault, so only synthesise refuses them, and it names the place with
// the file name passed to it.
TEST(Recipe, SynthesisFaultsAreRefused) {
  struct fault_case {
    const char* text;
    const char* message;
  };
  const fault_case cases[] = {
      {"tone ratio=1\n", "s.txt:1: tone needs freq= (or ratio= with a root)"},
      {"tone freq=440 wave=wobble\n", "s.txt:1: unknown wave wobble"},
      {"length 1\nroot c4\nloop 0.1 4\ntone ratio=1 to=300\n", "s.txt:4: no glides in a looped sound"},
      {"length 0.1\nroot c4\nloop 0.09 4\ntone ratio=1\n", "s.txt: the loop must end 50 ms before the sound"},
      {"tone freq=440 amp=0\n", "s.txt: silent"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.text);
    recipe r;
    std::string error;
    // A read failure ends the test here, since each case is meant to reach synthesis.
    ASSERT_EQ(soundgen::parse_recipe(c.text, "s.txt", r, error), 0) << error;
    soundgen::sound s;
    EXPECT_EQ(soundgen::synthesise(r, "s.txt", s, error), -1);
    EXPECT_EQ(error, c.message);
  }
}

// An instrument over two registers: one looped sound each, named after its
// register, at the recipe's level, whose loop joins.
TEST(Recipe, RegistersMakeLoopedSoundsThatJoin) {
  recipe r;
  std::string error;
  ASSERT_EQ(soundgen::parse_recipe("length 0.6\nlevel 0.5\nregisters c3 c5\nloop 0.1 8\n"
                                   "tone ratio=1 wave=saw top=4000\n",
                                   "assets/inst_test.txt", r, error),
            0)
      << error;
  // One recipe comes out for each register, named after the file's stem plus the register:
  // "assets/inst_test.txt" with c3 and c5 gives inst_test_c3 and inst_test_c5.
  const std::vector<recipe> sounds = soundgen::expand_registers(r);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].name, "inst_test_c3");
  EXPECT_EQ(sounds[1].name, "inst_test_c5");
  int loop_frames[2] = {0, 0};
  for (size_t k = 0; k < sounds.size(); ++k) {
    const recipe& one = sounds[k];
    SCOPED_TRACE(one.name);
    soundgen::sound s;
    ASSERT_EQ(soundgen::synthesise(one, "inst_test.txt", s, error), 0) << error;
    // A length of 0.6 seconds gives 0.6 × sound_rate frames.
    EXPECT_EQ(s.frames.size(), static_cast<size_t>(0.6 * soundgen::sound_rate));
    int peak = 0;
    for (int16_t v : s.frames) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // Level 0.5 puts the peak at half of full scale, within one step.
    EXPECT_NEAR(peak, 0.5 * 32767, 1);
    ASSERT_GT(s.loop_start, 0);
    ASSERT_GT(s.loop_end, s.loop_start);
    // The loop joins if the 16 frames after loop_end match those after loop_start within 2% of the
    // peak, so jumping back to the start leaves no visible step.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.frames[s.loop_end + i], s.frames[s.loop_start + i], 0.02 * 0.5 * 32767);
    loop_frames[k] = s.loop_end - s.loop_start;
  }
  // Two octaves up, the loop holds four times the periods: about as long.
  EXPECT_EQ(sounds[1].loop_periods, 4 * sounds[0].loop_periods);
  // c5 sounds at four times the frequency of c3, so four times the periods fill about the same
  // frames, give or take rounding.
  EXPECT_NEAR(loop_frames[1], loop_frames[0], 2);
}

}  // namespace
