// Single screens run on the headless backend with a scripted stylus: quit
// and missing-picture results, the name entry keyboard, the options screen,
// the pause menu, the fades and the play loop's clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/synth.h"
#include "pack/registry.h"
#include "platform/headless.h"
#include "base/log.h"
#include "shell/frame.h"
#include "tests/ui/ui_support.h"
#include "ui/buttons.h"
#include "ui/fade.h"
#include "ui/profile.h"
#include "ui/screens.h"
#include "world/world.h"

namespace {

// Keeps the frames presented at the requested indices.
struct frame_keeper {
  std::set<int> wanted;
  std::map<int, std::vector<uint16_t>> frames;
  static void hook(int frame, const uint16_t* pixels, void* user) {
    auto* k = static_cast<frame_keeper*>(user);
    if (pixels && k->wanted.count(frame)) k->frames[frame].assign(pixels, pixels + frame_pixels);
  }
  void install() { headless_set_frame_hook(hook, this); }
};

// Every audio block with the number of frames presented when it was made.
struct audio_keeper {
  std::vector<std::pair<int, std::vector<int16_t>>> blocks;
  static void sink(const int16_t* block, int count, void* user) {
    static_cast<audio_keeper*>(user)->blocks.emplace_back(headless_frame_count(),
                                                          std::vector<int16_t>(block, block + count));
  }
  void install() { headless_set_audio_sink(sink, this); }
  // Whether any block made during frames [from, to) holds a non-zero sample.
  bool sound_between(int from, int to) const {
    for (const auto& [frame, b] : blocks)
      if (frame >= from && frame < to)
        for (int16_t s : b)
          if (s != 0) return true;
    return false;
  }
  bool any_block_between(int from, int to) const {
    for (const auto& [frame, b] : blocks)
      if (frame >= from && frame < to) return true;
    return false;
  }
};

// A new tape for the next run of a screen in the same test (the stylus
// flag of the frame services goes back to up, too).
void restart_tape() {
  char exe[1024], user[1024];
  plat_exe_dir(exe, sizeof exe);
  plat_user_dir(user, sizeof user);
  headless_reset();
  headless_set_exe_dir(exe);
  headless_set_user_dir(user);
  frame_services_reset();
}

void tap(int frame, int x, int y) {
  headless_script(frame, plat_msg_stylus_down, x, y);
  headless_script(frame + 1, plat_msg_stylus_up, x, y);
}

// Taps the middle of a screen's button.
void press(int frame, button_table table, int action) {
  int x, y;
  button_centre(table.buttons[action], &x, &y);
  tap(frame, x, y);
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_stderr(false);
    write_test_pack(dirs.pack_dir, skip_);
    open_resources(dirs);
  }
  void TearDown() override {
    headless_set_frame_hook(nullptr, nullptr);
    headless_set_audio_sink(nullptr, nullptr);
    close_resources();
    log_set_stderr(true);
  }
  ui_dirs dirs;
  std::string skip_;
};

const char one_line[] = "Really Quit?\0";

struct quit_case {
  const char* screen;
  std::function<int()> run;
  int result;
};

TEST_F(Screens, QuitMessageGivesEachScreensResult) {
  static profile p;
  const quit_case cases[] = {
      {"logo_screen", [] { return logo_screen(); }, -1},
      {"title_screen", [] { return title_screen(); }, 0},
      {"player_select", [] { return player_select(); }, 0},
      {"confirm_dialog", [] { return confirm_dialog(one_line, "YES", "NO"); }, -1},
      {"instructions_screen", [] { return instructions_screen(); }, -10},
      {"name_entry", [] { p = make_profile("", 1); return name_entry(&p); }, 0},
      {"options_screen", [] { p = make_profile("Ann", 1); return options_screen(&p, 0); }, -10},
      {"ready_screen", [] { return ready_screen(0); }, -1},
      {"play_level during the ready screen", [] { return play_level(1); }, -10},
      {"play_level while playing", [] { headless_script(ready_frames + 20, plat_msg_quit); return play_level(1); }, -10},
      {"pause_menu", [] { return pause_menu(); }, -10},
      {"endgame_screen", [] { return endgame_screen(); }, -1},
      {"fade_out", [] { return fade_out(5000); }, -1},
  };
  for (const quit_case& c : cases) {
    restart_tape();
    headless_set_exe_dir(dirs.pack_dir);
    headless_set_user_dir(dirs.data_dir);
    if (std::string(c.screen) != "play_level while playing") headless_script(3, plat_msg_quit);
    EXPECT_EQ(c.run(), c.result) << c.screen;
    EXPECT_EQ(headless_script_pending(), 0) << c.screen;
  }
}

