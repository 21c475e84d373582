// Malformed input, as an attacker would make it: damaged packs, profiles and
// settings through the real game (the SDL build under SDL's dummy drivers,
// and talvex-shot, which runs the same main routine on the headless
// backend), and bad files through the tools. Every case must end in a clean
// refusal or a non-zero exit with a message on stderr, no sanitizer report,
// and every earlier save byte-identical or kept aside.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pack/chunk.h"
#include "pack/writer.h"
#include "tests/world/level_bytes.h"
#include "tests/ui/ui_support.h"

namespace fs = std::filesystem;

namespace {

const std::string bin = TALVEX_BINARY_DIR;

using bytes = std::vector<uint8_t>;

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
bytes words(std::initializer_list<int32_t> values) {
  bytes out;
  for (int32_t v : values)
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  return out;
}
bytes profile_bytes(const profile& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return bytes(b, b + sizeof p);
}
void write_bytes(const std::string& path, const bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct run_result {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
  bool timed_out = false;
};

// Runs a program with extra environment variables, stderr captured. When
// `stop_when` is given, the program is sent SIGTERM once it returns true
// (checked every 50 ms), as a player closing the window would.
// An environment value that removes the variable.
const std::string unset = "\x01unset";

// In a forked child: stderr to `err_path`, stdout to /dev/null, the
// environment changes (`unset` removes a name), an optional file-size
// limit, then the program. Never returns.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const std::string& err_path, long file_size_limit) {
  const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 2);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  for (const auto& [k, v] : env) {
    if (v == unset)
      unsetenv(k.c_str());
    else
      setenv(k.c_str(), v.c_str(), 1);
  }
  if (file_size_limit > 0) {
    // Writes past the limit fail with EFBIG (the signal is ignored), as on
    // a full disk; stderr's file was opened before and takes the limit too.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

run_result run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& err_path, const std::function<bool()>& stop_when = nullptr,
               int timeout_s = 120, long file_size_limit = 0) {
  run_result r;
  const pid_t pid = fork();
  if (pid == 0) exec_child(argv, env, err_path, file_size_limit);
  const auto start = std::chrono::steady_clock::now();
  bool stopped = false;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > std::chrono::seconds(timeout_s)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.timed_out = true;
      break;
    }
    if (stop_when && !stopped && stop_when()) {
      // Give the game a moment past the condition, then close it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(pid, SIGTERM);
      stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(err_path);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// ---- the cases ------------------------------------------------------------

enum class runner { game, shot, tool };
enum class outcome {
  refused,  // non-zero exit
  clean,    // the game went on and ended normally (exit 0)
};

struct work {
  std::string root, pack_dir, data_dir, files;  // files: scratch inputs for tools
  // Set by a case's setup: the game's environment on top of the usual one
  // (`unset` removes a variable), and a limit on the size of files written.
  std::map<std::string, std::string> env = {};
  long file_size_limit = 0;
};

struct hostile_case {
  const char* name;
  runner how;
  // Makes the bad input in `w` (the good test pack and two good saves are
  // already there); returns the tool's arguments for runner::tool, or the
  // game's own for runner::game.
  std::function<std::vector<std::string>(work& w)> setup;
  outcome expect;
  const char* message;  // a part of what stderr must say
  // Files of the data directory that must end as these bytes, kept aside
  // under "<name>.bad" (empty: no file kept aside).
  std::vector<std::string> kept_aside = {};
  std::function<void(const work& w)> check = nullptr;
  const char* script = nullptr;  // talvex-shot's script; nullptr: player_select_script
};

// The good saves every case starts with; they must come out unchanged.
const profile saved_ann = make_profile("Ann", 17);
const profile saved_bob = make_profile("Bob", 51);

// A pack built by the test's own writer, then changed.
bytes good_pack(const std::string& skip = "") {
  ui_dirs d;
  write_test_pack(d.pack_dir, skip);
  return file_bytes(d.pack_dir + "talvex.pak");
}

// Offset of the named chunk in a pack, or the end.
size_t chunk_at(const bytes& pack, const std::string& name) {
  size_t pos = 0;
  while (pos + 9 <= pack.size()) {
    const uint32_t n = pack[pos + 8];
    const std::string here(reinterpret_cast<const char*>(&pack[pos + 9]), n ? n - 1 : 0);
    if (here == name) return pos;
    const uint32_t size = pack[pos + 4] | (pack[pos + 5] << 8) | (pack[pos + 6] << 16) |
                          (static_cast<uint32_t>(pack[pos + 7]) << 24);
    pos += 9 + n + (4 - (n + 1) % 4) % 4 + size + (4 - size % 4) % 4;
  }
  return pack.size();
}

// Replaces the data of the named chunk by `data` (its size word changed too).
bytes with_chunk_data(const std::string& name, const bytes& data) {
  const bytes pack = good_pack();
  const size_t at = chunk_at(pack, name);
  const uint32_t n = pack[at + 8];
  const size_t data_at = at + 9 + n + (4 - (n + 1) % 4) % 4;
  const uint32_t old = pack[at + 4] | (pack[at + 5] << 8) | (pack[at + 6] << 16) |
                       (static_cast<uint32_t>(pack[at + 7]) << 24);
  bytes out(pack.begin(), pack.begin() + static_cast<long>(data_at));
  for (int s = 0; s < 32; s += 8) out[at + 4 + static_cast<size_t>(s / 8)] = static_cast<uint8_t>(data.size() >> s);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), (4 - data.size() % 4) % 4, 0);
  out.insert(out.end(), pack.begin() + static_cast<long>(data_at + old + (4 - old % 4) % 4), pack.end());
  return out;
}

