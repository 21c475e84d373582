// Image decoding, draw_image (clipping, modes, result) and glyph_right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/image.h"
#include "gfx_fixtures.h"
#include "pack/chunk.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "tests/support/test_pack.h"

namespace {

const char* const unsupported = "dax_texture::dax_texture() Unsupported Format.";

// A pixel value that tells its source position apart and is never the key.
uint16_t position_pixel(int x, int y) { return static_cast<uint16_t>(0x8000 | (y << 6) | x); }

byte_block head_chunk_data(uint16_t format, uint16_t width, uint16_t height) {
  byte_block head;
  put_u16(head, 0);
  put_u16(head, format);
  put_u16(head, width);
  put_u16(head, height);
  return head;
}

byte_block pixel_bytes(int count, uint16_t value) {
  byte_block data;
  for (int i = 0; i < count; ++i) put_u16(data, value);
  return data;
}

// ---- dax_tex_load / dax_tex_unload ------------------------------------

TEST(ImageLoad, DecodesHeadAndPixelsAndLogsItsName) {
  log_capture log;
  {
    test_image img(3, 2, [](int x, int y) { return position_pixel(x, y); });
    ASSERT_NE(img.get(), nullptr);
    ASSERT_NE(img.get()->pixels, nullptr);
    EXPECT_EQ(image_width(img.get()), 3);
    EXPECT_EQ(image_height(img.get()), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(img.at(x, y), position_pixel(x, y));
    EXPECT_EQ(log.count(log_info, "dax_tex_load(test_image)"), 1);
  }
  EXPECT_EQ(log.count(log_info, "dax_tex_unload(test_image)"), 1);
  EXPECT_EQ(log.count(log_error, unsupported), 0);
}

TEST(ImageLoad, UnloadFreesAndClearsTheObject) {
  zu_packres res{};
  res.name = "x";
  byte_block bytes = test_image::make(2, 2, [](int, int) { return uint16_t{7}; });
  res.raw = bytes.data();
  res.size = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(dax_tex_load(&res), 0);
  res.raw = nullptr;
  ASSERT_NE(res.object, nullptr);
  EXPECT_EQ(dax_tex_unload(&res), 0);
  EXPECT_EQ(res.object, nullptr);
  EXPECT_EQ(dax_tex_unload(&res), 0);  // nothing left to free
}

struct malformed_case {
  const char* what;
  byte_block content;
  bool pixels;   // whether the image ends up with pixels
  int messages;  // "Unsupported Format." lines
  int width, height;
};

std::vector<malformed_case> malformed_cases() {
  std::vector<malformed_case> cases;
  auto chunk = [](byte_block& out, const char (&tag)[5], const byte_block& data) {
    append_chunk(out, fourcc(tag), "", data);
  };
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(2, 2, 2));
    chunk(c, "DATA", pixel_bytes(4, 0x1234));
    cases.push_back({"format 2", c, false, 1, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "DATA", pixel_bytes(4, 0x1234));
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    cases.push_back({"DATA before HEAD", c, false, 1, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    cases.push_back({"no DATA", c, false, 0, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    chunk(c, "DATA", pixel_bytes(3, 0x1234));  // one pixel short
    cases.push_back({"DATA one pixel short", c, false, 1, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    byte_block odd = pixel_bytes(3, 0x1234);
    odd.push_back(0x34);  // 7 bytes: one byte short
    chunk(c, "DATA", odd);
    cases.push_back({"DATA one byte short", c, false, 1, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    chunk(c, "DATA", pixel_bytes(6, 0x1234));  // longer than needed
    cases.push_back({"DATA longer than needed", c, true, 0, 2, 2});
  }
  {
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    chunk(c, "TEXT", byte_block{1, 2, 3});
    chunk(c, "DATA", pixel_bytes(4, 0x1234));
    cases.push_back({"other chunk ignored", c, true, 0, 2, 2});
  }
  {
    byte_block c;
    byte_block head = head_chunk_data(1, 2, 2);
    for (int i = 0; i < 12; ++i) head.push_back(0xEE);  // 20 bytes: 16 are kept
    chunk(c, "HEAD", head);
    chunk(c, "DATA", pixel_bytes(4, 0x1234));
    cases.push_back({"HEAD of 20 bytes", c, true, 0, 2, 2});
  }
  {
    byte_block c;
    byte_block head = head_chunk_data(1, 3, 0);
    head.resize(5);  // height and the width's high byte missing: read as 0
    chunk(c, "HEAD", head);
    chunk(c, "DATA", byte_block{});
    cases.push_back({"HEAD of 5 bytes", c, true, 0, 3, 0});
  }
  {
    byte_block c;
    chunk(c, "HEAD", byte_block{0, 0, 1});  // the format's high byte missing
    chunk(c, "DATA", byte_block{});
    cases.push_back({"HEAD of 3 bytes", c, true, 0, 0, 0});
  }
  {
    // The DATA chunk claims more bytes than the resource holds: the chunk
    // reader stops, and nothing is read past the resource.
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 2, 2));
    byte_block data_chunk;
    chunk(data_chunk, "DATA", pixel_bytes(4, 0x1234));
    data_chunk.resize(data_chunk.size() - 4);
    c.insert(c.end(), data_chunk.begin(), data_chunk.end());
    cases.push_back({"DATA cut off by the resource end", c, false, 0, 2, 2});
  }
  {
    // A later HEAD with another size would no longer match the pixels.
    byte_block c;
    chunk(c, "HEAD", head_chunk_data(1, 1, 1));
    chunk(c, "DATA", pixel_bytes(1, 0x1234));
    chunk(c, "HEAD", head_chunk_data(1, 64, 64));
    cases.push_back({"HEAD after DATA", c, false, 0, 64, 64});
  }
  return cases;
}

TEST(ImageLoad, MalformedResources) {
  for (const malformed_case& mc : malformed_cases()) {
    SCOPED_TRACE(mc.what);
    log_set_stderr(false);
    log_capture log;
    test_image img(mc.content);
    log_set_stderr(true);
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(img.get()->pixels != nullptr, mc.pixels);
    EXPECT_EQ(log.count(log_error, unsupported), mc.messages);
    EXPECT_EQ(image_width(img.get()), mc.width);
    EXPECT_EQ(image_height(img.get()), mc.height);

    // An image without pixels draws nothing and returns 0 in every mode.
    if (!mc.pixels) {
      test_frame frame;
      for (int mode : {copy_mode, key_mode, shade_mode})
        EXPECT_EQ(draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, mode), 0);
      EXPECT_EQ(frame.at(0, 0), test_frame::background);
    }
  }
}

TEST(ImageLoad, LongHeadKeepsItsFirstSixteenBytes) {
  byte_block c;
  byte_block head = head_chunk_data(1, 1, 1);
  for (int i = 8; i < 24; ++i) head.push_back(static_cast<uint8_t>(i));
  append_chunk(c, fourcc("HEAD"), "", head);
  append_chunk(c, fourcc("DATA"), "", pixel_bytes(1, 5));
  test_image img(c);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(img.get()->header[i], i);
}

// Registered as the IMAG type of a real pack, images are decoded by loadall.
TEST(ImageLoad, RegisteredTypeDecodesFromAPackFile) {
  pack_builder pb;
  pb.header("talvex test");
  pb.add(type_imag, "Ball_8",
         test_image::make(8, 4, [](int x, int y) { return position_pixel(x, y); }));
  test_pack files;
  files.registry().addtype(type_imag, dax_tex_load, dax_tex_unload);
  ASSERT_EQ(files.open(pb), 0);
  zu_packres* res = files.registry().getres(type_imag, "Ball_8");
  ASSERT_NE(res, nullptr);
  ASSERT_NE(res->object, nullptr);
  const auto* img = static_cast<const dax_texture*>(res->object);
  EXPECT_EQ(image_width(img), 8);
  EXPECT_EQ(image_height(img), 4);
  EXPECT_EQ(img->pixels[3 * 8 + 7], position_pixel(7, 3));
}

// ---- draw_image: clipping ------------------------------------------------

struct clip_case {
  int x, y;
  image_rect rect;  // left < 0: the whole image
};

// Every destination pixel is either the source pixel that belongs there or
// untouched; nothing outside the screen is written (the frame has guard
// rows around it).
TEST(DrawImage, ClipsAtEveryEdge) {
  test_image img(16, 16, [](int x, int y) { return position_pixel(x, y); });
  const clip_case cases[] = {
      {-4, 10, {-1, 0, 0, 0}},   {230, 10, {-1, 0, 0, 0}},  {10, -5, {-1, 0, 0, 0}},
      {10, 310, {-1, 0, 0, 0}},  {-4, -5, {-1, 0, 0, 0}},   {230, 310, {-1, 0, 0, 0}},
      {-15, 304, {-1, 0, 0, 0}}, {239, -15, {-1, 0, 0, 0}}, {0, 0, {-1, 0, 0, 0}},
      {224, 304, {-1, 0, 0, 0}}, {-3, 100, {2, 3, 9, 12}},  {235, 317, {2, 3, 9, 12}},
      {100, 100, {4, 4, 5, 5}},
  };
  constexpr int guard = 2 * 240;  // rows before and after the frame
  for (const clip_case& cc : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << cc.x << " y=" << cc.y << " left=" << cc.rect.left);
    std::vector<uint16_t> buffer(guard + 240 * 320 + guard, test_frame::background);
    uint16_t* frame = buffer.data() + guard;
    const bool whole = cc.rect.left < 0;
    const image_rect r = whole ? image_rect{0, 0, 16, 16} : cc.rect;
    EXPECT_EQ(draw_image(img.get(), whole ? nullptr : &r, cc.x, cc.y, frame, 240, copy_mode), 0);
    for (size_t i = 0; i < buffer.size(); ++i) {
      const int pos = static_cast<int>(i) - guard;
      const int dx = pos >= 0 ? pos % 240 : -1, dy = pos >= 0 ? pos / 240 : -1;
      const int sx = r.left + dx - cc.x, sy = r.top + dy - cc.y;
      const bool covered = pos >= 0 && dy < 320 && sx >= r.left && sx < r.right &&
                           sy >= r.top && sy < r.bottom;
      const uint16_t want = covered ? position_pixel(sx, sy) : test_frame::background;
      if (buffer[i] != want) {
        ADD_FAILURE() << "pixel " << dx << "," << dy << " is " << buffer[i] << ", want " << want;
        break;
      }
    }
  }
}

// Rectangles reaching past the picture and positions at the ends of the int
// range: only picture pixels are drawn, each where it belongs, and nothing
// outside the frame is written (the buffer has guard rows; the address
// sanitizer sees any read outside the picture).
TEST(DrawImage, ClipsToThePictureAndSurvivesExtremePositions) {
  test_image img(16, 16, [](int x, int y) { return position_pixel(x, y); });
  constexpr int int_max = 2147483647, int_min = -2147483647 - 1;
  const clip_case cases[] = {
      {100, 100, {-8, -8, 24, 24}},       {100, 100, {10, 10, 40, 40}},
      {0, 0, {-100, 0, 4, 16}},           {230, 310, {-3, -3, 20, 20}},
      {100, 100, {16, 0, 32, 16}},        {100, 100, {0, 16, 16, 99}},
      {100, 100, {int_min, int_min, int_max, int_max}},
      {int_max - 15, 10, {0, 0, 16, 16}}, {int_max, int_max, {0, 0, 16, 16}},
      {int_min, 10, {0, 0, 16, 16}},      {10, int_min, {0, 0, 16, 16}},
      {int_min, int_min, {0, 0, 16, 16}}, {-5, -5, {int_min, int_min, 8, 8}},
      {int_max, 0, {int_min, 0, 16, 16}},
  };
  constexpr int guard = 2 * 240;
  for (const clip_case& cc : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << cc.x << " y=" << cc.y << " rect=" << cc.rect.left << ","
                                    << cc.rect.top << "," << cc.rect.right << "," << cc.rect.bottom);
    for (int mode : {copy_mode, key_mode, shade_mode}) {
      std::vector<uint16_t> buffer(guard + 240 * 320 + guard, test_frame::background);
      uint16_t* frame = buffer.data() + guard;
      draw_image(img.get(), &cc.rect, cc.x, cc.y, frame, 240, mode);
      for (size_t i = 0; i < buffer.size(); ++i) {
        const int64_t pos = static_cast<int64_t>(i) - guard;
        const int64_t dx = pos >= 0 ? pos % 240 : -1, dy = pos >= 0 ? pos / 240 : -1;
        const int64_t sx = cc.rect.left + dx - cc.x, sy = cc.rect.top + dy - cc.y;
        const bool covered = pos >= 0 && dy < 320 && sx >= std::max(cc.rect.left, 0) &&
                             sx < std::min(cc.rect.right, 16) && sy >= std::max(cc.rect.top, 0) &&
                             sy < std::min(cc.rect.bottom, 16);
        if (!covered && buffer[i] != test_frame::background) {
          ADD_FAILURE() << "mode " << mode << ": pixel " << dx << "," << dy << " written";
          break;
        }
        if (covered && mode == copy_mode &&
            buffer[i] != position_pixel(static_cast<int>(sx), static_cast<int>(sy))) {
          ADD_FAILURE() << "pixel " << dx << "," << dy << " is " << buffer[i];
          break;
        }
      }
    }
  }
}

TEST(DrawImage, SpecificEdgeColumns) {
  test_image img(16, 16, [](int x, int y) { return position_pixel(x, y); });
  test_frame frame;
  draw_image(img.get(), nullptr, -4, 0, frame.data(), 240, copy_mode);
  EXPECT_EQ(frame.at(0, 0), position_pixel(4, 0));
  EXPECT_EQ(frame.at(11, 15), position_pixel(15, 15));
  EXPECT_EQ(frame.at(12, 0), test_frame::background);

  draw_image(img.get(), nullptr, 230, 100, frame.data(), 240, copy_mode);
  EXPECT_EQ(frame.at(230, 100), position_pixel(0, 0));
  EXPECT_EQ(frame.at(239, 100), position_pixel(9, 0));
}

TEST(DrawImage, OffScreenDrawsNothingAndReturnsZero) {
  test_image img(16, 16, [](int, int) { return uint16_t{0x1234}; });
  const int places[][2] = {{240, 0}, {500, 10}, {0, 320}, {10, 900}, {-16, 0}, {0, -16}, {-400, -400}};
  for (const auto& p : places) {
    test_frame frame;
    for (int mode : {copy_mode, key_mode, shade_mode})
      EXPECT_EQ(draw_image(img.get(), nullptr, p[0], p[1], frame.data(), 240, mode), 0);
    EXPECT_EQ(frame.pixels, test_frame().pixels) << p[0] << "," << p[1];
  }
}

TEST(DrawImage, PitchSpacesDestinationRowsButTheScreenStays240By320) {
  test_image img(4, 2, [](int x, int y) { return position_pixel(x, y); });
  constexpr int pitch = 300;
  std::vector<uint16_t> frame(pitch * 321, 0);
  draw_image(img.get(), nullptr, 238, 319, frame.data(), pitch, copy_mode);
  EXPECT_EQ(frame[319 * pitch + 238], position_pixel(0, 0));
  EXPECT_EQ(frame[319 * pitch + 239], position_pixel(1, 0));
  EXPECT_EQ(frame[319 * pitch + 240], 0);  // beyond the 240 columns
  EXPECT_EQ(frame[320 * pitch + 238], 0);  // beyond the 320 rows
  draw_image(img.get(), nullptr, 5, 7, frame.data(), pitch, copy_mode);
  EXPECT_EQ(frame[8 * pitch + 8], position_pixel(3, 1));
}

// ---- draw_image: modes and result --------------------------------------

TEST(DrawImage, CopyModeWritesTheKeyAndReturnsZero) {
  test_image img(4, 1, [](int x, int) { return x == 1 ? colour_key : uint16_t{0x07E0}; });
  test_frame frame;
  EXPECT_EQ(draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, copy_mode), 0);
  EXPECT_EQ(frame.at(1, 0), colour_key);
  EXPECT_EQ(frame.at(3, 0), 0x07E0);
}

TEST(DrawImage, KeyModeSkipsTheKeyAndReturnsTheRightmostDrawnColumn) {
  // 8 x 3, all key except: column 5 of row 2 and column 2 of row 0.
  test_image img(8, 3, [](int x, int y) {
    return ((x == 5 && y == 2) || (x == 2 && y == 0)) ? uint16_t{0xF800} : colour_key;
  });
  test_frame frame;
  EXPECT_EQ(draw_image(img.get(), nullptr, 20, 30, frame.data(), 240, key_mode), 5);
  EXPECT_EQ(frame.at(25, 32), 0xF800);
  EXPECT_EQ(frame.at(22, 30), 0xF800);
  EXPECT_EQ(frame.at(21, 30), test_frame::background);
  EXPECT_EQ(frame.at(25, 31), test_frame::background);

  // The result is measured from the clipped rectangle's left edge.
  EXPECT_EQ(draw_image(img.get(), nullptr, -3, 0, frame.data(), 240, key_mode), 2);
  const image_rect r{1, 0, 8, 3};
  EXPECT_EQ(draw_image(img.get(), &r, 0, 0, frame.data(), 240, key_mode), 4);
  // Clipped at the right so column 5 is cut: column 2 is the rightmost drawn.
  EXPECT_EQ(draw_image(img.get(), nullptr, 236, 0, frame.data(), 240, key_mode), 2);
  // Rows with the visible pixels clipped away.
  const image_rect middle{0, 1, 8, 2};
  EXPECT_EQ(draw_image(img.get(), &middle, 0, 0, frame.data(), 240, key_mode), 0);
}

TEST(DrawImage, AllKeyImageDrawsNothingAndReturnsZero) {
  test_image img(8, 8, [](int, int) { return colour_key; });
  test_frame frame;
  EXPECT_EQ(draw_image(img.get(), nullptr, 3, 3, frame.data(), 240, key_mode), 0);
  EXPECT_EQ(draw_image(img.get(), nullptr, 3, 3, frame.data(), 240, shade_mode), 0);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

TEST(DrawImage, ShadeModeScalesEachChannelBySourceOver32) {
  struct shade_case {
    uint16_t s, d, want;
  };
  const shade_case cases[] = {
      {16, 0xFFFF, 0x7BEF},  // half
      {0, 0xFFFF, 0x0000},   // black
      {32, 0xFFFF, 0xFFFF},  // unchanged
      {31, 0xFFFF, 0xFFFF},  // the key: not drawn
      {8, 0x8410, 0x2104},   // r 16 -> 4, g 32 -> 8, b 16 -> 4
      {24, 0x0841, 0x0020},  // r 1, g 2, b 1: (1*24)>>5 = 0, (2*24)>>5 = 1
      {64, 0xFFFF, 0xFFFE},  // beyond 32 the channels carry into each other
      {33, 0x001E, 0x001E},  // b 30 -> 30
  };
  for (const shade_case& sc : cases) {
    test_image img(1, 1, [&](int, int) { return sc.s; });
    test_frame frame;
    frame.pixels[0] = sc.d;
    draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, shade_mode);
    EXPECT_EQ(frame.at(0, 0), sc.want) << "s=" << sc.s << " d=" << sc.d;
  }
}

TEST(DrawImage, ShadeModeReturnsTheRightmostShadedColumn) {
  test_image img(6, 2, [](int x, int) { return x <= 3 ? uint16_t{16} : colour_key; });
  test_frame frame;
  EXPECT_EQ(draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, shade_mode), 3);
}

// The shade blend against the channel formula worked in 32 bits, for every
// shade value (the key 31 included) over a spread of frame colours, and for
// every frame colour under the shade values 0..64.
uint16_t shade_reference(uint32_t s, uint32_t d) {
  if (s == colour_key) return static_cast<uint16_t>(d);
  const uint32_t red = ((d >> 11) & 31) * s >> 5;
  const uint32_t green = ((d >> 5) & 63) * s >> 5;
  const uint32_t blue = (d & 31) * s >> 5;
  return static_cast<uint16_t>(red * 2048 + green * 32 + blue);
}

TEST(DrawImage, ShadeModeMatchesTheChannelFormulaForEveryValue) {
  constexpr int n = 240 * 320;
  // Pairs (s, d) laid out frame by frame: first every s against 24 colours,
  // then every d against s = 0..64.
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  const uint16_t colours[] = {0x0000, 0xFFFF, 0x001F, 0x07E0, 0xF800, 0x8410, 0x7BEF, 0x0841,
                              0x1234, 0xABCD, 0x5555, 0xAAAA, 0xF81F, 0x07FF, 0xFFE0, 0x0001,
                              0x0020, 0x0800, 0xFFFE, 0x8000, 0x3C3C, 0xC3C3, 0x2DB6, 0xE71C};
  for (uint16_t d : colours)
    for (uint32_t s = 0; s < 65536; ++s) pairs.push_back({static_cast<uint16_t>(s), d});
  for (uint32_t s = 0; s <= 64; ++s)
    for (uint32_t d = 0; d < 65536; ++d) pairs.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(d)});
  for (size_t from = 0; from < pairs.size(); from += n) {
    const size_t count = std::min<size_t>(n, pairs.size() - from);
    test_image img(240, 320, [&](int x, int y) {
      const size_t i = from + static_cast<size_t>(y * 240 + x);
      return i < pairs.size() ? pairs[i].first : colour_key;
    });
    test_frame frame;
    for (size_t i = 0; i < count; ++i) frame.pixels[i] = pairs[from + i].second;
    draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, shade_mode);
    for (size_t i = 0; i < count; ++i) {
      const auto [sv, dv] = pairs[from + i];
      if (frame.pixels[i] != shade_reference(sv, dv)) {
        ADD_FAILURE() << "s=" << sv << " d=" << dv << ": " << frame.pixels[i] << ", want "
                      << shade_reference(sv, dv);
        return;
      }
    }
  }
}

