// The desktop game's command line and its remembered window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/options.h"
#include "platform/headless.h"

namespace {

// The parser's result, with the error copied out of its char buffer into a string so the cases
// below can compare it.
struct parsed {
  int status;
  launch_options options;
  std::string error;
};

// Puts a program name in argv[0] so the options under test start at index 1, as on a real command
// line.
parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "talvex");
  parsed p{};
  char error[256];
  p.status = parse_launch_options(static_cast<int>(args.size()), args.data(), &p.options, error, sizeof error);
  p.error = error;
  return p;
}

// In these rows, scale 0 means no scale was given. Fullscreen -1 means neither --fullscreen nor
// --window was given, 0 means window and 1 means fullscreen. Help wins over version in either
// order, and options after --help are still parsed, so "--help --version --scale 2" yields scale
// 2.
TEST(LaunchOptions, GoodCommandLines) {
  struct good_case {
    std::vector<const char*> args;
    int action, scale, fullscreen;
    const char* pack;
    const char* data_dir;
    // These default to null so that rows without a preview or measure file can leave them out.
    const char* preview = nullptr;
    const char* measure = nullptr;
  } const cases[] = {
      {{}, launch_play, 0, -1, nullptr, nullptr},
      {{"--fullscreen"}, launch_play, 0, 1, nullptr, nullptr},
      {{"--fullscreen", "--window"}, launch_play, 0, 0, nullptr, nullptr},  // the last one wins
      {{"--scale", "3", "--pack", "/p/t.pak"}, launch_play, 3, -1, "/p/t.pak", nullptr},
      {{"--scale=16", "--data-dir=/d"}, launch_play, 16, -1, nullptr, "/d"},
      {{"--data-dir", "--weird-dir"}, launch_play, 0, -1, nullptr, "--weird-dir"},  // a value, not an option
      {{"--version"}, launch_version, 0, -1, nullptr, nullptr},
      {{"--version", "--help"}, launch_help, 0, -1, nullptr, nullptr},
      {{"--help", "--version", "--scale", "2"}, launch_help, 2, -1, nullptr, nullptr},
      {{"-h"}, launch_help, 0, -1, nullptr, nullptr},
      {{"--preview", "levels/51-new.txt", "--scale=2"}, launch_play, 2, -1, nullptr, nullptr, "levels/51-new.txt"},
      {{"--preview=#level=AQUA"}, launch_play, 0, -1, nullptr, nullptr, "#level=AQUA"},
      {{"--measure", "a.txt", "--pack", "/p/t.pak"}, launch_play, 0, -1, "/p/t.pak", nullptr, nullptr, "a.txt"},
  };
  // A failing row is named by its first argument, or "(none)" for the empty command line.
  for (const good_case& c : cases) {
    const parsed p = parse(c.args);
    const std::string at = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_EQ(p.status, 0) << at << ": " << p.error;
    EXPECT_EQ(p.options.action, c.action) << at;
    EXPECT_EQ(p.options.scale, c.scale) << at;
    EXPECT_EQ(p.options.fullscreen, c.fullscreen) << at;
    EXPECT_STREQ(p.options.pack, c.pack) << at;
    EXPECT_STREQ(p.options.data_dir, c.data_dir) << at;
    EXPECT_STREQ(p.options.preview, c.preview) << at;
    EXPECT_STREQ(p.options.measure, c.measure) << at;
  }
}