std::function<std::vector<std::string>(const work&)> pack_of(std::function<bytes()> make) {
  return [make](const work& w) {
    write_bytes(w.pack_dir + "talvex.pak", make());
    return std::vector<std::string>{};
  };
}

std::function<std::vector<std::string>(const work&)> save_file(const std::string& name, bytes b) {
  return [name, b](const work& w) {
    write_bytes(w.data_dir + name, b);
    return std::vector<std::string>{};
  };
}

profile unterminated_name() {
  profile p = make_profile("", 9);
  std::memset(p.name, 'N', sizeof p.name);
  return p;
}

// A tool with its input written to the scratch directory first.
std::function<std::vector<std::string>(const work&)> tool(std::vector<std::string> args,
                                                          std::map<std::string, bytes> inputs = {}) {
  return [args, inputs](const work& w) {
    for (const auto& [name, b] : inputs) {
      fs::create_directories(fs::path(w.files + name).parent_path());
      write_bytes(w.files + name, b);
    }
    std::vector<std::string> out;
    for (std::string a : args) {
      if (a.rfind("@", 0) == 0) a = w.files + a.substr(1);
      if (a.rfind("bin/", 0) == 0) a = bin + "/" + a.substr(4);
      out.push_back(a);
    }
    return out;
  };
}

