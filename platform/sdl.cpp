// platform/sdl.cpp - the SDL2 backend: one window showing the 240 x 320 frame
// scaled up by a whole factor, mouse and touch as the stylus, the sound card.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "window_icon.h"  // generated from the desktop icon at build time

namespace {

struct sdl_state {
  SDL_Window* window = nullptr;
  // The window's own pixels: the frame is scaled into them by a whole
  // factor here, on the CPU, and handed to the window system as they are
  // (cheaper than a renderer where the GPU is emulated, as under Xvfb).
  SDL_Surface* surface = nullptr;
  uint32_t colour_of[65536] = {};  // frame pixel -> the surface's pixel value
  Uint32 table_format = 0;         // the surface format colour_of was made for
  Uint64 last_present = 0;
  double refresh_ms = 1000.0 / 60.0;
  // The frame on screen, so an unchanged frame is neither uploaded nor
  // scaled again; `redraw` asks for it to be drawn again all the same (the
  // window was exposed, resized or changed to or from fullscreen).
  uint16_t shown[frame_pixels] = {};
  bool shown_valid = false;
  bool redraw = false;
  // The window: asked for before opening, and its last windowed scale.
  plat_window_state wanted = {0, 0};
  int windowed_scale = 0;
  // Fullscreen without a window manager to grant it (X11 with nobody
  // answering the fullscreen request): the window itself, borderless, is
  // moved and sized over the whole display; `restore` is the window it was.
  bool own_fullscreen = false;
  SDL_Rect restore = {0, 0, 0, 0};
  // Keys typed but not yet delivered (a text event may carry several).
  int pending_keys[16] = {};
  int pending_count = 0;
  // The data directory given on the command line ("" when none).
  char user_dir[1024] = {};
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

// The size of the window's pixels (larger than its size in window units on
// a high-density display).
void output_size(int* w, int* h) {
  if (g.surface) {
    *w = g.surface->w;
    *h = g.surface->h;
  } else {
    SDL_GetWindowSize(g.window, w, h);
  }
}

// Where the frame lies in the window's pixels.
SDL_Rect frame_rect() {
  int ow = frame_width, oh = frame_height;
  output_size(&ow, &oh);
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
  output_size(&ow, &oh);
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

bool is_fullscreen() {
  return g.own_fullscreen || (SDL_GetWindowFlags(g.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Whether a window manager looks after the window. SDL asks it for
// fullscreen; without one (a bare X server, as under Xvfb) nothing answers,
// the window keeps its size and SDL would draw as if it covered the display.
// A window manager that manages the window frames it, and says how wide the
// frame is; a bare server has no frame to tell of.
bool window_manager_present() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return true;  // others grant fullscreen themselves
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(g.window, &top, &left, &bottom, &right) != 0) return false;
  return top > 0 || left > 0 || bottom > 0 || right > 0;
}

void set_fullscreen(bool on) {
  if (on == is_fullscreen()) return;
  g.redraw = true;
  g.surface = nullptr;  // a new size: draw_frame asks for the new surface
  if (on && window_manager_present()) {
    SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (on) {
    SDL_Rect display;
    const int index = SDL_GetWindowDisplayIndex(g.window);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) return;
    SDL_GetWindowPosition(g.window, &g.restore.x, &g.restore.y);
    SDL_GetWindowSize(g.window, &g.restore.w, &g.restore.h);
    g.own_fullscreen = true;  // before the resize, so it is not noted as the windowed size
    SDL_SetWindowBordered(g.window, SDL_FALSE);
    SDL_SetWindowPosition(g.window, display.x, display.y);
    SDL_SetWindowSize(g.window, display.w, display.h);
    SDL_RaiseWindow(g.window);
  } else if (g.own_fullscreen) {
    SDL_SetWindowBordered(g.window, SDL_TRUE);
    SDL_SetWindowSize(g.window, g.restore.w, g.restore.h);
    SDL_SetWindowPosition(g.window, g.restore.x, g.restore.y);
    g.own_fullscreen = false;
  } else {
    SDL_SetWindowFullscreen(g.window, 0);
  }
}

void toggle_fullscreen() { set_fullscreen(!is_fullscreen()); }

// The game's own icon, for window managers and task bars.
void set_window_icon() {
  static uint32_t pixels[window_icon_size * window_icon_size];
  std::memcpy(pixels, window_icon_rgba, sizeof pixels);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, window_icon_size, window_icon_size, 32,
                                                         window_icon_size * 4, SDL_PIXELFORMAT_RGBA8888);
  if (!icon) return;  // the window keeps the system's icon
  SDL_SetWindowIcon(g.window, icon);
  SDL_FreeSurface(icon);
}

// Remembers the whole factor of the window's size while it is a window.
void note_window_size() {
  if (!g.window || is_fullscreen()) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(g.window, &w, &h);
  const int sx = w / frame_width, sy = h / frame_height;
  const int scale = sx < sy ? sx : sy;
  g.windowed_scale = scale < 1 ? 1 : scale;
}

// The largest whole factor that fits the usable desktop (3x on 1080p).
int largest_fitting_scale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  const int sx = usable.w / frame_width;
  const int sy = (usable.h - 40) / frame_height;  // room for the title bar
  const int scale = sx < sy ? sx : sy;
  return scale < 1 ? 1 : scale;
}

// Queues a key for plat_poll_message; a full queue drops the key.
void queue_key(int key) {
  if (g.pending_count < static_cast<int>(sizeof g.pending_keys / sizeof g.pending_keys[0]))
    g.pending_keys[g.pending_count++] = key;
}

bool take_key(plat_message* out) {
  if (g.pending_count == 0) return false;
  *out = plat_message{plat_msg_key, g.pending_keys[0], 0};
  --g.pending_count;
  std::memmove(g.pending_keys, g.pending_keys + 1, sizeof(int) * static_cast<size_t>(g.pending_count));
  return true;
}

// A video driver that shows nothing: the game would run invisibly.
bool invisible_driver(const char* name) {
  return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// Runs `open` with stderr sent to /dev/null: the sound and window system
// libraries below SDL print lines of their own when no device or display is
// there, and the game says it once, plainly, instead.
template <typename F>
auto quietly(F open) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  auto result = open();
  if (saved >= 0 && null_fd >= 0) dup2(saved, STDERR_FILENO);
  if (null_fd >= 0) close(null_fd);
  if (saved >= 0) close(saved);
  return result;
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

// Makes colour_of for the surface's pixel format (once per format).
void make_colour_table(const SDL_PixelFormat* format) {
  if (g.table_format == format->format) return;
  for (uint32_t p = 0; p < 65536; ++p) {
    const uint32_t r = (p >> 11) & 31, gr = (p >> 5) & 63, b = p & 31;
    g.colour_of[p] = SDL_MapRGB(format, static_cast<Uint8>((r << 3) | (r >> 2)),
                                static_cast<Uint8>((gr << 2) | (gr >> 4)), static_cast<Uint8>((b << 3) | (b >> 2)));
  }
  g.table_format = format->format;
}

// Scales the frame into rectangle `r` of the window's pixels (P: 32 or 16
// bits a pixel): each frame pixel becomes a scale x scale square.
template <typename P>
void scale_into(const uint16_t* pixels, SDL_Surface* s, const SDL_Rect& r) {
  const int scale = r.w / frame_width;
  auto* row0 = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(r.y) * s->pitch +
               static_cast<ptrdiff_t>(r.x) * static_cast<ptrdiff_t>(sizeof(P));
  const size_t row_bytes = static_cast<size_t>(r.w) * sizeof(P);
  for (int y = 0; y < frame_height; ++y) {
    uint8_t* first = row0 + static_cast<ptrdiff_t>(y * scale) * s->pitch;
    P* out = reinterpret_cast<P*>(first);
    const uint16_t* in = pixels + y * frame_width;
    for (int x = 0; x < frame_width; ++x) {
      const P c = static_cast<P>(g.colour_of[in[x]]);
      for (int k = 0; k < scale; ++k) *out++ = c;
    }
    for (int k = 1; k < scale; ++k) std::memcpy(first + static_cast<ptrdiff_t>(k) * s->pitch, first, row_bytes);
  }
}

// Scales one frame into the window's pixels and shows them. The black bars
// around the frame are painted only when the window was exposed or resized;
// otherwise only the frame's rectangle is handed to the window system.
// False when nothing could be shown.
bool draw_frame(const uint16_t* pixels) {
  if (g.redraw || !g.surface) {
    g.surface = SDL_GetWindowSurface(g.window);  // a new one after a resize
    if (!g.surface) return false;
  }
  SDL_Surface* s = g.surface;
  const int bytes = s->format->BytesPerPixel;
  if (bytes != 4 && bytes != 2) return false;  // window systems give 32 or 16 bits
  make_colour_table(s->format);
  const SDL_Rect r = frame_rect();
  if (r.w > s->w || r.h > s->h) return false;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  if (g.redraw) {  // the bars: above, below, left and right of the frame
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, s->w, r.y},
                              {0, r.y + r.h, s->w, s->h - r.y - r.h},
                              {0, r.y, r.x, r.h},
                              {r.x + r.w, r.y, s->w - r.x - r.w, r.h}};
    SDL_FillRects(s, bars, 4, black);
  }
  if (bytes == 4)
    scale_into<uint32_t>(pixels, s, r);
  else
    scale_into<uint16_t>(pixels, s, r);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (g.redraw) {
    SDL_UpdateWindowSurface(g.window);
  } else {
    SDL_UpdateWindowSurfaceRects(g.window, &r, 1);
  }
  g.redraw = false;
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
  // The window systems' libraries print lines of their own while SDL tries
  // them (a Wayland client without XDG_RUNTIME_DIR, ...); the game says
  // plainly what went wrong instead.
  if (quietly([] { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }) != 0) {
    log_message(log_error, "talvex: cannot open a display: %s", SDL_GetError());
    return -1;
  }
  // Without a display SDL falls back to drivers that show nothing; the game
  // runs on them only when asked to by name (tests, smoke runs).
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (invisible_driver(SDL_GetCurrentVideoDriver()) && !(asked && asked[0])) {
    log_message(log_error,
                "talvex: no display found: run the game in a graphical session "
                "(or set SDL_VIDEODRIVER=dummy to run it unseen)");
    SDL_Quit();
    return -1;
  }
  // On X11 the window's pixels go to the server as they are (shared
  // memory), rather than through a GPU texture: no GL driver is loaded,
  // which saves start-up time and memory, and where the GPU is emulated in
  // software, most of the cost of a frame.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const int fits = largest_fitting_scale();
  int scale = g.wanted.scale >= 1 ? g.wanted.scale : fits;
  if (scale > fits) scale = fits;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    g.refresh_ms = 1000.0 / mode.refresh_rate;

