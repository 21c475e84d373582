// tools/artgen/buttons.cpp - the buttons, each the size of the area that
// reacts to it, and the big texts of the gameplay screen.
//
// Round buttons are 15 x 15 with a 13-pixel disc in rows 1..14: they are
// drawn at their row's top and the touch area is the 17 rows around them. The scissors button fills its 44 x 44 corner (x > 195, y > 275),
// the menu button its 36 x 36 corner (x < 36, drawn from y 284), Back its
// 49 x 20 corner (x < 49, drawn from y 300).
#include <cmath>

#include "tools/artgen/art.h"

using namespace art;

namespace {

const rgb ink = hex(0x221830);

void gem(cairo_t* cr, double cx, double cy, double r, rgb base) {
  radial(cr, cx - r * 0.35, cy - r * 0.4, r * 0.1, r * 1.3, shade(base, 1.5), shade(base, 0.6));
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

void finish(const char* name, canvas& c) {
  picture p = to_picture(name, c, true);
  outline(p, ink, 0.85);
  add(std::move(p));
}

void round_button(const char* name, rgb base, int symbol) {
  // The top row stays clear: the touch areas start a row below where these
  // buttons are drawn (for example DONE: drawn at y 255, reacting at y > 255).
  // The disc is 13 pixels across in columns 1..13, so that a label beside
  // it on either side keeps a gap of at least two pixels.
  canvas c(15, 15);
  cairo_t* cr = c.cr;
  cairo_translate(cr, -0.5, 0.5);
  gem(cr, 7.5, 7.5, 6.5, base);
  set(cr, rgb{1, 1, 1});
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  switch (symbol) {
    case 1:  // on: a bright light in the middle
      set(cr, hex(0xffffff));
      cairo_arc(cr, 7.5, 7.5, 2.6, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case 2:  // off: a dark hollow
      set(cr, shade(base, 0.45));
      cairo_arc(cr, 7.5, 7.5, 2.6, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case 3:  // cross
      cairo_move_to(cr, 5, 5);
      cairo_line_to(cr, 10, 10);
      cairo_move_to(cr, 10, 5);
      cairo_line_to(cr, 5, 10);
      cairo_stroke(cr);
      break;
    case 4:  // tick
      cairo_move_to(cr, 4.5, 7.8);
      cairo_line_to(cr, 6.8, 10.2);
      cairo_line_to(cr, 10.8, 4.8);
      cairo_stroke(cr);
      break;
    case 5:  // left arrow
    case 6: {  // right arrow
      cairo_save(cr);
      if (symbol == 6) {
        cairo_translate(cr, 15, 0);
        cairo_scale(cr, -1, 1);
      }
      cairo_move_to(cr, 4, 7.5);
      cairo_line_to(cr, 9.5, 3.5);
      cairo_line_to(cr, 9.5, 11.5);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_restore(cr);
      break;
    }
    default:
      break;
  }
  finish(name, c);
}

void scissors_button() {
  canvas c(44, 44);
  cairo_t* cr = c.cr;
  gem(cr, 22, 22, 20.5, hex(0xff9a3a));
  set(cr, hex(0xfff2dc));
  cairo_arc(cr, 22, 22, 16, 0, 2 * M_PI);
  cairo_fill(cr);
  // Open scissors: steel blades up, red finger rings down, crossing at the
  // pivot.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(cr);
    cairo_translate(cr, 22, 22);
    cairo_rotate(cr, side * 0.42);
    // Handle arm and ring.
    set(cr, ink);
    cairo_set_line_width(cr, 5.5);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, 7);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 11.5, 4.6, 0, 2 * M_PI);
    cairo_stroke(cr);
    set(cr, hex(0xe8333c));
    cairo_set_line_width(cr, 3.2);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, 7);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 11.5, 4.6, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(cr);
    cairo_translate(cr, 22, 22);
    cairo_rotate(cr, -side * 0.42);
    cairo_move_to(cr, -2.6, 2.5);
    cairo_curve_to(cr, -2.6, -6, -1.2, -12, 0, -16);
    cairo_curve_to(cr, 1.4, -12, 2.6, -6, 2.6, 2.5);
    cairo_close_path(cr);
    set(cr, ink);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke_preserve(cr);
    vgrad(cr, -16, 2, hex(0xffffff), hex(0x9aa8b8));
    cairo_fill(cr);
    cairo_restore(cr);
  }
  set(cr, ink);
  cairo_arc(cr, 22, 22, 2.2, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, hex(0xd8dce6));
  cairo_arc(cr, 22, 22, 1.1, 0, 2 * M_PI);
  cairo_fill(cr);
  finish("Button_Scissors", c);
}

void menu_button() {
  canvas c(36, 36);
  cairo_t* cr = c.cr;
  rounded_rect(cr, 2.5, 4.5, 31, 29, 8);
  vgrad(cr, 4, 34, hex(0x7ac4ff), hex(0x2a64c0));
  cairo_fill(cr);
  set(cr, hex(0xffffff));
  for (int i = 0; i < 3; ++i) {
    rounded_rect(cr, 9, 11 + i * 6, 18, 3, 1.5);
    cairo_fill(cr);
  }
  finish("Button_Menu", c);
}

void back_button() {
  canvas c(49, 20);
  cairo_t* cr = c.cr;
  rounded_rect(cr, 0.5, 1.5, 46, 18, 6);
  vgrad(cr, 1, 19, hex(0xc83040), hex(0x8a1424));
  cairo_fill(cr);
  set(cr, hex(0xffffff));
  cairo_move_to(cr, 4, 10.5);
  cairo_line_to(cr, 10, 5.5);
  cairo_line_to(cr, 10, 15.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  use_face(cr, sans_bold, 9);
  centred_text(cr, "BACK", 28, 10.5, hex(0xffffff), ink, 0);
  finish("Button_Back", c);
}

void big_text(const char* name, const char* text, int w, int h, rgb top, rgb bottom) {
  canvas c(w, h);
  lettering(c.cr, text, sans_bold, 0, 0, w, h, top, bottom, ink, 3.5, 7, 1.45);
  finish(name, c);
}

}  // namespace

void draw_buttons() {
  round_button("Button_Blue_On", hex(0x3aa0ff), 1);
  round_button("Button_Blue_Off", hex(0x56708e), 2);
  round_button("Button_Red_On", hex(0xe8333c), 3);
  round_button("Button_Green_On", hex(0x2fb84a), 4);
  round_button("Button_Left", hex(0xf2a020), 5);
  round_button("Button_Right", hex(0xf2a020), 6);
  scissors_button();
  menu_button();
  back_button();
  // Drawn with their left edge at 40, 75, 25 and 12: each centred on x 120.
  big_text("Text_Ready", "READY?", 160, 64, hex(0xfff27a), hex(0xff9a1a));
  big_text("Text_Go", "GO!", 90, 64, hex(0xb8ff7a), hex(0x22b04a));
  big_text("Text_Success", "SUCCESS!", 190, 64, hex(0xfff6a0), hex(0xffb000));
  big_text("Text_Failure", "FAILURE", 216, 64, hex(0xffb0b0), hex(0xd0202e));
}
