// platform/web.cpp - the browser backend (Emscripten): the frame on a canvas
// at a whole-number scale, pointer events as the stylus, the page's focus
// and visibility as focus messages, Web Audio fed by the game's refill,
// keys as key messages, settings and profiles in IndexedDB, the pack
// fetched beside the page.
//
// The game's screen loops block; under Asyncify plat_present hands the
// browser its turn and the loop carries on after it: one animation frame
// after a frame that changed the canvas, and on a still screen a tenth of a
// second (a quarter after two still seconds) or the next input, whichever
// comes first (the page decides). Only
// the rows that changed are converted and drawn. Everything runs on the
// page's one thread: the audio refill too, between two frames, when the
// sound output asks for more (or, while the sound is silence and the output
// is suspended, on the page's timer).
//
// The page (platform/web/index.html, with platform/web/page.js ahead of
// the loader in talvex.js) fetches talvex.pak into /game/ and mounts /user/
// from IndexedDB before main runs; this file reaches the page through
// Module.talvex. After a quit the page shows its end screen
// (web_end_screen, platform/web.h) and the game can start again.
//
// Test mode (the page's address has ?ticks=N): the counter is virtual, as
// on the headless backend (10000 counts per second, N added at every
// present), and the game stops after each present until the page lets it
// run on to a given frame count (Module.talvex.runTo). Pointer input given
// while it is stopped reaches the game at the first poll after that frame,
// as a headless tape message does.
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/web.h"

namespace {

struct web_state {
  bool open = false;
  int ticks_per_frame = 0;  // test mode when > 0
  uint64_t clock = 0;       // test mode: virtual ticks
  int frames = 0;           // frames presented
  int yields_since_present = 0;
  bool shown = false;  // the canvas shows `last`
  uint8_t rgba[frame_pixels * 4] = {};
  uint16_t last[frame_pixels] = {};  // the last frame shown
  plat_audio_refill refill = nullptr;
  int16_t block[audio_block_samples] = {};
};

web_state g;

// The page's side of each call. Module.talvex is set up by platform/web/page.js.
EM_JS(int, js_open, (), { return Module.talvex.open(); });
EM_JS(void, js_close, (), { Module.talvex.close(); });
// Draws rows y0 .. y1 - 1 of the RGBA frame.
EM_JS(void, js_show, (const uint8_t* rgba, int y0, int y1), { Module.talvex.show(rgba, y0, y1); });
EM_JS(int, js_poll, (int* out), { return Module.talvex.poll(out); });
EM_JS(void, js_post_quit, (), { Module.talvex.postQuit(); });
EM_JS(double, js_now_ms, (), { return performance.now(); });
EM_JS(void, js_audio_open, (), { Module.talvex.audioOpen(); });
EM_JS(void, js_audio_close, (), { Module.talvex.audioClose(); });
// Waits for the next animation frame, or on a still screen (`changed` 0)
// a while (in test mode: until the page lets frame `frames` go by).
// Suspends the game under Asyncify.
EM_ASYNC_JS(void, js_wait_frame, (int frames, int changed), {
  await Module.talvex.waitFrame(frames, changed);
});
// Shows the end screen and waits for the tap that asks for another game.
EM_ASYNC_JS(void, js_end_screen, (int fault), { await Module.talvex.endScreen(fault); });
EM_ASYNC_JS(void, js_sleep, (), { await new Promise(r => setTimeout(r, 1)); });

int copy_out(const char* s, char* out, size_t cap) {
  const size_t n = std::strlen(s);
  if (!out || n + 1 > cap) return -1;
  std::memcpy(out, s, n + 1);
  return 0;
}

}  // namespace

// ---- exports for the page ---------------------------------------------------

