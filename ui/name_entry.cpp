// ui/name_entry.cpp - the on-screen keyboard that names a new player.
#include <cstring>

#include "gfx/image.h"
#include "gfx/text.h"
#include "shell/frame.h"
#include "ui/buttons.h"
#include "ui/profile.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"

namespace {

// Shift and backspace use codes below 32, so on_keyboard rejects them when they arrive as typed
// characters.
constexpr char key_shift = 1;
constexpr char key_backspace = 2;

// Two layers of 5 rows x 10 keys of 24 x 24 pixels.
const char keys[2][50] = {
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0',  //
     'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  //
     'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ':',  //
     'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/',  //
     ' ', ' ', ' ', ' ', ' ', ' ', key_shift, key_shift, key_backspace, key_backspace},
    {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')',  //
     'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',  //
     'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':',  //
     'Z', 'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '/',  //
     ' ', ' ', ' ', ' ', ' ', ' ', key_shift, key_shift, key_backspace, key_backspace},
};

// Indices into names and pic in name_entry, in the same order; count sizes both arrays.
enum {
  menu_background, plank2, layer2, upper, lower, red_on, green_on, font_regular, font_small,
  count
};

// The keyboard's picture (upper or lower case) is drawn whole, not as a
// button.
const screen_button list[] = {
    {entry_keyboard, 0, 117, 240, 237, -1, 0, 112, false},
    {entry_done, 191, 256, 240, 273, green_on, 222, 255, false},
};
// Whether `c` is on one of the keyboard's layers (shift and backspace
// aside), so typed names hold only what the on-screen keyboard can type.
bool on_keyboard(int c) {
  if (c < 32 || c > 126) return false;
  for (const char* layer : keys)
    for (int i = 0; i < 50; ++i)
      if (layer[i] == c) return true;
  return false;
}

}  // namespace

const button_table name_entry_buttons = {list, 2};

int name_entry(profile* p) {
  static const char* const names[count] = {
      "Menu_Background", "Plank2",        "Title_Layer2",    "Keyboard_Uppercase",
      "Keyboard_Lowercase", "Button_Red_On", "Button_Green_On", "Font_Regular",
      "Font_Small"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  // A new player starts at level 1.
  p->highest_level = 1;
  int shift = 0;
  // Terminating the last byte bounds every strlen below, even if the incoming name lacks a
  // terminator.
  p->name[sizeof p->name - 1] = 0;

  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    put_picture(pic[menu_background], 0, 0, copy_mode);
    put_picture(pic[plank2], 0, 42, copy_mode);
    put_picture(pic[plank2], 0, 80, copy_mode);
    put_picture(pic[plank2], 0, 248, copy_mode);
    const screen_button* b = name_entry_buttons.buttons;
    draw_button(b[entry_done], pic);
    use_small_font(pic[font_small]);
    put_text(190, 258, "DONE");
    put_picture(pic[shift ? upper : lower], b[entry_keyboard].draw_x, b[entry_keyboard].draw_y,
                copy_mode);
    put_picture(pic[layer2], 0, 262, key_mode);
    use_large_font(pic[font_regular]);
    put_text(4, 49, "Enter Your Name");
    put_text(4, 87, p->name);
    present();
    const bool leave = pump_messages() < 0;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code == key_press) {
        const size_t length = std::strlen(p->name);
        // Escape empties the name and returns 2. Enter and DONE return 1 only once a name has been
        // typed.
        if (x == plat_key_escape) {
          play_sound("snd_Cancel");
          p->name[0] = 0;
          return 2;
        }
        if (x == plat_key_enter && p->name[0]) {
          play_sound("snd_OK");
          return 1;
        }
        // Physical keys add only characters the on-screen keyboard can type. The write at length +
        // 1 needs name to hold profile_name_max characters plus the terminator.
        if (x == plat_key_backspace && length > 0) {
          p->name[length - 1] = 0;
        } else if (on_keyboard(x) && length < profile_name_max) {
          p->name[length] = static_cast<char>(x);
          p->name[length + 1] = 0;
        }
        continue;
      }
      if (code != stylus_down) continue;
      const screen_button* hit = button_at(name_entry_buttons, x, y);
      if (hit && hit->action == entry_keyboard) {
        // The sound plays on every keyboard tap, even when the name is already full.
        play_sound("snd_OK");
        // Rows count from the keyboard's top at y 117, 24 pixels each, so y 117..236 gives rows
        // 0..4. A tap at (100, 150) gives row 1, column 4, which is 't', or 'T' when shifted.
        const int row = (y - hit->top) / 24;
        // Columns come from x alone and are clamped to 0..9.
        int column = x / 24;
        if (column < 0) column = 0;
        if (column > 9) column = 9;
        const char key = keys[shift][row * 10 + column];
        const size_t length = std::strlen(p->name);
        if (key == key_shift) {
          // Toggling shift switches the key layer and also which keyboard picture, upper or lower,
          // is drawn next frame.
          shift = 1 - shift;
        } else if (key == key_backspace) {
          if (length > 0) p->name[length - 1] = 0;
        } else if (length < profile_name_max) {
          p->name[length] = key;
          p->name[length + 1] = 0;
        }
      }
      if (hit && hit->action == entry_done && p->name[0]) {
        play_sound("snd_OK");
        return 1;
      }
    }
    // A quit request takes effect only after this frame's events are handled, and returns 0 with
    // the name as typed.
    if (leave) return 0;
  }
}
