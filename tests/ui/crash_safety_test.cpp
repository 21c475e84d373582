// Crash safety of the saves: the game, run headless by talvex-shot from a
// script that saves over and over (a player deleted and entered again, the
// music and effect switches flipped), is killed with SIGKILL at random
// moments, again and again, each run starting from what the last one left.
// Every profile and config.dat must afterwards hold a whole record the game
// wrote (old or new), never a torn one; no later run may find a file it has
// to move aside; and the saves the script never touches stay byte-identical.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ui/ui_support.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

bytes record(const profile& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return bytes(b, b + sizeof p);
}

profile with_reserved(profile p) {
  for (int i = 0; i < 1024; ++i) p.reserved[i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

// The four records slot 0 goes through: "Kim" at level 5, deleted (only the
// first name byte cleared), entered again as "ad" (level 1), deleted again.
std::set<bytes> slot0_states() {
  profile kim = with_reserved(make_profile("Kim", 5));
  profile kim_deleted = kim;
  kim_deleted.name[0] = 0;
  profile ad = kim_deleted;
  std::memcpy(ad.name, "ad\0", 3);
  ad.highest_level = 1;
  profile ad_deleted = ad;
  ad_deleted.name[0] = 0;
  return {record(kim), record(kim_deleted), record(ad), record(ad_deleted)};
}

bytes settings_bytes(int32_t music_off, int32_t effects_off) {
  const settings s{save_version, music_off, effects_off};
  const auto* b = reinterpret_cast<const uint8_t*>(&s);
  return bytes(b, b + sizeof s);
}

// Player select, then each round: DELETE PLAYER and YES, NEW PLAYER, "ad",
// DONE, the instructions, both switches flipped twice (four settings saves),
// BACK.
std::string saving_script(int rounds) {
  std::string s = "wait 130\ntap 120 160\nwait 5\ntap 120 160\nwait 5\n";
  for (int i = 0; i < rounds; ++i) {
    s += "tap 50 220\nwait 2\ntap 200 220\nwait 2\n";           // delete, yes
    s += "tap 200 220\nwait 2\ntap 12 177\ntap 60 177\n";        // new player: a, d
    s += "tap 200 262\nwait 2\ntap 200 290\nwait 2\n";           // done, instructions
    s += "tap 50 160\ntap 50 184\ntap 50 160\ntap 50 184\n";     // music, sfx, twice
    s += "tap 50 220\nwait 2\n";                                 // back
  }
  return s + "quit\n";
}

class CrashSafety : public testing::Test {
 protected:
  void SetUp() override {
    write_test_pack(dirs.pack_dir);
    script = dirs.root + "/script.txt";
    std::ofstream(script) << saving_script(4);
    profile kim = with_reserved(make_profile("Kim", 5));
    write_profile_file(dirs.data_dir, 0, kim);
    write_profile_file(dirs.data_dir, 1, with_reserved(make_profile("Ann", 17)));
    ann = file_bytes(dirs.data_dir + "save.001");
  }

  // Starts talvex-shot on the script; returns its pid.
  pid_t start() const {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      const std::string err = dirs.root + "/stderr.txt";
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(fd, 2);
      const std::string shot = std::string(TALVEX_BINARY_DIR) + "/talvex-shot";
      const std::string pack = dirs.pack_dir + "talvex.pak";
      const std::string out = dirs.root + "/shots";
      execl(shot.c_str(), shot.c_str(), "--pack", pack.c_str(), "--data-dir", dirs.data_dir.c_str(),
            "--script", script.c_str(), "--out", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  bool any_temporary() const {
    for (const auto& e : fs::directory_iterator(dirs.data_dir))
      if (e.path().extension() == ".tmp") return true;
    return false;
  }

  // Every file is a whole record the game can have written.
  void expect_whole(int run) const {
    SCOPED_TRACE("after run " + std::to_string(run));
    static const std::set<bytes> slot0 = slot0_states();
    static const std::set<bytes> config = {settings_bytes(0, 0), settings_bytes(1, 0), settings_bytes(0, 1),
                                           settings_bytes(1, 1)};
    const bytes fresh = record(make_profile("", 1));
    EXPECT_EQ(slot0.count(file_bytes(dirs.data_dir + "save.000")), 1u);
    EXPECT_EQ(file_bytes(dirs.data_dir + "save.001"), ann);
    for (const char* f : {"save.002", "save.003"}) {
      if (fs::exists(dirs.data_dir + f)) {
        EXPECT_EQ(file_bytes(dirs.data_dir + f), fresh) << f;
      }
    }
    if (fs::exists(dirs.data_dir + "config.dat")) {
      EXPECT_EQ(config.count(file_bytes(dirs.data_dir + "config.dat")), 1u);
    }
    for (const auto& e : fs::directory_iterator(dirs.data_dir))
      EXPECT_NE(e.path().extension().string().rfind(".bad", 0), 0u) << e.path() << " was kept aside";
  }

  ui_dirs dirs;
  std::string script;
  bytes ann;
};

TEST_F(CrashSafety, KilledAtRandomWhileSavingEveryFileIsWholeOldOrNew) {
  // One run to its end gives the span the kills are spread over.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  const auto span = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the script does not run to its end";
  expect_whole(0);
  const long span_us = std::chrono::duration_cast<std::chrono::microseconds>(span).count();

  std::mt19937 random(20261214);
  std::uniform_int_distribution<long> at(0, span_us);
  constexpr int kills = 120;
  int inside_a_save = 0, done = 0;
  const auto budget = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  for (int k = 1; k <= kills && std::chrono::steady_clock::now() < budget; ++k) {
    for (const auto& e : fs::directory_iterator(dirs.data_dir))
      if (e.path().extension() == ".tmp") fs::remove(e.path());
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (any_temporary()) ++inside_a_save;  // stopped between writing and renaming
    ++done;
    expect_whole(k);
    if (HasFailure()) break;
  }
  std::printf("crash safety: %d kills, %d inside a save, one whole run %.0f ms\n", done, inside_a_save,
              static_cast<double>(span_us) / 1000.0);
  EXPECT_GE(done, 100);
  EXPECT_GT(inside_a_save, 0);
}

}  // namespace

namespace {

// A switch flipped on the options screen is on the disk at once: the game,
// killed while it still runs, has already written config.dat.
TEST_F(CrashSafety, ASwitchChangeIsOnTheDiskBeforeTheGameEnds) {
  // Player select, SELECT PLAYER (slot 0 holds Kim), music off, then the
  // game stays on the options screen for far longer than the test waits.
  std::ofstream(script) << "wait 130\ntap 120 160\nwait 5\ntap 120 160\nwait 5\ntap 200 220\nwait 5\n"
                           "tap 50 160\nwait 10000000\n";
  const pid_t pid = start();
  const std::string config = dirs.data_dir + "config.dat";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(config) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the game ended before it was killed";
  EXPECT_EQ(file_bytes(config), settings_bytes(1, 0));
}

}  // namespace
