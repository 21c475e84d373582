// tests/game/preview_test.cpp - the level preview on the headless backend:
// it waits for a file that is not there yet, plays it, reloads it on every
// save (showing its frames while another window has the focus), reports a
// broken text on the frame and in the log without ending, and plays again
// once the text is mended; its keys; level links; the measures from a
// process of their own, stopped by the next save.
#include "game/preview.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "base/log.h"
#include "physics/level_measures.h"
#include "physics/sim.h"
#include "platform/headless.h"
#include "tests/support/log_capture.h"
#include "tests/ui/ui_support.h"
#include "world/level_link.h"
#include "world/level_text.h"

namespace {

// A blue ball on a rope over its pot, the ball at x.
std::string level_text(int x) {
  return "title Preview " + std::to_string(x) +
         "\n"
         "pin top at " +
         std::to_string(x) + " 40\nblue ball b at " + std::to_string(x) +
         " 100\nblue pot pot at 120 250\nrope r from top to b slack -3.3\n"
         "solution\ntap " +
         std::to_string(x) + " 70 step 30 cuts r\n";
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// How many pixels of the ball's placeholder colour lie within 10 pixels of
// (x, 100).
int ball_pixels_at(const std::vector<uint16_t>& frame, int x) {
  const uint16_t ball = placeholder_colour("Ball_32_Blue");
  int n = 0;
  for (int y = 90; y < 110; ++y)
    for (int dx = -10; dx < 10; ++dx) n += frame[static_cast<size_t>(y * 240 + x + dx)] == ball;
  return n;
}

struct preview_run {
  ui_dirs dirs;
  std::string path;
  std::map<int, std::string> writes;      // frame -> text written then
  std::map<int, std::vector<uint16_t>> kept;  // frames to keep
  std::vector<int> keep;

  preview_run() : path(dirs.root + "/mine.txt") {
    write_test_pack(dirs.pack_dir);
    headless_reset();
    headless_set_exe_dir(dirs.pack_dir);
    headless_set_user_dir(dirs.data_dir);
    headless_set_frame_hook(hook, this);
  }
  ~preview_run() { headless_reset(); }

  static void hook(int frame, const uint16_t* pixels, void* user) {
    auto* r = static_cast<preview_run*>(user);
    auto w = r->writes.find(frame);
    if (w != r->writes.end()) write(r->path, w->second);
    for (int k : r->keep)
      if (k == frame && pixels) r->kept[k].assign(pixels, pixels + 240 * 320);
  }

  int run(const char* measurer = nullptr) { return run_on(path, measurer); }
  int run_on(const std::string& what, const char* measurer = nullptr) {
    if (plat_open_display() != 0) return -99;
    const int status = preview_routine(what.c_str(), (dirs.pack_dir + "talvex.pak").c_str(), measurer);
    plat_close_display();
    return status;
  }
};

TEST(Preview, WaitsForTheFileReloadsEverySaveAndSurvivesABrokenText) {
  preview_run r;
  log_capture log;
  // No file at the start; then a level, a moved ball, a broken line, the
  // first level again; Esc at the end.
  r.writes = {{20, level_text(120)}, {80, level_text(60)}, {140, "pin top at 120 40\nblue ball b at 120\n"},
              {200, level_text(120)}};
  r.keep = {15, 75, 135, 195, 255};
  // The editor beside the preview has the focus: the frames show all the same.
  headless_script(2, plat_msg_focus_lost);
  headless_script(260, plat_msg_key, plat_key_escape);
  EXPECT_EQ(r.run(), 0);
  EXPECT_GE(headless_frame_count(), 260) << "the preview ended before its Esc";

  const uint16_t dark = 0x0843;
  auto mostly_dark = [&](int frame) {
    int n = 0;
    for (uint16_t p : r.kept[frame]) n += p == dark;
    return n > 240 * 320 / 2;
  };
  ASSERT_EQ(r.kept.size(), 5u);
  EXPECT_TRUE(mostly_dark(15)) << "a missing file is reported on the frame";
  EXPECT_FALSE(mostly_dark(75));
  EXPECT_GT(ball_pixels_at(r.kept[75], 120), 100);
  EXPECT_EQ(ball_pixels_at(r.kept[75], 60), 0);
  EXPECT_GT(ball_pixels_at(r.kept[135], 60), 100) << "the save moved the ball";
  EXPECT_EQ(ball_pixels_at(r.kept[135], 120), 0);
  EXPECT_TRUE(mostly_dark(195)) << "the broken text is reported on the frame";
  EXPECT_GT(ball_pixels_at(r.kept[255], 120), 100) << "the mended text plays again";

  // Three loads, and the errors in the FILE:LINE: form, on stderr's level.
  EXPECT_EQ(log.count(log_info, "preview: " + r.path + " loaded"), 3);
  const std::vector<std::string> errors = log.texts(log_error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind(r.path + ": cannot read the file", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind(r.path + ":2: ", 0), 0u) << errors[1];
}

TEST(Preview, KeysPlayTheStoredSolutionPauseStepAndRestart) {
  preview_run r;
  log_capture log;
  write(r.path, level_text(120));
  // P plays the solution: its tap at step 30 cuts the rope. Space pauses
  // while the ball falls: the frame stands still; S steps it on; Space goes
  // on and the ball falls into its pot. R restarts without the solution:
  // the ball hangs again.
  headless_script(10, plat_msg_key, 'P');
  headless_script(60, plat_msg_key, ' ');
  for (int f : {90, 91, 92}) headless_script(f, plat_msg_key, 'S');
  headless_script(105, plat_msg_key, ' ');
  headless_script(210, plat_msg_key, 'r');
  headless_script(260, plat_msg_key, plat_key_escape);
  r.keep = {70, 85, 100, 200, 250};
  EXPECT_EQ(r.run(), 0);
  ASSERT_EQ(r.kept.size(), 5u);
  EXPECT_EQ(r.kept[70], r.kept[85]) << "Space paused the level";
  EXPECT_NE(r.kept[85], r.kept[100]) << "S stepped it on";
  EXPECT_EQ(ball_pixels_at(r.kept[200], 120), 0) << "the solution cut the rope";
  EXPECT_GT(ball_pixels_at(r.kept[250], 120), 100) << "R brought the level back";
  EXPECT_FALSE(log.any(log_error));
}

TEST(Preview, ALinkPlaysAndADamagedOneShowsItsMessageUntilEsc) {
  {
    preview_run r;
    log_capture log;
    headless_script(80, plat_msg_key, plat_key_escape);
    r.keep = {60};
    EXPECT_EQ(r.run_on("https://example.org/talvex/#" + link_fragment(level_text(60))), 0);
    EXPECT_GT(ball_pixels_at(r.kept[60], 60), 100);
    EXPECT_FALSE(log.any(log_error));
  }
  {
    preview_run r;
    log_capture log;
    headless_script(80, plat_msg_key, plat_key_escape);
    r.keep = {60};
    EXPECT_EQ(r.run_on("#level=AAAA"), 0);
    EXPECT_GE(headless_frame_count(), 80);
    const std::vector<std::string> errors = log.texts(log_error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("The link is damaged", 0), 0u) << errors[0];
    EXPECT_EQ(ball_pixels_at(r.kept[60], 120), 0);
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The PIDs the measuring stand-in noted beside the level file.
std::vector<int> stub_pids(const std::string& path) {
  std::vector<int> pids;
  std::ifstream in(path + ".pids");
  for (int pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// Waits (real time, up to 30 s) until the stand-in has noted `n` PIDs.
bool wait_for_pids(const std::string& path, size_t n) {
  for (int i = 0; i < 3000; ++i) {
    if (stub_pids(path).size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Gone for good: neither running nor a zombie waiting to be reaped.
bool reaped(int pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

TEST(Preview, ASaveStopsTheMeasuringChildAndItsUnfinishedLine) {
  preview_run r;
  log_capture log;
  write(r.path, level_text(120));
  r.writes = {{40, level_text(60)}};
  headless_script(120, plat_msg_key, plat_key_escape);
  struct seen {
    std::string path;
    bool first_started = false, second_started = false, first_gone_after_save = false;
  } s{r.path};
  // The frame hook of the run also watches the children: the first one
  // started before the save, and gone (not a zombie) once the second runs.
  static seen* watching;
  watching = &s;
  headless_set_frame_hook(
      [](int frame, const uint16_t* pixels, void* user) {
        preview_run::hook(frame, pixels, user);
        seen& w = *watching;
        if (frame == 30) w.first_started = wait_for_pids(w.path, 1);
        if (frame == 100) {
          w.second_started = wait_for_pids(w.path, 2);
          const std::vector<int> pids = stub_pids(w.path);
          w.first_gone_after_save = pids.size() == 2 && reaped(pids[0]);
        }
      },
      &r);
  testing::internal::CaptureStdout();
  const std::string stub = TALVEX_BINARY_DIR "/tests/measure_stub";
  const int status = r.run(stub.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(s.first_started) << "no measuring child started after the first load";
  ASSERT_TRUE(s.second_started) << "no measuring child started after the save";
  EXPECT_TRUE(s.first_gone_after_save) << "the save left the first child running or unreaped";
  const std::vector<int> pids = stub_pids(r.path);
  ASSERT_EQ(pids.size(), 2u) << "one child per load";
  EXPECT_TRUE(reaped(pids[1])) << "the end of the preview left its child running or unreaped";
  // Each child's whole line came through; the unfinished one never did.
  const std::vector<std::string> lines = lines_of(out);
  for (int pid : pids)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "measuring " + std::to_string(pid)), 1) << out;
  EXPECT_EQ(out.find("stale"), std::string::npos) << out;
  EXPECT_FALSE(log.any(log_error));
  std::remove((r.path + ".pids").c_str());
}

TEST(Preview, TheMeasuringModePrintsTheMeasuresStageByStage) {
  ui_dirs dirs;
  write_test_pack(dirs.pack_dir);
  const std::string path = dirs.root + "/mine.txt";
  write(path, level_text(120));
  const std::string command = TALVEX_BINARY_DIR "/tests/measure_main --measure " + path + " --pack " +
                              dirs.pack_dir + "talvex.pak";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, child)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(child), 0) << out;
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_GE(lines.size(), 3u) << out;
  EXPECT_EQ(lines.front().rfind("  likeness: closest shipped level ", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back().rfind("  measured in ", 0), 0u) << lines.back();

  // Between them, the lines of each stage as this process measures them.
  lf_level level;
  std::string why;
  ASSERT_TRUE(lf_parse(level_text(120), level, why)) << why;
  struct collected {
    const lf_level* level;
    std::vector<std::string> lines;
  } c{&level, {}};
  lm_options options;
  options.user = &c;
  options.ready = [](lm_stage stage, const lm_stats& so_far, void* user) {
    auto* into = static_cast<collected*>(user);
    for (const std::string& l : lm_stage_lines(stage, *into->level, so_far)) into->lines.push_back(l);
    if (stage == lm_stage_solution)
      for (const std::string& u : so_far.under_buttons) into->lines.push_back("  " + u);
  };
  lm_stats stats;
  const int measured = lm_measure(level, 0, {}, stats, options);
  // lm_measure sets up a quiet tool's world; the other tests want the log back.
  log_set_sink(nullptr, nullptr);
  log_set_stderr(true);
  sim_set_quiet(false);
  ASSERT_EQ(measured, 0);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), c.lines);
}

TEST(Preview, FileNamesGiveTheLevelNumberAndSong) {
  EXPECT_EQ(preview_level_number("levels/07-swing.txt"), 7);
  EXPECT_EQ(preview_song_of("levels/07-swing.txt"), 2);
  EXPECT_EQ(preview_song_of("/a/b/41-x.txt"), 0);
  EXPECT_EQ(preview_level_number("mine.txt"), 0);
  EXPECT_EQ(preview_level_number("7-x.txt"), 0);
  EXPECT_EQ(preview_song_of("mine.txt"), 0);
}

}  // namespace
