// platform/sdl.cpp - the SDL2 backend: one window showing the 240 x 320 frame
// scaled up by a whole factor, mouse and touch as the stylus, the sound card.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

struct sdl_state {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;
  Uint64 last_present = 0;
  double refresh_ms = 1000.0 / 60.0;
  // The stylus: a press that began outside the frame is ignored to its end.
  bool pressed = false;
  SDL_FingerID finger = 0;
  bool finger_down = false;
  // Sound device.
  SDL_AudioDeviceID audio = 0;
  plat_audio_refill refill = nullptr;
  int16_t block[audio_block_samples] = {};
  int block_used = audio_block_samples;  // samples of `block` already handed out
};

sdl_state g;

// Where the frame lies in the renderer's output, in output pixels.
SDL_Rect frame_rect() {
  int ow = frame_width, oh = frame_height;
  SDL_GetRendererOutputSize(g.renderer, &ow, &oh);
  int scale = ow / frame_width < oh / frame_height ? ow / frame_width : oh / frame_height;
  if (scale < 1) scale = 1;
  SDL_Rect r;
  r.w = frame_width * scale;
  r.h = frame_height * scale;
  r.x = (ow - r.w) / 2;
  r.y = (oh - r.h) / 2;
  return r;
}

// Converts a window position (in window units) to frame pixels. Returns
// false when the position lies outside the frame (in a letterbox bar).
bool window_to_frame(float wx, float wy, int* fx, int* fy) {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(g.window, &ww, &wh);
  SDL_GetRendererOutputSize(g.renderer, &ow, &oh);
  const float ox = wx * static_cast<float>(ow) / static_cast<float>(ww > 0 ? ww : 1);
  const float oy = wy * static_cast<float>(oh) / static_cast<float>(wh > 0 ? wh : 1);
  const SDL_Rect r = frame_rect();
  const int scale = r.w / frame_width;
  const int x = static_cast<int>((ox - static_cast<float>(r.x)) / static_cast<float>(scale));
  const int y = static_cast<int>((oy - static_cast<float>(r.y)) / static_cast<float>(scale));
  const bool inside = ox >= static_cast<float>(r.x) && oy >= static_cast<float>(r.y) &&
                      x < frame_width && y < frame_height;
  *fx = x < 0 ? 0 : (x >= frame_width ? frame_width - 1 : x);
  *fy = y < 0 ? 0 : (y >= frame_height ? frame_height - 1 : y);
  return inside;
}

