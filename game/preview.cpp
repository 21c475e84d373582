// game/preview.cpp - the level preview: watch the file, compile it, play it
// with the play screen, and measure it in a process of its own.
#include "game/preview.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/log.h"
#include "game/link_play.h"
#include "game/startup.h"
#include "physics/level_measures.h"
#include "pack/registry.h"
#include "platform/platform.h"
#include "shell/frame.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"
#include "world/level_link.h"
#include "world/level_text.h"
#include "world/catalogue.h"
#include "world/world.h"

preview_stamp preview_stamp_of(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return preview_stamp{false, 0, 0, 0};
  const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return preview_stamp{true, ns, static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
}

bool operator==(const preview_stamp& a, const preview_stamp& b) {
  return a.exists == b.exists && a.mtime_ns == b.mtime_ns && a.size == b.size && a.inode == b.inode;
}

int preview_level_number(const char* path) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  if (base[0] < '0' || base[0] > '9' || base[1] < '0' || base[1] > '9' || base[2] != '-') return 0;
  return (base[0] - '0') * 10 + (base[1] - '0');
}

int preview_song_of(const char* path) {
  const int number = preview_level_number(path);
  return number >= 1 ? (number - 1) % 4 : 0;
}

namespace {

// The largest level text the preview reads.
constexpr long max_text = 1 << 20;

// ---- the watch ----------------------------------------------------------------

class measuring_child;
void pump_measures(measuring_child* m);

// The file as last compiled, and as seen at the last look. A change is acted
// on once two looks in a row agree, so that a save in progress (an editor
// truncating, then writing) is read whole. Every look first echoes what the
// measures have printed since.

struct watch_state {
  const char* path;
  preview_stamp loaded;
  preview_stamp seen;
  uint64_t last_look;
  measuring_child* measures;  // echoed every frame, or nullptr
};

bool file_changed(void* user) {
  auto* w = static_cast<watch_state*>(user);
  if (w->measures) pump_measures(w->measures);
  const uint64_t now = plat_counter();
  const uint64_t wait = plat_counter_frequency() * preview_poll_ticks / ticks_per_second;
  if (now - w->last_look < wait) return false;
  w->last_look = now;
  const preview_stamp stamp = preview_stamp_of(w->path);
  const bool settled = stamp == w->seen;
  w->seen = stamp;
  return settled && !(stamp == w->loaded);
}

// ---- compiling ------------------------------------------------------------------

struct compiled_level {
  link_level checked;
  std::vector<preview_tap> taps;
};

// Reads the whole file into `text`. False with the reason in `error`.
bool read_text(const char* path, std::string& text, std::string& error) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    error = std::string(path) + ": cannot read the file: " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (static_cast<long>(text.size()) > max_text) {
      std::fclose(f);
      error = std::string(path) + ": larger than 1 MiB; not a level";
      return false;
    }
  }
  std::fclose(f);
  return true;
}

// Compiles the file. False with the first error, "FILE:LINE: message" or
// "FILE: message", in `error`.
bool compile_file(const char* path, compiled_level& out, std::string& error) {
  out = compiled_level{};
  std::string text;
  if (!read_text(path, text, error)) return false;
  std::string why;
  bool on_a_line = false;
  if (!link_check_text(text, out.checked, why, &on_a_line)) {
    error = std::string(path) + (on_a_line ? ":" : ": ") + why;
    return false;
  }
  for (const lf_tap& t : out.checked.level.solution) out.taps.push_back(preview_tap{t.x, t.y, t.step});
  return true;
}

// The shipped levels of the pack, decoded for the likeness: "level_1" up.
std::vector<lm_earlier> shipped_levels(zu_packsystem& registry) {
  std::vector<lm_earlier> out;
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%d", n);
    zu_packres* res = registry.getres(type_ooid, name);
    if (!res) break;
    const uint8_t* bytes = getdata(res);
    lm_earlier e{n, {}};
    std::string error;
    if (bytes && lf_decode(bytes, res->size, e.level, error)) out.push_back(std::move(e));
    freeres(res);
  }
  return out;
}

// ---- the measures -------------------------------------------------------------

// One line on stdout at once.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// One line of the measures on stdout.
void say_measure(int, const char* line, void*) { say(line); }

// The measuring process of the preview: `program --measure FILE --pack
// PACK`, its stdout on a pipe. One at a time; a new one stops the old first.
class measuring_child {
 public:
  measuring_child(const char* program, std::string pack) : program_(program), pack_(std::move(pack)) {}
  ~measuring_child() { stop(); }
  measuring_child(const measuring_child&) = delete;
  measuring_child& operator=(const measuring_child&) = delete;