// Makes a FIFO (with no writer: opening it for reading would wait for ever).
void make_fifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// The good pack followed by `tail`.
bytes good_pack_then(const bytes& tail) {
  bytes p = good_pack();
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

// `count` empty RAWD chunks without names, 12 bytes each.
bytes empty_chunks(int count) {
  byte_block b;
  for (int i = 0; i < count; ++i) append_chunk(b, fourcc("RAWD"), "", nullptr, 0);
  return b;
}

// A level whose only node has a kind far beyond the catalogue.
bytes level_of_kind_999() {
  level_test::level_bytes b;
  b.node(999, 120 << 16, 40 << 16);
  return b.build();
}

const bytes tiny_pack = [] {
  pack_builder p;
  p.header("tiny");
  p.add(fourcc("RAWD"), "Raw", text_bytes("0123456789"));
  return p.bytes;
}();

std::vector<hostile_case> cases() {
  const int int_min = -2147483647 - 1;
  std::vector<hostile_case> c = {
      // ---- broken packs: the game stops at start-up with the reason ----
      {"pack_empty_game", runner::game, pack_of([] { return bytes{}; }), outcome::refused, "\"Logo_Screen\" is missing"},
      {"pack_three_bytes_game", runner::game, pack_of([] { return text_bytes("PFH"); }), outcome::refused, "is damaged: a chunk header is cut short"},
      {"pack_three_bytes_shot", runner::shot, pack_of([] { return text_bytes("PFH"); }), outcome::refused, "is damaged"},
      {"pack_header_only_game", runner::game, pack_of([] { bytes p = good_pack(); p.resize(chunk_at(p, "Logo_Screen")); return p; }), outcome::refused, "picture \"Logo_Screen\" is missing"},
      {"pack_cut_after_header_shot", runner::shot, pack_of([] { bytes p = good_pack(); p.resize(chunk_at(p, "Logo_Screen") + 12); return p; }), outcome::refused, "is damaged"},
      {"pack_directory_game", runner::game, [](const work& w) {
         fs::remove(w.pack_dir + "talvex.pak");
         fs::create_directories(w.pack_dir + "talvex.pak/x");
         return std::vector<std::string>{};
       }, outcome::refused, "talvex.pak"},
      {"pack_truncated_half_game", runner::game, pack_of([] { bytes p = good_pack(); p.resize(p.size() / 2); return p; }), outcome::refused, "past the end of the file"},
      {"pack_truncated_half_shot", runner::shot, pack_of([] { bytes p = good_pack(); p.resize(p.size() / 2); return p; }), outcome::refused, "past the end of the file"},
      {"pack_truncated_in_header_game", runner::game, pack_of([] { bytes p = good_pack(); p.resize(chunk_at(p, "Plank1") + 6); return p; }), outcome::refused, "chunk header is cut short"},
      {"pack_chunk_size_huge_game", runner::game, pack_of([] { bytes p = good_pack(); p[chunk_at(p, "Plank1") + 7] = 0x7F; return p; }), outcome::refused, "claims"},
      {"pack_chunk_size_huge_shot", runner::shot, pack_of([] { bytes p = good_pack(); p[chunk_at(p, "Plank1") + 7] = 0xFF; return p; }), outcome::refused, "claims"},
      {"pack_name_length_past_end_game", runner::game, pack_of([] { bytes p = good_pack(); const size_t at = chunk_at(p, "level_50"); p.resize(at + 12); p[at + 8] = 200; return p; }), outcome::refused, "chunk name is cut short"},
      {"pack_picture_missing_shot", runner::shot, pack_of([] { return good_pack("Plank1"); }), outcome::refused, "picture \"Plank1\" is missing"},
      {"pack_picture_without_pixels_game", runner::game, pack_of([] { return with_chunk_data("Logo_Screen", text_bytes("HEAD")); }), outcome::refused, "picture \"Logo_Screen\" is damaged"},
      {"font_smaller_than_its_grid_shot", runner::shot, pack_of([] {
         std::vector<uint16_t> px(24 * 8, 0xFFFF);  // 3 cells of a 16-cell grid
         return with_chunk_data("Font_Regular", make_image_resource(24, 8, px.data()));
       }), outcome::clean, ""},
      {"pack_sound_damaged_shot", runner::shot, pack_of([] { return with_chunk_data("snd_OK", text_bytes("DATA")); }), outcome::refused, "sound \"snd_OK\" is damaged"},
      {"pack_level_damaged_shot", runner::shot, [](const work& w) {
         write_bytes(w.pack_dir + "talvex.pak", with_chunk_data("level_1", text_bytes("not a level at all")));
         write_profile_file(w.data_dir, 0, make_profile("Lev", 1));
         return std::vector<std::string>{};
       }, outcome::refused, "level \"level_1\" is missing or damaged", {}, nullptr,
       // SELECT PLAYER on slot 0, then BEGIN.
       "wait 130\ntap 120 160\nwait 10\ntap 120 160\nwait 10\ntap 200 220\nwait 10\ntap 210 220\nwait 30\nquit\n"},

      // ---- damaged profiles: kept aside, the slot shows empty ----
      {"profile_name_unterminated_delete_shot", runner::shot, save_file("save.000", profile_bytes(unterminated_name())), outcome::clean, "the name has no end",
       {}, [](const work& w) {
         const bytes b = file_bytes(w.data_dir + "save.000");
         ASSERT_EQ(b.size(), 1064u);
         EXPECT_EQ(b[4], 0);  // the player was deleted
         EXPECT_EQ(b[36], 9);  // the level was kept
       }},
      {"profile_four_bytes_delete_shot", runner::shot, save_file("save.000", words({514})), outcome::clean, "kept as", {"save.000"}},
      {"profile_empty_shot", runner::shot, save_file("save.000", {}), outcome::clean, "too short", {"save.000"}},
      {"profile_version_513_shot", runner::shot, save_file("save.000", [] { bytes b = profile_bytes(make_profile("Old", 30)); b[0] = 1; return b; }()), outcome::clean, "unknown version", {"save.000"}},
      {"profile_version_swapped_shot", runner::shot, save_file("save.000", [] { bytes b = profile_bytes(make_profile("Swap", 30)); b[0] = 0; b[3] = 2; return b; }()), outcome::clean, "unknown version", {"save.000"}},
      {"profile_one_byte_long_shot", runner::shot, save_file("save.000", [] { bytes b = profile_bytes(make_profile("Long", 3)); b.push_back(7); return b; }()), outcome::clean, "too long", {"save.000"}},
      {"profile_one_byte_short_shot", runner::shot, save_file("save.000", [] { bytes b = profile_bytes(make_profile("Short", 3)); b.pop_back(); return b; }()), outcome::clean, "too short", {"save.000"}},
      {"profile_level_9999_shot", runner::shot, save_file("save.000", profile_bytes(make_profile("Max", 9999))), outcome::clean, "highest level 9999 is out of range; using 51"},
      {"profile_level_negative_shot", runner::shot, save_file("save.000", profile_bytes(make_profile("Neg", -5))), outcome::clean, "highest level -5 is out of range; using 1"},
      {"profile_level_int_min_shot", runner::shot, save_file("save.000", profile_bytes(make_profile("Min", int_min))), outcome::clean, "out of range; using 1"},
      {"profile_directory_shot", runner::shot, [](const work& w) { fs::create_directories(w.data_dir + "save.000/x"); return std::vector<std::string>{}; }, outcome::clean, "cannot be read (a directory, not a file); kept as",
       {}, [](const work& w) { EXPECT_TRUE(fs::is_directory(w.data_dir + "save.000.bad/x")); }},
      {"profile_earlier_bad_kept_shot", runner::shot, [](const work& w) {
         write_bytes(w.data_dir + "save.000", words({1, 2, 3}));
         write_bytes(w.data_dir + "save.000.bad", words({4, 5, 6}));
         return std::vector<std::string>{};
       }, outcome::clean, "kept as", {}, [](const work& w) {
         EXPECT_EQ(file_bytes(w.data_dir + "save.000.bad"), words({4, 5, 6}));
         EXPECT_EQ(file_bytes(w.data_dir + "save.000.bad1"), words({1, 2, 3}));
       }},

      // ---- damaged settings ----
      {"settings_music_off_5_game", runner::game, save_file("config.dat", words({514, 5, 0})), outcome::clean, "music off is 5"},
      {"settings_int_min_shot", runner::shot, save_file("config.dat", words({514, int_min, int_min})), outcome::clean, "effects off is -2147483648"},
      {"settings_version_513_game", runner::game, save_file("config.dat", words({513, 1, 1})), outcome::clean, "unknown version", {"config.dat"}},
      {"settings_short_shot", runner::shot, save_file("config.dat", words({514})), outcome::clean, "too short", {"config.dat"}},
      {"settings_directory_shot", runner::shot, [](const work& w) { fs::create_directories(w.data_dir + "config.dat/x"); return std::vector<std::string>{}; }, outcome::clean, "cannot be read (a directory, not a file); kept as"},

      // ---- second pass: sizes, special files, folders, write failures ----
      {"pack_100000_empty_chunks_shot", runner::shot, pack_of([] { return good_pack_then(empty_chunks(100000)); }), outcome::refused, "it holds more than 16384 chunks"},
      {"pack_16000_empty_chunks_shot", runner::shot, pack_of([] { return good_pack_then(empty_chunks(16000)); }), outcome::clean, ""},
      {"pack_64MB_zero_tail_game", runner::game, pack_of([] { return good_pack_then(bytes(64u << 20, 0)); }), outcome::refused, "is zeros from offset"},
      {"pack_fifo_game", runner::game, [](work& w) {
         make_fifo(w.pack_dir + "talvex.pak");
         w.env["XDG_DATA_DIRS"] = w.files;  // nowhere else to find one
         return std::vector<std::string>{};
       }, outcome::refused, "talvex.pak (a FIFO, not a regular file)"},
      {"pack_arg_directory_game", runner::game, [](work& w) { return std::vector<std::string>{"--pack", w.files}; }, outcome::refused, "a directory, not a file"},
      {"pack_arg_fifo_game", runner::game, [](work& w) {
         make_fifo(w.files + "p.pak");
         return std::vector<std::string>{"--pack", w.files + "p.pak"};
       }, outcome::refused, "p.pak: a FIFO, not a regular file"},
      {"pack_arg_dev_zero_game", runner::game, [](work&) { return std::vector<std::string>{"--pack", "/dev/zero"}; }, outcome::refused, "/dev/zero: a character device"},
      {"pack_last_of_many_xdg_dirs_game", runner::game, [](work& w) {
         std::string dirs;
         for (int i = 0; i < 40; ++i) dirs += w.files + "none" + std::to_string(i) + ":";
         fs::create_directories(w.files + "share/talvex");
         fs::rename(w.pack_dir + "talvex.pak", w.files + "share/talvex/talvex.pak");
         w.env["XDG_DATA_DIRS"] = dirs + w.files + "share";
         return std::vector<std::string>{};
       }, outcome::clean, ""},
      {"settings_fifo_game", runner::game, [](work& w) { make_fifo(w.data_dir + "config.dat"); return std::vector<std::string>{}; }, outcome::clean, "config.dat cannot be read (a FIFO, not a regular file); kept as",
       {}, [](const work& w) { EXPECT_EQ(fs::status(w.data_dir + "config.dat.bad").type(), fs::file_type::fifo); }},
      {"window_cfg_fifo_game", runner::game, [](work& w) { make_fifo(w.data_dir + "window.cfg"); return std::vector<std::string>{}; }, outcome::clean, "window.cfg cannot be read (a FIFO, not a regular file)",
       {}, [](const work& w) {
         // Written anew, in one piece, when the window closed.
         ASSERT_TRUE(fs::is_regular_file(w.data_dir + "window.cfg"));
         const bytes b = file_bytes(w.data_dir + "window.cfg");
         EXPECT_EQ(std::string(b.begin(), b.end()).rfind("scale ", 0), 0u);
       }},
      {"profile_fifo_shot", runner::shot, [](work& w) { make_fifo(w.data_dir + "save.000"); return std::vector<std::string>{}; }, outcome::clean, "save.000 cannot be read (a FIFO, not a regular file)",
       {}, [](const work& w) { EXPECT_EQ(fs::status(w.data_dir + "save.000.bad").type(), fs::file_type::fifo); }},
      {"settings_ten_copies_kept_game", runner::game, [](work& w) {
         for (int n = 0; n < 100; ++n) write_bytes(w.data_dir + (n ? "config.dat.bad" + std::to_string(n) : "config.dat.bad"), words({n}));
         write_bytes(w.data_dir + "config.dat", words({513, 1, 1}));
         return std::vector<std::string>{};
       }, outcome::clean, "config.dat.bad9", {}, [](const work& w) {
         EXPECT_EQ(file_bytes(w.data_dir + "config.dat.bad"), words({1}));  // the oldest went
         EXPECT_EQ(file_bytes(w.data_dir + "config.dat.bad9"), words({513, 1, 1}));
         EXPECT_FALSE(fs::exists(w.data_dir + "config.dat"));  // moved aside, not yet written
       }},
      {"settings_trailing_bytes_shot", runner::shot, save_file("config.dat", words({514, 1, 1, 99, 99})), outcome::clean, "",
       {}, [](const work& w) {
         EXPECT_FALSE(fs::exists(w.data_dir + "config.dat.bad"));
         EXPECT_EQ(file_bytes(w.data_dir + "config.dat"), words({514, 1, 1}));  // read, then written as 12 bytes
       }},
      {"data_dir_too_long_game", runner::game, [](work& w) { return std::vector<std::string>{"--data-dir", w.files + std::string(1100, 'd')}; }, outcome::refused, "--data-dir: the path is too long",
       {}, [](const work& w) {
         // The default folder was not used instead.
         EXPECT_FALSE(fs::exists(w.data_dir + "window.cfg"));
         EXPECT_FALSE(fs::exists(w.data_dir + "talvex.lock"));
       }},
      {"data_dir_symlink_loop_game", runner::game, [](work& w) {
         fs::create_symlink(w.files + "loop", w.files + "loop");
         return std::vector<std::string>{"--data-dir", w.files + "loop"};
       }, outcome::refused, "Too many levels of symbolic links"},
      {"data_dir_missing_nested_game", runner::game, [](work& w) { return std::vector<std::string>{"--data-dir", w.files + "a/b/c"}; }, outcome::clean, "--data-dir: created",
       {}, [](const work& w) { EXPECT_TRUE(fs::exists(w.files + "a/b/c/talvex.lock")); }},
      {"xdg_data_home_symlink_loop_game", runner::game, [](work& w) {
         fs::create_directories(w.files + "xdg2");
         fs::create_symlink(w.files + "xdg2/talvex", w.files + "xdg2/talvex");
         w.env["XDG_DATA_HOME"] = w.files + "xdg2";
         return std::vector<std::string>{};
       }, outcome::clean, "cannot use the data folder"},
      {"no_home_game", runner::game, [](work& w) {
         w.env["HOME"] = unset;
         w.env["XDG_DATA_HOME"] = unset;
         return std::vector<std::string>{};
       }, outcome::clean, "there is no data folder (neither HOME nor XDG_DATA_HOME is set)"},
      {"write_fails_file_too_large_shot", runner::shot, [](work& w) {
         w.file_size_limit = 1000;  // a profile is 1064 bytes
         return std::vector<std::string>{};
       // The game goes on past each failed save; talvex-shot then fails to
       // write its own sound file, hence the refusal.
       }, outcome::refused, "save.000: File too large", {}, [](const work& w) { EXPECT_FALSE(fs::exists(w.data_dir + "save.000")); }},
      {"level_kinds_out_of_range_shot", runner::shot, [](work& w) {
         write_bytes(w.pack_dir + "talvex.pak", with_chunk_data("level_1", level_of_kind_999()));
         write_profile_file(w.data_dir, 0, make_profile("Lev", 1));
         return std::vector<std::string>{};
       }, outcome::clean, "level_1 is damaged: 1 record skipped (the first: node 0 has kind 999", {}, nullptr,
       "wait 130\ntap 120 160\nwait 10\ntap 120 160\nwait 10\ntap 200 220\nwait 10\ntap 210 220\nwait 30\nquit\n"},
      {"midimap_binary_shot", runner::shot, pack_of([] { return with_chunk_data("midimap_default", bytes{0x01, 0xFF, 0x1B, '[', '2', 'J', '\n'}); }), outcome::clean, "  \\x01\\xFF\\x1B[2J"},

      // ---- tools ----
      {"pak_list_truncated", runner::tool, tool({"bin/talvex-pak", "list", "@t.pak"}, {{"t.pak", bytes(tiny_pack.begin(), tiny_pack.end() - 3)}}), outcome::refused, "ends inside a chunk"},
      {"pak_list_trailing_bytes", runner::tool, tool({"bin/talvex-pak", "list", "@t.pak"}, {{"t.pak", [] { bytes b = tiny_pack; b.push_back(1); return b; }()}}), outcome::refused, "ends inside a chunk"},
      {"pak_list_directory", runner::tool, tool({"bin/talvex-pak", "list", "@dir"}, {{"dir/x", {}}}), outcome::refused, "cannot read"},
      {"pak_extract_truncated", runner::tool, tool({"bin/talvex-pak", "extract", "@t.pak", "RAWD", "Raw", "@out"}, {{"t.pak", bytes(tiny_pack.begin(), tiny_pack.end() - 3)}}), outcome::refused, "ends inside a chunk"},
      {"pak_build_no_resources", runner::tool, tool({"bin/talvex-pak", "build", "@out.pak", "@res"}, {{"res/readme.txt", text_bytes("no resources here")}}), outcome::refused, "no resources",
       {}, [](const work& w) { EXPECT_FALSE(fs::exists(w.files + "out.pak")); }},
      {"level_compile_empty", runner::tool, tool({"bin/talvex-level", "compile", "@e.txt", "@e.OOID"}, {{"e.txt", {}}}), outcome::refused, "holds no level",
       {}, [](const work& w) { EXPECT_FALSE(fs::exists(w.files + "e.OOID")); }},
      {"level_compile_garbage", runner::tool, tool({"bin/talvex-level", "compile", "@g.txt", "@g.OOID"}, {{"g.txt", text_bytes("\x01\x02 node ball 1e999 nan\n\xff\xfe")}}), outcome::refused, "g.txt"},
      {"level_check_directory", runner::tool, tool({"bin/talvex-level", "check", "@dir"}, {{"dir/x", {}}}), outcome::refused, "cannot read"},
      {"level_decompile_garbage", runner::tool, tool({"bin/talvex-level", "decompile", "@g.OOID"}, {{"g.OOID", text_bytes("HEAD\xff\xff\xff\xff")}}), outcome::refused, "g.OOID"},
      {"pak_list_fifo", runner::tool, [](work& w) {
         make_fifo(w.files + "f.pak");
         return std::vector<std::string>{bin + "/talvex-pak", "list", w.files + "f.pak"};
       }, outcome::refused, "cannot read"},
      {"shot_script_fifo", runner::tool, [](work& w) {
         make_fifo(w.files + "s.txt");
         write_bytes(w.files + "p.pak", tiny_pack);
         return std::vector<std::string>{bin + "/talvex-shot", "--pack", w.files + "p.pak", "--data-dir", w.files + "d",
                                         "--script", w.files + "s.txt", "--out", w.files + "o"};
       }, outcome::refused, "s.txt: a FIFO, not a regular file"},
      {"sim_level_kind_999", runner::tool, tool({"bin/talvex-sim", "--file", "@k.OOID"}, {{"k.OOID", level_of_kind_999()}}), outcome::refused, "node 0 has kind 999 beyond the catalogue"},
      {"soundgen_loop_1e10", runner::tool, tool({"bin/talvex-soundgen", "--res", "@out", "@inst_x.txt"}, {{"inst_x.txt", text_bytes("length 1\nroot c4\nloop 1e10 1\ntone ratio=1\n")}}), outcome::refused, "loop start out of range"},
      {"soundgen_huge_octave", runner::tool, tool({"bin/talvex-soundgen", "--res", "@out", "@inst_y.txt"}, {{"inst_y.txt", text_bytes("root c99999999999\ntone ratio=1\n")}}), outcome::refused, "root must be a C"},
      {"soundgen_huge_fade", runner::tool, tool({"bin/talvex-soundgen", "--res", "@out", "@snd_z.txt"}, {{"snd_z.txt", text_bytes("fade 1e300 1\ntone freq=440\n")}}), outcome::refused, "fade out of range"},
      {"soundgen_unknown_command", runner::tool, tool({"bin/talvex-soundgen", "--res", "@out", "@snd_w.txt"}, {{"snd_w.txt", text_bytes("explode now\n")}}), outcome::refused, "unknown command"},
      {"soundgen_directory", runner::tool, tool({"bin/talvex-soundgen", "--res", "@out", "@dir"}, {{"dir/x", {}}}), outcome::refused, "cannot read"},
      {"shot_script_wait_overflow", runner::tool, tool({"bin/talvex-shot", "--pack", "@p.pak", "--data-dir", "@d", "--script", "@s.txt", "--out", "@o"}, {{"s.txt", text_bytes("wait 2000000000\nwait 2000000000\n")}, {"p.pak", tiny_pack}}), outcome::refused, "frame limit"},
      {"shot_script_bad_line", runner::tool, tool({"bin/talvex-shot", "--pack", "@p.pak", "--data-dir", "@d", "--script", "@s.txt", "--out", "@o"}, {{"s.txt", text_bytes("tap 999 -1\n")}, {"p.pak", tiny_pack}}), outcome::refused, "line 1"},
  };
  return c;
}

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

// ---- the fixture -------------------------------------------------------

class Hostile : public testing::TestWithParam<hostile_case> {};

// What a sanitizer prints when it finds something.
bool sanitizer_report(const std::string& err) {
  for (const char* m : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:",
                        "UndefinedBehaviorSanitizer"})
    if (err.find(m) != std::string::npos) return true;
  return false;
}

