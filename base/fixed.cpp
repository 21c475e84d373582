// base/fixed.cpp - the two operations of the fixed-point set that touch
// floating point.
#include "base/fixed.h"

#include <cmath>

fixed vec_length(fixed_vec v) {
  // Each square is at most 2^62, so their sum fits an unsigned 64-bit word.
  const int64_t x = v.x;
  const int64_t y = v.y;
  const uint64_t sum = static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y);
  const double root = std::sqrt(static_cast<double>(sum));
  if (root >= 2147483647.0) return INT32_MAX;
  return static_cast<fixed>(root);
}

fixed_vec vec_normalize(fixed_vec v) { return vec_div(v, vec_length(v)); }

rotation rotation_cache(fixed angle) {
  // The angle passes through single precision; the scale by 2^-16 is exact.
  const float radians = static_cast<float>(angle) * (1.0f / 65536.0f);
  const double a = static_cast<double>(radians);
  return {static_cast<int32_t>(std::cos(a) * 65535.0), static_cast<int32_t>(std::sin(a) * 65535.0)};
}
