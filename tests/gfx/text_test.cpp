// Bitmap text: cells, advances, widths and the "font_sys" fallback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/image.h"
#include "gfx/text.h"
#include "gfx_fixtures.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "tests/support/test_pack.h"

namespace {

constexpr uint16_t ink = 0xFFE0;

// Rightmost visible column of each test glyph in its 8 x 8 cell, or -1 for
// an empty cell. 'A' ends at 5 and 'B' at 6; '|' has only its first column.
int glyph_end(int code) {
  switch (code) {
    case 'A': return 5;
    case 'B': return 6;
    case 'W': return 7;
    case '|': return 0;
    case '.': return 1;
    case ' ': return -1;
    default: return code < 32 ? -1 : 3;
  }
}

// A 128 x 64 font, 16 cells of 8 x 8 a row. A glyph's visible pixels are
// its columns 0..end in its middle row, the end column drawn in every row,
// and a marker value in the cell's top-left pixel that tells glyphs apart.
uint16_t font_pixel(int x, int y) {
  const int code = (y / 8) * 16 + x / 8;
  const int cx = x % 8, cy = y % 8;
  const int end = glyph_end(code);
  if (end < 0) return colour_key;
  if (cx == 0 && cy == 0) return static_cast<uint16_t>(0x4000 + code);
  if (cx == end || (cy == 4 && cx <= end)) return ink;
  return colour_key;
}

// A registry holding one "font_sys" image, made the game's registry while
// the test runs; the font selection is cleared before and after.
class Text : public testing::Test {
 protected:
  void SetUp() override {
    set_font(nullptr, 8, 8, 16, key_mode);
    pack_builder pb;
    pb.header("talvex test");
    pb.add(type_imag, "font_sys", test_image::make(128, 64, font_pixel));
    files_ = std::make_unique<test_pack>();
    files_->registry().addtype(type_imag, dax_tex_load, dax_tex_unload);
    ASSERT_EQ(files_->open(pb), 0);
  }
  void TearDown() override {
    set_font(nullptr, 8, 8, 16, key_mode);
    files_.reset();
  }
  zu_packres* font_sys() { return files_->registry().getres(type_imag, "font_sys"); }