extern "C" {

// The last frame shown: 240 x 320 RGB 5-6-5 pixels.
EMSCRIPTEN_KEEPALIVE const uint16_t* web_last_frame() { return g.last; }

// Frames presented so far.
EMSCRIPTEN_KEEPALIVE int web_frame_count() { return g.frames; }

// One block of sound from the game's refill: 2048 samples at 22050 Hz, or
// nullptr when the device is closed.
EMSCRIPTEN_KEEPALIVE const int16_t* web_audio_block() {
  if (!g.refill) return nullptr;
  g.refill(g.block, audio_block_samples);
  return g.block;
}

}  // extern "C"

// ---- platform interface ---------------------------------------------------

int plat_open_display() {
  const int ticks = js_open();
  if (ticks < 0) {
    std::fprintf(stderr, "talvex: the page has no canvas for the game\n");
    return -1;
  }
  g.ticks_per_frame = ticks;
  g.open = true;
  return 0;
}

void plat_close_display() {
  if (!g.open) return;
  g.open = false;
  js_close();
}

int plat_present(const uint16_t* pixels) {
  // Only rows that differ from the canvas are converted and drawn; a frame
  // equal to the one on the canvas is not drawn at all.
  bool changed = false;
  if (pixels && g.open) {
    int y0 = 0;
    int y1 = frame_height;
    if (g.shown) {
      const size_t row = frame_width * sizeof(uint16_t);
      while (y0 < frame_height && std::memcmp(pixels + y0 * frame_width, g.last + y0 * frame_width, row) == 0) ++y0;
      while (y1 > y0 && std::memcmp(pixels + (y1 - 1) * frame_width, g.last + (y1 - 1) * frame_width, row) == 0) --y1;
    }
    if (y0 < y1) {
      for (int i = y0 * frame_width; i < y1 * frame_width; ++i) {
        const unsigned p = pixels[i];
        const unsigned r = (p >> 11) & 31u;
        const unsigned gr = (p >> 5) & 63u;
        const unsigned b = p & 31u;
        uint8_t* o = g.rgba + i * 4;
        o[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        o[1] = static_cast<uint8_t>((gr << 2) | (gr >> 4));
        o[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        o[3] = 255;
      }
      std::memcpy(g.last + y0 * frame_width, pixels + y0 * frame_width,
                  static_cast<size_t>(y1 - y0) * frame_width * sizeof(uint16_t));
      js_show(g.rgba, y0, y1);
      g.shown = true;
      changed = true;
    }
  }
  ++g.frames;
  if (g.ticks_per_frame > 0) g.clock += static_cast<uint64_t>(g.ticks_per_frame);
  g.yields_since_present = 0;
  js_wait_frame(g.frames, changed ? 1 : 0);
  return pixels ? 1 : 0;
}

int plat_poll_message(plat_message* out) {
  int m[3] = {0, 0, 0};
  if (!js_poll(m)) return 0;
  *out = plat_message{m[0], m[1], m[2]};
  return 1;
}

void plat_post_quit() { js_post_quit(); }

uint64_t plat_counter() {
  if (g.ticks_per_frame > 0) return g.clock;
  return static_cast<uint64_t>(js_now_ms() * 1000.0);
}

uint64_t plat_counter_frequency() { return g.ticks_per_frame > 0 ? 10000 : 1000000; }

// Every frame loop presents, and the present hands the browser its turn. A
// loop that yields over and over without presenting gets a short sleep, so
// the page never hangs.
void plat_yield() {
  if (++g.yields_since_present < 4) return;
  g.yields_since_present = 0;
  js_sleep();
}

int plat_exe_dir(char* out, size_t cap) { return copy_out("/game/", out, cap); }
int plat_user_dir(char* out, size_t cap) { return copy_out("/user/", out, cap); }

// The device opens at once; the page starts the sound output at the first
// tap or key, as browsers require, and until then the game runs silent.
int plat_audio_open(plat_audio_refill refill) {
  g.refill = refill;
  js_audio_open();
  return 0;
}

void plat_audio_close() {
  g.refill = nullptr;
  js_audio_close();
}

// ---- between games -----------------------------------------------------------

int web_end_screen(int status) {
  js_end_screen(status != 0 ? 1 : 0);
  return status == 0 ? 1 : 0;
}
