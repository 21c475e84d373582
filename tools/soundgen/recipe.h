// tools/soundgen/recipe.h - sound recipes: reading the text and synthesising
// the frames. Used by talvex-soundgen (one recipe file a sound) and the
// recipe fuzz target. See assets/sound/README for the recipe syntax.
//
// Sounds are 22050 Hz mono 16-bit. Nothing here touches a file or exits:
// every fault comes back as a message "WHERE: what", WHERE being the name
// the caller gave (a path) with the line number when a line is at fault.
// Not thread-safe to share a recipe being written; otherwise pure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soundgen {

constexpr int sound_rate = 22050;  // frames per second

// One "tone" or "noise" line: its options as written (key -> value text).
struct layer {
  std::string kind;  // "tone" or "noise"
  std::map<std::string, std::string> opts;
  int line = 0;      // of the recipe, for messages and the noise seed
};

// A recipe as read, every number within the range below.
struct recipe {
  std::string name;            // the sound's name: the file's stem
  double length = 0.5;         // seconds, (0, 10]
  double level = 0.5;          // peak, fraction of 16-bit full scale, (0, 1]
  double fade_in_ms = 1.0;     // 0..10000
  double fade_out_ms = 5.0;    // 0..10000
  int root_key = -1;           // instruments: recorded key, a C (MIDI number); -1 none
  std::vector<int> registers;  // instruments: one sound for each of these Cs instead of a root
  double loop_start_s = -1;    // instruments: loop start, seconds, 0..length
  int loop_periods = 0;        // instruments: loop length in periods of the root, 0..100000 (0: one-shot)
  double lowpass = 0;          // global one-pole lowpass (Hz), 0 = none
  uint32_t seed = 1;           // of the noise layers
  std::vector<layer> layers;
};

// Reads recipe text. `where` names it in messages (a path: its stem becomes
// the recipe's name). Returns 0, or -1 with `error` set.
int parse_recipe(const std::string& text, const std::string& where, recipe& out, std::string& error);

// "c4" -> 60, "a#3" -> 58, "eb5" -> 75; -1 when it is not a key.
int parse_key(const std::string& s);

// The sounds a recipe makes: itself, or with `registers` one for each root,
// named NAME_c3 and so on, each with its loop scaled to its register.
std::vector<recipe> expand_registers(const recipe& r);

// A synthesised sound.
struct sound {
  std::vector<int16_t> frames;
  int loop_start = -1, loop_end = -1;  // frames; -1: a one-shot
  double rms = 0;                      // of the frames
};

// Synthesises one sound of a recipe with at most one root (after
// expand_registers). Returns 0, or -1 with `error` set: a tone without a
// frequency, an unknown wave, a glide or inharmonic partials in a looped
// sound, a loop that does not end 50 ms before the sound or does not join,
// a silent result.
int synthesise(const recipe& r, const std::string& where, sound& out, std::string& error);

}  // namespace soundgen
