// ui/title.cpp - logo, scrolling title, player select, the yes/no dialog and
// the instructions picture.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "shell/frame.h"
#include "ui/buttons.h"
#include "ui/profile.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"

namespace {

namespace dialog_pic {
// Indices into confirm_dialog's pic array. The order must match that function's names list, and
// count sizes the array. The picture field of dialog_list refers to these values.
enum { plank1, plank2, layer2, red_on, green_on, font_regular, font_small, count };
}
namespace select_pic {
// Indices into player_select's pic array, in the order of its names list. select_list's picture
// fields and draw_button_as use these values.
enum {
  menu_background, plank1, plank2, layer2, blue_off, blue_on, red_on, green_on, back,
  font_regular, font_small, count
};
}

// Either label may be missing; its button still answers.
const screen_button dialog_list[] = {
    {dialog_no, 0, 212, 80, 229, dialog_pic::red_on, 4, 214, true},
    {dialog_yes, 161, 212, 240, 229, dialog_pic::green_on, 224, 214, false},
};
// Drawn by the picture itself.
const screen_button instructions_list[] = {
    {instructions_done, 181, 281, 240, 305, -1, 181, 281, true},
};
// The slots show blue_on when selected, blue_off otherwise; their text
// starts 2 pixels below their picture.
const screen_button select_list[] = {
    {select_slot0, 0, 103, 240, 120, select_pic::blue_off, 4, 105, false},
    {select_slot1, 0, 127, 240, 144, select_pic::blue_off, 4, 129, false},
    {select_slot2, 0, 151, 240, 168, select_pic::blue_off, 4, 153, false},
    {select_slot3, 0, 175, 240, 192, select_pic::blue_off, 4, 177, false},
    {select_delete, 0, 213, 100, 230, select_pic::red_on, 4, 215, false},
    {select_choose, 141, 213, 240, 230, select_pic::green_on, 222, 215, false},
    {select_back, 0, 297, 49, 320, select_pic::back, 0, 300, true},
};

}  // namespace

// Each count must equal the length of its list: 2, 1 and 7.
const button_table dialog_buttons = {dialog_list, 2};
const button_table instructions_buttons = {instructions_list, 1};
const button_table player_select_buttons = {select_list, 7};

// If this is nonzero when player_select returns, title_screen clears it and stays on the title
// instead of returning that result.
int endgame_shown = 0;

void screens_reset() {
  endgame_shown = 0;
  content_fault_reset();
}

// Returns -10 if the picture is missing and -1 when pump_messages reports a quit. It returns 1 on
// a stylus release, but only after more than 20000 ticks have gone by, so earlier releases are
// ignored.
int logo_screen() {
  static const char* const names[] = {"Logo_Screen"};
  zu_packres* pic[1];
  if (!lookup_pictures(names, 1, pic)) return -10;
  // Dropping queued events and reading frame_ticks once discards input and time from before this
  // screen, so `shown` counts from zero.
  clear_events();
  frame_ticks();
  int shown = 0;
  for (;;) {
    shown += frame_ticks();
    put_picture(pic[0], 0, 0, copy_mode);
    present();
    // The quit is read before the queue is drained, so a release in the same frame still wins over
    // leaving.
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

// Scrolls the background left by frame_ticks/256 pixels per frame. A release opens player_select,
// and title_screen returns its result. The return is 0 on quit and -10 on missing pictures.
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
    // 122624/256 = 479, so x runs from 0 down to -479. At -479 the second copy sits at x = 1, and
    // the offset then wraps to 0.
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

// `lines` holds up to four packed lines. Returns 1 for YES, 0 for NO, -1 on quit and -10 on
// missing pictures.
int confirm_dialog(const char* lines, const char* yes_label, const char* no_label) {
  using namespace dialog_pic;
  static const char* const names[count] = {"Plank1",          "Plank2",       "Title_Layer2",
                                           "Button_Red_On",   "Button_Green_On",
                                           "Font_Regular",    "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  // The lines: zero-terminated, one after another, ended by an empty one.
  const char* line[4];
  int n = 0;
  // Stops at a null pointer, an empty line or the fourth line; any further lines are not shown.
  for (const char* l = lines; l && *l && n < 4; l += std::strlen(l) + 1) line[n++] = l;

  // Applied once, before the loop; the planks are redrawn over it each frame.
  dim_half();
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    put_picture(pic[plank1], 0, 96, copy_mode);
    put_picture(pic[plank2], 0, 207, copy_mode);
    use_large_font(pic[font_regular]);
    // Each line is centred on x = 120, and the block is centred vertically on 150. With n = 3, the
    // lines sit at y = 123, 141 and 159.
    for (int k = 0; k < n; ++k) put_text(120 - width_of(line[k]) / 2, 150 - 9 * n + 18 * k, line[k]);
    use_small_font(pic[font_small]);
    const screen_button* b = dialog_buttons.buttons;
    if (no_label) {
      draw_button(b[dialog_no], pic);
      put_text(20, 216, no_label);
    }
    if (yes_label) {
      draw_button(b[dialog_yes], pic);
      // Right-aligns the YES label so that it ends at x = 220.
      put_text(220 - width_of(yes_label), 216, yes_label);
    }
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      // Esc is the NO button and Enter the YES button, when shown.
      if (no_label) key_as_tap(plat_key_escape, cancel_button(dialog_buttons), &code, &x, &y);
      if (yes_label) key_as_tap(plat_key_enter, &dialog_buttons.buttons[dialog_yes], &code, &x, &y);
      // Only presses count. Any hit button other than dialog_yes answers 0.
      if (code != stylus_down) continue;
      const screen_button* hit = button_at(dialog_buttons, x, y);
      if (!hit) continue;
      play_sound(hit->action == dialog_yes ? "snd_OK" : "snd_Cancel");
      return hit->action == dialog_yes ? 1 : 0;
    }
    if (leave) return -1;
  }
}

// Both Esc and Enter map to the one done button. Returns 1 when it is pressed, -10 on quit and -10
// on missing pictures.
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
      key_as_tap(plat_key_escape, cancel_button(instructions_buttons), &code, &x, &y);
      key_as_tap(plat_key_enter, cancel_button(instructions_buttons), &code, &x, &y);
      if (code == stylus_down && button_at(instructions_buttons, x, y)) return 1;
    }
    if (leave) return -10;
  }
}

