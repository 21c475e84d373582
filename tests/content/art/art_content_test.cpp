// tests/content/art/art_content_test.cpp - the pictures and fonts in the
// built pack: every name the game looks up, the sizes the screens and the
// rasterizer rely on, pots, slings, platforms and grounds against their
// outlines, buttons inside their touch areas, and fonts that cover every
// character the game writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "art_pack.h"
#include "pack/chunk.h"

namespace {

using art_test::art_pack;
using art_test::key;
using art_test::pic;

// Every picture the catalogue and the screens look up.
const char* const picture_names[] = {
    "Ball_32_Blue", "Ball_32_Gold", "Ball_32_Red", "Ball_32_Steel", "Ball_32_Heavy",
    "Ball_24_Green", "Ball_24_Purple", "Ball_4_Blue",
    "Pot_Red", "Pot_Gold", "Pot_Blue", "Pot_Green", "Pot_Purple", "Sling1", "Sling2",
    "Rope_Hemp", "Rope_Chain", "Rope_Pole", "Rope_Strong", "Rope_Selection",
    "Platform1", "Platform2", "Platform3", "Platform4", "Platform5", "Platform6", "Platform7",
    "Platform8", "Platform9", "Platform10", "Platform11", "Platform12", "Platform_Special1",
    "Platform_Special2",
    "Theme_Space_Background", "Theme_Space_Layer1", "Theme_Space_Layer2",
    "Theme_Forest_Background", "Theme_Forest_Layer2", "Theme_Clouds_Background",
    "Theme_Clouds_Layer2", "Theme_Dungeon_Background", "Theme_Dungeon_Layer2",
    "Theme_Cliff_Background", "Theme_Cliff_Layer1", "Theme_Cliff_Layer2", "Theme_Ice_Background",
    "Theme_Ice_Layer2", "Theme_Marble_Background", "Theme_Marble_Layer2",
    "Logo_Screen", "Menu_Background", "Endgame", "Instructions", "Title_Background",
    "Title_Layer1", "Title_Layer2", "Title_Layer3", "Plank1", "Plank2", "Keyboard_Uppercase",
    "Keyboard_Lowercase",
    "Button_Blue_On", "Button_Blue_Off", "Button_Red_On", "Button_Green_On", "Button_Back",
    "Button_Left", "Button_Right", "Button_Scissors", "Button_Menu",
    "Text_Ready", "Text_Go", "Text_Success", "Text_Failure",
    "Font_Regular", "Font_Small", "font_sys",
};

TEST_F(art_pack, every_picture_the_game_looks_up_is_an_image) {
  for (const char* name : picture_names) {
    zu_packres* res = registry_->getres(type_imag, name);
    ASSERT_NE(res, nullptr) << name;
    EXPECT_EQ(res->type, type_imag) << name;
    const pic p = load(name);
    EXPECT_GT(p.w, 0) << name;
    EXPECT_GT(p.h, 0) << name;
  }
}

TEST_F(art_pack, sizes_follow_from_where_the_game_draws) {
  struct want {
    const char* name;
    int w, h;  // 0: any
  };
  const want wants[] = {
      {"Ball_32_Blue", 17, 17}, {"Ball_32_Gold", 17, 17}, {"Ball_32_Red", 17, 17},
      {"Ball_32_Steel", 17, 17}, {"Ball_32_Heavy", 17, 17}, {"Ball_24_Green", 23, 23},
      {"Ball_24_Purple", 23, 23}, {"Ball_4_Blue", 7, 7},
      {"Pot_Red", 64, 64}, {"Pot_Gold", 64, 64}, {"Pot_Blue", 64, 64}, {"Pot_Green", 64, 64},
      {"Pot_Purple", 64, 64}, {"Sling1", 64, 64}, {"Sling2", 64, 64}, {"Rope_Hemp", 64, 64},
      {"Rope_Chain", 64, 64}, {"Rope_Pole", 64, 64}, {"Rope_Strong", 64, 64},
      {"Rope_Selection", 64, 64},
      {"Logo_Screen", 240, 320}, {"Menu_Background", 240, 320}, {"Endgame", 240, 320},
      {"Instructions", 240, 320}, {"Title_Background", 480, 320},
      {"Keyboard_Uppercase", 240, 0}, {"Keyboard_Lowercase", 240, 0},
      {"Plank1", 240, 0}, {"Plank2", 240, 0}, {"Title_Layer1", 240, 0},
      {"Title_Layer2", 240, 0}, {"Title_Layer3", 240, 0},
      {"Font_Regular", 256, 128}, {"Font_Small", 128, 64}, {"font_sys", 128, 64},
  };
  for (const want& w : wants) {
    const pic p = load(w.name);
    EXPECT_EQ(p.w, w.w) << w.name;
    if (w.h) {
      EXPECT_EQ(p.h, w.h) << w.name;
    }
  }
  for (const char* theme : {"Space", "Forest", "Clouds", "Dungeon", "Cliff", "Ice", "Marble"}) {
    const std::string base = std::string("Theme_") + theme;
    const pic bg = load((base + "_Background").c_str());
    EXPECT_EQ(bg.w, 240) << theme;
    EXPECT_EQ(bg.h, 320) << theme;
    EXPECT_EQ(load((base + "_Layer2").c_str()).w, 240) << theme;
  }
  // Keyboards hold five rows of 24-pixel keys from 5 rows down; the title
  // layers stay on the screen where they are drawn.
  EXPECT_GE(load("Keyboard_Lowercase").h, 5 + 5 * 24);
  EXPECT_LE(load("Keyboard_Lowercase").h, 320 - 112);
  EXPECT_LE(load("Title_Layer3").h, 320 - 30);
  EXPECT_LE(load("Title_Layer1").h, 262 - 212);
  EXPECT_LE(load("Title_Layer2").h, 320 - 262);
  // Plank1 at y 96 stops before Plank2 at 207; Plank2 at 62 and 80 stops
  // before Plank1 at 96 and the keyboard at 112.
  EXPECT_GE(load("Plank1").h, 186 - 96);
  EXPECT_LE(load("Plank1").h, 207 - 96);
  EXPECT_GE(load("Plank2").h, 232 - 207);
  EXPECT_LE(load("Plank2").h, 96 - 62);
  EXPECT_LE(load("Plank2").h, 112 - 80);
}

TEST_F(art_pack, pictures_drawn_without_the_key_have_no_key_pixel) {
  for (const char* name : {"Logo_Screen", "Menu_Background", "Endgame", "Instructions",
                           "Title_Background", "Plank1", "Plank2", "Keyboard_Uppercase",
                           "Keyboard_Lowercase", "Theme_Space_Background", "Theme_Forest_Background",
                           "Theme_Clouds_Background", "Theme_Dungeon_Background",
                           "Theme_Cliff_Background", "Theme_Ice_Background",
                           "Theme_Marble_Background"}) {
    const pic p = load(name);
    ASSERT_FALSE(p.px.empty()) << name;
    EXPECT_EQ(std::count(p.px.begin(), p.px.end(), key), 0) << name;
  }
}

// An axis-parallel outline segment, in the picture's frame, whose solid side
// lies on the right of its direction on the screen (y downwards). `map`
// carries frame coordinates to continuous texel coordinates.
struct texel_map {
  double sx, ox, sy, oy;  // texel = frame * s + o
};

// Walks the segment one texel at a time (leaving out a texel at each end for
// the corners): the pixel on the line, or just inside the solid side when
// the line runs along a pixel edge, must be visible, the pixel just outside
// must be clear. Returns a description of the first failure, or "".
std::string check_segment(const pic& p, const texel_map& m, double x0, double y0, double x1,
                          double y1) {
  const double tx0 = x0 * m.sx + m.ox, ty0 = y0 * m.sy + m.oy;
  const double tx1 = x1 * m.sx + m.ox, ty1 = y1 * m.sy + m.oy;
  const double dx = x1 - x0, dy = y1 - y0;
  const int nx = dy > 0 ? -1 : (dy < 0 ? 1 : 0), ny = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
  const bool horizontal = dy == 0;
  const double c = horizontal ? ty0 : tx0;
  const int n = horizontal ? ny : nx;
  const double lo = std::min(horizontal ? tx0 : ty0, horizontal ? tx1 : ty1);
  const double hi = std::max(horizontal ? tx0 : ty0, horizontal ? tx1 : ty1);
  const int solid = static_cast<int>(std::floor(c + 0.25 * n));
  const int clear = static_cast<int>(std::floor(c - 0.75 * n));
  for (int t = static_cast<int>(std::ceil(lo)) + 1; t + 1 < static_cast<int>(std::floor(hi)); ++t) {
    const int sx = horizontal ? t : solid, sy = horizontal ? solid : t;
    const int cx = horizontal ? t : clear, cy = horizontal ? clear : t;
    if (!p.visible(sx, sy))
      return "clear on the line at (" + std::to_string(sx) + "," + std::to_string(sy) + ")";
    if (p.visible(cx, cy))
      return "visible outside the line at (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
  }
  return "";
}

TEST_F(art_pack, pots_match_their_outline) {
  const double seg[7][4] = {{-27, 32, -27, -23}, {-27, -23, -23, -23}, {-23, -23, -23, 24},
                            {-23, 24, 23, 24},   {23, 24, 23, -23},    {23, -23, 27, -23},
                            {27, -23, 27, 32}};
  const texel_map m{1, 32, 1, 32};
  const auto light = [](const pic& p, int x, int y) {
    const uint16_t v = p.at(x, y);
    return (v >> 11) * 2 + ((v >> 5) & 63) + (v & 31) * 2;  // rough, 0..187
  };
  for (const char* name : {"Pot_Red", "Pot_Gold", "Pot_Blue", "Pot_Green", "Pot_Purple"}) {
    const pic p = load(name);
    ASSERT_EQ(p.w, 64) << name;
    // The outside of the walls and of the rim's caps: exactly on the outline.
    for (int i : {0, 1, 5, 6})
      EXPECT_EQ(check_segment(p, m, seg[i][0], seg[i][1], seg[i][2], seg[i][3]), "")
          << name << " segment " << i;
    // The inner faces of the walls and the floor: the wall's pixel beside
    // the outline is the glaze, the inside's pixel across it darker, from
    // below the rim down to the floor.
    for (int y = 18; y < 55; ++y) {
      EXPECT_LT(light(p, 9, y), light(p, 8, y)) << name << " left wall, row " << y;
      EXPECT_LT(light(p, 54, y), light(p, 55, y)) << name << " right wall, row " << y;
    }
    for (int x = 10; x < 54; ++x) EXPECT_LT(light(p, x, 55), light(p, x, 56)) << name << " floor, column " << x;
    // A vessel, not a frame: the body is filled, and its inside, where the
    // balls sit, is darker than the glazed walls beside it and than the lit
    // rim above it.
    int opaque = 0;
    for (uint16_t v : p.px) opaque += v != key;
    EXPECT_GE(opaque, 1600) << name;
    for (int y : {24, 36, 48}) {
      ASSERT_TRUE(p.visible(32, y)) << name << " inside at row " << y;
      EXPECT_LT(light(p, 32, y), light(p, 6, y)) << name << " row " << y;
    }
    EXPECT_LT(light(p, 32, 30), light(p, 6, 10)) << name << " rim";
  }
}

TEST_F(art_pack, slings_match_their_outline_where_it_runs_straight) {
  // Kind 4 squeezes frame x -32..16 onto the top half; kinds 5 to 7 map one
  // texel per pixel, the top half around row 16 and the bottom around 48.
  const texel_map top4{64.0 / 48.0, 64.0 * 32 / 48, 1, 16};
  const texel_map top{1, 32, 1, 16}, bottom{1, 32, 1, 48};
  const pic s1 = load("Sling1"), s2 = load("Sling2");
  ASSERT_EQ(s1.w, 64);
  ASSERT_EQ(s2.w, 64);
  EXPECT_EQ(check_segment(s1, top4, -12, -4, 16, -4), "");
  EXPECT_EQ(check_segment(s1, top4, 16, 4, -32, 4), "");
  EXPECT_EQ(check_segment(s1, bottom, -12, -4, 12, -4), "");
  EXPECT_EQ(check_segment(s1, bottom, 32, 4, -32, 4), "");
  for (const texel_map& m : {top, bottom}) {
    EXPECT_EQ(check_segment(s2, m, -32, -4.5, 32, -4.5), "");
    EXPECT_EQ(check_segment(s2, m, 32, 4.5, -32, 4.5), "");
  }
  // The cradles of kind 4 dip to y 2 at x -22: clear above the dip.
  EXPECT_FALSE(s1.visible(static_cast<int>((-22 + 32) * 64.0 / 48.0), 16 + 0));
  EXPECT_TRUE(s1.visible(static_cast<int>((-22 + 32) * 64.0 / 48.0), 16 + 3));
}

TEST_F(art_pack, platforms_match_their_outline_rectangle) {
  struct plat {
    const char* name;
    double half;  // left -half, right half
  };
  const plat plats[] = {
      {"Platform1", 44}, {"Platform2", 22}, {"Platform3", 44}, {"Platform4", 22},
      {"Platform5", 44}, {"Platform6", 22}, {"Platform7", 44}, {"Platform8", 22},
      {"Platform9", 44}, {"Platform10", 22}, {"Platform11", 44}, {"Platform12", 22},
      {"Platform_Special1", 44}, {"Platform_Special2", 22},
  };
  for (const plat& q : plats) {
    const pic p = load(q.name);
    ASSERT_EQ(p.w, static_cast<int>(2 * q.half)) << q.name;
    // Drawn with its top left at (cx - w / 2, cy - h / 2).
    const texel_map m{1, static_cast<double>(p.w / 2), 1, static_cast<double>(p.h / 2)};
    const double l = -q.half, r = q.half, t = -9.5, b = 6.5;
    EXPECT_EQ(check_segment(p, m, l, t, r, t), "") << q.name << " top";
    EXPECT_EQ(check_segment(p, m, r, t, r, b), "") << q.name << " right";
    EXPECT_EQ(check_segment(p, m, r, b, l, b), "") << q.name << " bottom";
    EXPECT_EQ(check_segment(p, m, l, b, l, t), "") << q.name << " left";
  }
}

TEST_F(art_pack, ground_strips_show_their_surface_on_the_outline) {
  const std::pair<const char*, double> grounds[] = {
      {"Theme_Space_Layer2", -8.5}, {"Theme_Forest_Layer2", 14.5}, {"Theme_Clouds_Layer2", 7.5},
      {"Theme_Dungeon_Layer2", -12.5}, {"Theme_Cliff_Layer2", -3.5}, {"Theme_Ice_Layer2", -7.5},
      {"Theme_Marble_Layer2", -14.5},
  };
  for (const auto& [name, d] : grounds) {
    const pic p = load(name);
    ASSERT_EQ(p.w, 240) << name;
    // Levels place a strip at a half-pixel y (the ground at 300 - d), so
    // the outline falls on a pixel edge.
    const texel_map m{1, 120, 1, p.h / 2 + 0.5};
    // The whole width, end columns included.
    EXPECT_EQ(check_segment(p, m, -121, d, 121, d), "") << name;
    // Below the surface the ground goes on to the strip's bottom row.
    for (int x = 0; x < 240; x += 7) EXPECT_TRUE(p.visible(x, p.h - 1)) << name << " x " << x;
  }
}

TEST_F(art_pack, ropes_show_in_their_top_eight_rows_only) {
  for (const char* name : {"Rope_Hemp", "Rope_Chain", "Rope_Pole", "Rope_Strong", "Rope_Selection"}) {
    const pic p = load(name);
    ASSERT_EQ(p.h, 64) << name;
    int band = 0, rest = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) (y < 8 ? band : rest) += p.visible(x, y) ? 1 : 0;
    EXPECT_GE(band, 64 * 2) << name;
    EXPECT_EQ(rest, 0) << name;
  }
  // The selection band lets the rope show through the middle of the band.
  const pic sel = load("Rope_Selection");
  for (int x = 0; x < 64; ++x) {
    EXPECT_TRUE(sel.visible(x, 0));
    EXPECT_TRUE(sel.visible(x, 7));
    for (int y = 2; y <= 5; ++y) EXPECT_FALSE(sel.visible(x, y)) << x << "," << y;
  }
}

