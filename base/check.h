// base/check.h - TALVEX_ASSERT, the check of an invariant that must hold
// whatever the input (slot counts within their tables, an occupied slot
// where one is required, indices in range), and the switch that turns the
// checks on.
//
// The checks are compiled into every build and switched at run time: off
// when a program starts, except in builds made with TALVEX_ASSERTS=1 (Debug,
// the sanitizer and fuzzer builds, -DTALVEX_ASSERTS=ON), where they start
// on. The test executables switch them on before the first test (their
// shared main, tests/support/test_main.cpp); the game and the tools leave
// them as they start. While off, the expression is not evaluated, so it
// must have no effect the program relies on; the cost is one predictable
// branch on a global flag. A failed check sends
// "file:line: invariant failed: expression" to the log routine as an error
// (stderr too) and aborts; it never throws.
//
// Threads: any thread may check. Switch only while no other thread of the
// game runs (before the audio thread starts), as the test main does.
#pragma once

// The switch itself; read through TALVEX_ASSERT and talvex_checking().
extern bool talvex_checks_on;

#define TALVEX_ASSERT(expr)                                      \
  ((!__builtin_expect(talvex_checks_on, 0) || (expr))            \
       ? static_cast<void>(0)                                    \
       : talvex_assert_failed(__FILE__, __LINE__, #expr))

// Whether TALVEX_ASSERT checks now (for checks written as loops).
inline bool talvex_checking() { return __builtin_expect(talvex_checks_on, 0); }
// Turns the checks on or off for the whole program.
void talvex_set_checking(bool on);

// Reports the failed check and aborts.
[[noreturn]] void talvex_assert_failed(const char* file, int line, const char* expression);
