// ui/screen_kit.cpp - helpers shared by the screens.
#include "ui/screen_kit.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "gfx/text.h"
#include "base/log.h"
#include "shell/frame.h"
#include "ui/buttons.h"

namespace {
// The flag is set by report_missing and cleared only by content_fault_reset, so it outlives the
// screen that set it.
bool g_content_fault = false;
}  // namespace

void report_missing(const char* what, const char* name) {
  // The log line names the path of pack 0; without a registry or pack, it names "talvex.pak".
  const zu_packparser* pack = g_registry ? g_registry->pack(0) : nullptr;
  log_message(log_error, "ERROR: %s: %s \"%s\" is missing or damaged",
              pack ? pack->path.c_str() : "talvex.pak", what, name);
  g_content_fault = true;
}

bool content_fault() { return g_content_fault; }
void content_fault_reset() { g_content_fault = false; }

// Every name is looked up before returning, so one call logs all missing pictures. Objects are
// made only when all were found.
bool lookup_pictures(const char* const* names, int count, zu_packres** out) {
  bool all = true;
  for (int i = 0; i < count; ++i) {
    out[i] = getres(type_imag, names[i]);
    if (!out[i]) {
      report_missing("picture", names[i]);
      all = false;
    }
  }
  if (!all) return false;
  for (int i = 0; i < count; ++i) getobject(out[i]);
  return true;
}

void put_picture(zu_packres* res, int x, int y, int mode) {
  const auto* image = static_cast<const dax_texture*>(getobject(res));
  // A resource whose picture cannot be made draws nothing.
  if (!image) return;
  draw_image(image, nullptr, x, y, back_buffer, frame_width, mode);
}

void use_large_font(zu_packres* font) { set_font(font, 16, 16, 16, shade_mode); }
void use_small_font(zu_packres* font) { set_font(font, 8, 8, 16, key_mode); }

void play_sound(const char* name) {
  zu_packres* sound = getres(type_samp, name);
  if (sound) zu_samp_play(sound);
}

int put_text(int x, int y, const char* text) { return draw_text(x, y, back_buffer, "%s", text); }
int width_of(const char* text) { return text_width("%s", text); }

// Characters are dropped one at a time from the end, with ".." written in their place, until the
// text fits. "ABCDEF" tries "ABCDE..", then "ABCD..". If nothing fits, the text ends as "..".
void fit_text(const char* text, int max_width, char* out, size_t cap) {
  std::snprintf(out, cap, "%s", text);
  size_t n = std::strlen(out);
  if (width_of(out) <= max_width) return;
  while (n > 0) {
    --n;
    std::snprintf(out + n, cap - n, "..");
    if (width_of(out) <= max_width) return;
  }
}

bool key_as_tap(int key, const screen_button* button, int* code, int* x, int* y) {
  // For a key_press, *x carries the key, so only presses of `key` become taps.
  if (!button || *code != key_press || *x != key) return false;
  *code = stylus_down;
  button_centre(*button, x, y);
  return true;
}