TEST_F(art_pack, buttons_lie_inside_the_area_that_reacts_to_them) {
  // name, where it is drawn, the open touch area (x0 < x < x1, y0 < y < y1).
  struct place {
    const char* name;
    int x, y;
    int x0, x1, y0, y1;
  };
  const place places[] = {
      {"Button_Blue_On", 4, 105, -1, 240, 102, 120},   // player slot 0
      {"Button_Blue_Off", 4, 177, -1, 240, 174, 192},  // player slot 3
      {"Button_Blue_On", 4, 153, -1, 100, 152, 170},   // music
      {"Button_Blue_Off", 4, 177, -1, 100, 176, 194},  // effects
      {"Button_Red_On", 4, 215, -1, 100, 212, 230},    // DELETE PLAYER
      {"Button_Red_On", 4, 215, -1, 100, 213, 231},    // BACK
      {"Button_Red_On", 4, 214, -1, 80, 211, 229},     // dialog: no
      {"Button_Green_On", 222, 215, 140, 240, 212, 230},  // NEW / SELECT PLAYER
      {"Button_Green_On", 222, 215, 190, 240, 213, 231},  // BEGIN
      {"Button_Green_On", 224, 214, 160, 240, 211, 229},  // dialog: yes
      {"Button_Green_On", 222, 255, 190, 240, 255, 273},  // DONE
      {"Button_Left", 58, 120, 55, 73, 117, 135},
      {"Button_Right", 170, 120, 167, 185, 117, 135},
      {"Button_Scissors", 196, 276, 195, 240, 275, 320},
      {"Button_Menu", 0, 284, -1, 36, 285, 320},
      {"Button_Back", 0, 300, -1, 49, 296, 320},
  };
  for (const place& q : places) {
    const pic p = load(q.name);
    ASSERT_GT(p.w, 0) << q.name;
    int minx = 1 << 20, maxx = -1, miny = 1 << 20, maxy = -1;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.visible(x, y)) {
          minx = std::min(minx, q.x + x);
          maxx = std::max(maxx, q.x + x);
          miny = std::min(miny, q.y + y);
          maxy = std::max(maxy, q.y + y);
        }
    ASSERT_GE(maxx, 0) << q.name << " has no visible pixel";
    EXPECT_GT(minx, q.x0) << q.name << " at " << q.x << "," << q.y;
    EXPECT_LT(maxx, q.x1) << q.name << " at " << q.x << "," << q.y;
    EXPECT_GT(miny, q.y0) << q.name << " at " << q.x << "," << q.y;
    EXPECT_LT(maxy, q.y1) << q.name << " at " << q.x << "," << q.y;
    // Large enough to hit: most of the area's height.
    EXPECT_GE(maxy - miny + 1, (std::min(q.y1, 320) - q.y0 - 1) * 3 / 4) << q.name;
  }
}

