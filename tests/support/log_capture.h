// tests/support/log_capture.h - every message the log routine routes while
// a log_capture lives, for tests that check a diagnostic was (or was not)
// given. It installs itself as the log sink and, unless told otherwise,
// keeps errors off stderr; both come back when it is destroyed. One at a
// time; messages from any thread are recorded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class log_capture {
 public:
  struct line {
    int level;         // log_error, log_warning or log_info
    std::string text;  // as formatted, without any added newline
  };

  explicit log_capture(bool quiet = true);
  ~log_capture();
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  // Every line so far, in order.
  std::vector<line> lines() const;
  // The texts of the lines of one level (0: of every level), in order.
  std::vector<std::string> texts(int level = 0) const;
  // How many lines of that level read exactly `text`.
  int count(int level, const std::string& text) const;
  bool has(int level, const std::string& text) const { return count(level, text) > 0; }
  // Whether any line of that level was logged.
  bool any(int level) const;
  // Whether a line of that level holds `part` somewhere in its text.
  bool has_part(int level, const std::string& part) const;
  // Forgets the lines so far.
  void clear();

 private:
  static void sink(int level, const char* text, void* user);
  mutable std::mutex lock_;
  std::vector<line> lines_;
  bool quiet_;
};
