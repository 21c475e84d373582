// tools/vision/vision.h - colour as people see it: sRGB to CIELAB, the
// CIEDE2000 colour difference, WCAG contrast ratios, and colour-vision
// deficiency simulated with the Machado, Oliveira and Fernandes (2009)
// matrices at full severity.
//
// Build-time and test code only (the picture generator, its contact sheet
// and the content tests); the game never links it. Colours are sRGB with
// components 0..1; 5-6-5 pixels widen each channel to 0..1 by its maximum.
// Pure functions, no state, any thread.
#pragma once

#include <cstdint>

namespace vision {

struct srgb {
  double r, g, b;  // 0..1, gamma encoded
};
struct lab {
  double l, a, b;  // CIELAB, D65 white
};

enum class sight { normal = 0, protan = 1, deutan = 2, tritan = 3 };
constexpr sight all_sights[4] = {sight::normal, sight::protan, sight::deutan, sight::tritan};
const char* sight_name(sight s);  // "normal", "protanopia", ...

srgb from565(uint16_t v);
uint16_t to565(srgb c);  // rounded, clamped; may give 0x001F

double to_linear(double c);
double to_gamma(double c);
lab to_lab(srgb c);
// CIEDE2000 with kL = kC = kH = 1.
double delta_e(const lab& x, const lab& y);
inline double delta_e(srgb x, srgb y) { return delta_e(to_lab(x), to_lab(y)); }
// Relative luminance (0..1) and the contrast ratio (1..21) of two colours.
double luminance(srgb c);
double contrast(srgb x, srgb y);

// How a colour looks with the given deficiency at full severity (the matrix
// applied to linear RGB, the result clamped to 0..1).
srgb simulate(srgb c, sight s);

}  // namespace vision