TEST_F(art_pack, big_texts_fit_where_the_gameplay_screen_draws_them) {
  const std::tuple<const char*, int, int> texts[] = {
      {"Text_Ready", 40, 113}, {"Text_Go", 75, 115}, {"Text_Success", 25, 115}, {"Text_Failure", 12, 115}};
  for (const auto& [name, x, y] : texts) {
    const pic p = load(name);
    EXPECT_LE(x + p.w, 240) << name;
    EXPECT_LE(y + p.h, 284) << name << " reaches the menu button";
    EXPECT_GE(p.h, 40) << name;
    // Centred on the screen within a few pixels.
    EXPECT_NEAR(x + p.w / 2.0, 120, 4) << name;
  }
}

// How much two columns of a picture differ, summed over the given rows
// (channels in 5-6-5 units, key pixels as black).
int column_difference(const pic& p, int a, int b, int y0, int y1) {
  int sum = 0;
  for (int y = y0; y < y1; ++y) {
    const uint16_t u = p.at(a, y) == key ? 0 : p.at(a, y), v = p.at(b, y) == key ? 0 : p.at(b, y);
    sum += std::abs((u >> 11) - (v >> 11)) + std::abs(((u >> 5) & 63) - ((v >> 5) & 63)) +
           std::abs((u & 31) - (v & 31));
  }
  return sum;
}

