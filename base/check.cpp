// base/check.cpp - the switch of TALVEX_ASSERT and the report of a failed
// check.
#include "base/check.h"

#include <cstdlib>

#include "base/log.h"

#if defined(TALVEX_ASSERTS) && TALVEX_ASSERTS
bool talvex_checks_on = true;
#else
bool talvex_checks_on = false;
#endif

void talvex_set_checking(bool on) { talvex_checks_on = on; }

void talvex_assert_failed(const char* file, int line, const char* expression) {
  log_set_stderr(true);  // the program ends here: its last words are always seen
  log_message(log_error, "%s:%d: invariant failed: %s\n", file, line, expression);
  std::abort();
}