  std::unique_ptr<test_pack> files_;
  test_frame frame;
};

TEST_F(Text, WidthIsMinusOneUntilAFontIsSelectedThenFontSysIsUsed) {
  EXPECT_EQ(text_width("AB"), -1);
  EXPECT_EQ(draw_text(10, 20, frame.data(), "%s", "AB"), 2);
  // draw_text selected "font_sys" and keeps it.
  EXPECT_EQ(text_width("AB"), (5 + 2) + (6 + 2));
  EXPECT_EQ(text_width("%c%c", 'A', 'B'), 15);
  // 'A' at x = 10, 'B' at 10 + 5 + 2.
  EXPECT_EQ(frame.at(10, 20), 0x4000 + 'A');
  EXPECT_EQ(frame.at(17, 20), 0x4000 + 'B');
  EXPECT_EQ(frame.at(16, 24), test_frame::background);  // the empty column
  EXPECT_EQ(frame.at(15, 24), ink);
}

TEST_F(Text, WidthsSumGlyphEndsPlusTwo) {
  set_font(font_sys(), 8, 8, 16, key_mode);
  struct width_case {
    std::string text;
    int width;
  };
  const width_case cases[] = {
      {"", 0},
      {"A", 7},
      {"AB", 15},
      {"W", 9},       // a glyph filling its cell: 7 + 2
      {"|", 2},       // only the first column: like an empty cell
      {" ", 2},       // empty cell
      {"A A", 7 + 2 + 7},
      {"LEVEL: 12", 8 * (3 + 2) + 2},
      {"A\x80" "B", 7 + 2 + 8},         // codes above 127 advance 2
      {"A\xC3\xA9" "B", 7 + 2 + 2 + 8},  // negative chars too
  };
  for (const width_case& wc : cases) {
    SCOPED_TRACE(wc.text);
    EXPECT_EQ(text_width("%s", wc.text.c_str()), wc.width);
    // For text wholly on the screen draw_text advances by the same amount:
    // a following marker glyph lands right after it.
    test_frame f;
    const std::string with_marker = wc.text + "A";
    draw_text(30, 40, f.data(), "%s", with_marker.c_str());
    EXPECT_EQ(f.at(30 + wc.width, 40), 0x4000 + 'A');
  }
}

TEST_F(Text, EmptyTextDrawsNothingAndReturnsZero) {
  EXPECT_EQ(draw_text(0, 0, frame.data(), "%s", ""), 0);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

TEST_F(Text, HighCharactersDrawNothing) {
  set_font(font_sys(), 8, 8, 16, key_mode);
  EXPECT_EQ(draw_text(0, 0, frame.data(), "%s", "\x80\xFF\xC3\xA9"), 4);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

TEST_F(Text, CellOfACodeFollowsCellsPerRow) {
  // With 8 cells a row, '$' (36) is column 4 of row 4: in this image laid
  // out 16 a row, that is the cell of 'D' (68).
  set_font(font_sys(), 8, 8, 8, copy_mode);
  EXPECT_EQ(draw_text(0, 0, frame.data(), "$"), 1);
  EXPECT_EQ(frame.at(0, 0), 0x4000 + 'D');
}

TEST_F(Text, LongTextIsCutTo1023Characters) {
  set_font(font_sys(), 8, 8, 16, key_mode);
  const std::string spaces(3000, ' ');
  EXPECT_EQ(text_width("%s", spaces.c_str()), 1023 * 2);
  EXPECT_EQ(draw_text(0, 0, frame.data(), "%s", spaces.c_str()), 1023);
  EXPECT_EQ(draw_text(0, 0, frame.data(), "%s%s", spaces.c_str(), "AB"), 1023);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
}

TEST_F(Text, TextClippedAtTheLeftAdvancesByItsVisiblePart) {
  set_font(font_sys(), 8, 8, 16, key_mode);
  // 'A' at x = -3 shows columns 3..5: it advances 2 + 2, so 'B' is at 1.
  draw_text(-3, 0, frame.data(), "AB");
  EXPECT_EQ(frame.at(1, 0), 0x4000 + 'B');
  EXPECT_EQ(frame.at(0, 4), ink);  // column 3 of 'A'
  EXPECT_EQ(text_width("AB"), 15);  // measuring knows nothing of the screen
}

TEST_F(Text, ShadeModeFontDarkensTheFrame) {
  // A 16 x 16 cell font whose 'A' holds shade values: 16 in column 0, 32 in
  // column 3 (visible, leaves the frame), the key elsewhere.
  test_image shade_font(256, 128, [](int x, int y) {
    const int code = (y / 16) * 16 + x / 16;
    if (code != 'A') return colour_key;
    if (x % 16 == 0) return uint16_t{16};
    if (x % 16 == 3) return uint16_t{32};
    return colour_key;
  });
  set_font(shade_font.res(), 16, 16, 16, shade_mode);
  for (uint16_t& p : frame.pixels) p = 0xFFFF;
  EXPECT_EQ(draw_text(0, 0, frame.data(), "AA"), 2);
  EXPECT_EQ(frame.at(0, 0), 0x7BEF);
  EXPECT_EQ(frame.at(3, 0), 0xFFFF);
  EXPECT_EQ(frame.at(5, 15), 0x7BEF);  // second 'A' at 3 + 2
  EXPECT_EQ(frame.at(1, 0), 0xFFFF);
  EXPECT_EQ(text_width("AA"), 10);
}

TEST_F(Text, MissingFontSysDrawsNothing) {
  g_registry = nullptr;  // getres finds nothing
  EXPECT_EQ(draw_text(0, 0, frame.data(), "AB"), 2);
  EXPECT_EQ(frame.pixels, test_frame().pixels);
  EXPECT_EQ(text_width("AB"), -1);  // still no font selected
}

}  // namespace
