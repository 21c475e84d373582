// tools/vision/vision.cpp - colour spaces, CIEDE2000, contrast and the
// simulated colour-vision deficiencies.
#include "tools/vision/vision.h"

#include <algorithm>
#include <cmath>

namespace vision {

namespace {

constexpr double pi = 3.14159265358979323846;

double deg(double rad) { return rad * 180.0 / pi; }
double rad(double d) { return d * pi / 180.0; }

// Machado, Oliveira and Fernandes 2009, severity 1.0, on linear RGB.
constexpr double machado[3][3][3] = {
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

// Companding with the CIE constants: above e = 216/24389 it takes the cube root, below it the
// straight line that meets it. So t = 1 gives 1, and t = 0.001 gives (903.3 * 0.001 + 16) / 116 ≈
// 0.146.
double lab_f(double t) {
  constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

}  // namespace

// Any value outside the four enumerators falls out of the switch and gets "?".
const char* sight_name(sight s) {
  switch (s) {
    case sight::normal: return "normal";
    case sight::protan: return "protanopia";
    case sight::deutan: return "deuteranopia";
    case sight::tritan: return "tritanopia";
  }
  return "?";
}

srgb from565(uint16_t v) {
  // Each field is divided by its own maximum, so 5-bit red 16 gives 16/31 ≈ 0.516 and 6-bit green
  // 63 gives 1.
  return srgb{(v >> 11) / 31.0, ((v >> 5) & 63) / 63.0, (v & 31) / 31.0};
}

uint16_t to565(srgb c) {
  // Clamps to 0..1, then rounds to nearest: red 0.5 gives lround(15.5) = 16, which lands in bits
  // 11..15.
  const auto q = [](double x, int top) {
    return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * top));
  };
  return static_cast<uint16_t>((q(c.r, 31) << 11) | (q(c.g, 63) << 5) | q(c.b, 31));
}

// Standard sRGB decoding without clamping; input below 0 stays on the linear segment and input
// above 1 follows the power curve.
double to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double to_gamma(double c) {
  // Clamping before encoding keeps out-of-range linear values, such as simulate's matrix products,
  // within 0..1.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

lab to_lab(srgb c) {
  const double r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
  // X and Z are divided by the D65 white's X and Z (its Y is 1). So white (1, 1, 1) gives x = y =
  // z = 1, and hence L 100, a 0, b 0.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double delta_e(const lab& p, const lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm = (c1 + c2) / 2, cm7 = std::pow(cm, 7);
  // G stretches a* for near-neutral pairs: at mean chroma 0 it is 0.5, and it falls towards 0 once
  // chroma grows well past 25.
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = p.a * (1 + g), a2 = q.a * (1 + g);
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [](double bb, double aa) {
    // An achromatic colour is given hue 0 rather than relying on atan2(0, 0).
    if (bb == 0 && aa == 0) return 0.0;
    const double h = deg(std::atan2(bb, aa));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  // If either chroma is zero the hue difference stays 0. Otherwise it is wrapped into -180..180:
  // h1 350, h2 10 gives -340, then 20.
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  // With a zero chroma the mean hue is the plain sum. Otherwise the mean goes the short way round:
  // h1 10, h2 300 gives (310 + 360) / 2 = 335, and h1 350, h2 10 gives 0.
  double hm = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::fabs(h1 - h2) <= 180) hm = (h1 + h2) / 2;
    else hm = (h1 + h2 < 360) ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
  // dtheta peaks at 30 degrees at hm 275 and decays within a few tens of degrees, so the rotation
  // term rt matters only for hues near there.
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double cmp7 = std::pow(cmp, 7);
  const double rc = 2 * std::sqrt(cmp7 / (cmp7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  const double xl = dl / sl, xc = dc / sc, xh = dhh / sh;
  // kL, kC and kH are 1, so the weights sl, sc and sh divide the differences directly; the rt
  // cross term couples the chroma and hue differences.
  return std::sqrt(xl * xl + xc * xc + xh * xh + rt * xc * xh);
}

double luminance(srgb c) {
  return 0.2126 * to_linear(c.r) + 0.7152 * to_linear(c.g) + 0.0722 * to_linear(c.b);
}

// Argument order does not matter, since the lighter colour goes on top. White on black gives (1 +
// 0.05) / (0 + 0.05) = 21, and equal colours give 1.
double contrast(srgb x, srgb y) {
  const double a = luminance(x), b = luminance(y);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

srgb simulate(srgb c, sight s) {
  if (s == sight::normal) return c;
  // protan, deutan and tritan (1..3) select machado rows 0..2. normal returns earlier because it
  // has no matrix.
  const double (&m)[3][3] = machado[static_cast<int>(s) - 1];
  const double in[3] = {to_linear(c.r), to_linear(c.g), to_linear(c.b)};
  double out[3];
  // Each output channel is one matrix row dotted with the linear input. The product can leave
  // 0..1, and to_gamma clamps it.
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  return srgb{to_gamma(out[0]), to_gamma(out[1]), to_gamma(out[2])};
}

}  // namespace vision