  void start(const char* path) {
    stop();
    if (!program_) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      log_message(log_error, "preview: no pipe for the measures: %s", std::strerror(errno));
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Whatever this process blocks or ignores, the child ends on SIGTERM.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = program_, mode = "--measure", file = path, pack_flag = "--pack", pack = pack_;
    char* argv[] = {program.data(), mode.data(), file.data(), pack_flag.data(), pack.data(), nullptr};
    const int failed = posix_spawn(&pid_, program_, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed) {
      log_message(log_error, "preview: cannot start %s for the measures: %s", program_,
                  std::strerror(failed));
      close(fds[0]);
      pid_ = -1;
      return;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fd_ = fds[0];
  }

  // Echoes the child's complete lines to stdout without waiting for more,
  // and reaps the child once its output has ended. Called every frame; no
  // allocation.
  void pump() {
    bool wrote = false;
    while (fd_ >= 0) {
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {  // the end of its output: the last line, then the pipe
        if (used_) std::fwrite(line_, 1, used_, stdout), std::fputc('\n', stdout), wrote = true;
        used_ = 0;
        close(fd_);
        fd_ = -1;
        break;
      }
      for (ssize_t i = 0; i < n; ++i) {
        line_[used_++] = buf[i];
        if (buf[i] == '\n' || used_ == sizeof line_) {
          std::fwrite(line_, 1, used_, stdout);
          used_ = 0;
          wrote = true;
        }
      }
    }
    if (wrote) std::fflush(stdout);
    if (fd_ < 0 && pid_ > 0) {
      const pid_t r = waitpid(pid_, nullptr, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) pid_ = -1;
    }
  }

  // Ends a running child (SIGTERM) and reaps it; what it wrote and this
  // process has not read yet is dropped.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    used_ = 0;
  }

 private:
  const char* program_;
  std::string pack_;
  pid_t pid_ = -1;
  int fd_ = -1;
  char line_[1024];
  size_t used_ = 0;
};

void pump_measures(measuring_child* m) { m->pump(); }

}  // namespace

namespace {

void say_link_level(const char* title) { say(std::string("preview: the link's level \"") + title + "\""); }

}  // namespace

int preview_routine(const char* path, const char* pack, const char* measurer) {
  if (open_run(pack, nullptr) != 0) return 1;
  set_show_unfocused(true);  // the editor beside it has the focus
  if (std::strstr(path, "#level=") || std::strncmp(path, "level=", 6) == 0) {
    link_play_hooks hooks;
    hooks.opened = say_link_level;
    const int status = link_play(path, hooks);
    clear_world();
    close_run();
    return status;
  }
  measuring_child measures(measurer, g_registry->pack(0)->path);
  watch_state watch{path, {}, {}, plat_counter(), &measures};
  compiled_level level;
  bool solution = false;
  int status = 0;
  for (;;) {
    // (Re)load: the text as it is now.
    watch.loaded = watch.seen = preview_stamp_of(path);
    std::string error;
    if (!compile_file(path, level, error)) {
      measures.stop();
      log_message(log_error, "%s", error.c_str());
      const int r = preview_message(error.c_str(), file_changed, &watch);
      if (r == 1) continue;
      status = r == -10 ? 1 : 0;
      break;
    }
    log_message(log_info, "preview: %s loaded", path);
    say(std::string("preview: ") + path + ": \"" + level.checked.level.title + "\", " +
        std::to_string(level.checked.level.ropes.size()) + " ropes, " + std::to_string(level.taps.size()) +
        " taps in the solution" + (measurer ? "; measuring" : ""));
    measures.start(path);
    solution = false;
    // Play until the file changes or the preview ends.
    int r;
    do {
      preview_play p{level.checked.bytes.data(),
                     static_cast<uint32_t>(level.checked.bytes.size()),
                     preview_song_of(path),
                     level.taps.data(),
                     static_cast<int>(level.taps.size()),
                     solution,
                     file_changed,
                     &watch};
      r = preview_level(p);
      solution = r == preview_solution;
    } while (r == preview_restart || r == preview_solution);
    if (r == preview_reload) continue;
    status = r == preview_failed ? 1 : 0;
    break;
  }
  measures.stop();
  clear_world();
  close_run();
  return status;
}

int preview_measure_routine(const char* path, const char* pack) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // a preview that ends takes its measures along
#endif
  // Below the game, so the play keeps its frame rate.
  setpriority(PRIO_PROCESS, 0, 10);
  // The shipped levels of the pack, for the likeness; then the catalogue
  // without pictures or sounds, as the measures need only the outlines.
  const int number = preview_level_number(path);
  std::vector<lm_earlier> shipped;
  const char* pack_path = game_pack_path(pack);
  if (!pack_path) return 1;
  {
    zu_packsystem registry;
    registry.addtype(type_ooid, nullptr, nullptr);
    if (registry.addpack(pack_path) != 0) return 1;
    shipped = shipped_levels(registry);
  }
  build_catalogue();
  compiled_level level;
  std::string error;
  if (!compile_file(path, level, error)) {
    log_message(log_error, "%s", error.c_str());
    return 1;
  }
  lm_measure_lines(level.checked.level, number, &shipped, say_measure, nullptr);
  return 0;
}
