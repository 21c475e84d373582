// tests/content/art/art_vision_test.cpp - the play pieces as different eyes
// see them: every pair of ball colours stays apart by colour alone under
// simulated protanopia, deuteranopia and tritanopia (and pots by colour or
// by mark), the marks are drawn with strokes that survive the game's own
// scale, and every ball stands out from every theme's scenery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "art_pack.h"
#include "tools/vision/vision.h"

namespace {

using art_test::art_pack;
using art_test::pic;
using vision::sight;
using vision::srgb;

const char* const colour_names[5] = {"Blue", "Gold", "Red", "Green", "Purple"};
const char* const ball_names[5] = {"Ball_32_Blue", "Ball_32_Gold", "Ball_32_Red", "Ball_24_Green",
                                   "Ball_24_Purple"};
const char* const pot_names[5] = {"Pot_Blue", "Pot_Gold", "Pot_Red", "Pot_Green", "Pot_Purple"};

// Marks are drawn in a dark ink: an inner pixel this dark (CIE L*) belongs
// to the mark. The body's own shading stays lighter.
constexpr double mark_lightness = 25.0;
// Two colours differ enough by themselves at this CIEDE2000 distance.
constexpr double apart_by_colour = 12.0;

// A piece as one eye sees it: its body colour and the mask of its mark.
struct seen_piece {
  srgb body{};
  int w = 0, h = 0;
  std::vector<uint8_t> mark;  // 1 where the mark is
  int mark_count = 0;
};

// Inner pixels are visible ones whose four neighbours are all visible: the
// one-pixel outline round a sprite is not part of its body or its mark.
bool inner(const pic& p, int x, int y) {
  return p.visible(x, y) && p.visible(x - 1, y) && p.visible(x + 1, y) && p.visible(x, y - 1) &&
         p.visible(x, y + 1);
}

double median(std::vector<double>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A pot's marks run along its foot, below the floor at texel row 56; its
// inside above is dark on purpose and no mark.
constexpr int pot_foot_row = 56;

seen_piece see(const pic& p, sight s, int first_row = 0) {
  seen_piece out;
  out.w = p.w;
  out.h = p.h;
  out.mark.assign(p.px.size(), 0);
  std::vector<double> r, g, b;
  for (int y = first_row; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      if (!inner(p, x, y)) continue;
      const srgb c = vision::simulate(vision::from565(p.at(x, y)), s);
      if (vision::to_lab(c).l < mark_lightness) {
        out.mark[static_cast<size_t>(y * p.w + x)] = 1;
        ++out.mark_count;
      } else {
        r.push_back(c.r);
        g.push_back(c.g);
        b.push_back(c.b);
      }
    }
  }
  out.body = srgb{median(r), median(g), median(b)};
  return out;
}

// How much two marks share: common pixels over all pixels of either, both
// scaled to one grid. Shapes a player tells apart at a glance share at most
// two thirds of what they cover between them.
double mark_likeness(const seen_piece& a, const seen_piece& b) {
  const int n = std::max({a.w, a.h, b.w, b.h});
  auto cell = [n](const seen_piece& p, int i, int j) {
    const int x = (2 * i + 1) * p.w / (2 * n), y = (2 * j + 1) * p.h / (2 * n);
    return p.mark[static_cast<size_t>(y * p.w + x)] != 0;
  };
  int either = 0, both = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const bool ia = cell(a, i, j), ib = cell(b, i, j);
      either += ia || ib;
      both += ia && ib;
    }
  return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

// Mark pixels that no 2 x 2 block of mark pixels covers: where a stroke is
// one pixel wide and fades at the game's scale.
int thin_mark_pixels(const seen_piece& p) {
  const auto on = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < p.w && y < p.h && p.mark[static_cast<size_t>(y * p.w + x)] != 0;
  };
  const auto block = [&](int x, int y) { return on(x, y) && on(x + 1, y) && on(x, y + 1) && on(x + 1, y + 1); };
  int thin = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (on(x, y) && !block(x, y) && !block(x - 1, y) && !block(x, y - 1) && !block(x - 1, y - 1))
        ++thin;
  return thin;
}

