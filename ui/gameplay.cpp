// ui/gameplay.cpp - one level: the ready screen, the play loop with rope
// selection, cutting and the pause menu, the outcome, the fades, and the
// end-of-game screen.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "physics/rope.h"
#include "physics/step.h"
#include "shell/frame.h"
#include "ui/buttons.h"
#include "ui/fade.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"
#include "world/draw.h"
#include "world/world.h"

uint16_t save_buffer[frame_pixels];

namespace {

constexpr int go_ticks = 10000;       // "Text_Go" shows for the first second
constexpr int outcome_hold = 10000;   // taps are ignored this long after the outcome
constexpr int leave_fade = 5000;      // fade when leaving a level
constexpr int level_songs = 4;

void play(zu_packres* sound) {
  if (sound) zu_samp_play(sound);
}

// The pictures of the play loop and of the pause menu, in their lookup order.
namespace play_pic {
enum { text_go, text_success, text_failure, scissors, menu, count };
}
namespace pause_pic {
enum { plank1, red_on, green_on, font_regular, count };
}

const screen_button play_list[] = {
    {play_scissors, 196, 276, 240, 320, play_pic::scissors, 196, 276, false},
    {play_menu, 0, 286, 36, 320, play_pic::menu, 0, 284, true},
};
// The lines are the words "Resume", "Restart" and "Quit" themselves.
const screen_button pause_list[] = {
    {pause_resume, 71, 113, 170, 130, -1, 95, 113, true},
    {pause_restart, 71, 141, 170, 158, -1, 95, 141, false},
    {pause_quit, 71, 169, 170, 186, -1, 105, 169, false},
};

}  // namespace

const button_table play_buttons = {play_list, 2};
const button_table pause_buttons = {pause_list, 3};

int play_clock_advance(play_clock* clock, int dt) {
  clock->elapsed += dt;
  int steps = 0;
  while (clock->elapsed - clock->consumed > play_step_ticks) {
    clock->consumed += play_step_ticks;
    ++steps;
  }
  return steps;
}

int fade_out(int duration) {
  std::memcpy(save_buffer, back_buffer, sizeof save_buffer);
  frame_ticks();
  int elapsed = 0;
  while (elapsed < duration) {
    std::memcpy(back_buffer, save_buffer, sizeof back_buffer);
    fade_frame(fade_to_dark, elapsed, duration);
    present();
    elapsed += frame_ticks();
    if (dispatch_messages() < 0) return -1;
  }
  clear_events();
  return 0;
}

int ready_screen(int music_index) {
  zu_packres* text_ready = getres(type_imag, "Text_Ready");
  zu_packres* snd_ready = getres(type_samp, "snd_Ready");
  if (!text_ready) report_missing("picture", "Text_Ready");
  if (!snd_ready) report_missing("sound", "snd_Ready");
  if (!text_ready || !snd_ready) return -10;
  getobject(text_ready);

  std::memcpy(save_buffer, back_buffer, sizeof save_buffer);
  frame_ticks();
  int shown = 0;
  bool song_started = false;
  bool sound_played = false;
  while (shown < 40000) {
    if (shown <= 10000) {
      // The previous screen and its music fade out over one second.
      std::memcpy(back_buffer, save_buffer, sizeof back_buffer);
      fade_frame(fade_to_dark, shown, 10000);
    } else if (shown > 30000) {
      // The level fades in with its music during the fourth second.
      if (!song_started) {
        char song[32];
        std::snprintf(song, sizeof song, "Music_%d", music_index + 1);
        zu_midi_play(getres(type_midi, song));
        song_started = true;
      }
      draw_world(back_buffer, 0);
      fade_frame(fade_from_dark, shown - 30000, 10000);
    }
    if (shown > 10000) {
      if (!sound_played) {
        zu_samp_play(snd_ready);
        sound_played = true;
      }
      put_picture(text_ready, 40, 113, key_mode);
    }
    present();
    shown += frame_ticks();
    if (dispatch_messages() < 0) return -1;
  }
  clear_events();
  return 0;
}

int pause_menu() {
  using namespace pause_pic;
  static const char* const names[count] = {"Plank1", "Button_Red_On", "Button_Green_On",
                                           "Font_Regular"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  dim_half();  // the frozen game stays visible, dimmed, behind the menu
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();  // keeps the clock current: the game won't catch up this time
    put_picture(pic[plank1], 0, 96, copy_mode);
    use_large_font(pic[font_regular]);
    static const char* const lines[] = {"Resume", "Restart", "Quit"};
    for (int i = 0; i < pause_buttons.count; ++i) {
      const screen_button& b = pause_buttons.buttons[i];
      put_text(b.draw_x, b.draw_y, lines[i]);
    }
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      key_as_tap(plat_key_escape, cancel_button(pause_buttons), &code, &x, &y);  // Resume
      if (code != stylus_down) continue;
      const screen_button* b = button_at(pause_buttons, x, y);
      if (b) {
        play_sound("snd_OK");
        return b->action;
      }
    }
    if (leave) return -10;
  }
}

