// Settings and profile files: defaults, foreign files, fresh profiles, and
// writes that replace a file in one piece or leave it whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "base/log.h"
#include "tests/ui/ui_support.h"
#include "ui/profile.h"
#include "ui/savefile.h"

namespace {

struct logged {
  int level;
  std::string text;
};

void collect(int level, const char* text, void* user) {
  static_cast<std::vector<logged>*>(user)->push_back({level, text});
}

class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    headless_set_user_dir(dirs.data_dir);
    log_set_sink(collect, &log);
    log_set_stderr(false);
  }
  void TearDown() override {
    savefile_fail_before_rename(false);
    log_set_sink(nullptr, nullptr);
    log_set_stderr(true);
  }
  void write_raw(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dirs.data_dir + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool logged_error() const {
    for (const logged& l : log)
      if (l.level == log_error) return true;
    return false;
  }
  ui_dirs dirs;
  std::vector<logged> log;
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
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir + "config.dat.tmp"));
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

TEST_F(ProfileFiles, ShortProfileWithTheRightVersionFillsWhatItHolds) {
  std::vector<uint8_t> bytes = words({514});
  for (char c : std::string("Mo")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(0);
  write_raw("save.001", bytes);
  profile p = make_profile("xxxxxxxxxx", 33);
  ASSERT_EQ(profile_load(&p, 1), 0);
  EXPECT_STREQ(p.name, "Mo");
  EXPECT_EQ(p.highest_level, 33);  // beyond the file: left as it was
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
  EXPECT_EQ(file_bytes(dirs.data_dir + "save.000.tmp").size(), 1064u);

  savefile_fail_before_rename(false);
  profile p = make_profile("", 0);
  ASSERT_EQ(profile_load(&p, 0), 0);
  EXPECT_STREQ(p.name, "Old");
  EXPECT_EQ(p.highest_level, 12);

  // The next write goes through and replaces the leftover.
  ASSERT_EQ(profile_save(&new_one, 0), 0);
  EXPECT_EQ(read_profile_file(dirs.data_dir, 0).highest_level, 13);
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir + "save.000.tmp"));
}

TEST_F(ProfileFiles, FileThatCannotBeWrittenIsLoggedAndReported) {
  // The data directory's place is taken by a plain file.
  const std::string blocker = dirs.root + "/blocker";
  std::ofstream(blocker) << "x";
  headless_set_user_dir(blocker);
  EXPECT_EQ(settings_save(), -1);
  EXPECT_TRUE(logged_error());
  log.clear();
  const profile p = make_profile("Ann", 2);
  EXPECT_EQ(profile_save(&p, 1), -1);
  EXPECT_TRUE(logged_error());
  // Loading still gives a usable fresh profile.
  profile q = make_profile("junk", 9);
  EXPECT_EQ(profile_load(&q, 1), -1);
  EXPECT_EQ(q.name[0], 0);
  EXPECT_EQ(q.highest_level, 1);
}

}  // namespace
