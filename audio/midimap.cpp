// audio/midimap.cpp - reading the instrument map script.
#include "audio/midimap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/shared.h"
#include "pack/registry.h"
#include "base/log.h"

namespace {

constexpr int max_line = 255;
constexpr int max_words = 8;
constexpr int max_word = 63;
// Loop points are kept where the 24.8 note positions cannot overflow.
constexpr long max_frame = 0x7FFFFF;

instrument g_map[128];
bool g_loaded = false;
const instrument g_none{};

// A decimal number at the start of s as the standard conversion reads it
// (leading blanks, a sign, digits; nothing gives 0), limited to long.
long decimal(const char* s) {
  return std::strtol(s, nullptr, 10);
}

int loop_point(const char* s) {
  const long v = decimal(s);
  if (v < 0) return 0;
  return static_cast<int>(v > max_frame ? max_frame : v);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '='; }

// Lines reported by this load; past report_max the rest are only counted
// (a binary file in the map's place would otherwise fill the terminal).
constexpr int report_max = 8;
int g_reported = 0;

// Reports a line that cannot be parsed, its bytes outside printable ASCII
// written as \xNN so that no raw byte reaches the terminal.
void report(const char* line) {
  if (g_reported++ >= report_max) return;
  char shown[max_line * 4 + 1];
  size_t n = 0;
  for (const char* c = line; *c; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (b >= 0x20 && b < 0x7F) {
      shown[n++] = *c;
    } else {
      std::snprintf(shown + n, sizeof shown - n, "\\x%02X", b);
      n += 4;
    }
  }
  shown[n] = 0;
  log_message(log_error, "zu_midi_loadmap() Error Parsing Line.");
  log_message(log_error, "  %s", shown);
}

// Reads the script into `map`; returns when the text ends or at "[end]".
void read_script(const char* text, uint32_t size, instrument* map) {
  uint32_t pos = 0;
  char line[max_line + 1];
  char words[max_words][max_word + 1];
  while (pos < size) {
    const uint32_t start = pos;
    while (pos < size && text[pos] != 0 && text[pos] != '\n' && text[pos] != '\r') ++pos;
    const uint32_t length = pos - start;
    // Line ends (and stray NULs, which would otherwise end every line at once).
    while (pos < size && (text[pos] == 0 || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (length > max_line) {
      std::memcpy(line, text + start, max_line);
      line[max_line] = 0;
      report(line);  // too long: ignored
      continue;
    }
    std::memcpy(line, text + start, length);
    line[length] = 0;

    // Words of the part before any comment.
    int count = 0;
    for (uint32_t i = 0; i < length && line[i] != ';' && line[i] != '#';) {
      if (is_separator(line[i])) {
        ++i;
        continue;
      }
      uint32_t end = i;
      while (end < length && !is_separator(line[end]) && line[end] != ';' && line[end] != '#')
        ++end;
      const uint32_t n = end - i;
      if (n <= max_word && count < max_words) {
        std::memcpy(words[count], line + i, n);
        words[count][n] = 0;
        ++count;
      }
      i = end;
    }

    if (count == 0) continue;
    if (count == 1 && std::strcmp(words[0], "[end]") == 0) return;
    if (count < 2 || std::strncmp(words[0], "program", 7) != 0) {
      report(line);
      continue;
    }
    const long program = decimal(words[0] + 7);
    if (program < 0 || program > 127) {
      log_message(log_warning, "zu_midi_loadmap() program %ld out of range.", program);
      continue;
    }
    instrument& entry = map[program];
    entry.sample = getres(type_samp, words[1]);
    if (!entry.sample) continue;
    const zu_sample* sample = static_cast<const zu_sample*>(getobject(entry.sample));
    const int frames = sample ? sample->frame_count : 0;
    for (int w = 2; w < count; ++w) {
      if (std::strcmp(words[w], "repeat") != 0) continue;
      entry.flags |= instrument_repeat;
      if (w + 1 < count) {
        entry.loop_start = loop_point(words[w + 1]);
        entry.loop_end = w + 2 < count ? loop_point(words[w + 2]) : frames;
        w += 2;
      } else {
        entry.loop_start = 0;
        entry.loop_end = frames;
      }
    }
  }
}

}  // namespace

bool instrument_map_loaded() { return g_loaded; }

const instrument& instrument_for(int program) {
  return program >= 0 && program < 128 ? g_map[program] : g_none;
}

void instrument_map_clear() {
  std::lock_guard<std::mutex> hold(audio_lock());
  for (instrument& in : g_map) in = instrument{};
  g_loaded = false;
}

void zu_midi_loadmap(zu_packres* script) {
  if (!script) return;
  // Read and resolve everything first; the refill only waits for the copy.
  static instrument map[128];
  for (instrument& in : map) in = instrument{};
  const uint8_t* text = getdata(script);
  g_reported = 0;
  if (text) read_script(reinterpret_cast<const char*>(text), script->size, map);
  if (g_reported > report_max)
    log_message(log_error, "zu_midi_loadmap() %d more lines could not be parsed.", g_reported - report_max);
  freeres(script);
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    for (int i = 0; i < 128; ++i) g_map[i] = map[i];
    g_loaded = true;
  }
  audio_flush_diagnostics();
}
