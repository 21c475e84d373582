// base/check.h - TALVEX_ASSERT, the check of an invariant that must hold
// whatever the input (slot counts within their tables, an occupied slot
// where one is required, indices in range).
//
// On in Debug builds and in the sanitizer and fuzzer builds (the build
// defines TALVEX_ASSERTS=1 there; -DTALVEX_ASSERTS=ON turns them on in any
// build), compiled out otherwise: the expression is then not evaluated, so
// it must have no effect the program relies on. A failed check sends
// "file:line: invariant failed: expression" to the log routine as an error
// (stderr too) and aborts; it never throws. Any thread.
#pragma once

#if defined(TALVEX_ASSERTS) && TALVEX_ASSERTS
#define TALVEX_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : talvex_assert_failed(__FILE__, __LINE__, #expr))
#else
#define TALVEX_ASSERT(expr) static_cast<void>(sizeof(static_cast<bool>(expr)))
#endif

// Whether TALVEX_ASSERT checks in this build.
constexpr bool talvex_asserts_on =
#if defined(TALVEX_ASSERTS) && TALVEX_ASSERTS
    true;
#else
    false;
#endif

// Reports the failed check and aborts.
[[noreturn]] void talvex_assert_failed(const char* file, int line, const char* expression);