// From the logo to the player select screen, which loads every profile;
// there it deletes the player of slot 0 (when it has one) and quits.
const char* const player_select_script =
    "wait 130\ntap 120 160\nwait 10\ntap 120 160\nwait 10\n"
    "tap 50 220\nwait 10\ntap 200 220\nwait 10\nquit\n";

TEST_P(Hostile, EndsCleanlyWithAMessage) {
  const hostile_case& c = GetParam();
  ui_dirs dirs;
  work w{dirs.root, dirs.pack_dir, "", dirs.root + "/files/"};
  fs::create_directories(w.files);
  write_test_pack(w.pack_dir);
  // The SDL game keeps its files in $XDG_DATA_HOME/talvex/; talvex-shot in
  // the directory it is given. Both start with two good saves.
  w.data_dir = c.how == runner::game ? dirs.root + "/xdg/talvex/" : dirs.data_dir;
  fs::create_directories(w.data_dir);
  write_profile_file(w.data_dir, 1, saved_ann);
  write_profile_file(w.data_dir, 3, saved_bob);
  const bytes ann = file_bytes(w.data_dir + "save.001");
  const bytes bob = file_bytes(w.data_dir + "save.003");

  std::vector<std::string> args = c.setup(w);
  std::map<std::string, bytes> before;  // what must be kept aside
  for (const std::string& f : c.kept_aside) before[f] = file_bytes(w.data_dir + f);

  const std::string err_path = dirs.root + "/stderr.txt";
  run_result r;
  if (c.how == runner::game) {
    if (!fs::exists(bin + "/talvex")) GTEST_SKIP() << "the SDL game is not built";
    fs::copy_file(bin + "/talvex", w.pack_dir + "talvex");
    std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", dirs.root + "/xdg"}};
    for (const auto& [k, v] : w.env) env[k] = v;
    args.insert(args.begin(), w.pack_dir + "talvex");
    // A game that goes on is closed (as a player closes the window) once it
    // has said what it found: settings are read at start-up, after the
    // display is open. A game that must refuse is left to exit by itself, so
    // that the close never races its own exit (a slow one under the
    // sanitizers). Either is closed after 20 s.
    const auto start = std::chrono::steady_clock::now();
    const std::string message = c.expect == outcome::clean ? c.message : "";
    r = run(args, env, err_path, [start, err_path, message] {
      std::ifstream in(err_path);
      const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return (!message.empty() && err.find(message) != std::string::npos) ||
             std::chrono::steady_clock::now() - start > std::chrono::seconds(20);
    });
  } else if (c.how == runner::shot) {
    write_bytes(dirs.root + "/script.txt", text_bytes(c.script ? c.script : player_select_script));
    r = run({bin + "/talvex-shot", "--pack", w.pack_dir + "talvex.pak", "--data-dir", w.data_dir,
             "--script", dirs.root + "/script.txt", "--out", dirs.root + "/shots"},
            w.env, err_path, nullptr, 120, w.file_size_limit);
  } else {
    r = run(args, {}, err_path);
  }
  SCOPED_TRACE("stderr:\n" + r.err);
  EXPECT_FALSE(r.timed_out);
  EXPECT_FALSE(sanitizer_report(r.err));
  if (c.expect == outcome::refused) {
    EXPECT_NE(r.status, 0);
    EXPECT_LT(r.status, 128) << "ended by a signal";
  } else {
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr lacks: " << c.message;
  if (c.how != runner::tool) {
    EXPECT_FALSE(r.err.empty() && c.message[0] != 0);
    EXPECT_EQ(file_bytes(w.data_dir + "save.001"), ann);
    EXPECT_EQ(file_bytes(w.data_dir + "save.003"), bob);
  } else {
    EXPECT_FALSE(r.err.empty());
  }
  for (const auto& [f, b] : before) {
    EXPECT_EQ(file_bytes(w.data_dir + f + ".bad"), b) << f << " was not kept aside whole";
    EXPECT_NE(r.err.find("kept as " + w.data_dir + f + ".bad"), std::string::npos);
  }
  if (c.check) c.check(w);
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

// ---- two games, and closing during start-up ------------------------------

// Starts a program in the background with stderr to `err_path`.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& err_path) {
  const pid_t pid = fork();
  if (pid == 0) exec_child(argv, env, err_path, 0);
  return pid;
}

// Waits up to `seconds` for the process; its status (128 + signal when
// killed), or -1 when it was still running (it is then killed).
int wait_for(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A second game on the same data folder is turned away before it reads or
// writes anything there, whether it is the SDL game or talvex-shot; the
// first one plays on and ends normally.
TEST(TwoGames, TheSecondOnTheSameDataFolderIsTurnedAway) {
  if (!fs::exists(bin + "/talvex")) GTEST_SKIP() << "the SDL game is not built";
  ui_dirs dirs;
  write_test_pack(dirs.pack_dir);
  fs::copy_file(bin + "/talvex", dirs.pack_dir + "talvex");
  const std::string data = dirs.root + "/xdg/talvex/";
  fs::create_directories(data);
  write_profile_file(data, 1, saved_ann);
  write_bytes(data + "config.dat", words({514, 1, 0}));
  const std::map<std::string, std::string> env = {
      {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", dirs.root + "/xdg"}};

  const pid_t first = spawn({dirs.pack_dir + "talvex"}, env, dirs.root + "/first.txt");
  // The first game holds the folder once it has read the settings.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(data + "talvex.lock") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const run_result game = run({dirs.pack_dir + "talvex"}, env, dirs.root + "/second.txt", nullptr, 60);
  EXPECT_EQ(game.status, 1);
  EXPECT_NE(game.err.find("talvex is already running with the data folder " + data), std::string::npos) << game.err;
  kill(first, SIGTERM);
  EXPECT_EQ(wait_for(first, 60), 0) << text_of(dirs.root + "/first.txt");
  EXPECT_EQ(file_bytes(data + "save.001"), profile_bytes(saved_ann));
  EXPECT_EQ(file_bytes(data + "config.dat"), words({514, 1, 0}));
  EXPECT_FALSE(fs::exists(data + "save.000"));  // the second never reached the profiles
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().string().find(".bad"), std::string::npos) << e.path();
}

// talvex-shot is turned away the same way while another process holds the
// folder's lock (here the test itself), and runs once it is free.
TEST(TwoGames, TheToolRunnerIsTurnedAwayToo) {
  ui_dirs dirs;
  write_test_pack(dirs.pack_dir);
  const std::string script = dirs.root + "/script.txt";
  write_bytes(script, text_bytes("wait 130\nquit\n"));
  const std::vector<std::string> argv = {bin + "/talvex-shot", "--pack", dirs.pack_dir + "talvex.pak",
                                         "--data-dir", dirs.data_dir, "--script", script, "--out",
                                         dirs.root + "/shots"};
  const int fd = open((dirs.data_dir + "talvex.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const run_result held = run(argv, {}, dirs.root + "/held.txt", nullptr, 60);
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("talvex is already running with the data folder " + dirs.data_dir), std::string::npos)
      << held.err;
  EXPECT_FALSE(fs::exists(dirs.data_dir + "save.000"));
  close(fd);
  const run_result free = run(argv, {}, dirs.root + "/free.txt", nullptr, 120);
  EXPECT_EQ(free.status, 0) << free.err;
}

// SIGTERM at any moment of start-up ends the game (by the signal before the
// window opens, normally after), even while it opens a pack of nearly as
// many chunks as a pack may hold.
TEST(StartUp, SigtermEndsTheGameAtAnyPoint) {
  if (!fs::exists(bin + "/talvex")) GTEST_SKIP() << "the SDL game is not built";
  ui_dirs dirs;
  write_bytes(dirs.pack_dir + "talvex.pak", good_pack_then(empty_chunks(16000)));
  fs::copy_file(bin + "/talvex", dirs.pack_dir + "talvex");
  const std::map<std::string, std::string> env = {
      {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", dirs.root + "/xdg"}};
  for (int delay_ms : {0, 5, 20, 50, 100, 200, 400, 800, 1600}) {
    SCOPED_TRACE(delay_ms);
    const std::string err = dirs.root + "/err.txt";
    const pid_t pid = spawn({dirs.pack_dir + "talvex"}, env, err);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGTERM);
    const int status = wait_for(pid, 60);
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status << "\n" << text_of(err);
    EXPECT_FALSE(sanitizer_report(text_of(err)));
  }
}

}  // namespace
