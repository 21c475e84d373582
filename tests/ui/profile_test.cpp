// Settings and profile files: defaults, foreign files, fresh profiles, and
// writes that replace a file in one piece or leave it whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "base/log.h"
#include "tests/support/log_capture.h"
#include "tests/ui/ui_support.h"
#include "ui/profile.h"
#include "ui/savefile.h"

namespace {

class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    headless_set_user_dir(dirs.data_dir);
  }
  void TearDown() override {
    savefile_fail_before_rename(false);
  }
  void write_raw(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dirs.data_dir + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool logged_error() const { return log.any(log_error); }
  // The temporary files "<name>.*.tmp" in the data directory.
  std::vector<std::string> temporaries(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dirs.data_dir)) {
      const std::string f = e.path().filename().string();
      if (f.rfind(name + ".", 0) == 0 && f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0) out.push_back(f);
    }
    return out;
  }
  ui_dirs dirs;
  log_capture log;
};

std::vector<uint8_t> words(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  return out;
}

TEST_F(ProfileFiles, SettingsDefaultsForMissingOrForeignFileAndRoundTrip) {
  game_settings = {1, 1, 1};
  settings_load();
  EXPECT_EQ(game_settings.version, 514);
  EXPECT_EQ(game_settings.music_off, 0);
  EXPECT_EQ(game_settings.effects_off, 0);

  // Any other first word makes the whole file count for nothing.
  write_raw("config.dat", words({513, 1, 1}));
  settings_load();
  EXPECT_EQ(game_settings.music_off, 0);
  EXPECT_EQ(game_settings.effects_off, 0);

  write_raw("config.dat", words({514, 1, 0}));
  settings_load();
  EXPECT_EQ(game_settings.music_off, 1);
  EXPECT_EQ(game_settings.effects_off, 0);

  game_settings.effects_off = 1;
  ASSERT_EQ(settings_save(), 0);
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat"), words({514, 1, 1}));
  EXPECT_TRUE(temporaries("config.dat").empty());
}

TEST_F(ProfileFiles, LoadCreatesFreshProfilesForMissingAndForeignFiles) {
  write_raw("save.002", words({7, 0, 0}));  // foreign version
  for (int slot = 0; slot < 4; ++slot) {
    profile p = make_profile("junk", 9);
    ASSERT_EQ(profile_load(&p, slot), 0);
    EXPECT_EQ(p.version, 514);
    EXPECT_EQ(p.name[0], 0);
    EXPECT_EQ(p.highest_level, 1);
    const std::vector<uint8_t> bytes = file_bytes(dirs.data_dir + "save.00" + std::to_string(slot));
    ASSERT_EQ(bytes.size(), 1064u) << slot;
    std::vector<uint8_t> expect(1064, 0);
    expect[0] = 0x02;
    expect[1] = 0x02;
    expect[36] = 1;
    EXPECT_EQ(bytes, expect) << slot;
  }
}

