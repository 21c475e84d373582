// ui/title.cpp - logo, scrolling title, player select, the yes/no dialog and
// the instructions picture.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "shell/frame.h"
#include "ui/profile.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"

int endgame_shown = 0;

void screens_reset() { endgame_shown = 0; }

int logo_screen() {
  static const char* const names[] = {"Logo_Screen"};
  zu_packres* pic[1];
  if (!lookup_pictures(names, 1, pic)) return -10;
  clear_events();
  frame_ticks();
  int shown = 0;
  for (;;) {
    shown += frame_ticks();
    put_picture(pic[0], 0, 0, copy_mode);
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code == stylus_up && shown > 20000) {
        play_sound("snd_OK");
        return 1;
      }
    }
    if (leave) return -1;
  }
}

int title_screen() {
  enum { background, layer1, layer2, layer3, font_regular, font_small, count };
  static const char* const names[count] = {"Title_Background", "Title_Layer1", "Title_Layer2",
                                           "Title_Layer3",     "Font_Regular", "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;
  clear_events();
  frame_ticks();
  int offset = 0;  // 1/256 pixel
  for (;;) {
    offset -= frame_ticks();
    if (offset < -122624) offset = 0;
    const int x = offset >> 8;
    put_picture(pic[background], x, 0, copy_mode);
    put_picture(pic[background], x + 480, 0, copy_mode);
    put_picture(pic[layer1], 0, 212, key_mode);
    put_picture(pic[layer2], 0, 262, key_mode);
    put_picture(pic[layer3], 0, 30, key_mode);
    use_large_font(pic[font_regular]);
    put_text(65, 185, "Tap To Start");
    present();
    const bool leave = pump_messages() < 0;
    int code, ex, ey;
    while (pop_event(&code, &ex, &ey)) {
      if (code == stylus_down) {
        play_sound("snd_OK");
      } else if (code == stylus_up) {
        const int result = player_select();
        if (!endgame_shown) return result;
        endgame_shown = 0;
      }
    }
    if (leave) return 0;
  }
}

int confirm_dialog(const char* lines, const char* yes_label, const char* no_label) {
  enum { plank1, plank2, layer2, red_on, green_on, font_regular, font_small, count };
  static const char* const names[count] = {"Plank1",          "Plank2",       "Title_Layer2",
                                           "Button_Red_On",   "Button_Green_On",
                                           "Font_Regular",    "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  // The lines: zero-terminated, one after another, ended by an empty one.
  const char* line[4];
  int n = 0;
  for (const char* l = lines; l && *l && n < 4; l += std::strlen(l) + 1) line[n++] = l;

  dim_half();
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    put_picture(pic[plank1], 0, 96, copy_mode);
    put_picture(pic[plank2], 0, 207, copy_mode);
    use_large_font(pic[font_regular]);
    for (int k = 0; k < n; ++k) put_text(120 - width_of(line[k]) / 2, 150 - 9 * n + 18 * k, line[k]);
    use_small_font(pic[font_small]);
    if (no_label) {
      put_picture(pic[red_on], 4, 214, key_mode);
      put_text(20, 216, no_label);
    }
    if (yes_label) {
      put_picture(pic[green_on], 224, 214, key_mode);
      put_text(220 - width_of(yes_label), 216, yes_label);
    }
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code != stylus_down || y < 212 || y > 228) continue;
      if (x < 80) {
        play_sound("snd_Cancel");
        return 0;
      }
      if (x > 160) {
        play_sound("snd_OK");
        return 1;
      }
    }
    if (leave) return -1;
  }
}

int instructions_screen() {
  static const char* const names[] = {"Instructions"};
  zu_packres* pic[1];
  if (!lookup_pictures(names, 1, pic)) return -10;
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    put_picture(pic[0], 0, 0, copy_mode);
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code == stylus_down && x > 180 && y > 280 && y <= 304) return 1;
    }
    if (leave) return -10;
  }
}