TEST_F(art_pack, repeating_pictures_join_without_a_seam) {
  // The title background scrolls and repeats every 480 pixels; ropes repeat
  // every 64 texels. The join (last column to first) must be no rougher
  // than the roughest step between neighbouring columns inside.
  const std::tuple<const char*, int, int> repeating[] = {
      {"Title_Background", 0, 320}, {"Rope_Hemp", 0, 8}, {"Rope_Chain", 0, 8},
      {"Rope_Pole", 0, 8}, {"Rope_Strong", 0, 8}};
  for (const auto& [name, y0, y1] : repeating) {
    const pic p = load(name);
    ASSERT_GT(p.w, 2) << name;
    int roughest = 0;
    for (int x = 0; x + 1 < p.w; ++x) roughest = std::max(roughest, column_difference(p, x, x + 1, y0, y1));
    EXPECT_LE(column_difference(p, p.w - 1, 0, y0, y1), roughest) << name;
  }
}

TEST_F(art_pack, instructions_show_a_continue_mark_in_their_tap_area) {
  // The instructions return on a tap with x > 180 and 280 < y <= 304: that
  // area must carry a clear mark, brighter and darker than its surroundings.
  const pic p = load("Instructions");
  ASSERT_EQ(p.w, 240);
  auto luma = [&](int x, int y) {
    const uint16_t v = p.at(x, y);
    return (v >> 11) * 2 + ((v >> 5) & 63) + (v & 31) * 2;
  };
  int bright = 0, dark = 0;
  for (int y = 281; y <= 304; ++y)
    for (int x = 181; x < 240; ++x) {
      bright += luma(x, y) > 180;  // white is 187, the page at most 177
      dark += luma(x, y) < 80;
    }
  EXPECT_GE(bright, 40);
  EXPECT_GE(dark, 40);
}

