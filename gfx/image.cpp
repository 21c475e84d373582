// gfx/image.cpp - IMAG decoding and draw_image.
#include "gfx/image.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "pack/chunk.h"
#include "pack/registry.h"
#include "base/log.h"

namespace {

// The frame every caller draws into is 240 x 320, whatever the pitch.
constexpr int screen_width = 240;
constexpr int screen_height = 320;

constexpr uint16_t format_565 = 1;

uint16_t image_format(const dax_texture* image) { return read_u16le(image->header + 2); }

void free_pixels(dax_texture* image) {
  delete[] image->pixels;
  image->pixels = nullptr;
  delete[] image->rows;
  image->rows = nullptr;
}

// Each row's visible span, and whether it is free of the key.
void find_row_spans(const uint16_t* pixels, int width, int height, row_span* spans) {
  for (int y = 0; y < height; ++y, pixels += width) {
    int first = 0, end = width;
    while (first < end && pixels[first] == colour_key) ++first;
    while (end > first && pixels[end - 1] == colour_key) --end;
    if (first == end) first = end = 0;
    int keys = 0;  // counted rather than searched for, so the loop vectorizes
    for (int x = first; x < end; ++x) keys += pixels[x] == colour_key;
    spans[y] = {static_cast<uint16_t>(first), static_cast<uint16_t>(end), keys == 0};
  }
}

// Pixels are stored little-endian in the pack: on a little-endian host the
// whole picture is one copy, elsewhere each pixel is put together from its
// bytes. Neither depends on the alignment of `data`.
void copy_pixels(uint16_t* out, const uint8_t* data, uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, data, static_cast<size_t>(count) * 2);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = read_u16le(data + 2 * i);
  }
}

// One DATA chunk. Accepted only after a HEAD of format 1 and only when the
// chunk holds all width x height pixels; a short chunk is refused rather than
// read past its end.
void take_data(dax_texture* image, bool header_seen, const uint8_t* data, uint32_t size) {
  const uint64_t count =
      static_cast<uint64_t>(image_width(image)) * static_cast<uint64_t>(image_height(image));
  if (!header_seen || image_format(image) != format_565 || count * 2 > size) {
    log_message(log_error, "dax_texture::dax_texture() Unsupported Format.");
    return;
  }
  const int height = image_height(image);
  uint16_t* pixels = new (std::nothrow) uint16_t[static_cast<size_t>(count)];
  row_span* spans = new (std::nothrow) row_span[static_cast<size_t>(height)];
  if (!pixels || !spans) {
    delete[] pixels;
    delete[] spans;
    log_message(log_error, "dax_texture::dax_texture() Unsupported Format.");
    return;
  }
  copy_pixels(pixels, data, static_cast<uint32_t>(count));
  find_row_spans(pixels, image_width(image), height, spans);
  free_pixels(image);  // a second DATA chunk replaces the first
  image->pixels = pixels;
  image->rows = spans;
}

// The visible part of one row of a clipped rectangle [left, right): the
// columns [*lo, *hi) that can hold a pixel other than the key (every pixel
// outside them is the key), and the last column that does, or -1. Returns
// true when no key lies within [*lo, *hi).
bool row_extent(const dax_texture* image, int row, int left, int right, int* lo, int* hi, int* last) {
  const uint16_t* pixels = image->pixels + static_cast<ptrdiff_t>(row) * image_width(image);
  int first = left, end = right;
  bool solid = false;
  if (image->rows) {
    const row_span& span = image->rows[row];
    first = std::max<int>(first, span.first);
    end = std::min<int>(end, span.end);
    solid = span.solid;
  }
  *lo = first;
  *hi = end;
  // Past the row's own span the answer is known; cut by `right`, or with no
  // spans, look back from the right edge.
  int c = end - 1;
  if (!image->rows || end == right)
    while (c >= first && pixels[c] == colour_key) --c;
  *last = c >= first ? c : -1;
  return solid;
}

// The last column of rows [top, bottom) in [left, right) that holds a pixel
// other than the key, or -1.
int rightmost_column(const dax_texture* image, int left, int top, int right, int bottom) {
  int rightmost = -1;
  for (int row = top; row < bottom && rightmost < right - 1; ++row) {
    int lo, hi, last;
    row_extent(image, row, left, right, &lo, &hi, &last);
    rightmost = std::max(rightmost, last);
  }
  return rightmost;
}

// d = s unless s is the key.
void key_row(const uint16_t* __restrict src, uint16_t* __restrict dst, int n) {
  for (int c = 0; c < n; ++c) dst[c] = src[c] == colour_key ? dst[c] : src[c];
}

// The high 16 bits of the 32-bit product.
inline uint16_t mul_high(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((static_cast<uint32_t>(a) * b) >> 16);
}

// Each channel of d times s / 32, unless s is the key. s is a scale in
// 32nds, not a colour; values above 32 carry into the neighbouring channel:
// the result is the low 16 bits of red * 2048 + green * 32 + blue with each
// channel's product shifted right by 5. Everything is taken modulo 2^16, so
// it all runs in 16-bit lanes: a channel moved to the top of 16 bits and
// multiplied keeps its product shifted right by 5 in the high half.
void shade_row(const uint16_t* __restrict src, uint16_t* __restrict dst, int n) {
  for (int c = 0; c < n; ++c) {
    const uint16_t s = src[c];
    const uint16_t d = dst[c];
    // red * s >> 5, of which bits 0..4 land at 11..15.
    const uint16_t r = static_cast<uint16_t>(mul_high(d & 0xF800, s) << 11);
    // green * s >> 5 at 5..15: the low product's bits 5..15 in place.
    const uint16_t g = static_cast<uint16_t>(((d >> 5) & 63) * s) & 0xFFE0;
    // blue * s >> 5.
    const uint16_t b = mul_high(static_cast<uint16_t>(d << 11), s);
    const uint16_t shaded = static_cast<uint16_t>(r + g + b);
    dst[c] = s == colour_key ? d : shaded;
  }
}

}  // namespace

