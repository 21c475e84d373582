// Whole games from the logo to the exit, scripted through talvex-shot's
// runner on the headless backend with the test pack: first run, a quit
// during the logo, deleting a player, a new player winning level 1, and the
// end of the game.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/registry.h"
#include "platform/headless.h"
#include "base/log.h"
#include "tests/ui/ui_support.h"
#include "tools/shot/shot.h"

namespace {

namespace fs = std::filesystem;

// Script pieces.
const std::string past_logo = "wait " + std::to_string(logo_frames) + "\ntap 120 160\nwait 5\n";
const std::string to_player_select = past_logo + "tap 120 160\nwait 5\n";
const std::string back_and_yes = "tap 20 305\nwait 5\ntap 200 220\nwait 5\n";
const std::string new_player_button = "tap 200 220\nwait 5\n";  // NEW / SELECT PLAYER
const std::string begin_button = "tap 200 222\n";
// From BEGIN: the ready screen, select and cut the rope, the ball falls into
// the pot, and a tap after the outcome fades out back to the options screen.
const std::string win_the_level = begin_button + "wait " + std::to_string(ready_frames + 15) +
                                  "\ntap 120 70\nwait 2\ntap 210 290\nwait 300\ntap 120 160\nwait 80\n";

std::vector<uint8_t> words(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  return out;
}

class Game : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_stderr(false);
    write_test_pack(dirs.pack_dir);
  }
  void TearDown() override { log_set_stderr(true); }

  shot_run_result run(const std::string& text) {
    shot_script script;
    std::string error;
    EXPECT_EQ(shot_parse(text, script, error), 0) << error;
    shot_run_result r = shot_run(script, dirs.pack_dir, dirs.data_dir);
    EXPECT_EQ(g_registry, nullptr);
    EXPECT_FALSE(headless_audio_is_open());
    return r;
  }
  std::vector<uint8_t> data_file(const std::string& name) { return file_bytes(dirs.data_dir + name); }
  bool data_exists(const std::string& name) { return fs::exists(dirs.data_dir + name); }

  ui_dirs dirs;
};

uint16_t pixel(const std::vector<uint16_t>& frame, int x, int y) { return frame.at(y * 240 + x); }

bool silent(const std::vector<int16_t>& audio, size_t from, size_t to) {
  for (size_t i = from; i < to && i < audio.size(); ++i)
    if (audio[i] != 0) return false;
  return true;
}

TEST_F(Game, FirstRunCreatesFourProfilesAndSettingsAfterANormalExit) {
  const shot_run_result r =
      run(to_player_select + "shot select\n" + "tap 50 220\nwait 5\nshot delete_empty\n" +
          "tap 20 305\nwait 5\ntap 40 220\nwait 5\nshot after_no\n" + back_and_yes + "wait 100\n");
  EXPECT_EQ(r.status, 0);
  std::vector<uint8_t> fresh(1064, 0);
  fresh[0] = 0x02, fresh[1] = 0x02, fresh[36] = 1;
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(data_file("save.00" + std::to_string(slot)), fresh) << slot;
  EXPECT_EQ(data_file("config.dat"), words({514, 0, 0}));
  // Back and YES ended the game before the script did.
  EXPECT_LT(r.frames, logo_frames + 40 + 100);

  const auto& select = r.shots.at("select");
  EXPECT_EQ(pixel(select, 6, 107), placeholder_colour("Button_Blue_On"));   // slot 0 selected
  EXPECT_EQ(pixel(select, 6, 131), placeholder_colour("Button_Blue_Off"));  // slot 1
  // DELETE PLAYER on an empty slot does nothing; Back then NO comes back.
  EXPECT_EQ(r.shots.at("delete_empty"), select);
  EXPECT_EQ(r.shots.at("after_no"), select);
}

