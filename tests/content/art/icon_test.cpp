// tests/content/art/icon_test.cpp - the desktop icon as the install ships it:
// every size is there, square, with clear corners round its tile, the
// scalable one is an SVG, and the ball is the game's blue ball, with two
// horizontal bars (never two upright ones, which read as a pause sign).
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string icon_dir = TALVEX_BINARY_DIR "/dist/icons";
const char* const app_id = "io.github.talvex.Talvex";

struct image {
  cairo_surface_t* s = nullptr;
  explicit image(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
  ~image() { cairo_surface_destroy(s); }
  image(const image&) = delete;
  image& operator=(const image&) = delete;
  bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int w() const { return cairo_image_surface_get_width(s); }
  int h() const { return cairo_image_surface_get_height(s); }
  uint32_t at(int x, int y) const {
    const unsigned char* d = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s) + x * 4);
  }
  int alpha(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }
  // Rough brightness of an opaque pixel, 0..255.
  int light(int x, int y) const {
    const uint32_t v = at(x, y);
    return static_cast<int>((((v >> 16) & 255) * 54 + ((v >> 8) & 255) * 183 + (v & 255) * 19) >> 8);
  }
};

std::string png_of(int size) {
  return icon_dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + app_id + ".png";
}

TEST(icon, every_size_is_a_square_tile_with_clear_corners) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const image im(png_of(size));
    ASSERT_TRUE(im.ok()) << png_of(size);
    EXPECT_EQ(im.w(), size);
    EXPECT_EQ(im.h(), size);
    EXPECT_EQ(im.alpha(0, 0), 0) << size;
    EXPECT_EQ(im.alpha(size - 1, size - 1), 0) << size;
    EXPECT_EQ(im.alpha(size / 2, size / 2), 255) << size;
  }
  std::ifstream svg(icon_dir + "/scalable/apps/" + app_id + ".svg");
  ASSERT_TRUE(svg.good());
  std::stringstream text;
  text << svg.rdbuf();
  EXPECT_NE(text.str().find("<svg"), std::string::npos);
  EXPECT_NE(text.str().find("viewBox=\"0 0 256 256\""), std::string::npos);
}

// Dark runs along a line through the ball (the bars are near black, the
// ball's own shading is not).
int dark_runs(const image& im, int x0, int y0, int dx, int dy, int n) {
  int runs = 0;
  bool in = false;
  for (int k = 0; k < n; ++k) {
    const bool dark = im.light(x0 + k * dx, y0 + k * dy) < 45;
    runs += dark && !in;
    in = dark;
  }
  return runs;
}

TEST(icon, the_ball_carries_the_blue_balls_two_horizontal_bars) {
  const image im(png_of(256));
  ASSERT_TRUE(im.ok());
  // The ball: centre (128, 118), radius 40. Down through its middle: two
  // bars; across its middle, between the bars: none.
  EXPECT_EQ(dark_runs(im, 128, 84, 0, 1, 68), 2);
  EXPECT_EQ(dark_runs(im, 94, 118, 1, 0, 68), 0);
  // Blue: the ball's body is bluer than it is red or green.
  const uint32_t v = im.at(140, 140);
  EXPECT_GT(static_cast<int>(v & 255), static_cast<int>((v >> 16) & 255) + 60);
}

}  // namespace