  g.windowed_scale = scale;
  g.own_fullscreen = false;
  // The window opens as a window, then goes fullscreen if asked: only an
  // open window tells whether a window manager will grant fullscreen.
  g.window = SDL_CreateWindow("Talvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              frame_width * scale, frame_height * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g.window) {
    log_message(log_error, "talvex: cannot create the window: %s", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  SDL_SetWindowMinimumSize(g.window, frame_width, frame_height);
  set_window_icon();
  if (g.wanted.fullscreen) set_fullscreen(true);
  g.surface = SDL_GetWindowSurface(g.window);
  if (!g.surface) {
    log_message(log_error, "talvex: cannot draw into the window: %s", SDL_GetError());
    plat_close_display();
    return -1;
  }
  g.last_present = SDL_GetPerformanceCounter();
  g.shown_valid = false;
  g.redraw = true;
  g.pending_count = 0;
  return 0;
}

void plat_close_display() {
  if (g.window) SDL_DestroyWindow(g.window);  // frees its surface too
  g.surface = nullptr;
  g.window = nullptr;
  g.own_fullscreen = false;
  SDL_Quit();
}

int plat_present(const uint16_t* pixels) {
  if (pixels && g.window) {
    const bool same = g.shown_valid && !g.redraw && std::memcmp(pixels, g.shown, sizeof g.shown) == 0;
    if (!same) {
      std::memcpy(g.shown, pixels, sizeof g.shown);
      g.shown_valid = true;
      draw_frame(pixels);
    }
  }
  // Pacing: wait out the rest of one refresh, or until a window message
  // arrives, so that an idle screen does not spin a core.
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 now = SDL_GetPerformanceCounter();
  const double spent_ms = static_cast<double>(now - g.last_present) * 1000.0 / static_cast<double>(freq);
  const double budget = pixels ? g.refresh_ms - 1.0 : 30.0;
  if (spent_ms < budget) {
    const int wait_ms = static_cast<int>(budget - spent_ms);
    if (wait_ms > 0 && SDL_WaitEventTimeout(nullptr, wait_ms) == 1) {
      // A message came early: the caller handles it and presents again
      // without waiting for the whole refresh anew.
      return pixels ? 1 : 0;
    }
  }
  g.last_present = SDL_GetPerformanceCounter();
  return pixels ? 1 : 0;
}

int plat_poll_message(plat_message* out) {
  if (take_key(out)) return 1;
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
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          g.redraw = true;
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            g.surface = nullptr;  // no longer valid; draw_frame asks for the new one
            note_window_size();
          }
        }
        break;
      case SDL_KEYDOWN: {
        // The window offers fullscreen; Esc, Backspace and Enter go to the
        // game, and typed characters come as text events.
        const SDL_Keycode k = e.key.keysym.sym;
        const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
        if (k == SDLK_F11 || (enter && (e.key.keysym.mod & KMOD_ALT))) {
          if (!e.key.repeat) toggle_fullscreen();
        } else if (k == SDLK_ESCAPE && !e.key.repeat) {
          *out = plat_message{plat_msg_key, plat_key_escape, 0};
          return 1;
        } else if (k == SDLK_BACKSPACE) {
          *out = plat_message{plat_msg_key, plat_key_backspace, 0};
          return 1;
        } else if (enter && !e.key.repeat) {
          *out = plat_message{plat_msg_key, plat_key_enter, 0};
          return 1;
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* c = e.text.text; *c; ++c)
          if (*c >= 32 && *c <= 126) queue_key(*c);
        if (take_key(out)) return 1;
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
  if (g.user_dir[0]) {
    const size_t n = std::strlen(g.user_dir);
    const bool slash = g.user_dir[n - 1] == '/';
    if (n + (slash ? 0 : 1) + 1 > cap) return -1;
    std::memcpy(out, g.user_dir, n);
    if (!slash) out[n] = '/';
    out[n + (slash ? 0 : 1)] = '\0';
    return 0;
  }
  char* dir = SDL_GetPrefPath("", "talvex");
  if (!dir) return -1;
  const size_t n = std::strlen(dir);
  const int ok = (n + 1 <= cap) ? 0 : -1;
  if (ok == 0) std::memcpy(out, dir, n + 1);
  SDL_free(dir);
  return ok;
}

void plat_set_window_state(const plat_window_state& state) { g.wanted = state; }

int plat_get_window_state(plat_window_state* out) {
  if (!g.window || !out) return -1;
  note_window_size();
  out->scale = g.windowed_scale;
  out->fullscreen = is_fullscreen() ? 1 : 0;
  return 0;
}

int plat_set_user_dir(const char* dir) {
  g.user_dir[0] = '\0';
  if (!dir) return 0;
  const size_t n = std::strlen(dir);
  // Room for the '/' and a file name such as "save.000.<pid>-<n>.tmp".
  if (n + 64 > sizeof g.user_dir) {
    log_message(log_error, "talvex: --data-dir: the path is too long (%zu bytes; at most %zu)", n,
                sizeof g.user_dir - 64);
    return -1;
  }
  // Created with its parents, as mkdir -p would.
  char path[sizeof g.user_dir];
  std::memcpy(path, dir, n + 1);
  bool created = false;
  for (size_t i = 1; i <= n; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char keep = path[i];
    path[i] = '\0';
    if (mkdir(path, 0755) == 0) {
      created = true;
    } else if (errno != EEXIST) {
      log_message(log_error, "talvex: --data-dir: cannot create %s: %s", path, std::strerror(errno));
      return -1;
    }
    path[i] = keep;
  }
  if (created) log_message(log_error, "talvex: --data-dir: created %s", dir);
  struct stat info;
  if (stat(dir, &info) != 0) {
    log_message(log_error, "talvex: --data-dir: cannot use %s: %s", dir, std::strerror(errno));
    return -1;
  }
  if (!S_ISDIR(info.st_mode)) {
    log_message(log_error, "talvex: --data-dir: not a directory: %s", dir);
    return -1;
  }
  if (access(dir, W_OK | X_OK) != 0) {
    log_message(log_error, "talvex: --data-dir: cannot write in %s: %s", dir, std::strerror(errno));
    return -1;
  }
  std::memcpy(g.user_dir, dir, n + 1);
  return 0;
}

int plat_audio_open(plat_audio_refill refill) {
  if (quietly([] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }) != 0) return -1;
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
  g.audio = quietly([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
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