// Loads every profile slot into a local copy, with slot 0 selected at first. Returns 0 on quit or
// when name entry returns 0. Returns -1 when the quit is confirmed or options_screen fails. Other
// failures pass their negative code up.
int player_select() {
  using namespace select_pic;
  static const char* const names[count] = {
      "Menu_Background", "Plank1",         "Plank2",          "Title_Layer2",
      "Button_Blue_Off", "Button_Blue_On", "Button_Red_On",   "Button_Green_On",
      "Button_Back",     "Font_Regular",   "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  // Changes are written back only through profile_save for the affected slot.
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
    const screen_button* b = player_select_buttons.buttons;
    for (int i = 0; i < profile_slots; ++i) {
      const screen_button& slot = b[select_slot0 + i];
      const int r = slot.draw_y;
      draw_button_as(slot, pic[i == selected ? blue_on : blue_off]);
      use_small_font(pic[font_small]);
      if (slots[i].name[0]) {
        // The text is fitted to 122 - 4 - 22 = 96 pixels: from x = 22 up to a 4-pixel gap before
        // the LEVEL column at x = 122.
        char name[sizeof slots[i].name];  // a long name stops short of its level
        fit_text(slots[i].name, 122 - 4 - 22, name, sizeof name);
        put_text(22, r + 2, name);
        draw_text(122, r + 2, back_buffer, "LEVEL %d", slots[i].highest_level);
      } else {
        put_text(22, r + 2, "EMPTY");
      }
    }
    draw_button(b[select_delete], pic);
    draw_button(b[select_choose], pic);
    use_large_font(pic[font_regular]);
    put_text(4, 69, "Player Select");
    use_small_font(pic[font_small]);
    put_text(22, 217, "DELETE PLAYER");
    // The choose button's label follows the selected slot: an empty slot offers NEW PLAYER.
    if (slots[selected].name[0] == 0)
      put_text(164, 217, "NEW PLAYER");
    else
      put_text(148, 217, "SELECT PLAYER");
    draw_button(b[select_back], pic);
    present();
    const bool leave = pump_messages() < 0;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      key_as_tap(plat_key_escape, cancel_button(player_select_buttons), &code, &x, &y);  // BACK
      if (code != stylus_down) continue;
      // Bound before the action is handled; the slot branch changes `selected` but never uses
      // `chosen`.
      profile& chosen = slots[selected];
      const screen_button* hit = button_at(player_select_buttons, x, y);
      // A miss gives -1, which matches no branch below.
      const int action = hit ? hit->action : -1;
      // This test and select_slot0 + i both rely on the four slot actions being consecutive
      // values.
      if (action >= select_slot0 && action <= select_slot3) {
        selected = action - select_slot0;
        play_sound("snd_OK");
      } else if (action == select_delete && chosen.name[0]) {
        play_sound("snd_OK");
        // "Are You Sure You" / "Want To Delete" / "<name>?" and the empty end.
        char lines[16 + 1 + 14 + 1 + 32 + 2 + 1];
        // snprintf counts the %c zeros, so head is 32 and the name starts right after the second
        // zero.
        const int head = std::snprintf(lines, sizeof lines, "Are You Sure You%cWant To Delete%c", 0, 0);
        std::snprintf(lines + head, sizeof lines - head, "%s?%c", chosen.name, 0);
        const int answer = confirm_dialog(lines, "YES", "NO");
        // A quit or missing-picture code from the dialog leaves player_select at once.
        if (answer < 0) return answer;
        if (answer == 1) {
          // Clearing the first character marks the slot empty for every test in this screen.
          chosen.name[0] = 0;
          profile_save(&chosen, selected);
        }
      } else if (action == select_choose) {
        play_sound("snd_OK");
        if (chosen.name[0] == 0) {
          // A result of 1 saves the new name and shows the instructions. A result of 0 leaves
          // player_select with 0. Any other result falls through, and the options screen then
          // opens only if the name is set.
          const int named = name_entry(&chosen);
          if (named == 0) return 0;
          if (named == 1) {
            profile_save(&chosen, selected);
            if (instructions_screen() < 0) return -10;
          }
        }
        if (chosen.name[0]) {
          if (options_screen(&chosen, selected) < 0) return -1;
        }
      } else if (action == select_back) {
        play_sound("snd_Cancel");
        // The explicit \0 plus the literal's own terminator give the empty line that ends the
        // list.
        static const char really_quit[] = "Really Quit?\0";
        // Any answer but NO leaves, including quit and missing-picture codes.
        if (confirm_dialog(really_quit, "YES", "NO") != 0) return -1;
      }
    }
    if (leave) return 0;
  }
}