TEST_F(Screens, EndOfGameMusicPlaysAtFullVolume) {
  zu_music_volume(0);  // where the last level's fade-out leaves it
  headless_script(3, plat_msg_quit);
  EXPECT_EQ(endgame_screen(), -1);
  EXPECT_EQ(master_volume, 256);
}

TEST_F(Screens, QuitInsideANestedScreenEndsTheCallers) {
  // Name entry reached from the player select: its quit ends the player select with 0.
  press(2, player_select_buttons, select_choose);  // NEW PLAYER on the empty slot 0
  headless_script(8, plat_msg_quit);
  EXPECT_EQ(player_select(), 0);
  // The options screen reached through SELECT PLAYER: its quit gives -1.
  write_profile_file(dirs.data_dir, 1, make_profile("Bo", 4));
  restart_tape();
  headless_set_user_dir(dirs.data_dir);
  press(2, player_select_buttons, select_slot1);
  press(4, player_select_buttons, select_choose);  // SELECT PLAYER
  headless_script(10, plat_msg_quit);
  EXPECT_EQ(player_select(), -1);
}

struct missing_case {
  const char* picture;
  std::function<int()> run;
};

TEST(ScreensMissing, AMissingPictureOrSoundEndsTheScreenWithMinus10) {
  log_set_stderr(false);
  static profile p;
  const missing_case cases[] = {
      {"Logo_Screen", [] { return logo_screen(); }},
      {"Title_Layer3", [] { return title_screen(); }},
      {"Button_Back", [] { return player_select(); }},
      {"Plank2", [] { return confirm_dialog(one_line, "YES", "NO"); }},
      {"Instructions", [] { return instructions_screen(); }},
      {"Button_Red_On", [] { p = make_profile("", 1); return name_entry(&p); }},
      {"Button_Right", [] { p = make_profile("Ann", 1); return options_screen(&p, 0); }},
      {"Rope_Selection", [] { return play_level(1); }},
      {"level_1", [] { return play_level(1); }},
      {"snd_Ready", [] { return ready_screen(0); }},
      {"Button_Green_On", [] { return pause_menu(); }},
      {"Endgame", [] { return endgame_screen(); }},
  };
  for (const missing_case& c : cases) {
    ui_dirs dirs;
    write_test_pack(dirs.pack_dir, c.picture);
    open_resources(dirs);
    headless_script(50, plat_msg_quit);  // in case the screen runs after all
    EXPECT_EQ(c.run(), -10) << c.picture;
    EXPECT_LT(headless_frame_count(), 2) << c.picture;
    close_resources();
  }
  // endgame_screen marks the end of the game even when its picture is missing.
  EXPECT_EQ(endgame_shown, 1);
  screens_reset();
  log_set_stderr(true);
}

