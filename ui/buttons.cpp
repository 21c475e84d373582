// ui/buttons.cpp - hit tests and drawing for the screens' button tables.
#include "ui/buttons.h"

#include "gfx/image.h"
#include "ui/screen_kit.h"

// Bounds are half-open, so a button's right and bottom edges belong to its neighbour. Scanning in
// table order makes the first listed button win where buttons overlap.
const screen_button* button_at(button_table table, int x, int y) {
  for (int i = 0; i < table.count; ++i) {
    const screen_button& b = table.buttons[i];
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return &b;
  }
  return nullptr;
}

const screen_button* cancel_button(button_table table) {
  for (int i = 0; i < table.count; ++i)
    if (table.buttons[i].cancel) return &table.buttons[i];
  return nullptr;
}

// Subtracting 1 keeps the point inside the half-open box: left 196, right 240 gives x 217.
void button_centre(const screen_button& b, int* x, int* y) {
  *x = (b.left + b.right - 1) / 2;
  *y = (b.top + b.bottom - 1) / 2;
}

void draw_button_as(const screen_button& b, zu_packres* picture) {
  put_picture(picture, b.draw_x, b.draw_y, key_mode);
}

void draw_button(const screen_button& b, zu_packres* const* pictures) {
  if (b.picture >= 0) draw_button_as(b, pictures[b.picture]);
}