// Key and shade drawing of pictures with ragged transparent edges, through
// rectangles and positions that cut them every way: the pixels and the
// result are those of a plain per-pixel walk, for a decoded picture (which
// knows its rows' visible spans) and for the same picture put together by
// hand (which does not); glyph_right agrees with the result.
TEST(DrawImage, RaggedPicturesDrawAndMeasureAsAPlainWalk) {
  uint32_t seed = 99;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int k = 0; k < 60; ++k) {
    const int w = 1 + next(40), h = 1 + next(20);
    // Each row visible between two random columns (or not at all), with
    // holes in two pictures of three; some pixels are shade values, all are
    // below 0x8000.
    std::vector<uint16_t> px(static_cast<size_t>(w * h), colour_key);
    for (int y = 0; y < h; ++y) {
      if (next(5) == 0) continue;
      const int a = next(w), b = a + next(w - a + 1);
      for (int x = a; x < b; ++x)
        if (k % 3 == 0 || next(4) != 0) px[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(next(0x7FFF));
    }
    test_image loaded(w, h, [&](int x, int y) { return px[static_cast<size_t>(y * w + x)]; });
    dax_texture by_hand{};
    std::memcpy(by_hand.header, loaded.get()->header, sizeof by_hand.header);
    by_hand.pixels = px.data();
    for (int trial = 0; trial < 20; ++trial) {
      const image_rect r{next(w + 4) - 2, next(h + 4) - 2, next(w + 6) - 2, next(h + 6) - 2};
      const int x = next(300) - 30, y = next(380) - 30;
      const int mode = 1 + next(2);
      // The plain walk: clip, then every pixel; the result is the offset of
      // the last column drawn from the clipped rectangle's left edge.
      std::vector<uint16_t> want(240 * 320);
      for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
      const std::vector<uint16_t> start = want;
      const int l = std::max({r.left, 0, r.left - x}), rr = std::min({r.right, w, r.left - x + 240});
      const int t = std::max({r.top, 0, r.top - y}), bb = std::min({r.bottom, h, r.top - y + 320});
      int last = -1;
      for (int sy = t; sy < bb; ++sy)
        for (int sx = l; sx < rr; ++sx) {
          const uint16_t s = px[static_cast<size_t>(sy * w + sx)];
          if (s == colour_key) continue;
          last = std::max(last, sx);
          uint16_t& d = want[static_cast<size_t>((sy - r.top + y) * 240 + (sx - r.left + x))];
          d = mode == key_mode ? s : shade_reference(s, d);
        }
      const int want_result = l < rr && t < bb && last >= 0 ? last - l : 0;
      for (const dax_texture* img : {loaded.get(), static_cast<const dax_texture*>(&by_hand)}) {
        std::vector<uint16_t> frame = start;
        const int got = draw_image(img, &r, x, y, frame.data(), 240, mode);
        SCOPED_TRACE(testing::Message() << "picture " << k << " " << w << "x" << h << " rect " << r.left
                                        << "," << r.top << "," << r.right << "," << r.bottom << " at "
                                        << x << "," << y << " mode " << mode
                                        << (img == &by_hand ? " by hand" : " loaded"));
        EXPECT_EQ(got, want_result);
        EXPECT_TRUE(frame == want);
        // Where the screen cuts nothing, glyph_right measures the same.
        if (l == std::max(r.left, 0) && rr == std::min(r.right, w) && t == std::max(r.top, 0) &&
            bb == std::min(r.bottom, h)) {
          EXPECT_EQ(glyph_right(img, r), want_result);
        }
      }
    }
  }
}

