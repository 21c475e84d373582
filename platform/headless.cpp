// platform/headless.cpp - the headless backend: virtual clock, scripted
// stylus tape, captured frames, audio pulled by the clock.
#include "platform/headless.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>

namespace {

// Keeps the whole headless backend in one function-local static state, reached through st(), which
// both the test controls and the platform interface read and change. Each plat_present records the
// frame, calls the hook, counts the frame, advances the virtual clock by ticks_per_frame and then
// pulls any audio blocks that the clock has passed. plat_poll_message hands out posted quit
// messages first, then tape entries whose frame number the presented-frame count has reached.
// headless_script keeps the tape sorted by frame. A tape_entry pairs one message with that frame
// number.
struct tape_entry {
  int frame;
  plat_message msg;
};

struct headless_state {
  uint64_t clock = 0;
  int ticks_per_frame = 166;
  int frames = 0;
  std::deque<tape_entry> tape;
  std::deque<plat_message> posted;
  std::vector<uint16_t> last_frame;
  headless_frame_hook frame_hook = nullptr;
  void* frame_user = nullptr;
  std::string exe_dir = "./";
  std::string user_dir = "./";
  bool display_open = false;
  bool fail_display = false;
  // audio
  plat_audio_refill refill = nullptr;
  bool audio_open = false;
  bool fail_audio = false;
  bool auto_pull = true;
  uint64_t audio_start_clock = 0;
  uint64_t blocks_pulled = 0;
  headless_audio_sink sink = nullptr;
  void* sink_user = nullptr;
};

headless_state& st() {
  static headless_state s;
  return s;
}

std::string with_slash(const std::string& d) {
  if (d.empty()) return "./";
  return d.back() == '/' ? d : d + "/";
}

// Fails unless the string and its terminating NUL both fit, so the default "./" needs a cap of at
// least 3.
int copy_out(const std::string& s, char* out, size_t cap) {
  if (!out || s.size() + 1 > cap) return -1;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return 0;
}

void pull_due_blocks() {
  headless_state& s = st();
  if (!s.audio_open || !s.auto_pull) return;
  // Samples elapsed since the device opened: ticks * 22050 / 10000.
  const uint64_t samples = (s.clock - s.audio_start_clock) * audio_rate / 10000;
  // At 166 ticks a frame, one frame gives 366 samples and no block is due; six frames give 996
  // ticks, or 2196 samples, so one block is due.
  const uint64_t due = samples / audio_block_samples;
  int16_t block[audio_block_samples];
  // Each successful pull increments blocks_pulled, so the loop ends once the count reaches due.
  while (s.blocks_pulled < due) {
    headless_audio_pull(block);
  }
}

}  // namespace

void headless_reset() {
  headless_state& s = st();
  // Assigning a default-constructed state resets every field at once, including the tape, the
  // hooks, the sink and the audio counters.
  s = headless_state{};
}

void headless_set_ticks_per_frame(int ticks) { st().ticks_per_frame = ticks < 0 ? 0 : ticks; }
void headless_advance_clock(uint64_t ticks) { st().clock += ticks; }

void headless_script(int frame, plat_message_kind kind, int x, int y) {
  tape_entry e{frame, plat_message{kind, x, y}};
  auto& tape = st().tape;
  // Keep the tape sorted by frame, stable for equal frames.
  auto it = tape.end();
  while (it != tape.begin() && std::prev(it)->frame > frame) --it;
  // Walking back from the end past every entry with a later frame places the new entry after all
  // entries of the same frame, so messages scripted for one frame keep their order.
  tape.insert(it, e);
}

int headless_script_pending() { return static_cast<int>(st().tape.size()); }
int headless_frame_count() { return st().frames; }
const std::vector<uint16_t>& headless_last_frame() { return st().last_frame; }

void headless_set_frame_hook(headless_frame_hook hook, void* user) {
  st().frame_hook = hook;
  st().frame_user = user;
}

void headless_set_exe_dir(const std::string& dir) { st().exe_dir = with_slash(dir); }
void headless_set_user_dir(const std::string& dir) { st().user_dir = with_slash(dir); }

void headless_set_audio_sink(headless_audio_sink sink, void* user) {
  st().sink = sink;
  st().sink_user = user;
}
void headless_set_audio_auto_pull(bool on) { st().auto_pull = on; }

int headless_audio_pull(int16_t* block) {
  headless_state& s = st();
  if (!s.audio_open || !s.refill) return -1;
  s.refill(block, audio_block_samples);
  ++s.blocks_pulled;
  if (s.sink) s.sink(block, audio_block_samples, s.sink_user);
  return 0;
}

bool headless_audio_is_open() { return st().audio_open; }
void headless_fail_audio_open(bool fail) { st().fail_audio = fail; }
void headless_fail_display_open(bool fail) { st().fail_display = fail; }

// ---- platform interface ---------------------------------------------------

int plat_open_display() {
  headless_state& s = st();
  if (s.fail_display) {
    std::fprintf(stderr, "talvex: no display available (headless test failure)\n");
    return -1;
  }
  s.display_open = true;
  return 0;
}

void plat_close_display() { st().display_open = false; }

int plat_present(const uint16_t* pixels) {
  headless_state& s = st();
  // A null frame leaves the previously kept frame in place.
  if (pixels) s.last_frame.assign(pixels, pixels + frame_pixels);
  // The hook sees the index before this frame is counted, so the first present reports frame 0.
  if (s.frame_hook) s.frame_hook(s.frames, pixels, s.frame_user);
  ++s.frames;
  s.clock += static_cast<uint64_t>(s.ticks_per_frame);
  pull_due_blocks();
  return pixels ? 1 : 0;
}

int plat_poll_message(plat_message* out) {
  headless_state& s = st();
  if (!s.posted.empty()) {
    *out = s.posted.front();
    s.posted.pop_front();
    return 1;
  }
  // Posted quit messages come before the tape, and a tape entry scripted for frame 0 is delivered
  // before any present.
  if (!s.tape.empty() && s.tape.front().frame <= s.frames) {
    *out = s.tape.front().msg;
    s.tape.pop_front();
    return 1;
  }
  return 0;
}

void plat_post_quit() { st().posted.push_back(plat_message{plat_msg_quit, 0, 0}); }

uint64_t plat_counter() { return st().clock; }
uint64_t plat_counter_frequency() { return 10000; }
void plat_yield() {}

int plat_exe_dir(char* out, size_t cap) { return copy_out(st().exe_dir, out, cap); }
int plat_user_dir(char* out, size_t cap) { return copy_out(st().user_dir, out, cap); }

int plat_audio_open(plat_audio_refill refill) {
  headless_state& s = st();
  if (s.fail_audio) return -1;
  s.refill = refill;
  s.audio_open = true;
  // Due blocks are counted from the clock at opening, so time that passed before the device opened
  // produces no audio.
  s.audio_start_clock = s.clock;
  s.blocks_pulled = 0;
  return 0;
}

void plat_audio_close() {
  headless_state& s = st();
  s.audio_open = false;
  s.refill = nullptr;
}