int endgame_screen() {
  endgame_shown = 1;
  zu_packres* picture = getres(type_imag, "Endgame");
  if (!picture) {
    report_missing("picture", "Endgame");
    return -10;
  }
  zu_midi_play(getres(type_midi, "Music_End"));
  // The last level's fade-out left the music silent; the closing song is
  // meant to be heard.
  zu_music_volume(65536);
  getobject(picture);
  clear_events();
  frame_ticks();
  int total = 0;
  for (;;) {
    total += frame_ticks();
    put_picture(picture, 0, 0, copy_mode);
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code == stylus_up && total > 20000) return 1;
    }
    if (leave) return -1;
  }
}

namespace {

// Looks up the pictures of play (in play_pic order) and the rope selection
// picture, and decodes them. Returns false after naming every one missing.
bool find_play_pictures(zu_packres* (&pic)[play_pic::count], zu_packres*& selection_image) {
  static const char* const names[play_pic::count] = {"Text_Go", "Text_Success", "Text_Failure",
                                                     "Button_Scissors", "Button_Menu"};
  bool missing = false;
  for (int i = 0; i < play_pic::count; ++i) {
    pic[i] = getres(type_imag, names[i]);
    if (!pic[i]) {
      report_missing("picture", names[i]);
      missing = true;
    }
  }
  selection_image = getres(type_imag, "Rope_Selection");
  if (!selection_image) report_missing("picture", "Rope_Selection");
  if (missing || !selection_image) return false;
  for (zu_packres* p : pic) getobject(p);
  return true;
}

}  // namespace

int play_level(int level) {
  using namespace play_pic;
  zu_packres* pic[count];
  zu_packres* selection_image = nullptr;
  if (!find_play_pictures(pic, selection_image)) return -10;
  zu_packres* snd_cut = getres(type_samp, "snd_Cut_Rope");
  zu_packres* snd_success = getres(type_samp, "snd_Success");
  zu_packres* snd_die = getres(type_samp, "snd_Die");

  frame_ticks();
  if (load_level(level, nullptr, 0) != 0) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%d", level);
    report_missing("level", name);
    return -10;
  }
  level_outcome = 0;

  if (ready_screen((level - 1) % level_songs) != 0) return -10;

  clear_events();
  frame_ticks();
  play_clock clock = {0, 0};
  int outcome_time = 0;
  int selected = -1;
  for (;;) {
    const int steps = play_clock_advance(&clock, frame_ticks());
    for (int i = 0; i < steps; ++i) world_step(0);
    const int elapsed = clock.elapsed;

    draw_world(back_buffer, 0);
    if (elapsed < go_ticks) put_picture(pic[text_go], 75, 115, key_mode);
    if (level_outcome == -1)
      put_picture(pic[text_failure], 12, 115, key_mode);
    else if (level_outcome == 1)
      put_picture(pic[text_success], 25, 115, key_mode);
    if (level_outcome != 0 && outcome_time == 0) {
      zu_music_volume(0);
      play(level_outcome == 1 ? snd_success : snd_die);
      outcome_time = elapsed;
    }
    if (selected >= 0) {
      if (ropes[selected]) {
        draw_button(play_buttons.buttons[play_scissors], pic);
        draw_rope_highlight(ropes[selected], back_buffer, selection_image);
      } else {
        selected = -1;  // the rope went with a deleted node
      }
    }
    draw_button(play_buttons.buttons[play_menu], pic);
    present();
    const bool quit = pump_messages() < 0;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      // Esc during play is the menu button.
      if (outcome_time == 0) key_as_tap(plat_key_escape, cancel_button(play_buttons), &code, &x, &y);
      if (code != stylus_down) continue;
      if (outcome_time != 0) {
        if (elapsed - outcome_time > outcome_hold) {
          fade_out(leave_fade);
          return level_outcome;
        }
        continue;
      }
      const screen_button* b = button_at(play_buttons, x, y);
      if (b && b->action == play_scissors && selected < 0) b = nullptr;  // no scissors shown
      if (b && b->action == play_scissors) {
        if (ropes[selected]) {
          play(snd_cut);
          delete_rope_slot(selected);
          selected = -1;
        }
      } else if (b && b->action == play_menu) {
        const int choice = pause_menu();
        if (choice == 1) return 0;
        if (choice == 2) {
          fade_out(leave_fade);
          return -1;
        }
        if (choice != 0) return -10;
      } else {
        selected = rope_pick(x, y);
        if (selected >= 0) play_sound("snd_SelectRope");
      }
    }
    if (quit) return -10;
  }
}