TEST_F(Game, QuitDuringTheLogoWritesNoSettings) {
  // Another version is moved aside at start-up; a record with bytes after its
  // 12 is read and left as it is. Either way a write at the end would leave
  // a new config.dat.
  struct logo_case {
    std::vector<uint8_t> config;
    bool kept_aside;
  } const cases[] = {{words({513, 1, 1}), true}, {words({514, 1, 1, 99}), false}};
  for (const logo_case& c : cases) {
    SCOPED_TRACE(c.config.size());
    fs::remove(dirs.data_dir + "config.dat.bad");
    std::ofstream(dirs.data_dir + "config.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.config.data()), static_cast<std::streamsize>(c.config.size()));
    // A release before 20000 ticks is ignored; then the quit message.
    const shot_run_result r = run("wait 10\ntap 120 160\nwait 20\nshot logo\nquit\nwait 50\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.frames, 31);
    if (c.kept_aside) {
      EXPECT_FALSE(data_exists("config.dat"));
      EXPECT_EQ(data_file("config.dat.bad"), c.config);
    } else {
      EXPECT_EQ(data_file("config.dat"), c.config);
      EXPECT_FALSE(data_exists("config.dat.bad"));
    }
    EXPECT_FALSE(data_exists("save.000"));
    EXPECT_EQ(pixel(r.shots.at("logo"), 120, 160), placeholder_colour("Logo_Screen"));
  }
}

TEST_F(Game, MissingPackEndsWithAFailureAndWritesNothing) {
  fs::remove(dirs.pack_dir + "talvex.pak");
  setenv("XDG_DATA_DIRS", (dirs.root + "/nowhere").c_str(), 1);  // no installed pack is found either
  const shot_run_result r = run("wait 10\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.frames, 0);
  EXPECT_FALSE(data_exists("config.dat"));
}

TEST_F(Game, DeletingAPlayerWithNoThenYes) {
  profile ann = make_profile("Ann", 5);
  for (int i = 0; i < 1024; ++i) ann.reserved[i] = static_cast<uint8_t>(i);
  write_profile_file(dirs.data_dir, 0, ann);
  const std::vector<uint8_t> before = data_file("save.000");

  const std::string ask = to_player_select + "shot select\ntap 50 220\nwait 5\nshot dialog\n";
  shot_run_result r = run(ask + "tap 40 220\nwait 5\nshot after\n" + back_and_yes);
  EXPECT_EQ(data_file("save.000"), before);
  EXPECT_EQ(r.shots.at("after"), r.shots.at("select"));
  EXPECT_NE(r.shots.at("dialog"), r.shots.at("select"));
  const std::vector<uint16_t> with_ann = r.shots.at("select");

  r = run(ask + "tap 200 220\nwait 5\nshot after\n" + back_and_yes);
  std::vector<uint8_t> expect = before;
  expect[4] = 0;  // only the first byte of the name is cleared
  EXPECT_EQ(data_file("save.000"), expect);
  EXPECT_NE(r.shots.at("after"), with_ann);

  // The emptied slot looks like a never-used one.
  fs::remove_all(dirs.data_dir);
  fs::create_directories(dirs.data_dir);
  const shot_run_result fresh = run(to_player_select + "shot select\n" + back_and_yes);
  EXPECT_EQ(r.shots.at("after"), fresh.shots.at("select"));
}

TEST_F(Game, NewPlayerWinsLevelOneAndComesBackToLevelTwo) {
  // NEW PLAYER, type "ab", DONE, the instructions, then BEGIN and win.
  const shot_run_result r =
      run(to_player_select + new_player_button + "tap 12 177\nwait 2\ntap 108 201\nwait 2\n" +
          "tap 200 262\nwait 5\nshot instructions\ntap 200 290\nwait 5\nshot options_new\n" + win_the_level +
          "shot options_after\n" + "tap 40 222\nwait 5\n" + back_and_yes);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(pixel(r.shots.at("instructions"), 100, 100), placeholder_colour("Instructions"));
  const profile p = read_profile_file(dirs.data_dir, 0);
  EXPECT_STREQ(p.name, "ab");
  EXPECT_EQ(p.highest_level, 2);
  EXPECT_NE(r.shots.at("options_after"), r.shots.at("options_new"));

  // The same player entering the options screen afresh sees the same screen.
  const shot_run_result again = run(to_player_select + new_player_button + "shot options\n" + back_and_yes);
  EXPECT_EQ(again.shots.at("options"), r.shots.at("options_after"));
}

TEST_F(Game, MusicSwitchIsStoredAndHonouredAtTheNextStart) {
  write_profile_file(dirs.data_dir, 0, make_profile("Ann", 1));
  // Music plays from start-up on.
  shot_run_result r = run(to_player_select + new_player_button + "tap 50 160\nwait 5\n" +
                          "tap 40 222\nwait 5\n" + back_and_yes);
  EXPECT_EQ(data_file("config.dat"), words({514, 1, 0}));
  const size_t logo_samples = 22050 * 2;  // the first two seconds: the logo, no effects yet
  ASSERT_GT(r.audio.size(), logo_samples);
  EXPECT_FALSE(silent(r.audio, 0, logo_samples));
  // Started again with music off: the logo is silent.
  r = run("wait 130\nquit\n");
  ASSERT_GT(r.audio.size(), logo_samples);
  EXPECT_TRUE(silent(r.audio, 0, logo_samples));
}

TEST_F(Game, AfterTheLastLevelTheEndOfGameScreenThenTheTitle) {
  write_profile_file(dirs.data_dir, 0, make_profile("Zed", 50));
  const int long_enough = 20000 / 166 + 5;
  const shot_run_result r =
      run(to_player_select + new_player_button + win_the_level + "wait 20\nshot endgame\n" +
          "tap 120 160\nwait 5\nshot still_endgame\nwait " + std::to_string(long_enough) +
          "\ntap 120 160\nwait 5\nshot title\nquit\nwait 20\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_profile_file(dirs.data_dir, 0).highest_level, 51);
  const uint16_t endgame = placeholder_colour("Endgame");
  EXPECT_EQ(pixel(r.shots.at("endgame"), 0, 0), endgame);
  EXPECT_EQ(pixel(r.shots.at("endgame"), 239, 319), endgame);
  EXPECT_EQ(pixel(r.shots.at("still_endgame"), 120, 160), endgame);
  EXPECT_EQ(pixel(r.shots.at("title"), 120, 50), placeholder_colour("Title_Layer3"));
  EXPECT_TRUE(data_exists("config.dat"));  // the quit in the title is a normal exit

  // Back in the options screen later: LEVEL 51, and BEGIN does nothing.
  const shot_run_result later =
      run(to_player_select + new_player_button + "shot options\n" + begin_button + "wait 20\nshot after_begin\n" +
          back_and_yes);
  EXPECT_EQ(later.shots.at("after_begin"), later.shots.at("options"));
}

// The last level's fade-out leaves the music at 1/128 of full volume, which
// rounds every channel to silence; the closing song must still be heard.
// Effects are off, so any sound at the end is the song.
TEST_F(Game, TheEndOfGameSongIsHeard) {
  write_profile_file(dirs.data_dir, 0, make_profile("Zed", 50));
  {
    const std::vector<uint8_t> effects_off = words({514, 0, 1});
    std::ofstream(dirs.data_dir + "config.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(effects_off.data()), static_cast<std::streamsize>(effects_off.size()));
  }
  const shot_run_result r =
      run(to_player_select + new_player_button + win_the_level + "wait 20\nshot endgame\nwait 90\nquit\n");
  ASSERT_EQ(pixel(r.shots.at("endgame"), 120, 160), placeholder_colour("Endgame"));
  const size_t second = 22050;
  ASSERT_GT(r.audio.size(), second);
  EXPECT_FALSE(silent(r.audio, r.audio.size() - second, r.audio.size()));
}

TEST_F(Game, TicksPerFrameSetTheGameClock) {
  // At 1000 ticks a frame the logo takes a release after 21 frames; at the
  // default 166 the same script stays on the logo and writes no settings.
  const std::string script = "wait 22\ntap 120 160\nwait 5\nshot title\nquit\n";
  shot_run_result r = run(script);
  EXPECT_FALSE(data_exists("config.dat"));
  EXPECT_EQ(pixel(r.shots.at("title"), 120, 160), placeholder_colour("Logo_Screen"));
  r = run("ticks 1000\n" + script);
  EXPECT_TRUE(data_exists("config.dat"));
  EXPECT_EQ(pixel(r.shots.at("title"), 120, 50), placeholder_colour("Title_Layer3"));
  // A second of audio for every ten frames.
  EXPECT_NEAR(static_cast<double>(r.audio.size()), r.frames * 1000 * 22050 / 10000.0, 2048);
}

TEST_F(Game, ANewPlayerNamedAndTheGameLeftWithTheKeyboard) {
  // The stylus only to pass the logo and the title and to choose the empty
  // slot; then the name typed, and Esc back out of every screen; Enter says
  // yes to quitting.
  const shot_run_result r = run(to_player_select + new_player_button + "key K\nkey i\nkey x\nkey backspace\n" +
                                "key m\nwait 2\nkey enter\nwait 5\nkey esc\nwait 5\nkey esc\nwait 5\n" +
                                "shot back_in_select\nkey esc\nwait 5\nkey enter\nwait 100\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.frames, logo_frames + 70);  // Enter in the dialog quit, long before the script ends
  const profile kim = read_profile_file(dirs.data_dir, 0);
  EXPECT_STREQ(kim.name, "Kim");
  EXPECT_EQ(kim.highest_level, 1);
  EXPECT_EQ(pixel(r.shots.at("back_in_select"), 6, 107), placeholder_colour("Button_Blue_On"));
}

TEST(ShotScript, ParsesCommandsIntoFramesAndReportsBadLines) {
  shot_script s;
  std::string error;
  ASSERT_EQ(shot_parse("# a comment\nticks 1000\nwait 3\ntap 10 20 # the button\nshot a\n"
                       "down 1 2\nwait 1\nmove 3 4\nup 5 6\nticks 166\nquit\nfocus lost\nfocus gained\n",
                       s, error),
            0)
      << error;
  ASSERT_EQ(s.events.size(), 8u);
  EXPECT_EQ(s.events[0].frame, 3);
  EXPECT_EQ(s.events[0].kind, plat_msg_stylus_down);
  EXPECT_EQ(s.events[1].frame, 4);
  EXPECT_EQ(s.events[1].kind, plat_msg_stylus_up);
  EXPECT_EQ(s.events[2].frame, 4);
  EXPECT_EQ(s.events[3].frame, 5);
  EXPECT_EQ(s.events[3].kind, plat_msg_stylus_move);
  EXPECT_EQ(s.events[5].kind, plat_msg_quit);
  EXPECT_EQ(s.events[6].kind, plat_msg_focus_lost);
  EXPECT_EQ(s.events[7].kind, plat_msg_focus_gained);
  EXPECT_EQ(s.shots.at(0), (std::pair<int, std::string>{4, "a"}));
  EXPECT_EQ(s.ticks.at(0), 1000);
  EXPECT_EQ(s.ticks.at(5), 166);
  EXPECT_EQ(s.end_frame, 5);
  ASSERT_EQ(shot_parse("wait 2\nkey esc\nkey enter\nkey backspace\nkey space\nkey q\nkey ~\n", s, error), 0) << error;
  const int keys[] = {plat_key_escape, plat_key_enter, plat_key_backspace, ' ', 'q', '~'};
  ASSERT_EQ(s.events.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s.events[i].frame, 2);  // keys stay on their frame
    EXPECT_EQ(s.events[i].kind, plat_msg_key);
    EXPECT_EQ(s.events[i].x, keys[i]);
  }
  for (const char* bad : {"jump 1\n", "wait\n", "tap 10\n", "tap 240 0\n", "wait 3 4\n", "shot\n", "ticks -1\n",
                          "key\n", "key ab\n", "key escape\n", "focus\n", "focus away\n"}) {
    EXPECT_EQ(shot_parse(bad, s, error), -1) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos) << bad;
  }
}

// A level file shot from its first frame (talvex-shot --level): the level
// on the play screen from the start, never the logo, and its rope cut as in
// the game.
TEST_F(Game, ALevelFileIsShotFromItsFirstFrame) {
  const std::string level = dirs.root + "/mine.txt";
  std::ofstream(level) << "title Mine\npin top at 60 40\nblue ball b at 60 100\nblue pot pot at 120 250\n"
                          "rope r from top to b slack -3.3\n";
  shot_script script;
  std::string error;
  ASSERT_EQ(shot_parse("wait 1\nshot first\nwait 40\nshot hanging\ntap 60 70\nwait 2\ntap 210 290\nwait 60\nshot fallen\n", script,
                       error),
            0)
      << error;
  const shot_run_result r = shot_run(script, dirs.pack_dir, dirs.data_dir, {}, level);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(data_exists("save.000")) << "a level file plays outside every profile";
  const shot_run_result game = run("wait 1\nshot first\n");
  ASSERT_EQ(game.shots.at("first").size(), r.shots.at("first").size());
  EXPECT_NE(r.shots.at("first"), game.shots.at("first")) << "the level's first frame is the game's";
  EXPECT_NE(pixel(r.shots.at("first"), 120, 160), placeholder_colour("Logo_Screen"));
  const uint16_t ball = placeholder_colour("Ball_32_Blue");
  auto ball_near = [&](const std::vector<uint16_t>& frame, int y) {
    int n = 0;
    for (int dy = -10; dy < 10; ++dy)
      for (int dx = -10; dx < 10; ++dx) n += pixel(frame, 60 + dx, y + dy) == ball;
    return n;
  };
  EXPECT_GT(ball_near(r.shots.at("first"), 100), 100) << "the ball hangs from the first frame";
  EXPECT_GT(ball_near(r.shots.at("hanging"), 100), 100);
  EXPECT_EQ(ball_near(r.shots.at("fallen"), 100), 0) << "the tap cut the rope";
}

}  // namespace
