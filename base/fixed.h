// base/fixed.h - the 16.16 fixed-point numbers and vectors of the game.
//
// All simulation state (positions, velocities, masses, radii, angles) is a
// `fixed`: a signed 32-bit integer holding the value times 65536. Every
// operation here is exact integer arithmetic with a fixed rounding, so the
// simulation gives the same result bit for bit on every machine. Overflow
// wraps around in 32 bits (done through unsigned arithmetic, never relying
// on signed overflow). Floating point appears only in the square root of
// vec_length and in the cosine and sine of rotation_cache.
//
// This header depends on nothing else of the game; world/ includes it too.
// Everything is free of side effects and allocation.
#pragma once

#include <cstdint>

using fixed = int32_t;

struct fixed_vec {
  fixed x;
  fixed y;
};

constexpr fixed fixed_one = 65536;
// A full turn: 2 pi times 65536, truncated.
constexpr fixed full_turn = 411774;

// An integer number of pixels as `fixed`.
constexpr fixed fixed_from_int(int32_t v) {
  return static_cast<fixed>(static_cast<uint32_t>(v) << 16);
}

// 32-bit wrap-around addition, subtraction and negation.
constexpr fixed fixed_add(fixed a, fixed b) {
  return static_cast<fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr fixed fixed_sub(fixed a, fixed b) {
  return static_cast<fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr fixed fixed_neg(fixed a) { return static_cast<fixed>(0u - static_cast<uint32_t>(a)); }
// |a| with wrap-around (|INT32_MIN| stays INT32_MIN).
constexpr fixed fixed_abs(fixed a) { return a < 0 ? fixed_neg(a) : a; }

// The exact 64-bit product shifted right by 16 (rounding toward minus
// infinity), low 32 bits kept: fixed_mul(-1, 32768) is -1.
constexpr fixed fixed_mul(fixed a, fixed b) {
  return static_cast<fixed>(static_cast<uint32_t>(
      static_cast<uint64_t>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16)));
}

// (a * 65536) / b in 64 bits, the quotient truncated toward zero and its low
// 32 bits kept: 1.0 / 3.0 is 21845, -1.0 / 3.0 is -21845. The physics never
// divides by 0; if it happens anyway the result is 0.
constexpr fixed fixed_div(fixed a, fixed b) {
  if (b == 0) return 0;
  return static_cast<fixed>(static_cast<uint32_t>(
      static_cast<uint64_t>((static_cast<int64_t>(a) * 65536) / static_cast<int64_t>(b))));
}

constexpr fixed_vec vec_add(fixed_vec p, fixed_vec q) {
  return {fixed_add(p.x, q.x), fixed_add(p.y, q.y)};
}
constexpr fixed_vec vec_sub(fixed_vec p, fixed_vec q) {
  return {fixed_sub(p.x, q.x), fixed_sub(p.y, q.y)};
}
constexpr fixed_vec vec_neg(fixed_vec p) { return {fixed_neg(p.x), fixed_neg(p.y)}; }
constexpr fixed_vec operator+(fixed_vec p, fixed_vec q) { return vec_add(p, q); }
constexpr fixed_vec operator-(fixed_vec p, fixed_vec q) { return vec_sub(p, q); }
constexpr bool operator==(fixed_vec p, fixed_vec q) { return p.x == q.x && p.y == q.y; }

// Each product rounded on its own, then added (or subtracted) with wrap.
constexpr fixed vec_dot(fixed_vec p, fixed_vec q) {
  return fixed_add(fixed_mul(p.x, q.x), fixed_mul(p.y, q.y));
}
constexpr fixed vec_cross(fixed_vec p, fixed_vec q) {
  return fixed_sub(fixed_mul(p.x, q.y), fixed_mul(p.y, q.x));
}

// Square root, in double precision, of the exact sum of the squared raw
// components, truncated: the length in raw units. Never negative; a length
// beyond the 32-bit range (only for vectors near the wrap-around) gives
// INT32_MAX.
fixed vec_length(fixed_vec v);

// True when |v.x| or |v.y| alone is at least r (r not negative): then
// vec_length(v) >= r as well, since the truncated root is never below either
// component. Lets far pairs skip the square root with no change of result.
constexpr bool axis_reaches(fixed_vec v, fixed r) {
  const int64_t x = v.x < 0 ? -static_cast<int64_t>(v.x) : v.x;
  const int64_t y = v.y < 0 ? -static_cast<int64_t>(v.y) : v.y;
  return r >= 0 && (x >= r || y >= r);
}

constexpr fixed_vec vec_div(fixed_vec v, fixed s) { return {fixed_div(v.x, s), fixed_div(v.y, s)}; }

// v divided by its own length; about 1.0 long. (0, 0) gives (0, 0).
fixed_vec vec_normalize(fixed_vec v);

// The rotation cache of an angle: cosine and sine scaled by 65535 (not
// 65536), truncated toward zero. Used directly as `fixed` factors.
struct rotation {
  int32_t cos;
  int32_t sin;
};

// The raw angle goes to single precision, is scaled by 2^-16, widened to
// double, and its cosine and sine are multiplied by 65535.0 and truncated:
// rotation_cache(0) is (65535, 0), rotation_cache(6862) is (65176, 6849).
rotation rotation_cache(fixed angle);

// A point of a body's frame carried into the world through the body's
// origin and rotation cache; the sine is negated before it multiplies y.
constexpr fixed_vec frame_to_world(fixed_vec p, fixed_vec origin, int32_t cos, int32_t sin) {
  return {fixed_add(fixed_add(origin.x, fixed_mul(cos, p.x)), fixed_mul(-sin, p.y)),
          fixed_add(fixed_add(origin.y, fixed_mul(sin, p.x)), fixed_mul(cos, p.y))};
}

// The foot Q of P on the line through A with unit direction u and unit
// normal nn, by Cramer's rule on nn.Q = nn.A and u.Q = u.P. Callers build
// u = vec_normalize(B - A) and nn = vec_normalize((u.y, -u.x)).
constexpr fixed_vec line_foot(fixed_vec a, fixed_vec u, fixed_vec nn, fixed_vec p) {
  const fixed dn = vec_dot(nn, a);
  const fixed du = vec_dot(u, p);
  return {fixed_div(fixed_sub(fixed_mul(dn, u.y), fixed_mul(du, nn.y)),
                    fixed_sub(fixed_mul(nn.x, u.y), fixed_mul(u.x, nn.y))),
          fixed_div(fixed_sub(fixed_mul(dn, u.x), fixed_mul(du, nn.x)),
                    fixed_sub(fixed_mul(nn.y, u.x), fixed_mul(u.y, nn.x)))};
}