TEST_F(Screens, NameEntryKeyboardShiftBackspaceAndDone) {
  profile p = make_profile("", 7);
  const int key_a_x = 12, key_a_y = 117 + 2 * 24 + 12;
  int f = 2;
  press(f, name_entry_buttons, entry_done), f += 2;  // with an empty name: nothing
  tap(f, 200, 220), f += 2;  // backspace on an empty name: nothing
  tap(f, 12, 116), f += 2;   // just above the keyboard
  tap(f, 12, 237), f += 2;   // just below it
  for (int i = 0; i < 25; ++i) tap(f, key_a_x, key_a_y), f += 2;  // 25 typed, 24 kept
  tap(f, 200, 220), f += 2;  // backspace
  tap(f, 150, 220), f += 2;  // shift on
  tap(f, 12, 117 + 24 + 12), f += 2;  // Q
  tap(f, 150, 220), f += 2;  // shift off
  tap(f, 12, 117), f += 2;   // "1", but the name is full again
  press(f, name_entry_buttons, entry_done), f += 2;
  headless_script(f + 10, plat_msg_quit);
  EXPECT_EQ(name_entry(&p), 1);
  EXPECT_STREQ(p.name, "aaaaaaaaaaaaaaaaaaaaaaaQ");
  EXPECT_EQ(p.highest_level, 1);
  EXPECT_LT(headless_frame_count(), f + 2);
}

TEST_F(Screens, NameEntryEdgeKeysAndASpacesOnlyName) {
  struct key_case {
    int x, y;
    bool shifted;
    const char* typed;
  } const cases[] = {
      {0, 117, false, "1"}, {0, 117, true, "!"}, {10, 220, false, " "},
      {239, 212, false, "/"}, {200, 189, true, ">"}, {80, 150, false, "r"},
  };
  for (const key_case& c : cases) {
    restart_tape();
    profile p = make_profile("", 1);
    int f = 2;
    if (c.shifted) tap(f, 150, 220), f += 2;
    tap(f, c.x, c.y), f += 2;
    press(f, name_entry_buttons, entry_done), f += 2;
    headless_script(f + 10, plat_msg_quit);
    EXPECT_EQ(name_entry(&p), 1) << c.x << "," << c.y;
    EXPECT_STREQ(p.name, c.typed) << c.x << "," << c.y;
  }
}

TEST_F(Screens, KeysSoundButAnEmptyDoneAndTheInstructionsAreSilent) {
  audio_keeper audio;
  audio.install();
  zu_music_enable(0);  // only the effects are heard
  profile p = make_profile("", 1);
  press(2, name_entry_buttons, entry_done);  // with an empty name: silent
  tap(30, 200, 220);   // backspace on the empty name: still a key press
  tap(60, 12, 177);    // a
  press(90, name_entry_buttons, entry_done);
  headless_script(200, plat_msg_quit);
  EXPECT_EQ(name_entry(&p), 1);
  for (int i = 0; i < 20; ++i) present();  // the blocks that carry DONE's sound
  EXPECT_FALSE(audio.sound_between(0, 28));
  EXPECT_TRUE(audio.sound_between(29, 40));
  EXPECT_TRUE(audio.sound_between(59, 70));
  EXPECT_TRUE(audio.sound_between(89, 100));
  // The instructions' button answers without a sound.
  audio.blocks.clear();
  press(headless_frame_count() + 5, instructions_buttons, instructions_done);
  const int from = headless_frame_count();
  EXPECT_EQ(instructions_screen(), 1);
  for (int i = 0; i < 20; ++i) present();
  EXPECT_TRUE(audio.any_block_between(from, from + 30));
  EXPECT_FALSE(audio.sound_between(from, from + 30));
  zu_music_enable(1);
}

void key(int frame, int k) { headless_script(frame, plat_msg_key, k); }

