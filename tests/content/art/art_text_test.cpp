// tests/content/art/art_text_test.cpp - the words drawn into pictures: every
// text stands out from what lies right behind it (WCAG contrast 4.5:1 or
// more), and the big outcome texts sit centred where the game draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <vector>

#include "art_pack.h"
#include "tools/vision/vision.h"

namespace {

using art_test::art_pack;
using art_test::pic;

// A text drawn in one colour inside a box of a picture.
struct baked_text {
  const char* picture;
  const char* words;  // for the messages
  int x0, y0, x1, y1;
  uint32_t colour;
};

vision::srgb rgb_of(uint32_t v) {
  return vision::srgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// The text's pixels are those within dE 8 of its colour. What lies behind
// it is every pixel of the box two or more pixels away from them (the
// first ring holds the letters' smoothed edges), taken at its median
// luminance. Gives the contrast of the two, or 0 when the box holds too
// few text pixels (the table no longer fits the picture).
double text_contrast(const pic& p, const baked_text& t) {
  const vision::srgb colour = rgb_of(t.colour);
  const vision::lab want = vision::to_lab(colour);
  const int w = t.x1 - t.x0, h = t.y1 - t.y0;
  std::vector<int> dist(static_cast<size_t>(w * h), 99);  // to the nearest text pixel
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p.visible(t.x0 + x, t.y0 + y) &&
          vision::delta_e(vision::to_lab(vision::from565(p.at(t.x0 + x, t.y0 + y))), want) <= 8.0) {
        ++count;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            int& d = dist[static_cast<size_t>(yy * w + xx)];
            d = std::min(d, std::max(std::abs(dx), std::abs(dy)));
          }
      }
  if (count < 15) return 0;
  std::vector<double> ground;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dist[static_cast<size_t>(y * w + x)] >= 2 && p.visible(t.x0 + x, t.y0 + y))
        ground.push_back(vision::luminance(vision::from565(p.at(t.x0 + x, t.y0 + y))));
  if (ground.empty()) return 0;
  std::nth_element(ground.begin(), ground.begin() + static_cast<long>(ground.size() / 2), ground.end());
  const double behind = ground[ground.size() / 2], mine = vision::luminance(colour);
  return (std::max(behind, mine) + 0.05) / (std::min(behind, mine) + 0.05);
}

class art_text : public art_pack {};

TEST_F(art_text, every_text_in_a_picture_stands_out_from_its_ground) {
  const baked_text texts[] = {
      {"Logo_Screen", "a puzzle of ropes and balls", 20, 278, 220, 294, 0x6a3e18},
      {"Logo_Screen", "tap to continue", 60, 299, 180, 313, 0x6a4018},
      {"Title_Layer3", "cut the rope, drop the ball", 10, 102, 230, 122, 0xffffff},
      {"Instructions", "How to Play", 60, 8, 180, 30, 0x3a2a20},
      {"Instructions", "1. Tap a rope", 84, 60, 236, 84, 0x3a2a20},
      {"Instructions", "2. Tap the scissors", 84, 138, 236, 162, 0x3a2a20},
      {"Instructions", "3. Drop every ball", 84, 205, 236, 239, 0x3a2a20},
      {"Instructions", "Don't let balls fall away.", 84, 241, 236, 264, 0x74200f},
      {"Instructions", "Tap to go on", 106, 288, 182, 300, 0x3a2a20},
      {"Endgame", "Every puzzle solved!", 10, 106, 230, 130, 0xffffff},
      {"Endgame", "Thank you for playing", 40, 290, 200, 306, 0xffe8a0},
      {"Endgame", "tap to return", 70, 306, 170, 319, 0xc0a8e0},
      {"Keyboard_Lowercase", "q", 26, 31, 46, 51, 0x2a2038},
      {"Keyboard_Uppercase", "Q", 26, 31, 46, 51, 0x2a2038},
      {"Keyboard_Lowercase", "SPACE", 50, 104, 95, 118, 0x6a6070},
      {"Button_Back", "BACK", 12, 3, 46, 18, 0xffffff},
  };
  for (const baked_text& t : texts) {
    const pic p = load(t.picture);
    ASSERT_GT(p.w, 0) << t.picture;
    const double c = text_contrast(p, t);
    std::printf("%-13s %-28s contrast %5.2f : 1\n", t.picture, t.words, c);
    EXPECT_GE(c, 4.5) << t.picture << " \"" << t.words << "\"";
  }
}

double ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The median luminance of a box of a picture.
double median_luminance(const pic& p, int x0, int y0, int x1, int y1) {
  std::vector<double> l;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (p.visible(x, y)) l.push_back(vision::luminance(vision::from565(p.at(x, y))));
  if (l.empty()) return 0;
  std::nth_element(l.begin(), l.begin() + static_cast<long>(l.size() / 2), l.end());
  return l[l.size() / 2];
}

