// tests/support/pixels.h - screen positions in the units the world uses.
#pragma once

#include "base/fixed.h"

// v whole screen pixels as a `fixed` coordinate.
constexpr fixed px(int v) { return fixed_from_int(v); }
