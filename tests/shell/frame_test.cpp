// Frame services on the headless backend: clock, event queue, pump, darken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/headless.h"
#include "shell/frame.h"
#include "shell/paths.h"

namespace {

// Resets the headless backend and the frame services before each test; the tests below count on
// the first frame_ticks reading being the first of the run and on starting with an empty queue.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    frame_services_reset();
  }
};

// One queued event as pop_event reports it; key events carry the key in x and 0 in y, as the
// expectations below show.
struct ev {
  int code, x, y;
  bool operator==(const ev& o) const { return code == o.code && x == o.x && y == o.y; }
};

// Pops queued events in order until pop_event returns false, which leaves the queue empty for the
// next check.
std::vector<ev> drain() {
  std::vector<ev> out;
  ev e{};
  while (pop_event(&e.code, &e.x, &e.y)) out.push_back(e);
  return out;
}

// 123456 ticks have passed, yet the first reading gives 10000, and a second reading with no
// advance gives 0. Later, 10001 is cut to 10000 while 9999 passes, so each reading is the time
// since the previous one, capped at 10000.
TEST_F(FrameTest, FrameTicksClampsToOneSecond) {
  headless_advance_clock(123456);
  EXPECT_EQ(frame_ticks(), 10000);  // first call of the run
  EXPECT_EQ(frame_ticks(), 0);      // twice in quick succession
  headless_advance_clock(166);
  EXPECT_EQ(frame_ticks(), 166);
  headless_advance_clock(10001);
  EXPECT_EQ(frame_ticks(), 10000);  // a stall of over a second
  headless_advance_clock(9999);
  EXPECT_EQ(frame_ticks(), 9999);
}

// Messages scripted for frame 0 are handled by the first pump, which returns 0 because no quit
// came; the down and the up arrive as two separate events.
TEST_F(FrameTest, TapBetweenFramesArrivesDownThenUp) {
  headless_script(0, plat_msg_stylus_down, 10, 20);
  headless_script(0, plat_msg_stylus_up, 11, 21);
  EXPECT_EQ(pump_messages(), 0);
  EXPECT_EQ(drain(), (std::vector<ev>{{stylus_down, 10, 20}, {stylus_up, 11, 21}}));
}

// Key and stylus messages share one queue in arrival order. The enter key is scripted for frame 1,
// so it only arrives on the pump that follows one present().
TEST_F(FrameTest, KeysQueueWithTheStylusInOrder) {
  headless_script(0, plat_msg_stylus_down, 10, 20);
  headless_script(0, plat_msg_key, plat_key_escape);
  headless_script(0, plat_msg_stylus_up, 11, 21);
  headless_script(0, plat_msg_key, 'a');
  headless_script(1, plat_msg_key, plat_key_enter);
  EXPECT_EQ(pump_messages(), 0);
  EXPECT_EQ(drain(), (std::vector<ev>{{stylus_down, 10, 20},
                                      {key_press, plat_key_escape, 0},
                                      {stylus_up, 11, 21},
                                      {key_press, 'a', 0}}));
  // present() moves the script on to frame 1; the four events already drained are not delivered
  // again.
  present();
  pump_messages();
  EXPECT_EQ(drain(), (std::vector<ev>{{key_press, plat_key_enter, 0}}));
}

// Nine messages go to a queue that keeps eight: the down at 0,0 is the one lost, and the moves
// made while touching arrive as stylus_drag.
TEST_F(FrameTest, NineEventsLoseTheFirst) {
  headless_script(0, plat_msg_stylus_down, 0, 0);
  for (int i = 1; i <= 7; ++i) headless_script(0, plat_msg_stylus_move, i, i);
  headless_script(0, plat_msg_stylus_up, 8, 8);
  pump_messages();
  const std::vector<ev> got = drain();
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got.front(), (ev{stylus_drag, 1, 1}));
  EXPECT_EQ(got.back(), (ev{stylus_up, 8, 8}));
}