int dax_tex_load(zu_packres* res) {
  if (!res) return 0;
  log_message(log_info, "dax_tex_load(%s)", res->name.c_str());
  dax_texture* image = new (std::nothrow) dax_texture{};
  if (!image) return 0;

  if (const uint8_t* bytes = getdata(res)) {
    zu_chunkreader reader{bytes, 0, res->size};
    uint32_t tag = 0;
    const char* name = nullptr;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    bool header_seen = false;
    while (nextchunk(&reader, &tag, &name, &size, &data)) {
      if (tag == fourcc("HEAD")) {
        // A short HEAD leaves its missing bytes 0; a long one keeps 16 bytes.
        std::memset(image->header, 0, sizeof image->header);
        std::memcpy(image->header, data, size < sizeof image->header ? size : sizeof image->header);
        header_seen = true;
        // Pixels taken under an earlier header no longer match its size.
        free_pixels(image);
      } else if (tag == fourcc("DATA")) {
        take_data(image, header_seen, data, size);
      }
    }
  }
  res->object = image;
  return 0;
}

int dax_tex_unload(zu_packres* res) {
  if (!res) return 0;
  log_message(log_info, "dax_tex_unload(%s)", res->name.c_str());
  if (auto* image = static_cast<dax_texture*>(res->object)) {
    free_pixels(image);
    delete image;
  }
  res->object = nullptr;
  return 0;
}

int image_width(const dax_texture* image) { return image ? read_u16le(image->header + 4) : 0; }

int image_height(const dax_texture* image) { return image ? read_u16le(image->header + 6) : 0; }

int draw_image(const dax_texture* image, const image_rect* rect, int x, int y, uint16_t* dest,
               int pitch, int mode) {
  if (!image || !image->pixels) return 0;
  const int width = image_width(image);
  int left = 0, top = 0, right = width, bottom = image_height(image);
  if (rect) {
    left = rect->left;
    top = rect->top;
    right = rect->right;
    bottom = rect->bottom;
  }

  // Clip the rectangle to the picture, then to the screen. The sums are
  // made in 64 bits, so a position near the ends of the int range cannot
  // wrap past the checks.
  int64_t l = left, t = top, r = right, b = bottom, dx = x, dy = y;
  if (l < 0) {
    dx -= l;
    l = 0;
  }
  if (t < 0) {
    dy -= t;
    t = 0;
  }
  r = std::min<int64_t>(r, width);
  b = std::min<int64_t>(b, image_height(image));
  if (dx < 0) {
    l -= dx;
    dx = 0;
  }
  if (dy < 0) {
    t -= dy;
    dy = 0;
  }
  r = std::min(r, l + (screen_width - dx));
  b = std::min(b, t + (screen_height - dy));
  if (l >= r || t >= b) return 0;
  left = static_cast<int>(l);
  top = static_cast<int>(t);
  right = static_cast<int>(r);
  bottom = static_cast<int>(b);
  x = static_cast<int>(dx);
  y = static_cast<int>(dy);

  const uint16_t* src = image->pixels + static_cast<ptrdiff_t>(top) * width;
  uint16_t* dst = dest + static_cast<ptrdiff_t>(y) * pitch + x;  // where column `left` goes

  switch (mode) {
    case copy_mode:
      for (int row = top; row < bottom; ++row, src += width, dst += pitch)
        std::memcpy(dst, src + left, static_cast<size_t>(right - left) * sizeof(uint16_t));
      return 0;
    case key_mode:
    case shade_mode: {
      // Only the visible span of each row is blended: the key around it
      // leaves the frame as it is.
      int rightmost = -1;
      for (int row = top; row < bottom; ++row, src += width, dst += pitch) {
        int lo, hi, last;
        const bool solid = row_extent(image, row, left, right, &lo, &hi, &last);
        rightmost = std::max(rightmost, last);
        if (lo >= hi) continue;
        if (mode == key_mode && solid)
          std::memcpy(dst + (lo - left), src + lo, static_cast<size_t>(hi - lo) * sizeof(uint16_t));
        else if (mode == key_mode)
          key_row(src + lo, dst + (lo - left), hi - lo);
        else
          shade_row(src + lo, dst + (lo - left), hi - lo);
      }
      // The offset of the rightmost column drawn from the left edge.
      return rightmost < 0 ? 0 : rightmost - left;
    }
    default:
      return 0;
  }
}

int glyph_right(const dax_texture* image, const image_rect& rect) {
  if (!image || !image->pixels) return 0;
  // Only the part of the rectangle that lies on the picture is looked at,
  // and the result is measured from that part's left edge, as draw_image's.
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, image_height(image));
  const int first = std::max(rect.left, 0);
  const int right = std::min(rect.right, image_width(image));
  if (first >= right) return 0;
  const int last = rightmost_column(image, first, top, right, bottom);
  return last < 0 ? 0 : last - first;
}