void toggle_fullscreen() {
  const Uint32 flags = SDL_GetWindowFlags(g.window);
  SDL_SetWindowFullscreen(g.window, (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Stylus messages from a press, a motion or a release at a window position.
bool stylus(int kind, float wx, float wy, plat_message* out) {
  int x = 0, y = 0;
  const bool inside = window_to_frame(wx, wy, &x, &y);
  if (kind == plat_msg_stylus_down) {
    if (!inside) return false;
    g.pressed = true;
  } else if (!g.pressed) {
    return false;  // moves while up mean nothing; a release after a bar press is dropped
  } else if (kind == plat_msg_stylus_up) {
    g.pressed = false;
  }
  *out = plat_message{kind, x, y};
  return true;
}

void audio_callback(void*, Uint8* stream, int len) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  int want = len / 2;
  while (want > 0) {
    if (g.block_used == audio_block_samples) {
      g.refill(g.block, audio_block_samples);
      g.block_used = 0;
    }
    int n = audio_block_samples - g.block_used;
    if (n > want) n = want;
    std::memcpy(out, g.block + g.block_used, static_cast<size_t>(n) * 2);
    g.block_used += n;
    out += n;
    want -= n;
  }
}

}  // namespace

int plat_open_display() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "talvex: cannot open a display: %s\n", SDL_GetError());
    return -1;
  }
  // The largest whole factor that fits the usable desktop (3x on 1080p).
  int scale = 2;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const int sx = usable.w / frame_width;
    const int sy = (usable.h - 40) / frame_height;  // room for the title bar
    scale = sx < sy ? sx : sy;
    if (scale < 1) scale = 1;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    g.refresh_ms = 1000.0 / mode.refresh_rate;

  g.window = SDL_CreateWindow("talvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              frame_width * scale, frame_height * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g.window) {
    std::fprintf(stderr, "talvex: cannot create the window: %s\n", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  SDL_SetWindowMinimumSize(g.window, frame_width, frame_height);
  g.renderer = SDL_CreateRenderer(g.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!g.renderer) g.renderer = SDL_CreateRenderer(g.window, -1, 0);
  if (!g.renderer) {
    std::fprintf(stderr, "talvex: cannot draw into the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(g.window);
    g.window = nullptr;
    SDL_Quit();
    return -1;
  }
  SDL_RendererInfo info;
  g.vsync = SDL_GetRendererInfo(g.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  g.texture = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                frame_width, frame_height);
  if (!g.texture) {
    std::fprintf(stderr, "talvex: cannot create the frame texture: %s\n", SDL_GetError());
    plat_close_display();
    return -1;
  }
  g.last_present = SDL_GetPerformanceCounter();
  return 0;
}

void plat_close_display() {
  if (g.texture) SDL_DestroyTexture(g.texture);
  if (g.renderer) SDL_DestroyRenderer(g.renderer);
  if (g.window) SDL_DestroyWindow(g.window);
  g.texture = nullptr;
  g.renderer = nullptr;
  g.window = nullptr;
  SDL_Quit();
}

int plat_present(const uint16_t* pixels) {
  if (pixels && g.renderer) {
    SDL_UpdateTexture(g.texture, nullptr, pixels, frame_width * 2);
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    const SDL_Rect r = frame_rect();
    SDL_RenderCopy(g.renderer, g.texture, nullptr, &r);
    SDL_RenderPresent(g.renderer);
  }
  // Pacing: vsync normally blocks in RenderPresent. Where it is missing (or
  // the window is hidden and the compositor does not throttle), sleep out
  // the rest of one refresh so an idle screen does not spin a core.
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 now = SDL_GetPerformanceCounter();
  const double spent_ms = static_cast<double>(now - g.last_present) * 1000.0 / static_cast<double>(freq);
  const double budget = pixels ? g.refresh_ms - 1.0 : 30.0;
  if (spent_ms < budget) SDL_Delay(static_cast<Uint32>(budget - spent_ms));
  g.last_present = SDL_GetPerformanceCounter();
  return pixels ? 1 : 0;
}

int plat_poll_message(plat_message* out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        *out = plat_message{plat_msg_quit, 0, 0};
        return 1;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          *out = plat_message{plat_msg_focus_gained, 0, 0};
          return 1;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          *out = plat_message{plat_msg_focus_lost, 0, 0};
          return 1;
        }
        break;
      case SDL_KEYDOWN:
        // The game handles no key; the window offers fullscreen.
        if (e.key.keysym.sym == SDLK_F11 ||
            (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
          if (!e.key.repeat) toggle_fullscreen();
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            stylus(plat_msg_stylus_down, static_cast<float>(e.button.x), static_cast<float>(e.button.y), out))
          return 1;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            stylus(plat_msg_stylus_up, static_cast<float>(e.button.x), static_cast<float>(e.button.y), out))
          return 1;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID &&
            stylus(plat_msg_stylus_move, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), out))
          return 1;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Touch: the first finger is the stylus; other fingers are ignored.
        if (e.type == SDL_FINGERDOWN) {
          if (g.finger_down) break;
          g.finger_down = true;
          g.finger = e.tfinger.fingerId;
        } else if (!g.finger_down || e.tfinger.fingerId != g.finger) {
          break;
        }
        if (e.type == SDL_FINGERUP) g.finger_down = false;
        int ww = 1, wh = 1;
        SDL_GetWindowSize(g.window, &ww, &wh);
        const float wx = e.tfinger.x * static_cast<float>(ww);
        const float wy = e.tfinger.y * static_cast<float>(wh);
        const int kind = e.type == SDL_FINGERDOWN ? plat_msg_stylus_down
                         : e.type == SDL_FINGERUP ? plat_msg_stylus_up
                                                  : plat_msg_stylus_move;
        if (stylus(kind, wx, wy, out)) return 1;
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

void plat_post_quit() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

uint64_t plat_counter() { return SDL_GetPerformanceCounter(); }
uint64_t plat_counter_frequency() { return SDL_GetPerformanceFrequency(); }
void plat_yield() { SDL_Delay(0); }

int plat_exe_dir(char* out, size_t cap) {
  char* base = SDL_GetBasePath();
  if (!base) return -1;
  const size_t n = std::strlen(base);
  const int ok = (n + 1 <= cap) ? 0 : -1;
  if (ok == 0) std::memcpy(out, base, n + 1);
  SDL_free(base);
  return ok;
}

int plat_user_dir(char* out, size_t cap) {
  char* dir = SDL_GetPrefPath("", "talvex");
  if (!dir) return -1;
  const size_t n = std::strlen(dir);
  const int ok = (n + 1 <= cap) ? 0 : -1;
  if (ok == 0) std::memcpy(out, dir, n + 1);
  SDL_free(dir);
  return ok;
}

int plat_audio_open(plat_audio_refill refill) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
  SDL_AudioSpec want;
  SDL_AudioSpec have;
  std::memset(&want, 0, sizeof want);
  want.freq = audio_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = audio_block_samples;
  want.callback = audio_callback;
  g.refill = refill;
  g.block_used = audio_block_samples;
  g.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g.audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return -1;
  }
  SDL_PauseAudioDevice(g.audio, 0);
  return 0;
}

void plat_audio_close() {
  if (g.audio) {
    SDL_CloseAudioDevice(g.audio);  // waits for a running callback to end
    g.audio = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}