TEST_F(Screens, EscEnterAndTheirButtons) {
  static profile p;
  const int r = ready_frames + 15;
  struct key_case {
    const char* what;
    std::function<void()> script;
    std::function<int()> run;
    int result;
  } const cases[] = {
      {"Esc is NO", [] { key(2, plat_key_escape); }, [] { return confirm_dialog(one_line, "YES", "NO"); }, 0},
      {"Enter is YES", [] { key(2, plat_key_enter); }, [] { return confirm_dialog(one_line, "YES", "NO"); }, 1},
      {"no NO button: Esc does nothing", [] { key(2, plat_key_escape); },
       [] { return confirm_dialog(one_line, "OK", nullptr); }, -1},
      {"no YES button: Enter does nothing", [] { key(2, plat_key_enter); },
       [] { return confirm_dialog(one_line, nullptr, "BACK"); }, -1},
      {"other keys do nothing in the dialog", [] { key(2, 'y'); key(2, plat_key_backspace); },
       [] { return confirm_dialog(one_line, "YES", "NO"); }, -1},
      {"Esc leaves the instructions", [] { key(2, plat_key_escape); }, [] { return instructions_screen(); }, 1},
      {"Enter leaves the instructions", [] { key(2, plat_key_enter); }, [] { return instructions_screen(); }, 1},
      {"Esc is BACK in the options", [] { key(2, plat_key_escape); },
       [] { p = make_profile("Ann", 3); return options_screen(&p, 0); }, 0},
      {"Esc resumes from the pause menu", [] { key(2, plat_key_escape); }, [] { return pause_menu(); }, 0},
      {"Esc is BACK in the player select, Enter confirms the quit",
       [] { key(2, plat_key_escape); key(6, plat_key_enter); }, [] { return player_select(); }, -1},
      {"Esc then NO stays in the player select",
       [] { key(2, plat_key_escape); key(6, plat_key_escape); }, [] { return player_select(); }, 0},
      {"Esc in play opens the pause menu (then Restart)",
       [r] { key(r, plat_key_escape); tap(r + 4, 100, 150); }, [] { return play_level(1); }, 0},
      {"Esc in the menu, Esc again, then the level is won",
       [r] {
         key(r, plat_key_escape);
         key(r + 4, plat_key_escape);
         tap(r + 8, rope_tap_x, rope_tap_y);
         tap(r + 10, scissors_x, scissors_y);
         tap(r + 320, 120, 160);
       },
       [] { return play_level(1); }, 1},
  };
  for (const key_case& c : cases) {
    restart_tape();
    c.script();
    headless_script(r + 400, plat_msg_quit);
    EXPECT_EQ(c.run(), c.result) << c.what;
  }
}

TEST_F(Screens, NameEntryTypedKeys) {
  struct typed_case {
    std::vector<int> keys;
    int result;
    const char* name;
  } const cases[] = {
      {{'A', 'n', 'n', plat_key_enter}, 1, "Ann"},
      {{'B', 'o', ' ', '1', ':', plat_key_backspace, plat_key_backspace, 'x', plat_key_enter}, 1, "Bo x"},
      {{plat_key_enter, plat_key_backspace, 'Z', plat_key_enter}, 1, "Z"},  // an empty name is not DONE
      {{'~', '"', '\\', '{', 'q', plat_key_enter}, 1, "q"},                // only what the keyboard has
      {{'A', 'n', plat_key_escape}, 2, ""},                                // Esc cancels and forgets
      {std::vector<int>(30, 'w'), 0, "wwwwwwwwwwwwwwwwwwwwwwww"},           // 24 kept; then the quit
  };
  for (const typed_case& c : cases) {
    restart_tape();
    profile p = make_profile("", 9);
    int f = 2;
    for (int k : c.keys) key(f++, k);
    headless_script(f + 10, plat_msg_quit);
    EXPECT_EQ(name_entry(&p), c.result) << c.name;
    EXPECT_STREQ(p.name, c.name);
    EXPECT_EQ(p.highest_level, 1);
  }
}

