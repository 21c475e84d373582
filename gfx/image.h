// gfx/image.h - image resources (IMAG) and sprite drawing.
//
// Every picture is decoded at start-up (loadall) into a dax_texture of
// 5-6-5 pixels. draw_image copies a rectangle of it into a 240 x 320 frame
// (always back_buffer, pitch 240) with clipping, in one of three modes.
// Loading also notes each row's visible span, so drawing skips the key
// around a sprite and copies rows with no key inside whole.
// Game thread only.
#pragma once

#include <cstdint>

struct zu_packres;

// The colour key: transparent in key_mode and shade_mode.
constexpr uint16_t colour_key = 0x001F;

enum draw_mode : int {
  copy_mode = 0,   // d = s for every pixel, the key included
  key_mode = 1,    // d = s unless s is the key
  shade_mode = 2,  // unless s is the key, each channel of d scaled by s/32
};

// The visible part of one row of a picture: its first column that is not
// the key and one past its last (0, 0 for a row all key), and whether no
// key lies between them.
struct row_span {
  uint16_t first, end;
  bool solid;
};

struct dax_texture {
  uint8_t header[16];  // the HEAD data: format at 2, width at 4, height at 6 (u16 LE)
  uint16_t* pixels;    // width x height pixels, or nullptr when none were accepted
  // Made by dax_tex_load with the pixels, one per row; nullptr in a picture
  // put together by hand, whose rows are then scanned as they are drawn.
  row_span* rows;
};

// A rectangle of image pixels; right and bottom are exclusive.
struct image_rect {
  int left, top, right, bottom;
};

// IMAG load and unload routines (registered by start-up). Both return 0.
// The image keeps no pixels (and draws nothing) when its DATA chunk comes
// before any HEAD, is in a format other than 1, or holds fewer than
// width x height x 2 bytes; each such chunk logs "Unsupported Format." at
// level 2. A HEAD shorter than 8 bytes reads as 0 where it has no bytes; a
// HEAD after the pixels drops them, since they no longer match its size.
int dax_tex_load(zu_packres* res);
int dax_tex_unload(zu_packres* res);

int image_width(const dax_texture* image);
int image_height(const dax_texture* image);

// Draws `rect` of `image` (nullptr: the whole image) with its top left at
// (x, y). Returns, in key and shade modes, the offset of the rightmost source
// column drawn from the clipped rectangle's left edge; 0 otherwise (also for
// an image without pixels or a rectangle clipped away). The rectangle is
// clipped to the picture (a part outside it draws nothing; the rest stays
// where it would have been) and then to the 240 x 320 screen whatever the
// pitch, for any x and y of the int range. Any mode but 0..2 draws nothing.
int draw_image(const dax_texture* image, const image_rect* rect, int x, int y, uint16_t* dest,
               int pitch, int mode);

// Offset from rect.left of the rightmost column of `rect` holding a pixel
// other than the key, or 0 if none. Only the part of `rect` on the picture
// is looked at, and the offset is taken from that part's left edge (as
// draw_image measures its result).
int glyph_right(const dax_texture* image, const image_rect& rect);
