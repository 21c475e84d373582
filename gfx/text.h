// gfx/text.h - bitmap text from font images in the pack.
//
// A font is an IMAG laid out as a grid of cells, one per character code
// 0..127. Text is proportional: each character advances by its rightmost
// visible column + 2. Game thread only.
#pragma once

#include <cstdint>

struct zu_packres;

// Selects the font used by draw_text and text_width (font may be nullptr:
// draw_text then selects "font_sys", 8 x 8, 16 a row, key_mode).
void set_font(zu_packres* font, int cell_width, int cell_height, int cells_per_row, int mode);

// Formats (printf-style, into a 1024-byte buffer; longer text is cut) and
// draws the text with its first cell's top left at (x, y). Returns the number
// of characters.
int draw_text(int x, int y, uint16_t* dest, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// The advance draw_text would make for the text, or -1 with no font selected.
int text_width(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