// Status -1 marks an unknown option or a stray argument, and -2 marks a known option with a bad or
// missing value. An overflowing scale is reported as the text given, not as a wrapped number.
TEST(LaunchOptions, UnknownOptionsAndBadValues) {
  struct bad_case {
    std::vector<const char*> args;
    int status;
    const char* error;  // the one line, for bad values
  } const cases[] = {
      {{"--frobnicate"}, -1, "talvex: unknown option '--frobnicate'"},
      {{"--frobnicate=3"}, -1, "talvex: unknown option '--frobnicate'"},
      {{"-x"}, -1, "talvex: unknown option '-x'"},
      {{"-hx"}, -1, "talvex: unknown option '-hx'"},
      {{"level1"}, -1, "talvex: unexpected argument 'level1'"},
      {{"--help=yes"}, -2, "talvex: --help takes no value"},
      {{"--scale", "0"}, -2, "talvex: --scale wants a whole number from 1 to 16, not '0'"},
      {{"--scale", "17"}, -2, "talvex: --scale wants a whole number from 1 to 16, not '17'"},
      {{"--scale=2x"}, -2, "talvex: --scale wants a whole number from 1 to 16, not '2x'"},
      {{"--scale", "-3"}, -2, "talvex: --scale wants a whole number from 1 to 16, not '-3'"},
      {{"--scale", "99999999999999999999"}, -2,
       "talvex: --scale wants a whole number from 1 to 16, not '99999999999999999999'"},
      {{"--scale"}, -2, "talvex: --scale needs a value"},
      {{"--pack"}, -2, "talvex: --pack needs a value"},
      {{"--pack="}, -2, "talvex: --pack needs a value"},
      {{"--window", "--data-dir"}, -2, "talvex: --data-dir needs a value"},
      {{"--preview"}, -2, "talvex: --preview needs a value"},
  };
  for (const bad_case& c : cases) {
    const parsed p = parse(c.args);
    EXPECT_EQ(p.status, c.status) << c.args[0];
    EXPECT_EQ(p.error, c.error) << c.args[0];
    // Every error is a single line with no line feed.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// Each option must appear in the usage text with its value placeholder, and the text must end with
// a newline.
TEST(LaunchOptions, UsageNamesEveryOption) {
  const std::string usage = launch_usage();
  for (const char* o : {"--help", "--version", "--fullscreen", "--window", "--scale N", "--pack FILE", "--data-dir DIR",
                        "--preview FILE", "--measure FILE"})
    EXPECT_NE(usage.find(o), std::string::npos) << o;
  EXPECT_EQ(usage.back(), '\n');
}

// A written memory must read back to the same value, including scale 0.
TEST(WindowMemory, ReadsWhatItWritesAndIgnoresDamage) {
  char text[64];
  for (const window_memory w : {window_memory{3, 0}, window_memory{1, 1}, window_memory{16, 1}, window_memory{0, 0}}) {
    ASSERT_EQ(format_window_memory(w, text, sizeof text), 0);
    const window_memory back = parse_window_memory(text);
    EXPECT_EQ(back.scale, w.scale);
    EXPECT_EQ(back.fullscreen, w.fullscreen);
  }
  char tiny[8];
  // Eight bytes are too small for the formatted text, so formatting must fail with -1.
  EXPECT_EQ(format_window_memory({3, 0}, tiny, sizeof tiny), -1);

  // In these rows, a damaged line is skipped and the earlier good value stands, or 0 if there is
  // none. For example, in "scale 5, scale 0, fullscreen yes" the bad scale 0 and "yes" are
  // dropped, which leaves 5 and 0. A CRLF ending and a "#" comment line are accepted.
  struct damaged_case {
    const char* text;
    int scale, fullscreen;
  } const cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {"scale 99\nfullscreen 2\n", 0, 0},
      {"fullscreen 1", 0, 1},  // no line feed at the end
      {"# note\nscale 4\r\ngarbage\nscale 2x\n", 4, 0},  // a bad line keeps the good one
      {"scale 5\nscale 0\nfullscreen yes\n", 5, 0},
      {"\n\nscale 2\n", 2, 0},
  };
  for (const damaged_case& c : cases) {
    const window_memory w = parse_window_memory(c.text);
    EXPECT_EQ(w.scale, c.scale) << (c.text ? c.text : "null");
    EXPECT_EQ(w.fullscreen, c.fullscreen) << (c.text ? c.text : "null");
  }
}

// The headless backend's user directory serves as the data directory, and the memory is kept there
// in window.cfg.
TEST(WindowMemory, KeptInTheDataDirectory) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "talvex_window_memory_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  headless_reset();
  headless_set_user_dir(dir.string());
  // With no file yet, loading gives scale 0.
  EXPECT_EQ(load_window_memory().scale, 0);  // no file yet
  ASSERT_EQ(save_window_memory({4, 1}), 0);
  EXPECT_TRUE(fs::exists(dir / "window.cfg"));
  const window_memory w = load_window_memory();
  EXPECT_EQ(w.scale, 4);
  EXPECT_EQ(w.fullscreen, 1);
  // A directory that does not exist makes saving fail with -1 rather than creating the directory.
  headless_set_user_dir((dir / "missing").string());
  EXPECT_EQ(save_window_memory({4, 1}), -1);
  fs::remove_all(dir);
}

}  // namespace
