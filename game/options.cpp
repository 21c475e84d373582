// game/options.cpp - command line parsing and the remembered window.
#include "game/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "ui/savefile.h"

namespace {

// Whole number 1..max in `text`, or 0.
int parse_scale(const char* text) {
  // Stops at any non-digit and checks the limit after each digit, so value never grows past
  // max_window_scale and cannot overflow. For example "007" gives 7 and "0" gives 0, which callers
  // read as invalid.
  if (!text || !*text) return 0;
  int value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > max_window_scale) return 0;
  }
  return value;
}

}  // namespace

const char* launch_usage() {
  return "Usage: talvex [OPTION]...\n"
         "Cut the ropes so that every coloured ball lands in a pot of its colour.\n"
         "\n"
         "  --fullscreen     start fullscreen\n"
         "  --window         start in a window\n"
         "  --scale N        window of the 240x320 frame times N (1 to 16)\n"
         "  --pack FILE      play this pack instead of looking for talvex.pak\n"
         "  --data-dir DIR   keep settings and profiles in DIR\n"
         "  --preview FILE   play the level text in FILE, reloading it on every save\n"
         "                   (or play the level of a link with \"#level=\")\n"
         "  --measure FILE   print the measures of the level text in FILE and exit\n"
         "  -h, --help       show this help and exit\n"
         "  --version        show the version and exit\n"
         "\n"
         "F11 or Alt+Enter toggles fullscreen; Esc pauses a level or goes back.\n"
         "In the preview: R restarts, Space pauses, S steps, P plays the stored\n"
         "solution, Esc ends it.\n";
}

int parse_launch_options(int argc, const char* const* argv, launch_options* out, char* error, size_t cap) {
  *out = launch_options{launch_play, 0, -1, nullptr, nullptr, nullptr, nullptr};
  // Cleared so that a successful parse leaves an empty message.
  if (error && cap) error[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // "--name=value" or "--name value".
    const char* eq = std::strchr(arg, '=');
    // Only the part before '=' is the name, so "--scale=3" is matched as "--scale".
    const size_t name_len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    // The lengths must match as well, so a prefix such as "--sc" never matches "--scale".
    auto is = [&](const char* name) { return std::strlen(name) == name_len && std::strncmp(arg, name, name_len) == 0; };
    const bool takes_value = is("--scale") || is("--pack") || is("--data-dir") || is("--preview") ||
                             is("--measure");
    const char* value = nullptr;
    if (takes_value) {
      if (eq) {
        value = eq + 1;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--pack --window" sets the pack to
        // "--window".
        value = argv[++i];
      } else {
        std::snprintf(error, cap, "talvex: %.*s needs a value", static_cast<int>(name_len), arg);
        return -2;
      }
    } else if (eq) {
      // A known option given a value returns -2. An unknown one returns -1, the only code for
      // which main also prints the usage.
      if (is("--help") || is("--version") || is("--fullscreen") || is("--window")) {
        std::snprintf(error, cap, "talvex: %.*s takes no value", static_cast<int>(name_len), arg);
        return -2;
      }
      std::snprintf(error, cap, "talvex: unknown option '%.*s'", static_cast<int>(name_len), arg);
      return -1;
    }
    if (is("--help") || is("-h")) {
      out->action = launch_help;
    } else if (is("--version")) {
      // --help wins over --version in either order.
      if (out->action != launch_help) out->action = launch_version;
    } else if (is("--fullscreen")) {
      out->fullscreen = 1;
    } else if (is("--window")) {
      out->fullscreen = 0;
    } else if (is("--scale")) {
      // A later --scale replaces an earlier one; the same goes for the path options below.
      out->scale = parse_scale(value);
      if (out->scale == 0) {
        std::snprintf(error, cap, "talvex: --scale wants a whole number from 1 to %d, not '%s'", max_window_scale,
                      value);
        return -2;
      }
    } else if (is("--pack") || is("--data-dir") || is("--preview") || is("--measure")) {
      // "--pack=" and similar are refused here. An empty "--scale=" is refused by parse_scale's
      // check instead.
      if (!value[0]) {
        std::snprintf(error, cap, "talvex: %.*s needs a value", static_cast<int>(name_len), arg);
        return -2;
      }
      (is("--pack")       ? out->pack
       : is("--data-dir") ? out->data_dir
       : is("--preview")  ? out->preview
                          : out->measure) = value;
    } else {
      if (arg[0] == '-')
        std::snprintf(error, cap, "talvex: unknown option '%s'", arg);
      else
        std::snprintf(error, cap, "talvex: unexpected argument '%s'", arg);
      return -1;
    }
  }
  return 0;
}

// Each line may hold one setting, and a later line overrides an earlier one. Lines of 64 bytes or
// more, unknown lines and bad values are skipped, leaving scale 0 and fullscreen 0.
window_memory parse_window_memory(const char* text) {
  window_memory w{0, 0};
  if (!text) return w;
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    const size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
    char buf[64];
    if (n < sizeof buf) {
      std::memcpy(buf, line, n);
      buf[n] = '\0';
      char value[32];
      if (std::sscanf(buf, "scale %31s", value) == 1) {
        const int s = parse_scale(value);
        if (s) w.scale = s;
      } else if (std::sscanf(buf, "fullscreen %31s", value) == 1) {
        // Only exactly "0" or "1" is taken; "01" or "yes" keeps the previous value.
        if (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0) w.fullscreen = value[0] - '0';
      }
    }
    // Steps past the line and its newline; a last line without a newline ends the loop at the
    // terminator.
    line += n;
    if (*line == '\n') ++line;
  }
  return w;
}

int format_window_memory(const window_memory& w, char* out, size_t cap) {
  const int n = std::snprintf(out, cap, "scale %d\nfullscreen %d\n", w.scale, w.fullscreen ? 1 : 0);
  // snprintf returns the full length it needed, so a result of cap or more means the text was cut
  // and -1 is returned.
  return n >= 0 && static_cast<size_t>(n) < cap ? 0 : -1;
}

window_memory load_window_memory() {
  char text[256] = {};
  const char* why = nullptr;
  // Reads at most 255 bytes so there is room for a terminator. Only -2 is logged; other negative
  // results leave the zeroed buffer, which parses to scale 0, fullscreen 0.
  const long n = read_user_file("window.cfg", text, sizeof text - 1, &why);
  if (n == -2) {
    log_message(log_error, "talvex: window.cfg cannot be read (%s); the window opens as usual", why ? why : "?");
  } else if (n >= 0) {
    // Clamped so the terminator stays inside the buffer even if n were larger.
    text[n > static_cast<long>(sizeof text - 1) ? sizeof text - 1 : static_cast<size_t>(n)] = '\0';
  }
  return parse_window_memory(text);
}

int save_window_memory(const window_memory& w) {
  char text[64];
  if (format_window_memory(w, text, sizeof text) != 0) return -1;
  // Saves the text without its terminator.
  return save_user_file("window.cfg", text, std::strlen(text));
}