class art_vision : public art_pack {};

TEST_F(art_vision, ball_colours_stay_apart_by_colour_alone_for_every_eye) {
  // Balls: by colour alone (lightness where hue fails), so that a player
  // with any of the three deficiencies never needs the marks. Pots: by
  // colour or, failing that, by the marks along their foot.
  constexpr double balls_apart = 8.0;
  for (const auto* names : {ball_names, pot_names}) {
    const bool balls = names == ball_names;
    pic pics[5];
    for (int i = 0; i < 5; ++i) {
      pics[i] = load(names[i]);
      ASSERT_GT(pics[i].w, 0) << names[i];
    }
    for (sight s : vision::all_sights) {
      seen_piece seen[5];
      for (int i = 0; i < 5; ++i) seen[i] = see(pics[i], s, balls ? 0 : pot_foot_row);
      for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
          const double de = vision::delta_e(seen[i].body, seen[j].body);
          const double likeness = mark_likeness(seen[i], seen[j]);
          std::printf("%-13s %-6s/%-6s %s dE %5.1f  marks alike %3.0f %%\n", vision::sight_name(s),
                      colour_names[i], colour_names[j], balls ? "balls" : "pots ", de, likeness * 100);
          if (balls)
            EXPECT_GE(de, balls_apart) << names[i] << " and " << names[j] << " under "
                                       << vision::sight_name(s);
          else
            EXPECT_TRUE(de >= apart_by_colour || likeness <= 2.0 / 3.0)
                << names[i] << " and " << names[j] << " under " << vision::sight_name(s) << ": dE "
                << de << ", marks alike " << likeness * 100 << " %";
        }
      }
    }
  }
}

TEST_F(art_vision, marks_tell_the_five_colours_apart_without_colour_at_the_games_scale) {
  // Under any eye the marks alone separate every pair, balls and pots alike;
  // a mark is of a useful size (not a speck, not a blot) and drawn with
  // strokes at least two pixels wide.
  for (const auto* names : {ball_names, pot_names}) {
    const bool balls = names == ball_names;
    seen_piece seen[5];
    for (int i = 0; i < 5; ++i) seen[i] = see(load(names[i]), sight::normal, balls ? 0 : pot_foot_row);
    for (int i = 0; i < 5; ++i) {
      const int area = seen[i].w * (balls ? seen[i].h : seen[i].h - pot_foot_row);
      EXPECT_GE(seen[i].mark_count, 8) << names[i];
      EXPECT_LE(seen[i].mark_count, area / 3) << names[i];
      EXPECT_EQ(thin_mark_pixels(seen[i]), 0) << names[i] << ": strokes one pixel wide";
      for (int j = i + 1; j < 5; ++j)
        EXPECT_LE(mark_likeness(seen[i], seen[j]), 2.0 / 3.0) << names[i] << " and " << names[j];
    }
  }
}

// A theme's scenery as a level shows it: the background, the middle layer
// over it, and the ground strip centred at y 300 less its outline offset.
struct theme_scene {
  const char* background;
  const char* layer1;
  const char* ground;
  double ground_offset;
};
const theme_scene theme_scenes[] = {
    {"Theme_Space_Background", "Theme_Space_Layer1", "Theme_Space_Layer2", -8.5},
    {"Theme_Forest_Background", nullptr, "Theme_Forest_Layer2", 14.5},
    {"Theme_Clouds_Background", nullptr, "Theme_Clouds_Layer2", 7.5},
    {"Theme_Dungeon_Background", nullptr, "Theme_Dungeon_Layer2", -12.5},
    {"Theme_Cliff_Background", "Theme_Cliff_Layer1", "Theme_Cliff_Layer2", -3.5},
    {"Theme_Ice_Background", nullptr, "Theme_Ice_Layer2", -7.5},
    {"Theme_Marble_Background", nullptr, "Theme_Marble_Layer2", -14.5},
};

constexpr int fw = 240, fh = 320;