TEST_F(Screens, OptionsArrowsStayWithinOneAndTheHighestLevel) {
  frame_keeper frames;
  int f = 2;
  frames.wanted.insert(1);  // L = 3 at entry (the taps of frame 2 show from frame 2 on)
  for (int i = 0; i < 5; ++i) press(f, options_buttons, options_level_down), f += 2;
  frames.wanted.insert(f + 1);  // L = 1
  const int at_one = f + 1;
  f += 2;
  press(f, options_buttons, options_level_up), f += 2;
  frames.wanted.insert(f + 1);  // L = 2
  const int at_two = f + 1;
  f += 2;
  for (int i = 0; i < 5; ++i) press(f, options_buttons, options_level_up), f += 2;
  frames.wanted.insert(f + 1);  // L = 3 again
  const int at_three = f + 1;
  f += 2;
  press(f, options_buttons, options_back);
  headless_script(f + 10, plat_msg_quit);
  frames.install();
  profile p = make_profile("Ann", 3);
  EXPECT_EQ(options_screen(&p, 0), 0);
  ASSERT_EQ(frames.frames.size(), 4u);
  EXPECT_EQ(frames.frames[1], frames.frames[at_three]);
  EXPECT_NE(frames.frames[1], frames.frames[at_one]);
  EXPECT_NE(frames.frames[at_two], frames.frames[at_one]);
  EXPECT_NE(frames.frames[at_two], frames.frames[at_three]);

  // A new player's screen at entry is the L = 1 frame; its arrows change nothing.
  restart_tape();
  frame_keeper fresh;
  fresh.wanted = {2, 9};
  press(3, options_buttons, options_level_down);
  press(5, options_buttons, options_level_up);
  press(12, options_buttons, options_back);
  fresh.install();
  profile q = make_profile("Ann", 1);
  EXPECT_EQ(options_screen(&q, 0), 0);
  EXPECT_EQ(fresh.frames[2], frames.frames[at_one]);
  EXPECT_EQ(fresh.frames[9], frames.frames[at_one]);
}

TEST_F(Screens, PlayerSelectKeepsALongNameClearOfItsLevel) {
  // Slot 0 (row 105) holds a name of the full 24 characters; "LEVEL 50"
  // starts at x 122. The name stops short of it, with a gap.
  write_profile_file(dirs.data_dir, 0, make_profile("WWWWWWWWWWWWWWWWWWWWWWWW", 50));
  write_profile_file(dirs.data_dir, 1, make_profile("Ann", 2));
  frame_keeper frames;
  frames.wanted.insert(3);
  headless_script(6, plat_msg_quit);
  frames.install();
  EXPECT_EQ(player_select(), 0);
  ASSERT_EQ(frames.frames.size(), 1u);
  const std::vector<uint16_t>& f = frames.frames[3];
  const uint16_t ink = 0xFFFF;  // the test pack's small font
  for (int row : {105, 129}) {
    const int y = row + 2 + 4;
    auto inked = [&](int x0, int x1) {
      int n = 0;
      for (int x = x0; x < x1; ++x) n += f[static_cast<size_t>(y * 240 + x)] == ink;
      return n;
    };
    EXPECT_GT(inked(22, 118), 0) << "row " << row << ": the name";
    EXPECT_EQ(inked(118, 122), 0) << "row " << row << ": the name runs into its level";
    EXPECT_GT(inked(122, 186), 0) << "row " << row << ": the level";
  }
}

struct table_case {
  const char* screen;
  button_table table;
  int cancel;  // the action of its Back/Cancel button, -1 for none
};

const table_case every_table[] = {
    {"player_select", player_select_buttons, select_back},
    {"confirm_dialog", dialog_buttons, dialog_no},
    {"instructions_screen", instructions_buttons, instructions_done},
    {"name_entry", name_entry_buttons, -1},
    {"options_screen", options_buttons, options_back},
    {"pause_menu", pause_buttons, pause_resume},
    {"play_level", play_buttons, play_menu},
};