TEST_F(ProfileFiles, NameOf24CharactersAndReservedBytesSurviveARoundTrip) {
  profile p = make_profile("abcdefghijklmnopqrstuvwx", 17);
  for (int i = 0; i < 1024; ++i) p.reserved[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(profile_save(&p, 3), 0);
  const std::vector<uint8_t> bytes = file_bytes(dirs.data_dir + "save.003");
  ASSERT_EQ(bytes.size(), 1064u);
  EXPECT_EQ(bytes[4 + 24], 0);  // the terminating zero inside the 32-byte field
  profile q = make_profile("", 0);
  ASSERT_EQ(profile_load(&q, 3), 0);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

std::vector<uint8_t> profile_bytes(const char* name, int32_t level) {
  const profile p = make_profile(name, level);
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return std::vector<uint8_t>(b, b + sizeof p);
}

// A file that is not a whole profile is never overwritten: it is moved aside
// with a line on stderr, and the slot starts empty.
TEST_F(ProfileFiles, DamagedProfilesAreKeptAsideAndTheSlotShowsEmpty) {
  std::vector<uint8_t> swapped = profile_bytes("Ann", 30);
  swapped[0] = 0x00;  // 514 byte-swapped
  swapped[3] = 0x02;
  std::vector<uint8_t> v513 = profile_bytes("Bob", 30);
  v513[0] = 0x01;
  std::vector<uint8_t> longer = profile_bytes("Cy", 30);
  longer.push_back(0);
  const std::vector<uint8_t> whole = profile_bytes("Di", 30);
  struct damaged_case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const damaged_case cases[] = {
      {"version 513", v513},
      {"version byte-swapped", swapped},
      {"empty", {}},
      {"version only", words({514})},
      {"version and a name", {0x02, 0x02, 0, 0, 'M', 'o', 0}},
      {"one byte short", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
      {"one byte long", longer},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dirs.data_dir + "save.001.bad");
    log.clear();
    write_raw("save.001", c.bytes);
    profile p = make_profile("junk", 33);
    ASSERT_EQ(profile_load(&p, 1), 0);
    EXPECT_EQ(p.name[0], 0);
    EXPECT_EQ(p.highest_level, 1);
    EXPECT_EQ(file_bytes(dirs.data_dir + "save.001.bad"), c.bytes);
    EXPECT_EQ(read_profile_file(dirs.data_dir, 1).highest_level, 1);  // a fresh file
    EXPECT_TRUE(log.has_part(log_error, "save.001 cannot be read"));
    EXPECT_TRUE(log.has_part(log_error, "kept as " + dirs.data_dir + "save.001.bad"));
  }
}

TEST_F(ProfileFiles, EarlierKeptFilesAreNeverReplaced) {
  write_raw("save.002", words({513}));
  write_raw("save.002.bad", words({1}));
  write_raw("save.002.bad1", words({2}));
  profile p = make_profile("junk", 3);
  ASSERT_EQ(profile_load(&p, 2), 0);
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.002.bad"), words({1}));
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.002.bad1"), words({2}));
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.002.bad2"), words({513}));

  // With all ten names taken the oldest copy goes and the others move down
  // one, so the damaged file is still kept and the save goes through.
  for (int n = 0; n < kept_aside_max; ++n)
    write_raw(n == 0 ? "save.002.bad" : "save.002.bad" + std::to_string(n), words({n}));
  write_raw("save.002", words({513, 9}));
  log.clear();
  EXPECT_EQ(profile_load(&p, 2), 0);
  EXPECT_EQ(p.name[0], 0);
  for (int n = 0; n < kept_aside_max - 1; ++n)
    EXPECT_EQ(file_bytes(dirs.data_dir + (n == 0 ? "save.002.bad" : "save.002.bad" + std::to_string(n))),
              words({n + 1}));
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.002.bad9"), words({513, 9}));
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir + "save.002.bad10"));
  EXPECT_TRUE(log.has_part(log_error, "kept as " + dirs.data_dir + "save.002.bad9"));
  EXPECT_EQ(read_profile_file(dirs.data_dir, 2).highest_level, 1);

  // Saving the settings goes on however often a damaged file turns up.
  for (int round = 0; round < 2 * kept_aside_max; ++round) {
    write_raw("config.dat", words({513, round}));
    game_settings = {514, 1, 0};
    ASSERT_EQ(settings_save(), 0) << round;
    EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat"), words({514, 1, 0}));
  }
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat.bad"), words({513, kept_aside_max}));
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat.bad9"), words({513, 2 * kept_aside_max - 1}));
}

TEST_F(ProfileFiles, ADirectoryInTheProfilesPlaceIsMovedAside) {
  std::filesystem::create_directories(dirs.data_dir + "save.003/inner");
  profile p = make_profile("junk", 3);
  ASSERT_EQ(profile_load(&p, 3), 0);
  EXPECT_EQ(p.name[0], 0);
  EXPECT_TRUE(std::filesystem::is_directory(dirs.data_dir + "save.003.bad/inner"));
  EXPECT_EQ(read_profile_file(dirs.data_dir, 3).highest_level, 1);
}