// The composed frame of a theme's scenery.
pic compose(const theme_scene& t, pic (*load)(const char*)) {
  pic frame = load(t.background);
  EXPECT_EQ(frame.w, fw) << t.background;
  EXPECT_EQ(frame.h, fh) << t.background;
  if (frame.w != fw || frame.h != fh) return pic{};
  const auto over = [&](const pic& layer, int top) {
    for (int y = 0; y < layer.h; ++y)
      for (int x = 0; x < layer.w && x < fw; ++x)
        if (top + y >= 0 && top + y < fh && layer.visible(x, y))
          frame.px[static_cast<size_t>((top + y) * fw + x)] = layer.at(x, y);
  };
  if (t.layer1) over(load(t.layer1), 0);
  const pic ground = load(t.ground);
  EXPECT_EQ(ground.w, fw) << t.ground;
  over(ground, static_cast<int>(std::floor(300.0 - t.ground_offset - ground.h / 2.0 + 0.5)));
  return frame;
}

TEST_F(art_vision, every_ball_stands_out_from_every_themes_scenery_for_every_eye) {
  // No ball colour comes within dE 20 of more than 2 % of a composed frame,
  // under normal vision and each deficiency.
  for (const theme_scene& t : theme_scenes) {
    const pic frame = compose(t, &art_pack::load);
    ASSERT_EQ(frame.w, fw);
    for (sight s : vision::all_sights) {
      std::map<uint16_t, vision::lab> seen;  // each 5-6-5 colour of the frame, as this eye sees it
      std::map<uint16_t, int> count;
      for (uint16_t v : frame.px) ++count[v];
      for (const auto& [v, n] : count) seen[v] = vision::to_lab(vision::simulate(vision::from565(v), s));
      for (int i = 0; i < 5; ++i) {
        const vision::lab ball = vision::to_lab(see(load(ball_names[i]), s).body);
        int near = 0;
        uint16_t most = 0;
        int most_n = 0;
        for (const auto& [v, n] : count) {
          if (vision::delta_e(seen[v], ball) > 20.0) continue;
          near += n;
          if (n > most_n) most = v, most_n = n;
        }
        const double share = static_cast<double>(near) / (fw * fh);
        std::printf("%-24s %-13s %-6s ball: %5.2f %% of the frame within dE 20\n", t.background,
                    vision::sight_name(s), colour_names[i], share * 100);
        EXPECT_LE(share, 0.02) << colour_names[i] << " ball on " << t.background << " under "
                               << vision::sight_name(s) << ", most often 5-6-5 colour 0x" << std::hex
                               << most;
      }
    }
  }
}

TEST_F(art_vision, ropes_chains_and_poles_stand_out_from_every_themes_scenery) {
  // Along the whole length of a rope, every column of its band holds a
  // pixel at 3:1 contrast or more against each colour that makes up at
  // least 1 % of a theme's frame: a dark rim where the scenery is light, a
  // light core where it is dark.
  for (const char* name : {"Rope_Hemp", "Rope_Chain", "Rope_Pole", "Rope_Strong"}) {
    const pic rope = load(name);
    ASSERT_EQ(rope.w, 64) << name;
    for (const theme_scene& t : theme_scenes) {
      const pic frame = compose(t, &art_pack::load);
      ASSERT_EQ(frame.w, fw);
      std::map<uint16_t, int> count;
      for (uint16_t v : frame.px) ++count[v];
      double worst = 21;
      for (const auto& [v, n] : count) {
        if (n * 100 < fw * fh) continue;
        const srgb bg = vision::from565(v);
        for (int x = 0; x < 64; ++x) {
          double best = 1;
          for (int y = 0; y < 8; ++y)
            if (rope.visible(x, y)) best = std::max(best, vision::contrast(bg, vision::from565(rope.at(x, y))));
          worst = std::min(worst, best);
          EXPECT_GE(best, 3.0) << name << " column " << x << " on " << t.background << " colour 0x"
                               << std::hex << v;
        }
      }
      std::printf("%-12s on %-24s worst column %.1f:1\n", name, t.background, worst);
    }
  }
}

}  // namespace