TEST(ButtonTables, EachButtonOwnsItsRectangleAndSitsAtItsActionsIndex) {
  for (const table_case& c : every_table) {
    SCOPED_TRACE(c.screen);
    ASSERT_GT(c.table.count, 0);
    for (int i = 0; i < c.table.count; ++i) {
      const screen_button& b = c.table.buttons[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(b.action, i);  // the screens index their tables by action
      EXPECT_GE(b.left, 0);
      EXPECT_GE(b.top, 0);
      EXPECT_LT(b.left, b.right);
      EXPECT_LT(b.top, b.bottom);
      EXPECT_LE(b.right, frame_width);
      EXPECT_LE(b.bottom, frame_height);
      // Its four inside corners hit it and no other button (no overlaps);
      // the pixels just past its right and bottom edges do not.
      for (int x : {b.left, b.right - 1})
        for (int y : {b.top, b.bottom - 1}) EXPECT_EQ(button_at(c.table, x, y), &b) << x << "," << y;
      int cx, cy;
      button_centre(b, &cx, &cy);
      EXPECT_EQ(button_at(c.table, cx, cy), &b);
      const screen_button* right = button_at(c.table, b.right, b.top);
      const screen_button* below = button_at(c.table, b.left, b.bottom);
      EXPECT_NE(right, &b);
      EXPECT_NE(below, &b);
    }
    const screen_button* cancel = cancel_button(c.table);
    if (c.cancel < 0)
      EXPECT_EQ(cancel, nullptr);
    else
      EXPECT_EQ(cancel, &c.table.buttons[c.cancel]);
  }
}

struct drawn_case {
  int action;
  const char* picture;
};

TEST_F(Screens, ButtonsAreDrawnWhereTheirTablesPutThem) {
  // Player select at entry (slot 0 selected) and the options screen with
  // music and effects on: each button's picture shows at its table place.
  const drawn_case select[] = {
      {select_slot0, "Button_Blue_On"}, {select_slot1, "Button_Blue_Off"},
      {select_slot3, "Button_Blue_Off"}, {select_delete, "Button_Red_On"},
      {select_choose, "Button_Green_On"}, {select_back, "Button_Back"},
  };
  const drawn_case options[] = {
      {options_music, "Button_Blue_On"},  {options_effects, "Button_Blue_On"},
      {options_level_down, "Button_Left"}, {options_level_up, "Button_Right"},
      {options_back, "Button_Red_On"},    {options_begin, "Button_Green_On"},
  };
  frame_keeper frames;
  frames.wanted.insert(3);
  frames.install();
  headless_script(6, plat_msg_quit);
  EXPECT_EQ(player_select(), 0);
  ASSERT_EQ(frames.frames.count(3), 1u);
  for (const drawn_case& d : select) {
    const screen_button& b = player_select_buttons.buttons[d.action];
    EXPECT_EQ(frames.frames[3].at(static_cast<size_t>((b.draw_y + 1) * frame_width + b.draw_x + 1)),
              placeholder_colour(d.picture))
        << "player select " << d.action;
  }
  restart_tape();
  frames.frames.clear();
  frames.install();
  headless_script(6, plat_msg_quit);
  game_settings.music_off = 0;
  game_settings.effects_off = 0;
  profile p = make_profile("Ann", 1);
  EXPECT_EQ(options_screen(&p, 0), -10);
  ASSERT_EQ(frames.frames.count(3), 1u);
  for (const drawn_case& d : options) {
    const screen_button& b = options_buttons.buttons[d.action];
    EXPECT_EQ(frames.frames[3].at(static_cast<size_t>((b.draw_y + 1) * frame_width + b.draw_x + 1)),
              placeholder_colour(d.picture))
        << "options " << d.action;
  }
}

TEST_F(Screens, OptionsSwitchesReachTheAudioLayer) {
  audio_keeper audio;
  audio.install();
  game_settings = {514, 0, 0};
  zu_midi_play(getres(type_midi, "Music_Title"));
  // Music plays from the start; at 60 music off, at 62 effects off (its own
  // snd_OK is cut with it); at 160 music on again; BACK at 260.
  press(60, options_buttons, options_music);
  press(62, options_buttons, options_effects);
  press(160, options_buttons, options_music);
  press(260, options_buttons, options_back);
  headless_script(280, plat_msg_quit);
  profile p = make_profile("Ann", 1);
  EXPECT_EQ(options_screen(&p, 0), 0);
  EXPECT_EQ(game_settings.music_off, 0);
  EXPECT_EQ(game_settings.effects_off, 1);
  EXPECT_TRUE(audio.sound_between(10, 60));
  ASSERT_TRUE(audio.any_block_between(70, 160));
  EXPECT_FALSE(audio.sound_between(70, 160));  // within one block both are off
  EXPECT_TRUE(audio.sound_between(170, 260));
  zu_sfx_enable(1);
}

TEST_F(Screens, PauseMenuResumeRestartAndQuit) {
  const int r = ready_frames + 15;
  {  // Resume (after two taps that miss), then the level is won as usual.
    restart_tape();
    press(r, play_buttons, play_menu);
    tap(r + 4, 100, 130);  // just below Resume: nothing
    tap(r + 6, 70, 120);   // just left of it: nothing
    tap(r + 8, 100, 129);  // Resume
    tap(r + 12, rope_tap_x, rope_tap_y);
    tap(r + 14, scissors_x, scissors_y);
    tap(r + 320, 120, 160);
    headless_script(r + 400, plat_msg_quit);
    EXPECT_EQ(play_level(1), 1);
  }
  {  // Restart returns at once.
    restart_tape();
    press(r, play_buttons, play_menu);
    press(r + 4, pause_buttons, pause_restart);
    headless_script(r + 40, plat_msg_quit);
    EXPECT_EQ(play_level(1), 0);
    EXPECT_LT(headless_frame_count(), r + 10);
  }
  {  // Quit fades out over 5000 ticks and gives -1.
    restart_tape();
    press(r, play_buttons, play_menu);
    press(r + 4, pause_buttons, pause_quit);
    headless_script(r + 100, plat_msg_quit);
    EXPECT_EQ(play_level(1), -1);
    const int frames = headless_frame_count();
    EXPECT_GE(frames, r + 5 + 5000 / 166);
    EXPECT_LT(frames, r + 5 + 5000 / 166 + 4);
  }
}

TEST_F(Screens, MenuAndScissorsHitAreas) {
  const int r = ready_frames + 15;
  {  // (196, 276) with the rope selected cuts it, and the level is won.
    restart_tape();
    tap(r, scissors_x, scissors_y);  // nothing selected: a plain rope pick
    tap(r + 2, rope_tap_x, rope_tap_y);
    tap(r + 4, 196, 276);
    tap(r + 320, 120, 160);
    headless_script(r + 400, plat_msg_quit);
    EXPECT_EQ(play_level(1), 1);
  }
  {  // (195, 300) is no scissors tap, (35, 285) and (36, 300) no menu tap:
     // the taps at Restart's place that follow them are rope picks too.
    restart_tape();
    tap(r, rope_tap_x, rope_tap_y);
    tap(r + 2, 195, 300);
    tap(r + 4, 35, 285);
    tap(r + 6, 100, 150);
    tap(r + 8, 36, 300);
    tap(r + 10, 100, 150);
    headless_script(r + 200, plat_msg_quit);
    EXPECT_EQ(play_level(1), -10);
    EXPECT_EQ(level_outcome, 0);
    ASSERT_GT(rope_count, 0);
    EXPECT_NE(ropes[0], nullptr);
  }
  {  // (35, 286) opens the menu.
    restart_tape();
    tap(r, 35, 286);
    tap(r + 2, 100, 150);
    headless_script(r + 200, plat_msg_quit);
    EXPECT_EQ(play_level(1), 0);
  }
}

namespace success_probe {
std::vector<uint16_t> pixels;  // per frame, a pixel inside "Text_Success"
void hook(int frame, const uint16_t* px, void*) {
  if (static_cast<int>(pixels.size()) <= frame) pixels.resize(frame + 1, 0);
  if (px) pixels[frame] = px[(115 + 10) * 240 + 25 + 100];
}
}  // namespace success_probe

TEST_F(Screens, TapsAfterTheOutcomeWaitTenThousandTicks) {
  // First find the frame that first shows the outcome.
  const int r = ready_frames + 15;
  tap(r, rope_tap_x, rope_tap_y);
  tap(r + 2, scissors_x, scissors_y);
  success_probe::pixels.clear();
  headless_set_frame_hook(success_probe::hook, nullptr);
  headless_script(r + 400, plat_msg_quit);
  EXPECT_EQ(play_level(1), -10);
  EXPECT_EQ(level_outcome, 1);
  const uint16_t success = placeholder_colour("Text_Success");
  int won = -1;
  for (int i = 0; i < static_cast<int>(success_probe::pixels.size()); ++i)
    if (success_probe::pixels[i] == success) {
      won = i;
      break;
    }
  ASSERT_GT(won, r);
  // A tap 60 frames (9960 ticks) after it is ignored; 61 frames (10126
  // ticks) after it fades out over 31 frames and returns 1.
  restart_tape();
  tap(r, rope_tap_x, rope_tap_y);
  tap(r + 2, scissors_x, scissors_y);
  tap(won + 61, 120, 160);
  tap(won + 62, 120, 160);
  headless_script(won + 200, plat_msg_quit);
  EXPECT_EQ(play_level(1), 1);
  EXPECT_EQ(headless_frame_count(), won + 62 + 31);
}

TEST_F(Screens, FadeOutShowsFiveLevelsAndEmptiesTheQueue) {
  std::vector<uint16_t> shown;
  headless_set_frame_hook(
      [](int, const uint16_t* px, void* user) { static_cast<std::vector<uint16_t>*>(user)->push_back(px[0]); },
      &shown);
  headless_set_ticks_per_frame(1000);
  for (uint16_t& p : back_buffer) p = 0xFFFF;
  tap(2, 10, 10);
  EXPECT_EQ(fade_out(5000), 0);
  std::vector<uint16_t> expect;
  for (int level : {256, 205, 154, 103, 52}) {
    const uint16_t r = static_cast<uint16_t>((31 * level) >> 8), g = static_cast<uint16_t>((63 * level) >> 8),
                   b = static_cast<uint16_t>((31 * level) >> 8);
    expect.push_back(static_cast<uint16_t>(r << 11 | g << 5 | b));
  }
  EXPECT_EQ(shown, expect);
  int code, x, y;
  EXPECT_EQ(pop_event(&code, &x, &y), 0);

  shown.clear();
  push_event(stylus_down, 1, 1);
  EXPECT_EQ(fade_out(0), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(pop_event(&code, &x, &y), 0);
}

TEST(Fade, ShadeFallsOrRisesWithTimeAndStaysInRange) {
  struct shade_case {
    fade_way way;
    int elapsed, duration, shade;
  } const cases[] = {
      {fade_to_dark, 0, 5000, 256},    {fade_to_dark, 1000, 5000, 205}, {fade_to_dark, 4999, 5000, 1},
      {fade_to_dark, 5000, 5000, 0},   {fade_to_dark, 9000, 5000, 0},   {fade_from_dark, 0, 10000, 0},
      {fade_from_dark, 166, 10000, 4}, {fade_from_dark, 5000, 10000, 128},
      {fade_from_dark, 10000, 10000, 256}, {fade_from_dark, 12000, 10000, 256},
  };
  for (const shade_case& c : cases)
    EXPECT_EQ(fade_shade(c.way, c.elapsed, c.duration), c.shade)
        << (c.way == fade_to_dark ? "to dark " : "from dark ") << c.elapsed << "/" << c.duration;
}

TEST(PlayClock, StepsOncePer166TicksKeepingTheRest) {
  struct clock_case {
    int backlog, dt, steps, pending;
  } const cases[] = {
      {100, 500, 3, 102}, {100, 66, 0, 166}, {0, 166, 0, 166}, {0, 167, 1, 1},
      {0, 10000, 60, 40}, {166, 10000, 61, 40},
  };
  for (const clock_case& c : cases) {
    play_clock clock{1000 + c.backlog, 1000};
    EXPECT_EQ(play_clock_advance(&clock, c.dt), c.steps) << c.backlog << "+" << c.dt;
    EXPECT_EQ(clock.elapsed, 1000 + c.backlog + c.dt);
    EXPECT_EQ(clock.elapsed - clock.consumed, c.pending) << c.backlog << "+" << c.dt;
  }
}

}  // namespace
