// tests/support/log_capture.cpp - the one log capture of the tests.
#include "tests/support/log_capture.h"

#include "base/log.h"

// Only a quiet capture touches stderr, so a capture that is not quiet leaves that setting alone
// here and in the destructor. The sink gets this object as its user pointer.
log_capture::log_capture(bool quiet) : quiet_(quiet) {
  if (quiet_) log_set_stderr(false);
  log_set_sink(&log_capture::sink, this);
}

// The sink is removed before stderr comes back, the reverse of the constructor's order.
log_capture::~log_capture() {
  log_set_sink(nullptr, nullptr);
  if (quiet_) log_set_stderr(true);
}

// The sink is static so it can be installed as a plain function; user is the log_capture given at
// construction. The lock lets messages from several threads be recorded.
void log_capture::sink(int level, const char* text, void* user) {
  auto* self = static_cast<log_capture*>(user);
  std::lock_guard<std::mutex> hold(self->lock_);
  self->lines_.push_back({level, text});
}

// Returns a copy taken under the lock, so the caller can read it while logging goes on.
std::vector<log_capture::line> log_capture::lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

// Level 0 matches every line.
std::vector<std::string> log_capture::texts(int level) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> out;
  for (const line& l : lines_)
    if (level == 0 || l.level == level) out.push_back(l.text);
  return out;
}

int log_capture::count(int level, const std::string& text) const {
  std::lock_guard<std::mutex> hold(lock_);
  int n = 0;
  for (const line& l : lines_) n += (l.level == level && l.text == text) ? 1 : 0;
  return n;
}

bool log_capture::any(int level) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const line& l : lines_)
    if (l.level == level) return true;
  return false;
}

bool log_capture::has_part(int level, const std::string& part) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const line& l : lines_)
    if (l.level == level && l.text.find(part) != std::string::npos) return true;
  return false;
}

void log_capture::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.clear();
}