// Trace: the move at 5,5 comes before any down and is dropped; the down at 6,6 starts a touch; the
// move at 7,7 and the repeated down at 8,8 both become drags; after the up at 9,9, the move at
// 10,10 is dropped.
TEST_F(FrameTest, MovesCountOnlyWhileTouchingAndASecondDownIsADrag) {
  headless_script(0, plat_msg_stylus_move, 5, 5);
  headless_script(0, plat_msg_stylus_down, 6, 6);
  headless_script(0, plat_msg_stylus_move, 7, 7);
  headless_script(0, plat_msg_stylus_down, 8, 8);
  headless_script(0, plat_msg_stylus_up, 9, 9);
  headless_script(0, plat_msg_stylus_move, 10, 10);
  pump_messages();
  EXPECT_EQ(drain(), (std::vector<ev>{{stylus_down, 6, 6},
                                      {stylus_drag, 7, 7},
                                      {stylus_drag, 8, 8},
                                      {stylus_up, 9, 9}}));
}

// push_event feeds the queue directly, without the pump; clear_events discards what it holds.
TEST_F(FrameTest, ClearEventsEmptiesTheQueue) {
  push_event(stylus_down, 1, 2);
  clear_events();
  EXPECT_TRUE(drain().empty());
}

// Messages for frame 2 wait through two present() calls. The quit is second of three, yet the pump
// dispatches all three before returning -1, so the up at 2,2 is still queued.
TEST_F(FrameTest, ScriptWaitsForItsFrameAndQuitIsReportedAfterAllMessages) {
  headless_script(2, plat_msg_stylus_down, 1, 1);
  headless_script(2, plat_msg_quit);
  headless_script(2, plat_msg_stylus_up, 2, 2);
  EXPECT_EQ(pump_messages(), 0);
  present();
  EXPECT_EQ(pump_messages(), 0);
  EXPECT_TRUE(drain().empty());
  present();
  EXPECT_EQ(pump_messages(), -1);
  // Every pending message was dispatched, also after the quit.
  EXPECT_EQ(drain(), (std::vector<ev>{{stylus_down, 1, 1}, {stylus_up, 2, 2}}));
}

// present() returns 1 when it shows the back buffer and 0 when it does not. With focus lost, the
// buffer changed to 0x4321 is not shown, but the frame count still reaches 2; once focus is back,
// the next present shows it.
TEST_F(FrameTest, WithoutFocusNothingIsShownButFramesGoOn) {
  back_buffer[0] = 0x1234;
  EXPECT_EQ(present(), 1);
  EXPECT_EQ(headless_last_frame()[0], 0x1234);
  headless_script(1, plat_msg_focus_lost);
  pump_messages();
  EXPECT_EQ(focus_flag, 0);
  back_buffer[0] = 0x4321;
  EXPECT_EQ(present(), 0);
  EXPECT_EQ(headless_last_frame()[0], 0x1234);
  EXPECT_EQ(headless_frame_count(), 2);
  headless_script(2, plat_msg_focus_gained);
  pump_messages();
  EXPECT_EQ(focus_flag, 1);
  EXPECT_EQ(present(), 1);
  EXPECT_EQ(headless_last_frame()[0], 0x4321);
}

// A quit posted by the program is reported by one pump only; the next pump returns 0.
TEST_F(FrameTest, PostedQuitReachesThePump) {
  plat_post_quit();
  EXPECT_EQ(pump_messages(), -1);
  EXPECT_EQ(pump_messages(), 0);
}