TEST(DrawImage, UnknownModeDrawsNothing) {
  test_image img(4, 4, [](int, int) { return uint16_t{0x1234}; });
  test_frame frame;
  EXPECT_EQ(draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, 3), 0);
  EXPECT_EQ(draw_image(img.get(), nullptr, 0, 0, frame.data(), 240, -1), 0);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

// ---- glyph_right -------------------------------------------------------

TEST(GlyphRight, RightmostVisibleColumnOfTheRectangle) {
  // Two 8 x 8 cells side by side; cell 0 has a pixel only in its first
  // column, cell 1 has pixels in columns 2 and 6 (rows 7 and 0).
  test_image img(16, 8, [](int x, int y) {
    if (x == 0 && y == 3) return uint16_t{0};
    if (x == 8 + 2 && y == 7) return uint16_t{0xFFFF};
    if (x == 8 + 6 && y == 0) return uint16_t{0xFFFF};
    return colour_key;
  });
  struct glyph_case {
    image_rect r;
    int want;
  };
  const glyph_case cases[] = {
      {{0, 0, 8, 8}, 0},    // only the first column: 0, like an empty cell
      {{1, 0, 8, 8}, 0},    // empty
      {{8, 0, 16, 8}, 6},   //
      {{8, 1, 16, 8}, 2},   // row 0 left out
      {{8, 0, 14, 8}, 2},   // column 6 left out
      {{0, 0, 16, 8}, 14},  //
      {{5, 0, 4, 8}, 0},    // right - 1 < left
      // Cells reaching past the picture (a font smaller than its grid).
      {{8, 0, 24, 8}, 6},    // columns past the right edge
      {{8, 4, 16, 40}, 2},   // rows past the bottom
      {{-8, 0, 8, 8}, 0},    // left of the picture: measured from column 0
      {{16, 0, 32, 8}, 0},   // wholly to the right
      {{0, 8, 16, 16}, 0},   // wholly below
      {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, 14},
  };
  for (const glyph_case& gc : cases)
    EXPECT_EQ(glyph_right(img.get(), gc.r), gc.want)
        << gc.r.left << "," << gc.r.top << "," << gc.r.right << "," << gc.r.bottom;
}

}  // namespace