TEST_F(art_text, texts_the_screens_write_stand_out_from_their_ground) {
  // The small font is keyed colour, ink with a light lip under each stroke:
  // its text stands out when at least half of its glyph pixels (the ink)
  // do. The large font darkens the ground: its ink is the ground scaled by
  // the darkest shade of its glyphs.
  const pic small = load("Font_Small"), large = load("Font_Regular");
  ASSERT_EQ(small.w, 128);
  ASSERT_EQ(large.w, 256);
  std::map<uint16_t, int> counts;
  int glyph_pixels = 0;
  for (uint16_t v : small.px)
    if (v != art_test::key) ++counts[v], ++glyph_pixels;
  ASSERT_GT(glyph_pixels, 0);
  auto small_contrast = [&](double ground) {
    std::vector<std::pair<double, int>> by_contrast;
    for (const auto& [v, n] : counts) by_contrast.emplace_back(ratio(ground, vision::luminance(vision::from565(v))), n);
    std::sort(by_contrast.rbegin(), by_contrast.rend());
    int seen = 0;
    for (const auto& [c, n] : by_contrast)
      if ((seen += n) * 2 >= glyph_pixels) return c;
    return 0.0;
  };
  uint16_t darkest = 32;
  for (int c = 'A'; c <= 'z'; ++c)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) darkest = std::min(darkest, large.at((c % 16) * 16 + x, (c / 16) * 16 + y));
  // Which font, the ground picture and the box of it under the text.
  struct written {
    bool large;
    const char* ground;
    int x0, y0, x1, y1;
    const char* where;
  };
  const written texts[] = {
      {false, "Plank1", 20, 9, 200, 93, "player names, LEVEL n, MUSIC and SFX"},
      {false, "Plank2", 20, 8, 220, 20, "DELETE PLAYER, NEW PLAYER, BACK, BEGIN"},
      {false, "Title_Background", 0, 258, 480, 266, "DONE on the name entry"},
      {true, "Plank2", 4, 7, 230, 23, "Player Select, Game Options"},
      {true, "Plank1", 4, 9, 236, 97, "LEVEL: n, the pause menu, the dialogs"},
      {true, "Title_Background", 0, 185, 480, 201, "Tap To Start"},
  };
  for (const written& t : texts) {
    const pic ground = load(t.ground);
    ASSERT_GT(ground.w, 0) << t.ground;
    const double g = median_luminance(ground, t.x0, t.y0, t.x1, t.y1);
    const double c = t.large ? ratio(g, g * darkest / 32.0) : small_contrast(g);
    std::printf("%-17s %-40s contrast %5.2f : 1\n", t.ground, t.where, c);
    EXPECT_GE(c, 4.5) << t.where;
  }
}

TEST_F(art_text, outcome_texts_are_centred_where_the_game_draws_them) {
  // The gameplay screen draws each at this left edge: the letters' ink
  // (not just the picture) is centred on the screen's middle column.
  const std::tuple<const char*, int> texts[] = {
      {"Text_Ready", 40}, {"Text_Go", 75}, {"Text_Success", 25}, {"Text_Failure", 12}};
  for (const auto& [name, x] : texts) {
    const pic p = load(name);
    ASSERT_GT(p.w, 0) << name;
    int left = p.w, right = -1;
    for (int y = 0; y < p.h; ++y)
      for (int xx = 0; xx < p.w; ++xx)
        if (p.visible(xx, y)) {
          left = std::min(left, xx);
          right = std::max(right, xx);
        }
    ASSERT_GE(right, left) << name;
    const double centre = x + (left + right + 1) / 2.0;
    std::printf("%-13s ink from x %d to %d on the screen, centre %.1f\n", name, x + left, x + right, centre);
    EXPECT_NEAR(centre, 120.0, 1.0) << name;
  }
}

TEST_F(art_text, the_logo_screen_shows_the_titles_logo) {
  // One logo across the screens: the title draws it at full size from row
  // 34 of Title_Layer3, the logo screen from row 214. Inside the letters
  // (away from their smoothed edges) the two agree pixel for pixel.
  const pic title = load("Title_Layer3"), logo = load("Logo_Screen");
  ASSERT_EQ(title.w, 240);
  ASSERT_EQ(logo.w, 240);
  int inside = 0, same = 0;
  for (int y = 34; y < 34 + 62; ++y)
    for (int x = 1; x < 239; ++x) {
      bool solid = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) solid = solid && title.visible(x + dx, y + dy);
      if (!solid) continue;
      ++inside;
      same += title.at(x, y) == logo.at(x, y + 180);
    }
  ASSERT_GT(inside, 2000);
  EXPECT_GE(same, inside * 95 / 100);
}

}  // namespace