// Each case puts one pixel at index 100 and checks two things: that darken returns the level it
// was given, and that the pixel becomes the expected value. At level 256 a pixel stays as it was,
// and at 0 it becomes 0. For 0xFFFF, dim_half matches level 128.
TEST_F(FrameTest, Darken) {
  const struct {
    uint16_t in;
    int level;
    uint16_t out;
  } cases[] = {
      {0xFFFF, 128, 0x7BEF}, {0xFFFF, 256, 0xFFFF}, {0xFFFF, 0, 0x0000},
      {0x1234, 256, 0x1234}, {0xF800, 205, 0xC000}, {0x07E0, 52, 0x0180},
  };
  for (const auto& c : cases) {
    back_buffer[100] = c.in;
    EXPECT_EQ(darken(c.level), c.level);
    EXPECT_EQ(back_buffer[100], c.out) << std::hex << c.in << " at " << std::dec << c.level;
  }
  back_buffer[7] = 0xFFFF;
  dim_half();
  EXPECT_EQ(back_buffer[7], 0x7BEF);
}

// makepath joins the executable directory and the name. userpath joins the user directory, which
// already ends in a slash and gets none added. A buffer that is too small gives -1 and an empty
// string, while one holding exactly the path plus its terminating zero is enough.
TEST_F(FrameTest, PathsAreBoundedAndUseTheirDirectories) {
  headless_set_exe_dir("/opt/game");
  headless_set_user_dir("/home/p/.local/share/talvex/");
  char out[64];
  ASSERT_EQ(makepath("talvex.pak", out, sizeof out), 0);
  EXPECT_STREQ(out, "/opt/game/talvex.pak");
  ASSERT_EQ(userpath("save.000", out, sizeof out), 0);
  EXPECT_STREQ(out, "/home/p/.local/share/talvex/save.000");
  char tiny[16];
  EXPECT_EQ(makepath("talvex.pak", tiny, sizeof tiny), -1);
  EXPECT_STREQ(tiny, "");
  // Exactly fitting, with the terminating zero.
  char exact[sizeof "/opt/game/talvex.pak"];
  EXPECT_EQ(makepath("talvex.pak", exact, sizeof exact), 0);
}

using places = std::vector<std::string>;

// Turns the places pack_search_places fills in into strings; its return value must equal p.count.
places search(const char* exe_dir, const char* data_dirs) {
  pack_places p;
  places out;
  const int n = pack_search_places(exe_dir, data_dirs, "talvex.pak", &p);
  for (int i = 0; i < n; ++i) out.emplace_back(p.path[static_cast<size_t>(i)]);
  EXPECT_EQ(n, p.count);
  return out;
}

// Per the cases: the executable directory comes first, then share/talvex under its parent, then
// talvex under each absolute data directory. A null or empty list falls back to /usr/local/share
// and /usr/share. A place already listed is left out, and an empty executable directory adds no
// places of its own.
TEST(PackSearch, PlacesInOrder) {
  struct place_case {
    const char* exe_dir;
    const char* data_dirs;
    places want;
  } const cases[] = {
      // Build tree: beside the game, then the system's data directories.
      {"/home/p/talvex/build/", nullptr,
       {"/home/p/talvex/build/talvex.pak", "/home/p/talvex/share/talvex/talvex.pak",
        "/usr/local/share/talvex/talvex.pak", "/usr/share/talvex/talvex.pak"}},
      // An installed game: the second place is the install's share/ (a
      // repeat of the data directories' place is left out).
      {"/usr/games/", "/usr/share:/usr/local/share/",
       {"/usr/games/talvex.pak", "/usr/share/talvex/talvex.pak", "/usr/local/share/talvex/talvex.pak"}},
      // A moved tree; empty and relative entries are skipped, "" means the default.
      {"/opt/t/bin", "::rel/dir:/x/", {"/opt/t/bin/talvex.pak", "/opt/t/share/talvex/talvex.pak", "/x/talvex/talvex.pak"}},
      {"/opt/t/bin//", "", {"/opt/t/bin//talvex.pak", "/opt/t/share/talvex/talvex.pak",
                            "/usr/local/share/talvex/talvex.pak", "/usr/share/talvex/talvex.pak"}},
      // No executable directory: the data directories only.
      {"", "/d", {"/d/talvex/talvex.pak"}},
      {"/", "/d", {"/talvex.pak", "/share/talvex/talvex.pak", "/d/talvex/talvex.pak"}},
  };
  for (const place_case& c : cases)
    EXPECT_EQ(search(c.exe_dir, c.data_dirs), c.want) << c.exe_dir << " | " << (c.data_dirs ? c.data_dirs : "null");
}