// Names are cut to 24 characters and levels held to 1..51 in memory; the
// file itself is left alone until the game saves the slot.
TEST_F(ProfileFiles, NamesAreBoundedAndLevelsHeldInRange) {
  struct level_case {
    int32_t stored, seen;
  };
  const level_case levels[] = {{1, 1},   {50, 50}, {51, 51},         {52, 51},
                               {0, 1},   {-7, 1},  {-2147483647 - 1, 1}, {2147483647, 51}};
  for (const level_case& c : levels) {
    SCOPED_TRACE(c.stored);
    profile stored = make_profile("Eve", 1);
    stored.highest_level = c.stored;
    std::memset(stored.name, 'Z', sizeof stored.name);  // no zero at all
    write_profile_file(dirs.data_dir, 0, stored);
    const std::vector<uint8_t> before = file_bytes(dirs.data_dir + "save.000");
    profile p = make_profile("", 0);
    ASSERT_EQ(profile_load(&p, 0), 0);
    EXPECT_EQ(p.highest_level, c.seen);
    EXPECT_EQ(std::string(p.name), std::string(24, 'Z'));
    EXPECT_EQ(file_bytes(dirs.data_dir + "save.000"), before);
  }
}

TEST_F(ProfileFiles, DamagedSettingsAreKeptAsideAndWordsOutOfRangeTakeDefaults) {
  struct settings_case {
    std::vector<uint8_t> bytes;
    int32_t music_off, effects_off;
    bool kept_aside;
  };
  const settings_case cases[] = {
      {words({514, 1, 1}), 1, 1, false},
      {words({514, 5, 1}), 0, 1, false},
      {words({514, 1, -2147483647 - 1}), 1, 0, false},
      {words({514, -1, 2}), 0, 0, false},
      {words({513, 1, 1}), 0, 0, true},
      {words({0x02020000, 1, 1}), 0, 0, true},
      {words({514, 1}), 0, 0, true},
      {words({514, 1, 1, 0}), 1, 1, false},  // bytes after the 12 are dropped at the next save
      {{}, 0, 0, true},
  };
  for (const settings_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
    std::filesystem::remove(dirs.data_dir + "config.dat.bad");
    write_raw("config.dat", c.bytes);
    log.clear();
    game_settings = {0, 7, 7};
    settings_load();
    EXPECT_EQ(game_settings.version, 514);
    EXPECT_EQ(game_settings.music_off, c.music_off);
    EXPECT_EQ(game_settings.effects_off, c.effects_off);
    EXPECT_EQ(std::filesystem::exists(dirs.data_dir + "config.dat.bad"), c.kept_aside);
    if (c.kept_aside) {
      EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat.bad"), c.bytes);
    }
    const bool in_range =
        c.bytes.size() >= 12 && std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 12) == words({514, 1, 1});
    EXPECT_EQ(logged_error(), !in_range);
  }
}

TEST_F(ProfileFiles, WriteStoppedBeforeTheRenameLeavesTheOldProfileWhole) {
  const profile old_one = make_profile("Old", 12);
  ASSERT_EQ(profile_save(&old_one, 0), 0);
  const std::vector<uint8_t> before = file_bytes(dirs.data_dir + "save.000");

  savefile_fail_before_rename(true);
  const profile new_one = make_profile("New", 13);
  EXPECT_EQ(profile_save(&new_one, 0), -1);
  EXPECT_TRUE(logged_error());
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.000"), before);
  // The interrupted temporary file holds the whole new profile; the game
  // never reads it.
  const std::vector<std::string> left = temporaries("save.000");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(file_bytes(dirs.data_dir + left[0]).size(), 1064u);

  savefile_fail_before_rename(false);
  profile p = make_profile("", 0);
  ASSERT_EQ(profile_load(&p, 0), 0);
  EXPECT_STREQ(p.name, "Old");
  EXPECT_EQ(p.highest_level, 12);

  // The next write goes through and replaces the leftover.
  ASSERT_EQ(profile_save(&new_one, 0), 0);
  EXPECT_EQ(read_profile_file(dirs.data_dir, 0).highest_level, 13);
  EXPECT_TRUE(temporaries("save.000").empty());
}

