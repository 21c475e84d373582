// gfx/text.cpp - proportional bitmap text.
#include "gfx/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/image.h"
#include "pack/registry.h"

namespace {

// The one font selection of the program.
zu_packres* font = nullptr;
int cell_width = 8;
int cell_height = 8;
int cells_per_row = 16;
int glyph_mode = key_mode;

// Gap after each glyph's rightmost visible column: one empty column.
constexpr int glyph_gap = 2;
// Characters with codes above this have no cell; they advance by the gap.
constexpr int last_code = 127;

// The one text buffer; formatted text is cut to 1023 characters.
char text_buffer[1024];

int format_text(const char* format, va_list args) {
  const int n = std::vsnprintf(text_buffer, sizeof text_buffer, format, args);
  if (n < 0) text_buffer[0] = '\0';
  return static_cast<int>(std::strlen(text_buffer));
}

image_rect glyph_cell(int code) {
  const int column = code % cells_per_row;
  const int row = code / cells_per_row;
  const int left = column * cell_width;
  const int top = row * cell_height;
  return image_rect{left, top, left + cell_width, top + cell_height};
}

}  // namespace

void set_font(zu_packres* res, int cell_w, int cell_h, int per_row, int mode) {
  font = res;
  cell_width = cell_w;
  cell_height = cell_h;
  cells_per_row = per_row > 0 ? per_row : 1;
  glyph_mode = mode;
}

int draw_text(int x, int y, uint16_t* dest, const char* format, ...) {
  if (!font) set_font(getres(type_imag, "font_sys"), 8, 8, 16, key_mode);

  va_list args;
  va_start(args, format);
  const int length = format_text(format, args);
  va_end(args);

  // A font whose image is missing draws nothing; the pen still advances.
  const auto* image = static_cast<const dax_texture*>(getobject(font));
  if (length == 0) return 0;

  for (int i = 0; i < length; ++i) {
    const int code = static_cast<unsigned char>(text_buffer[i]);
    int advance = 0;
    if (code <= last_code) {
      const image_rect cell = glyph_cell(code);
      advance = draw_image(image, &cell, x, y, dest, 240, glyph_mode);
    }
    x += advance + glyph_gap;
  }
  return length;
}

int text_width(const char* format, ...) {
  if (!font) return -1;

  va_list args;
  va_start(args, format);
  const int length = format_text(format, args);
  va_end(args);

  const auto* image = static_cast<const dax_texture*>(getobject(font));
  int width = 0;
  for (int i = 0; i < length; ++i) {
    const int code = static_cast<unsigned char>(text_buffer[i]);
    if (code <= last_code) width += glyph_right(image, glyph_cell(code));
    width += glyph_gap;
  }
  return width;
}
