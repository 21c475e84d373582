// ui/options.cpp - "Game Options": level choice, music and effect switches,
// BACK, and BEGIN, which plays levels and stores the progress.
#include "audio/audio.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "shell/frame.h"
#include "ui/buttons.h"
#include "ui/fade.h"
#include "ui/profile.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"

namespace {

// BEGIN plays only while the chosen level is at most this. Winning level 50 moves the level to 51,
// which ends the game.
constexpr int last_level = 50;
// The fade-in after a return from play lasts this many ticks. The fade counter runs from 1 past
// this value and is then reset to 0.
constexpr int fade_in_ticks = 5000;

// These values index both `names` and `pic`, and `count` sizes both arrays. The order here must
// match the order of `names`.
enum {
  menu_background, plank1, plank2, layer2, blue_off, blue_on, red_on, green_on, left, right,
  font_regular, font_small, count
};

// The switches show blue_on or blue_off by their state.
const screen_button list[] = {
    {options_music, 0, 153, 100, 170, blue_on, 4, 153, false},
    {options_effects, 0, 177, 100, 194, blue_on, 4, 177, false},
    {options_level_down, 56, 118, 73, 135, left, 58, 120, false},
    {options_level_up, 168, 118, 185, 135, right, 170, 120, false},
    {options_back, 0, 214, 100, 231, red_on, 4, 215, true},
    {options_begin, 191, 214, 240, 231, green_on, 222, 215, false},
};

}  // namespace

// The drawing code indexes this table by action (b[options_music] and so on). So each entry must
// sit at the position of its action value.
const button_table options_buttons = {list, 6};

int options_screen(profile* p, int slot) {
  static const char* const names[count] = {
      "Menu_Background", "Plank1",        "Plank2",          "Title_Layer2",
      "Button_Blue_Off", "Button_Blue_On", "Button_Red_On",  "Button_Green_On",
      "Button_Left",     "Button_Right",  "Font_Regular",    "Font_Small"};
  zu_packres* pic[count];
  // Nothing is drawn when a picture is missing; lookup_pictures has already reported each missing
  // one.
  if (!lookup_pictures(names, count, pic)) return -10;

  // A profile holding 0 still starts at level 1. After the game is won, highest_level is 51: the
  // screen shows 51, and BEGIN ignores it.
  int level = p->highest_level < 1 ? 1 : p->highest_level;
  int fade = 0;  // ticks into the fade-in; 0 when none runs

  clear_events();
  frame_ticks();
  for (;;) {
    const int dt = frame_ticks();
    // Each frame redraws the whole screen back to front, so nothing from the previous frame needs
    // erasing.
    put_picture(pic[menu_background], 0, 0, copy_mode);
    put_picture(pic[plank2], 0, 62, copy_mode);
    put_picture(pic[plank1], 0, 96, copy_mode);
    put_picture(pic[plank2], 0, 207, copy_mode);
    put_picture(pic[layer2], 0, 262, key_mode);
    use_large_font(pic[font_regular]);
    put_text(4, 69, "Game Options");
    const screen_button* b = options_buttons.buttons;
    draw_button(b[options_level_down], pic);
    draw_button(b[options_level_up], pic);
    draw_text(82, 120, back_buffer, "LEVEL: %d", level);
    use_small_font(pic[font_small]);
    // The labels and switch pictures are read from game_settings every frame, so a toggle shows on
    // the next frame.
    const bool music_off = game_settings.music_off != 0;
    const bool effects_off = game_settings.effects_off != 0;
    put_text(22, 155, music_off ? "MUSIC: OFF" : "MUSIC: ON");
    draw_button_as(b[options_music], pic[music_off ? blue_off : blue_on]);
    put_text(22, 179, effects_off ? "SFX: OFF" : "SFX: ON");
    draw_button_as(b[options_effects], pic[effects_off ? blue_off : blue_on]);
    draw_button(b[options_back], pic);
    put_text(20, 217, "BACK");
    draw_button(b[options_begin], pic);
    put_text(190, 217, "BEGIN");
    // This runs only after BEGIN sets fade to 1. With dt 20 a frame, fade goes 1, 21, 41 … and
    // passes 5000 after about 250 frames.
    if (fade != 0) {
      fade_frame(fade_from_dark, fade, fade_in_ticks);
      fade += dt;
      if (fade > fade_in_ticks) fade = 0;
    }
    present();
    // A quit message does not skip this frame's queued events; the screen returns -10 only after
    // they are handled.
    const bool leave = pump_messages() < 0;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      // Esc becomes a tap at BACK's centre before the stylus check, so it takes the same path as
      // BACK.
      key_as_tap(plat_key_escape, cancel_button(options_buttons), &code, &x, &y);  // BACK
      if (code != stylus_down) continue;
      const screen_button* hit = button_at(options_buttons, x, y);
      // A tap outside every button gives -1, which matches no branch.
      const int action = hit ? hit->action : -1;
      if (action == options_music) {
        play_sound("snd_OK");
        game_settings.music_off = game_settings.music_off == 0 ? 1 : 0;
        zu_music_enable(game_settings.music_off == 0 ? 1 : 0);
        settings_save();  // kept at once: a crash or a closed window loses nothing
      } else if (action == options_effects) {
        play_sound("snd_OK");
        game_settings.effects_off = game_settings.effects_off == 0 ? 1 : 0;
        zu_sfx_enable(game_settings.effects_off == 0 ? 1 : 0);
        settings_save();
      } else if (action == options_level_down) {
        play_sound("snd_OK");
        // The level stays at 1 when it is already 1.
        if (level > 1) --level;
      } else if (action == options_level_up) {
        play_sound("snd_OK");
        if (level < p->highest_level) ++level;
      } else if (action == options_back) {
        play_sound("snd_Cancel");
        return 0;
      } else if (action == options_begin && level < last_level + 1) {
        int result;
        // Restart (0) replays the same level without redrawing this screen.
        do {
          result = play_level(level);
        } while (result == 0);
        // Example: winning level 7 with highest 7 moves both to 8. Winning level 3 with highest 7
        // moves only the level to 4.
        if (result == 1) {
          ++level;
          if (level > p->highest_level) p->highest_level = level;
        }
        // The profile is saved after every play, including a loss.
        profile_save(p, slot);
        if (result == 1 && level == last_level + 1) {
          endgame_screen();
          return -1;
        }
        // A loss or Quit (-1) stays on this screen, while -10 leaves with -1.
        if (result < -1) return -1;
        zu_midi_play(getres(type_midi, "Music_Title"));
        fade = 1;
      }
    }
    if (leave) return -10;
  }
}
