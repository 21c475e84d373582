// The figures the content checks rest on: loudness, spectral shares and
// clicks, on signals whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/songc/measure.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr int rate = songc::measure_rate;

// Sines of (frequency, amplitude as a fraction of full scale), `seconds` long.
std::vector<int16_t> tones(std::initializer_list<std::pair<double, double>> parts, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (const auto& [hz, amp] : parts) v += amp * std::sin(2 * pi * hz * static_cast<double>(i) / rate);
    out[i] = static_cast<int16_t>(std::lround(v * 32767));
  }
  return out;
}

TEST(measure, loudness_of_known_signals) {
  // A full-scale 1 kHz sine reads -3.0 LUFS; half scale 6 dB less. The K
  // weighting lifts 3 kHz by about 3.5 dB and takes about 1 dB off 60 Hz.
  EXPECT_NEAR(songc::integrated_loudness(tones({{997, 1.0}}, 3)), -3.01, 0.15);
  EXPECT_NEAR(songc::integrated_loudness(tones({{997, 0.5}}, 3)), -9.03, 0.15);
  const double at_3k = songc::integrated_loudness(tones({{3000, 0.5}}, 3));
  const double at_60 = songc::integrated_loudness(tones({{60, 0.5}}, 3));
  EXPECT_GT(at_3k, -9.03 + 2.5);
  EXPECT_LT(at_3k, -9.03 + 4.5);
  EXPECT_LT(at_60, -9.03 - 0.5);
  EXPECT_EQ(songc::integrated_loudness(std::vector<int16_t>(rate, 0)), songc::silent_lufs);

  // Gating: silence after a tone does not lower it, a much quieter stretch
  // (more than 10 LU down) neither.
  std::vector<int16_t> gated = tones({{997, 0.5}}, 3);
  gated.resize(gated.size() + 10 * rate, 0);
  EXPECT_NEAR(songc::integrated_loudness(gated), -9.03, 0.2);
  const std::vector<int16_t> faint = tones({{997, 0.01}}, 10);
  gated.insert(gated.end(), faint.begin(), faint.end());
  EXPECT_NEAR(songc::integrated_loudness(gated), -9.03, 0.2);

  // Momentary: the loudest 400 ms, so a 100-ms burst reads 6 dB below a
  // steady tone of the same level.
  EXPECT_NEAR(songc::max_momentary_loudness(tones({{997, 0.5}}, 2)), -9.03, 0.15);
  std::vector<int16_t> burst = tones({{997, 0.5}}, 0.1);
  burst.resize(static_cast<size_t>(rate), 0);
  EXPECT_NEAR(songc::max_momentary_loudness(burst), -9.03 - 6.02, 0.2);
}

TEST(measure, energy_shares_split_at_a_frequency) {
  struct row {
    std::pair<double, double> a, b;
    double split, below;
  };
  for (const row& r : {
           row{{50, 0.5}, {1000, 0.0}, 80, 1.0},
           row{{50, 0.0}, {1000, 0.5}, 80, 0.0},
           row{{50, 0.4}, {1000, 0.4}, 80, 0.5},
           row{{200, 0.2}, {2000, 0.4}, 1000, 0.2},  // power goes with the square
       }) {
    EXPECT_NEAR(songc::energy_share_below(tones({r.a, r.b}, 2), r.split), r.below, 0.01)
        << r.a.first << " and " << r.b.first << " Hz";
  }
  // A short sound counts in full, not only where a whole frame fits.
  EXPECT_NEAR(songc::energy_share_below(tones({{3000, 0.5}}, 0.05), 1000), 0.0, 0.02);
  EXPECT_EQ(songc::energy_share_below(std::vector<int16_t>(1000, 0), 80), 0.0);
}

TEST(measure, clicks_are_jumps_against_their_surroundings) {
  // Steady or gliding tones and noise have none.
  EXPECT_TRUE(songc::find_clicks(tones({{440, 0.5}, {1320, 0.1}}, 0.5)).empty());
  std::vector<int16_t> noise(static_cast<size_t>(rate / 2));
  uint32_t seed = 1;
  for (int16_t& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(seed) >> 20);
  }
  EXPECT_TRUE(songc::find_clicks(noise).empty());

  // A partial switched on at once in the middle of a tone is found where it
  // starts; one faded in over 5 ms is not.
  std::vector<int16_t> hard = tones({{440, 0.4}}, 0.5);
  std::vector<int16_t> soft = hard;
  const int at = rate / 4;
  const int fade = rate / 200;
  for (int i = at; i < static_cast<int>(hard.size()); ++i) {
    const double partial = 0.3 * 32767 * std::sin(2 * pi * 3520 * i / rate + 1.0);
    const double g = std::min(1.0, static_cast<double>(i - at) / fade);
    hard[static_cast<size_t>(i)] = static_cast<int16_t>(hard[static_cast<size_t>(i)] + partial);
    soft[static_cast<size_t>(i)] = static_cast<int16_t>(soft[static_cast<size_t>(i)] + partial * (0.5 - 0.5 * std::cos(pi * g)));
  }
  const std::vector<int> found = songc::find_clicks(hard);
  ASSERT_FALSE(found.empty());
  EXPECT_NEAR(found.front(), at, 2);
  EXPECT_TRUE(songc::find_clicks(soft).empty());

  // A step in a slow tone is a click; the ends of a sound are not looked at.
  std::vector<int16_t> step = tones({{110, 0.3}}, 0.5);
  for (size_t i = step.size() / 2; i < step.size(); ++i) step[i] = static_cast<int16_t>(step[i] + 3000);
  EXPECT_EQ(songc::find_clicks(step), (std::vector<int>{static_cast<int>(step.size() / 2) - 1, static_cast<int>(step.size() / 2)}));
  std::vector<int16_t> edges = tones({{440, 0.5}}, 0.5);
  edges[10] = 20000;
  edges[edges.size() - 10] = -20000;
  EXPECT_TRUE(songc::find_clicks(edges).empty());
}

// The arc: a copy at another level follows it; a passage moved against the
// rest strays by that much. A gap of silence is a dip; the steady sound
// around it is not.
TEST(measure, arc_and_dips) {
  const std::vector<int16_t> a = tones({{440, 0.2}, {2000, 0.05}}, 20);
  std::vector<int16_t> quieter = a, bent = a;
  for (int16_t& x : quieter) x = static_cast<int16_t>(x / 2);
  for (size_t i = 8 * rate; i < 14 * rate; ++i) bent[i] = static_cast<int16_t>(std::lround(bent[i] * 0.5));
  int at = -1;
  EXPECT_LT(songc::arc_deviation(a, quieter, &at), 0.1);
  const double d = songc::arc_deviation(a, bent, &at);
  EXPECT_GT(d, 4.0);
  EXPECT_LT(d, 6.5);
  EXPECT_GE(at, 6);
  EXPECT_LE(at, 13);

  std::vector<int16_t> gap = a;
  for (size_t i = 10 * rate; i < 10 * rate + rate / 2; ++i) gap[i] = 0;
  EXPECT_GT(songc::dip_near(gap, 10 * rate, rate / 2), 20.0);
  EXPECT_LT(songc::dip_near(gap, 5 * rate, rate / 2), 0.1);
  EXPECT_LT(songc::dip_near(a, 10 * rate, rate / 2), 0.1);
}

}  // namespace
