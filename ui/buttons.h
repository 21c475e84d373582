// ui/buttons.h - the buttons of every screen, one table a screen: where a
// press hits each button, the picture drawn for it and the action it stands
// for. The screens draw and hit-test from these tables; tests press buttons
// through them. Coordinates are frame pixels (240 x 320, origin top left).
// Game thread only (the tables are constant and may be read anywhere).
#pragma once

struct zu_packres;

// One button. A press at (x, y) hits it when left <= x < right and
// top <= y < bottom. (draw_x, draw_y) is the top left of what shows it:
// `picture`, an index into the screen's own picture list, drawn there in
// key_mode, or with picture -1 the screen's text for it (or nothing: the
// background shows it). `cancel` marks the button that a Back or Escape key
// stands for (at most one a table).
struct screen_button {
  int action;
  int left, top, right, bottom;
  int picture;
  int draw_x, draw_y;
  bool cancel;
};

// A screen's buttons, listed in the order of its action numbers (so
// buttons[a] is the button of action a); in a hit test the first one listed
// wins.
struct button_table {
  const screen_button* buttons;
  int count;
};

// The button under (x, y), or nullptr when there is none.
const screen_button* button_at(button_table table, int x, int y);
// The table's Back/Cancel button, or nullptr when it has none.
const screen_button* cancel_button(button_table table);
// The middle of a button, rounded down: a point that hits it.
void button_centre(const screen_button& b, int* x, int* y);

// Draws `picture` (one of the screen's) at button `b`'s place in key_mode;
// a button whose picture follows the screen's state is drawn this way.
// draw_button draws pictures[b.picture] there, or nothing with picture -1.
void draw_button_as(const screen_button& b, zu_packres* picture);
void draw_button(const screen_button& b, zu_packres* const* pictures);

// ---- the tables ----
// Each screen's action numbers, in the order its table lists them.

// Player select: the four profile slots (full width), DELETE PLAYER,
// NEW/SELECT PLAYER and the Back corner.
enum player_select_action { select_slot0, select_slot1, select_slot2, select_slot3,
                            select_delete, select_choose, select_back };
extern const button_table player_select_buttons;

// The yes/no dialog: NO on the left, YES on the right (both answer even
// when their label is not drawn).
enum dialog_action { dialog_no, dialog_yes };
extern const button_table dialog_buttons;

// The instructions picture's corner button.
enum instructions_action { instructions_done };
extern const button_table instructions_buttons;

// Name entry: the keyboard (5 rows of 10 keys, 24 x 24 pixels each, from
// y 117; a press beside it takes the nearest column) and DONE.
enum name_entry_action { entry_keyboard, entry_done };
extern const button_table name_entry_buttons;

// Game options: the music and effects switches, the level arrows, BACK and
// BEGIN.
enum options_action { options_music, options_effects, options_level_down, options_level_up,
                      options_back, options_begin };
extern const button_table options_buttons;

// The pause menu's three lines.
enum pause_action { pause_resume, pause_restart, pause_quit };
extern const button_table pause_buttons;

// The play loop: the scissors (only while a rope is selected) and the menu
// corner; a press anywhere else picks a rope.
enum play_action { play_scissors, play_menu };
extern const button_table play_buttons;