// Every entry of a long list is searched, the last one too, and a path
// longer than the system allows is still listed (opening it then fails with
// the system's reason).
TEST(PackSearch, EveryEntryOfALongListIsSearched) {
  // 400 entries, each ending in a colon, then /last with none, so the final entry has no separator
  // after it.
  std::string many;
  for (int i = 0; i < 400; ++i) many += "/d" + std::to_string(i) + ":";
  many += "/last";
  const places found = search("/g/", many.c_str());
  // Two places come from /g/, plus one for each of the 401 entries.
  ASSERT_EQ(found.size(), 2u + 401u);
  EXPECT_EQ(found.back(), "/last/talvex/talvex.pak");
  // With no executable directory, the 5000-character entry is still listed, at index 0, ahead of
  // /short.
  const std::string deep = "/" + std::string(5000, 'x') + ":/short";
  const places two = search("", deep.c_str());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], "/short/talvex/talvex.pak");
}

// find_pack returns the index of the first place holding a file, or -1. As files appear in the
// data place, then the share place, then beside the executable, the answer moves from -1 to 2 to 1
// to 0.
TEST(PackSearch, FindsTheFirstReadableFile) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "talvex_pack_search_test";
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/talvex");
  fs::create_directories(root / "data/talvex");
  const std::string exe = (root / "bin").string() + "/";
  const std::string data = (root / "data").string();
  // Each step adds a pack to an earlier place, which then wins.
  struct step {
    const char* file;
    int found;
  } const steps[] = {{nullptr, -1}, {"data/talvex/talvex.pak", 2}, {"share/talvex/talvex.pak", 1}, {"bin/talvex.pak", 0}};
  pack_places p;
  for (const step& s : steps) {
    // fopen with "wb" creates an empty file, and an empty file is enough for the place to be
    // found.
    if (s.file) std::fclose(std::fopen((root / s.file).c_str(), "wb"));
    pack_search_places(exe.c_str(), data.c_str(), "talvex.pak", &p);
    EXPECT_EQ(find_pack(p), s.found) << (s.file ? s.file : "none");
  }
  fs::remove_all(root);
}

// A FIFO or a directory where the pack should be is passed over at once
// (opening a FIFO with no writer for reading would wait for ever), and what
// each place held is kept for the list of places tried.
TEST(PackSearch, SpecialFilesArePassedOverWithTheirReason) {
  namespace fs = std::filesystem;
  // The process id keeps this directory apart from other runs of the test.
  const fs::path root = fs::temp_directory_path() / ("talvex_pack_special_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  // A directory named talvex.pak takes the share place.
  fs::create_directories(root / "share/talvex/talvex.pak");
  fs::create_directories(root / "data/talvex");
  // A FIFO takes the place beside the executable, and nothing ever opens it for writing.
  ASSERT_EQ(mkfifo((root / "bin/talvex.pak").c_str(), 0644), 0);
  std::fclose(std::fopen((root / "data/talvex/talvex.pak").c_str(), "wb"));
  pack_places p;
  pack_search_places(((root / "bin").string() + "/").c_str(), (root / "data").c_str(), "talvex.pak", &p);
  EXPECT_EQ(find_pack(p), 2);
  // p.why holds one reason for each place passed over before the one found.
  EXPECT_EQ(p.why, (std::vector<std::string>{"a FIFO, not a regular file", "a directory, not a file"}));
  fs::remove(root / "data/talvex/talvex.pak");
  // With the data pack gone, all three places fail. why then has three entries, not five, so each
  // find_pack call starts the list afresh.
  EXPECT_EQ(find_pack(p), -1);
  ASSERT_EQ(p.why.size(), 3u);
  EXPECT_EQ(p.why[2], "no such file");
  fs::remove_all(root);
}

}  // namespace