TEST_F(art_pack, title_ground_keeps_the_done_button_clear) {
  // The name entry draws DONE and its button (x 190.., y 255..269) before
  // Title_Layer2 at (0, 262).
  const pic p = load("Title_Layer2");
  ASSERT_EQ(p.w, 240);
  for (int y = 0; y <= 269 - 262; ++y)
    for (int x = 186; x < 240; ++x) EXPECT_FALSE(p.visible(x, y)) << x << "," << y;
}

TEST_F(art_pack, keyboards_have_keys_on_the_name_entry_grid) {
  for (const char* name : {"Keyboard_Lowercase", "Keyboard_Uppercase"}) {
    const pic p = load(name);
    ASSERT_EQ(p.w, 240) << name;
    // Each key's face is lighter than the seam between two keys, and each of
    // the 40 character keys carries a mark (its character) in its middle.
    auto luma = [&](int x, int y) {
      const uint16_t v = p.at(x, y);
      return (v >> 11) * 2 + ((v >> 5) & 63) + (v & 31) * 2;
    };
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 10; ++col) {
        const int x = col * 24, y = 5 + row * 24;
        if (row < 4 || col == 0 || col == 6 || col == 8) {
          EXPECT_GT(luma(x + 4, y + 4), luma(x, y + 12) + 20) << name << " key " << row << "," << col;
        }
        if (row < 4) {
          int dark = 0;
          for (int yy = y + 6; yy < y + 18; ++yy)
            for (int xx = x + 6; xx < x + 18; ++xx) dark += luma(xx, yy) < luma(x + 4, y + 4) / 2;
          EXPECT_GE(dark, 4) << name << " key " << row << "," << col << " shows no character";
        }
      }
    }
  }
}

