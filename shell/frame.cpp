// shell/frame.cpp - frame clock, stylus event queue, message pump, present.
#include "shell/frame.h"

#include <cstring>

// Zeroed by frame_services_reset, so a second run starts from a black frame.
uint16_t back_buffer[frame_pixels];
int focus_flag = 1;

namespace {
bool g_show_unfocused = false;
}  // namespace

void set_show_unfocused(bool on) { g_show_unfocused = on; }

namespace {

struct stylus_event {
  int32_t code;
  int32_t x;
  int32_t y;
};

// Newest event in slot 0. The g_queue_count pending events fill slots 0 .. count - 1, so the
// oldest sits at count - 1.
stylus_event g_queue[8];
int g_queue_count = 0;
int g_stylus_is_down = 0;
// Read from the platform on the first frame_ticks, then kept; frame_services_reset sets it back to
// 0 to read it again.
uint64_t g_frequency = 0;
uint64_t g_previous_counter = 0;

}  // namespace

void frame_services_reset() {
  focus_flag = 1;
  g_show_unfocused = false;
  g_queue_count = 0;
  g_stylus_is_down = 0;
  g_frequency = 0;
  g_previous_counter = 0;
  std::memset(back_buffer, 0, sizeof back_buffer);
}

int frame_ticks() {
  if (g_frequency == 0) g_frequency = plat_counter_frequency();
  const uint64_t now = plat_counter();
  int64_t elapsed = 0;
  if (g_frequency != 0) {
    const int64_t diff = static_cast<int64_t>(now - g_previous_counter);
    // Counts become ticks. At 1000000 counts per second, 16667 counts give 16667 * 10000 / 1000000
    // = 166 ticks.
    elapsed = static_cast<int32_t>(static_cast<uint32_t>((diff * 10000) / static_cast<int64_t>(g_frequency)));
  }
  g_previous_counter = now;
  // A counter that went back gives 0; a gap over a second gives 10000.
  if (elapsed < 0) return 0;
  if (elapsed > 10000) return 10000;
  return static_cast<int>(elapsed);
}

int present() {
  // Unfocused, the platform still gets its once-per-frame call, with no pixels, so the frame count
  // and pacing go on.
  if (!focus_flag && !g_show_unfocused) {
    plat_present(nullptr);
    return 0;
  }
  return plat_present(back_buffer);
}

int push_event(int code, int x, int y) {
  // Slot 7 is always overwritten, so with eight pending the oldest is lost while the count stays
  // 8.
  std::memmove(&g_queue[1], &g_queue[0], 7 * sizeof(stylus_event));
  g_queue[0] = stylus_event{code, x, y};
  if (g_queue_count < 8) ++g_queue_count;
  return code;
}

int pop_event(int* code, int* x, int* y) {
  if (g_queue_count == 0) return 0;
  const stylus_event& e = g_queue[g_queue_count - 1];
  *code = e.code;
  *x = e.x;
  *y = e.y;
  --g_queue_count;
  return 1;
}

void clear_events() { g_queue_count = 0; }

int handle_message(const plat_message& m) {
  switch (m.kind) {
    case plat_msg_quit:
      return 1;
    case plat_msg_focus_gained:
      focus_flag = 1;
      break;
    case plat_msg_focus_lost:
      focus_flag = 0;
      break;
    case plat_msg_stylus_move:
      // Moves with the stylus up are dropped.
      if (g_stylus_is_down) push_event(stylus_drag, m.x, m.y);
      break;
    case plat_msg_stylus_down:
      // A second down without an up is queued as stylus_drag (1025 + 1 = 1026).
      push_event(stylus_down + g_stylus_is_down, m.x, m.y);
      g_stylus_is_down = 1;
      break;
    case plat_msg_stylus_up:
      push_event(stylus_up, m.x, m.y);
      g_stylus_is_down = 0;
      break;
    case plat_msg_key:
      push_event(key_press, m.x, 0);
      break;
    default:
      break;
  }
  return 0;
}

int dispatch_messages() {
  int result = 0;
  plat_message m;
  while (plat_poll_message(&m)) {
    // Keeps draining after a quit so no message is left behind.
    if (handle_message(m)) result = -1;
  }
  return result;
}

int pump_messages() {
  plat_yield();
  return dispatch_messages();
}

int darken(int level) {
  const uint32_t l = static_cast<uint32_t>(level);
  for (uint16_t& p : back_buffer) {
    // Each channel is scaled in place. At level 128, red 31 becomes 31 * 128 >> 8 = 15; level 256
    // keeps it.
    const uint32_t r = ((static_cast<uint32_t>(p >> 11) & 31) * l) >> 8;
    const uint32_t g = ((static_cast<uint32_t>(p >> 5) & 63) * l) >> 8;
    const uint32_t b = ((static_cast<uint32_t>(p) & 31) * l) >> 8;
    p = static_cast<uint16_t>((r << 11) | (g << 5) | b);
  }
  return level;
}

void dim_half() {
  // The mask clears bits 10 and 4, which the shift filled with red's and green's lowest bits.
  // White 0xFFFF gives 0x7BEF.
  for (uint16_t& p : back_buffer) p = static_cast<uint16_t>((p >> 1) & 0x7BEF);
}