TEST_F(ProfileFiles, FileThatCannotBeWrittenIsLoggedAndReported) {
  // The data directory's place is taken by a plain file.
  const std::string blocker = dirs.root + "/blocker";
  std::ofstream(blocker) << "x";
  headless_set_user_dir(blocker);
  EXPECT_EQ(settings_save(), -1);
  EXPECT_TRUE(log.has_part(log_error, blocker + "/config.dat cannot be read (Not a directory)"));
  log.clear();
  const profile p = make_profile("Ann", 2);
  EXPECT_EQ(profile_save(&p, 1), -1);
  EXPECT_TRUE(log.has_part(log_error, "Not a directory"));
  // Loading still gives a usable fresh profile.
  profile q = make_profile("junk", 9);
  EXPECT_EQ(profile_load(&q, 1), -1);
  EXPECT_EQ(q.name[0], 0);
  EXPECT_EQ(q.highest_level, 1);
}

// A FIFO, a device or a directory in a file's place is never opened for
// reading (a FIFO with no writer would block the game for ever): it is kept
// aside with what it is, and the game goes on with a fresh file.
TEST_F(ProfileFiles, SpecialFilesInASavesPlaceAreKeptAsideWithoutBlocking) {
  ASSERT_EQ(mkfifo((dirs.data_dir + "config.dat").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dirs.data_dir + "save.001").c_str(), 0644), 0);
  settings_load();
  EXPECT_TRUE(log.has_part(log_error, "config.dat cannot be read (a FIFO, not a regular file); kept as"));
  EXPECT_EQ(std::filesystem::status(dirs.data_dir + "config.dat.bad").type(), std::filesystem::file_type::fifo);
  profile p = make_profile("junk", 4);
  ASSERT_EQ(profile_load(&p, 1), 0);
  EXPECT_TRUE(log.has_part(log_error, "save.001 cannot be read (a FIFO, not a regular file); kept as"));
  EXPECT_EQ(read_profile_file(dirs.data_dir, 1).highest_level, 1);
  ASSERT_EQ(settings_save(), 0);
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat"), words({514, 0, 0}));
}

// A settings file longer than 12 bytes is read, and the next save writes
// just the 12.
TEST_F(ProfileFiles, SettingsWithBytesAfterTheRecordAreReadAndCutAtTheNextSave) {
  write_raw("config.dat", words({514, 1, 0, 77, 88}));
  settings_load();
  EXPECT_EQ(game_settings.music_off, 1);
  EXPECT_EQ(game_settings.effects_off, 0);
  EXPECT_FALSE(logged_error());
  ASSERT_EQ(settings_save(), 0);
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat"), words({514, 1, 0}));
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir + "config.dat.bad"));
}

// Each write has a temporary file of its own; one left by a process that no
// longer runs is cleared away after the next write, one of a running process
// is left to it.
TEST_F(ProfileFiles, TemporaryFilesAreOwnedByTheirWriter) {
  const std::string dead = "config.dat.999999999-1.tmp";  // no such process
  const std::string live = "config.dat.1-1.tmp";           // init: always running
  write_raw(dead, words({1}));
  write_raw(live, words({2}));
  game_settings = {514, 0, 1};
  ASSERT_EQ(settings_save(), 0);
  EXPECT_EQ(file_bytes(dirs.data_dir + "config.dat"), words({514, 0, 1}));
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir + dead));
  EXPECT_EQ(file_bytes(dirs.data_dir + live), words({2}));
}

// The data directory is held while the game runs: a second holder is turned
// away, and taking it again in the same process only counts.
TEST_F(ProfileFiles, TheDataDirectoryIsLockedWhileHeld) {
  auto lock_free = [&] {
    const int fd = open((dirs.data_dir + "talvex.lock").c_str(), O_RDWR | O_CREAT, 0644);
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);  // drops the probe's own lock
    return free;
  };
  ASSERT_EQ(user_dir_take(), 0);
  EXPECT_FALSE(lock_free());
  ASSERT_EQ(user_dir_take(), 0);
  user_dir_release();
  EXPECT_FALSE(lock_free());
  user_dir_release();
  EXPECT_TRUE(lock_free());
}

}  // namespace
