// tests/content/art/art_vision_test.cpp - the play pieces as different eyes
// see them: every pair of ball colours (and of pot colours) stays apart
// under simulated protanopia, deuteranopia and tritanopia, by colour or by
// the mark drawn on it, and every ball stands out from every theme's
// background.
#include <gtest/gtest.h>

#include <algorithm>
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

seen_piece see(const pic& p, sight s) {
  seen_piece out;
  out.w = p.w;
  out.h = p.h;
  out.mark.assign(p.px.size(), 0);
  std::vector<double> r, g, b;
  for (int y = 0; y < p.h; ++y) {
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

// How much of the smaller mark the other covers, both scaled to one grid
// (pieces of different sizes carry their marks scaled with them).
double mark_overlap(const seen_piece& a, const seen_piece& b) {
  const int n = std::max({a.w, a.h, b.w, b.h});
  auto cell = [n](const seen_piece& p, int i, int j) {
    const int x = (2 * i + 1) * p.w / (2 * n), y = (2 * j + 1) * p.h / (2 * n);
    return p.mark[static_cast<size_t>(y * p.w + x)] != 0;
  };
  int na = 0, nb = 0, both = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const bool ia = cell(a, i, j), ib = cell(b, i, j);
      na += ia;
      nb += ib;
      both += ia && ib;
    }
  const int smaller = std::min(na, nb);
  return smaller < 6 ? 1.0 : static_cast<double>(both) / smaller;  // no real mark: no cue
}

class art_vision : public art_pack {};

TEST_F(art_vision, colours_stay_apart_by_colour_or_by_mark_for_every_eye) {
  for (const auto* names : {ball_names, pot_names}) {
    pic pics[5];
    for (int i = 0; i < 5; ++i) {
      pics[i] = load(names[i]);
      ASSERT_GT(pics[i].w, 0) << names[i];
    }
    for (sight s : vision::all_sights) {
      seen_piece seen[5];
      for (int i = 0; i < 5; ++i) seen[i] = see(pics[i], s);
      for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
          const double de = vision::delta_e(seen[i].body, seen[j].body);
          const double overlap = mark_overlap(seen[i], seen[j]);
          std::printf("%-13s %-6s/%-6s  dE %5.1f  marks overlap %3.0f %%\n", vision::sight_name(s),
                      colour_names[i], colour_names[j], de, overlap * 100);
          EXPECT_TRUE(de >= apart_by_colour || overlap < 0.5)
              << names[i] << " and " << names[j] << " under " << vision::sight_name(s) << ": dE "
              << de << ", marks overlap " << overlap * 100 << " %";
        }
      }
    }
  }
}

TEST_F(art_vision, marks_tell_the_five_colours_apart_without_colour) {
  // Under any eye the marks alone separate every pair, balls and pots alike,
  // and a ball's mark is of a useful size (not a speck, not a blot).
  for (const auto* names : {ball_names, pot_names}) {
    seen_piece seen[5];
    for (int i = 0; i < 5; ++i) seen[i] = see(load(names[i]), sight::normal);
    for (int i = 0; i < 5; ++i) {
      const int area = seen[i].w * seen[i].h;
      EXPECT_GE(seen[i].mark_count, 8) << names[i];
      EXPECT_LE(seen[i].mark_count, area / 4) << names[i];
      for (int j = i + 1; j < 5; ++j)
        EXPECT_LT(mark_overlap(seen[i], seen[j]), 0.5) << names[i] << " and " << names[j];
    }
  }
}

TEST_F(art_vision, every_ball_stands_out_from_every_theme) {
  // The play area above the pots' usual row: y < 260, the background with
  // the theme's middle layer over it, as levels place them.
  const std::pair<const char*, const char*> themes[] = {
      {"Theme_Space_Background", "Theme_Space_Layer1"}, {"Theme_Forest_Background", nullptr},
      {"Theme_Clouds_Background", nullptr},             {"Theme_Dungeon_Background", nullptr},
      {"Theme_Cliff_Background", "Theme_Cliff_Layer1"}, {"Theme_Ice_Background", nullptr},
      {"Theme_Marble_Background", nullptr},
  };
  constexpr int play_h = 260;
  vision::lab body[5];
  for (int i = 0; i < 5; ++i) body[i] = vision::to_lab(see(load(ball_names[i]), sight::normal).body);
  for (const auto& [bg_name, layer_name] : themes) {
    pic bg = load(bg_name);
    ASSERT_EQ(bg.w, 240) << bg_name;
    ASSERT_GE(bg.h, play_h) << bg_name;
    if (layer_name) {
      const pic layer = load(layer_name);
      ASSERT_EQ(layer.w, 240) << layer_name;
      ASSERT_EQ(layer.h, 320) << layer_name;
      for (int y = 0; y < play_h; ++y)
        for (int x = 0; x < 240; ++x)
          if (layer.visible(x, y)) bg.px[static_cast<size_t>(y * 240 + x)] = layer.at(x, y);
    }
    std::vector<vision::lab> px;
    for (int y = 0; y < play_h; ++y)
      for (int x = 0; x < 240; ++x) px.push_back(vision::to_lab(vision::from565(bg.at(x, y))));
    for (int i = 0; i < 5; ++i) {
      int near = 0, top = play_h, bottom = -1;
      std::map<uint16_t, int> colours;  // which background colours come near, to fix them
      for (size_t k = 0; k < px.size(); ++k) {
        if (vision::delta_e(px[k], body[i]) > 20.0) continue;
        ++near;
        top = std::min(top, static_cast<int>(k / 240));
        bottom = std::max(bottom, static_cast<int>(k / 240));
        ++colours[bg.px[k]];
      }
      const double share = static_cast<double>(near) / static_cast<double>(px.size());
      std::printf("%-24s %-6s ball: %5.1f %% of the play area within dE 20\n", bg_name, colour_names[i],
                  share * 100);
      const auto most = std::max_element(colours.begin(), colours.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
      EXPECT_LE(share, 0.05) << colour_names[i] << " ball on " << bg_name << ": rows " << top << " to "
                             << bottom << ", most often 5-6-5 colour 0x" << std::hex
                             << (most == colours.end() ? 0 : most->first);
    }
  }
}

}  // namespace
