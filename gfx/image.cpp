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
  uint16_t* pixels = new (std::nothrow) uint16_t[static_cast<size_t>(count)];
  if (!pixels) {
    log_message(log_error, "dax_texture::dax_texture() Unsupported Format.");
    return;
  }
  copy_pixels(pixels, data, static_cast<uint32_t>(count));
  free_pixels(image);  // a second DATA chunk replaces the first
  image->pixels = pixels;
}

// Index of the last of `count` pixels that is not the key, or -1.
int last_visible(const uint16_t* row, int count) {
  for (int c = count - 1; c >= 0; --c)
    if (row[c] != colour_key) return c;
  return -1;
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

  const int columns = right - left;
  const uint16_t* src = image->pixels + static_cast<ptrdiff_t>(top) * width + left;
  uint16_t* dst = dest + static_cast<ptrdiff_t>(y) * pitch + x;
  int rightmost = -1;  // largest source column written, relative to left

  switch (mode) {
    case copy_mode:
      for (int row = top; row < bottom; ++row, src += width, dst += pitch)
        std::memcpy(dst, src, static_cast<size_t>(columns) * sizeof(uint16_t));
      return 0;

    case key_mode:
      for (int row = top; row < bottom; ++row, src += width, dst += pitch) {
        // Blend without branches, then find the row's last drawn column.
        for (int c = 0; c < columns; ++c) {
          const uint16_t s = src[c];
          dst[c] = s == colour_key ? dst[c] : s;
        }
        const int last = last_visible(src, columns);
        if (last > rightmost) rightmost = last;
      }
      break;

    case shade_mode:
      for (int row = top; row < bottom; ++row, src += width, dst += pitch) {
        for (int c = 0; c < columns; ++c) {
          // s is a scale in 32nds, not a colour; values above 32 carry into
          // the neighbouring channel.
          const uint32_t s = src[c];
          const uint32_t d = dst[c];
          const uint32_t red = ((d >> 11) & 31) * s >> 5;
          const uint32_t green = ((d >> 5) & 63) * s >> 5;
          const uint32_t blue = (d & 31) * s >> 5;
          const uint16_t shaded = static_cast<uint16_t>(red * 2048 + green * 32 + blue);
          dst[c] = s == colour_key ? static_cast<uint16_t>(d) : shaded;
        }
        const int last = last_visible(src, columns);
        if (last > rightmost) rightmost = last;
      }
      break;

    default:
      return 0;
  }
  return rightmost < 0 ? 0 : rightmost;
}

int glyph_right(const dax_texture* image, const image_rect& rect) {
  if (!image || !image->pixels) return 0;
  const int width = image_width(image);
  // Only the part of the rectangle that lies on the picture is looked at,
  // and the result is measured from that part's left edge, as draw_image's.
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, image_height(image));
  const int first = std::max(rect.left, 0);
  for (int column = std::min(rect.right, width) - 1; column >= first; --column)
    for (int row = top; row < bottom; ++row)
      if (image->pixels[static_cast<ptrdiff_t>(row) * width + column] != colour_key)
        return column - first;
  return 0;
}