int player_select() {
  enum {
    menu_background, plank1, plank2, layer2, blue_off, blue_on, red_on, green_on, back,
    font_regular, font_small, count
  };
  static const char* const names[count] = {
      "Menu_Background", "Plank1",         "Plank2",          "Title_Layer2",
      "Button_Blue_Off", "Button_Blue_On", "Button_Red_On",   "Button_Green_On",
      "Button_Back",     "Font_Regular",   "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  profile slots[profile_slots];
  for (int i = 0; i < profile_slots; ++i) profile_load(&slots[i], i);
  int selected = 0;

  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    put_picture(pic[menu_background], 0, 0, copy_mode);
    put_picture(pic[plank2], 0, 62, copy_mode);
    put_picture(pic[plank1], 0, 96, copy_mode);
    put_picture(pic[plank2], 0, 207, copy_mode);
    put_picture(pic[layer2], 0, 262, key_mode);
    for (int i = 0; i < profile_slots; ++i) {
      const int r = 105 + 24 * i;
      put_picture(pic[i == selected ? blue_on : blue_off], 4, r, key_mode);
      use_small_font(pic[font_small]);
      if (slots[i].name[0]) {
        char name[sizeof slots[i].name];  // a long name stops short of its level
        fit_text(slots[i].name, 122 - 4 - 22, name, sizeof name);
        put_text(22, r + 2, name);
        draw_text(122, r + 2, back_buffer, "LEVEL %d", slots[i].highest_level);
      } else {
        put_text(22, r + 2, "EMPTY");
      }
    }
    put_picture(pic[red_on], 4, 215, key_mode);
    put_picture(pic[green_on], 222, 215, key_mode);
    use_large_font(pic[font_regular]);
    put_text(4, 69, "Player Select");
    use_small_font(pic[font_small]);
    put_text(22, 217, "DELETE PLAYER");
    if (slots[selected].name[0] == 0)
      put_text(164, 217, "NEW PLAYER");
    else
      put_text(148, 217, "SELECT PLAYER");
    put_picture(pic[back], 0, 300, key_mode);
    present();
    const bool leave = pump_messages() < 0;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code != stylus_down) continue;
      profile& chosen = slots[selected];
      if (y > 102 && y < 120) {
        selected = 0;
        play_sound("snd_OK");
      } else if (y > 126 && y < 144) {
        selected = 1;
        play_sound("snd_OK");
      } else if (y > 150 && y < 168) {
        selected = 2;
        play_sound("snd_OK");
      } else if (y > 174 && y < 192) {
        selected = 3;
        play_sound("snd_OK");
      } else if (y > 212 && y < 230 && x < 100 && chosen.name[0]) {
        play_sound("snd_OK");
        // "Are You Sure You" / "Want To Delete" / "<name>?" and the empty end.
        char lines[16 + 1 + 14 + 1 + 32 + 2 + 1];
        const int head = std::snprintf(lines, sizeof lines, "Are You Sure You%cWant To Delete%c", 0, 0);
        std::snprintf(lines + head, sizeof lines - head, "%s?%c", chosen.name, 0);
        const int answer = confirm_dialog(lines, "YES", "NO");
        if (answer < 0) return answer;
        if (answer == 1) {
          chosen.name[0] = 0;
          profile_save(&chosen, selected);
        }
      } else if (y > 212 && y < 230 && x > 140) {
        play_sound("snd_OK");
        if (chosen.name[0] == 0) {
          if (name_entry(&chosen) == 0) return 0;
          profile_save(&chosen, selected);
          if (instructions_screen() < 0) return -10;
        }
        if (chosen.name[0]) {
          if (options_screen(&chosen, selected) < 0) return -1;
        }
      } else if (y > 296 && x < 49) {
        play_sound("snd_Cancel");
        static const char really_quit[] = "Really Quit?\0";
        if (confirm_dialog(really_quit, "YES", "NO") != 0) return -1;
      }
    }
    if (leave) return 0;
  }
}