// Every character the game writes: menu texts, digits and the name keyboard.
std::set<char> game_characters() {
  const char* texts[] = {
      "Tap To Start", "Player Select", "EMPTY", "LEVEL ", "DELETE PLAYER", "NEW PLAYER",
      "SELECT PLAYER", "Are You Sure You", "Want To Delete", "Really Quit?", "YES", "NO",
      "Enter Your Name", "DONE", "Game Options", "LEVEL: ", "MUSIC: ON", "MUSIC: OFF", "SFX: ON",
      "SFX: OFF", "BACK", "BEGIN", "Resume", "Restart", "Quit", "0123456789",
      "1234567890qwertyuiopasdfghjkl:zxcvbnm,./", "!@#$%^&*()QWERTYUIOPASDFGHJKL:ZXCVBNM<>/",
  };
  std::set<char> out;
  for (const char* t : texts)
    for (const char* c = t; *c; ++c) out.insert(*c);
  return out;
}

// The pixels of one glyph cell.
std::vector<uint16_t> cell(const pic& font, int code, int cw, int ch) {
  std::vector<uint16_t> out;
  const int x0 = (code % 16) * cw, y0 = (code / 16) * ch;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) out.push_back(font.at(x0 + x, y0 + y));
  return out;
}

TEST_F(art_pack, large_font_is_shade_values_covering_every_character) {
  const pic f = load("Font_Regular");
  ASSERT_EQ(f.w, 256);
  ASSERT_EQ(f.h, 128);
  for (uint16_t v : f.px) ASSERT_LE(v, 32) << "shade values are 0..32";
  std::map<std::vector<uint16_t>, char> seen;
  for (char c : game_characters()) {
    const std::vector<uint16_t> g = cell(f, c, 16, 16);
    int dark = 0, blank = 0, left = 16;
    for (size_t i = 0; i < g.size(); ++i) {
      if (g[i] < 16) ++dark;
      if (g[i] == 32) ++blank;
      if (g[i] != key) left = std::min(left, static_cast<int>(i % 16));
    }
    if (c == ' ') {
      EXPECT_EQ(dark, 0);
      EXPECT_GE(blank, 1) << "the space needs a value-32 pixel for its width";
      continue;
    }
    EXPECT_GE(dark, 3) << "'" << c << "'";
    EXPECT_LE(left, 1) << "'" << c << "' starts at the left of its cell";
    const auto [it, fresh] = seen.emplace(g, c);
    EXPECT_TRUE(fresh) << "'" << c << "' looks like '" << it->second << "'";
  }
}

TEST_F(art_pack, small_fonts_cover_every_character) {
  for (const char* name : {"Font_Small", "font_sys"}) {
    const pic f = load(name);
    ASSERT_EQ(f.w, 128) << name;
    ASSERT_EQ(f.h, 64) << name;
    std::map<std::vector<uint16_t>, char> seen;
    for (char c : game_characters()) {
      if (c == ' ') continue;
      const std::vector<uint16_t> g = cell(f, c, 8, 8);
      int ink = 0, left = 8;
      for (size_t i = 0; i < g.size(); ++i)
        if (g[i] != key) {
          ++ink;
          left = std::min(left, static_cast<int>(i % 8));
        }
      EXPECT_GE(ink, 2) << name << " '" << c << "'";
      EXPECT_EQ(left, 0) << name << " '" << c << "' starts at the left of its cell";
      const auto [it, fresh] = seen.emplace(g, c);
      EXPECT_TRUE(fresh) << name << " '" << c << "' looks like '" << it->second << "'";
    }
  }
}

}  // namespace
