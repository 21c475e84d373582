// base/check.cpp - the report of a failed TALVEX_ASSERT.
#include "base/check.h"

#include <cstdlib>

#include "base/log.h"

void talvex_assert_failed(const char* file, int line, const char* expression) {
  log_set_stderr(true);  // the program ends here: its last words are always seen
  log_message(log_error, "%s:%d: invariant failed: %s\n", file, line, expression);
  std::abort();
}
