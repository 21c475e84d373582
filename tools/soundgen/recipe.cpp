// tools/soundgen/recipe.cpp - reading and synthesising sound recipes.
#include "tools/soundgen/recipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/songc/song.h"

namespace soundgen {

namespace {

constexpr int rate = sound_rate;
constexpr double two_pi = 6.283185307179586;

// Sets `error` to "WHERE: WHAT". Returns -1 (false in a bool function).
int fail(std::string& error, const std::string& where, const std::string& what) {
  error = where + ": " + what;
  return -1;
}

}  // namespace

// "c4" -> 60, "a#3" -> 58, "eb5" -> 75.
int parse_key(const std::string& s) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') return -1;
  int k = base[s[0] - 'a'];
  size_t i = 1;
  if (s[i] == '#') { ++k; ++i; } else if (s[i] == 'b') { --k; ++i; }
  if (i >= s.size() || s.size() - i > 2) return -1;
  char* end = nullptr;
  const long octave = std::strtol(s.c_str() + i, &end, 10);
  if (*end != 0 || octave < -1 || octave > 9) return -1;
  return k + 12 * (static_cast<int>(octave) + 1);
}

int parse_recipe(const std::string& source, const std::string& path, recipe& out, std::string& error) {
  recipe r;
  r.name = std::filesystem::path(path).stem().string();
  std::istringstream in(source);
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    const std::string where = path + ":" + std::to_string(line_no);
    if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::string cmd;
    if (!(words >> cmd)) continue;
    if (cmd == "tone" || cmd == "noise") {
      layer l;
      l.kind = cmd;
      l.line = line_no;
      std::string w;
      while (words >> w) {
        auto eq = w.find('=');
        if (eq == std::string::npos) return fail(error, where, "expected key=value, got '" + w + "'");
        l.opts[w.substr(0, eq)] = w.substr(eq + 1);
      }
      static const char* const tone_keys[] = {"freq", "ratio", "cents", "to", "glide", "vib", "vibdelay",
                                              "harm", "wave", "width", "top", "phase", "hdecay", "stretch", "amp",
                                              "fm", "fmdecay", "delay", "attack", "decay", "sustain",
                                              "off", "release"};
      static const char* const noise_keys[] = {"amp", "lp", "hp", "bp", "lpto", "bpto", "sweep", "q",
                                               "delay", "attack", "decay", "sustain", "off", "release"};
      for (const auto& [key, value] : l.opts) {
        bool known = false;
        if (cmd == "tone") {
          for (const char* k : tone_keys) known = known || key == k;
        } else {
          for (const char* k : noise_keys) known = known || key == k;
        }
        if (!known) return fail(error, where, "unknown option '" + key + "' for " + cmd);
      }
      r.layers.push_back(l);
    } else if (cmd == "length") {
      words >> r.length;
    } else if (cmd == "level") {
      words >> r.level;
    } else if (cmd == "fade") {
      words >> r.fade_in_ms >> r.fade_out_ms;
    } else if (cmd == "root") {
      std::string k;
      words >> k;
      r.root_key = parse_key(k);
      if (r.root_key < 0 || r.root_key % 12 != 0) return fail(error, where, "root must be a C (c2..c6)");
    } else if (cmd == "registers") {
      std::string k;
      while (words >> k) {
        const int key = parse_key(k);
        if (key < 0 || key % 12 != 0) return fail(error, where, "registers are Cs (c1..c7)");
        r.registers.push_back(key);
      }
      words.clear(std::ios::eofbit);
    } else if (cmd == "loop") {
      words >> r.loop_start_s >> r.loop_periods;
    } else if (cmd == "lowpass") {
      words >> r.lowpass;
    } else if (cmd == "seed") {
      words >> r.seed;
    } else {
      return fail(error, where, "unknown command '" + cmd + "'");
    }
    if (words.fail() && !words.eof()) return fail(error, where, "bad number");
  }
  // Every number is held to a range that the synthesis can count in ints.
  if (!(r.length > 0 && r.length <= 10)) return fail(error, path, "length out of range");
  if (!(r.level > 0 && r.level <= 1)) return fail(error, path, "level out of range");
  if (!(r.fade_in_ms >= 0 && r.fade_in_ms <= 10000) || !(r.fade_out_ms >= 0 && r.fade_out_ms <= 10000))
    return fail(error, path, "fade out of range (0..10000 ms)");
  if (r.loop_periods < 0 || r.loop_periods > 100000) return fail(error, path, "loop periods out of range");
  if (r.loop_periods > 0 && !(r.loop_start_s >= 0 && r.loop_start_s <= r.length))
    return fail(error, path, "loop start out of range (0..length)");
  if (!r.registers.empty() && r.root_key >= 0) return fail(error, path, "either root or registers");
  if (r.loop_periods > 0 && r.root_key < 0 && r.registers.empty()) return fail(error, path, "a loop needs a root");
  out = r;
  return 0;
}

std::vector<recipe> expand_registers(const recipe& r) {
  if (r.registers.empty()) return {r};
  std::vector<recipe> out;
  for (int key : r.registers) {
    recipe one = r;
    one.root_key = key;
    one.loop_periods = r.loop_periods > 0 ? songc::register_loop_periods(r.loop_periods, key) : 0;
    one.name = r.name + "_c" + std::to_string(key / 12 - 1);
    out.push_back(one);
  }
  return out;
}

namespace {

// Partials fade in and out over this long, whether the envelope starts them
// or a glide takes them past `top=`: nothing inside a sound switches on or
// off at once.
constexpr double partial_fade_s = 0.005;

double opt(const layer& l, const char* key, double def) {
  auto it = l.opts.find(key);
  return it == l.opts.end() ? def : std::atof(it->second.c_str());
}
bool has(const layer& l, const char* key) { return l.opts.count(key) != 0; }

// Deterministic white noise in -1..1.
struct noise_source {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>(state) / 2147483648.0;
  }
};

// Chamberlin state-variable filter.
struct svf {
  double low = 0, band = 0;
  void run(double in, double cutoff, double q, double& lo, double& bp, double& hi) {
    const double f = 2.0 * std::sin(3.141592653589793 * std::min(cutoff, rate * 0.24) / rate);
    const double damp = 1.0 / std::max(q, 0.5);
    low += f * band;
    const double high = in - low - damp * band;
    band += f * high;
    lo = low;
    bp = band;
    hi = high;
  }
};

struct timeline {
  int frames = 0;
  int loop_start = -1, loop_end = -1;  // frames; -1 = one-shot
  double base_freq = 0;                // root frequency, Hz
};

// Snaps a frequency to a whole number of cycles over the loop, so that
// everything repeats exactly at the loop's end.
double snap(double f, const timeline& tl) {
  if (tl.loop_start < 0 || f == 0) return f;
  const double unit = static_cast<double>(rate) / (tl.loop_end - tl.loop_start);
  return std::max(1.0, std::round(f / unit)) * unit;
}

// Envelope of a layer at time t (seconds) for frame i.
//   delay  silent before this time
//   attack linear rise
//   decay  one-shots: exponential time constant toward sustain;
//          looped sounds: raised-cosine fall to sustain over this time
//   sustain level held (0 for one-shots by default)
//   off    one-shots: release starts here (seconds); looped: at the loop end
//   release exponential time constant after the release starts
struct env_params {
  double delay, attack, decay, release, sustain, off;
};

env_params read_env(const layer& l, const timeline& tl) {
  const bool looped = tl.loop_start >= 0;
  return {opt(l, "delay", 0), opt(l, "attack", 0.002), opt(l, "decay", 1e9), opt(l, "release", 0.05),
          opt(l, "sustain", looped ? 1.0 : 0.0), looped ? -1 : opt(l, "off", -1)};
}

double envelope(const env_params& p, double t, int i, const timeline& tl) {
  const bool looped = tl.loop_start >= 0;
  t -= p.delay;
  if (t < 0) return 0;
  double e;
  if (t < p.attack) {
    e = t / p.attack;
  } else {
    const double d = t - p.attack;
    if (looped) {
      e = d >= p.decay ? p.sustain
                       : p.sustain + (1 - p.sustain) * 0.5 * (1 + std::cos(3.141592653589793 * d / p.decay));
    } else {
      e = p.sustain + (1 - p.sustain) * std::exp(-d / p.decay);
    }
  }
  if (looped && i >= tl.loop_end) e *= std::exp(-static_cast<double>(i - tl.loop_end) / rate / p.release);
  if (!looped && p.off >= 0 && t + p.delay >= p.off) e *= std::exp(-(t + p.delay - p.off) / p.release);
  return e;
}

// Harmonic amplitudes of a named wave shape (1-based harmonic numbers).
double wave_harmonic(const std::string& wave, int k, double width) {
  if (wave == "sine") return k == 1 ? 1.0 : 0.0;
  if (wave == "saw") return 1.0 / k;
  if (wave == "square") return (k % 2) ? 1.0 / k : 0.0;
  if (wave == "tri") return (k % 2) ? ((k / 2) % 2 ? -1.0 : 1.0) / (static_cast<double>(k) * k) : 0.0;
  if (wave == "pulse") return std::sin(3.141592653589793 * k * width) / k;
  return -1;
}

// One tone layer. 0, or -1 with `error` set.
int render_tone(const layer& l, const timeline& tl, const std::string& where, std::vector<double>& out,
                std::string& error) {
  out.assign(static_cast<size_t>(tl.frames), 0.0);
  double f0 = has(l, "freq") ? opt(l, "freq", 440) : opt(l, "ratio", 1) * tl.base_freq;
  if (f0 <= 0) return fail(error, where, "tone needs freq= (or ratio= with a root)");
  const double detune = opt(l, "cents", 0);
  f0 *= std::pow(2.0, detune / 1200.0);
  f0 = snap(f0, tl);
  const double f1 = has(l, "to") ? opt(l, "to", f0) : f0;
  const double glide = opt(l, "glide", 0.05);
  if (tl.loop_start >= 0 && f1 != f0) return fail(error, where, "no glides in a looped sound");
  // Vibrato: rate:depth in cents.
  double vib_rate = 0, vib_depth = 0;
  if (has(l, "vib")) {
    std::sscanf(l.opts.at("vib").c_str(), "%lf:%lf", &vib_rate, &vib_depth);
    vib_rate = snap(vib_rate, tl);
  }
  const double vib_delay = opt(l, "vibdelay", 0);
  // Timbre: either harm=a1,a2,... or wave=NAME (band-limited).
  std::vector<double> harm;
  if (has(l, "harm")) {
    std::stringstream ss(l.opts.at("harm"));
    std::string a;
    while (std::getline(ss, a, ',')) harm.push_back(std::atof(a.c_str()));
  }
  const std::string wave = has(l, "wave") ? l.opts.at("wave") : "sine";
  const double width = opt(l, "width", 0.5);
  const double top = opt(l, "top", 6000);        // highest partial, Hz
  const double hdecay = opt(l, "hdecay", 0);     // partial k decays (k-1) times faster
  const double stretch = opt(l, "stretch", 0);   // inharmonicity of partial k
  const double amp = opt(l, "amp", 1);
  double fm_ratio = 0, fm_index = 0;
  if (has(l, "fm")) std::sscanf(l.opts.at("fm").c_str(), "%lf:%lf", &fm_ratio, &fm_index);
  const double fm_decay = opt(l, "fmdecay", 1e9);
  if (tl.loop_start >= 0 && (stretch != 0 || hdecay != 0)) return fail(error, where, "looped tones are harmonic");
  const int max_k = std::max<int>(1, harm.empty() ? 64 : static_cast<int>(harm.size()));
  if (wave_harmonic(wave, 1, width) < 0 && harm.empty()) return fail(error, where, "unknown wave " + wave);

  env_params ep = read_env(l, tl);
  ep.attack = std::max(ep.attack, partial_fade_s);
  const double delay = ep.delay;
  double phase = two_pi * opt(l, "phase", 0), fm_phase = 0;
  // Each partial's gain (0..1) moves toward 1 below `top` and 0 above it by
  // one step a frame, and is shaped by a raised cosine.
  std::vector<double> partial_gain(static_cast<size_t>(max_k) + 1, -1.0);
  const double gain_step = 1.0 / (partial_fade_s * rate);
  for (int i = 0; i < tl.frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double e = envelope(ep, t, i, tl);
    const double lt = std::max(0.0, t - delay);
    double f = f1 + (f0 - f1) * std::exp(-lt / glide);
    if (vib_rate > 0 && t >= vib_delay) {
      // Symmetric about f, so that whole vibrato cycles add no phase and a
      // loop over whole cycles joins exactly.
      f *= 1.0 + (std::pow(2.0, vib_depth / 1200.0) - 1.0) * std::sin(two_pi * vib_rate * (t - vib_delay));
    }
    if (e != 0.0) {
      double v = 0;
      double ph = phase;
      if (fm_ratio > 0) ph += fm_index * std::exp(-lt / fm_decay) * std::sin(fm_phase);
      for (int k = 1; k <= max_k; ++k) {
        const double kk = k * std::sqrt(1.0 + stretch * k * k);
        const double target = f * kk > top && k > 1 ? 0.0 : 1.0;
        double& g = partial_gain[static_cast<size_t>(k)];
        if (g < 0) g = target;  // as the envelope starts: it fades the tone in
        g = target > g ? std::min(target, g + gain_step) : std::max(target, g - gain_step);
        if (g == 0) continue;
        double a = harm.empty() ? wave_harmonic(wave, k, width) : harm[k - 1];
        if (a == 0) continue;
        if (hdecay > 0) a *= std::exp(-lt * (k - 1) / hdecay);
        v += a * (0.5 - 0.5 * std::cos(3.141592653589793 * g)) * std::sin(ph * kk);
      }
      out[i] = amp * e * v;
    }
    if (t >= delay) {
      phase += two_pi * f / rate;
      fm_phase += two_pi * f * fm_ratio / rate;
    }
  }
  return 0;
}

std::vector<double> render_noise(const layer& l, const timeline& tl, uint32_t seed) {
  std::vector<double> out(tl.frames, 0.0);
  noise_source src{seed * 2654435761u + static_cast<uint32_t>(l.line)};
  // A looped sound repeats its noise over the loop length so that it loops.
  std::vector<double> table;
  if (tl.loop_start >= 0) {
    table.resize(tl.loop_end - tl.loop_start);
    for (auto& v : table) v = src.next();
  }
  const double amp = opt(l, "amp", 1);
  const double lp = opt(l, "lp", 0), hp = opt(l, "hp", 0), bp = opt(l, "bp", 0);
  const double lp_to = opt(l, "lpto", lp), bp_to = opt(l, "bpto", bp);
  const double sweep = opt(l, "sweep", 0.1);
  const double q = opt(l, "q", 0.7);
  const double delay = opt(l, "delay", 0);
  const env_params ep = read_env(l, tl);
  const double hp_a = 1.0 / (1.0 + two_pi * hp / rate);
  double hp_in = 0, hp_out = 0;
  svf f1, f2;
  for (int i = 0; i < tl.frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = table.empty() ? src.next() : table[i % table.size()];
    const double k = std::exp(-std::max(0.0, t - delay) / sweep);
    double lo, band, hi;
    if (bp > 0) {
      f1.run(v, bp_to + (bp - bp_to) * k, q, lo, band, hi);
      v = band / std::max(q, 0.5) * 1.0;
    }
    if (lp > 0) {
      f2.run(v, lp_to + (lp - lp_to) * k, 0.7, lo, band, hi);
      v = lo;
    }
    if (hp > 0) {
      const double o = hp_a * (hp_out + v - hp_in);  // one-pole highpass
      hp_in = v;
      hp_out = o;
      v = o;
    }
    out[i] = amp * envelope(ep, t, i, tl) * v;
  }
  return out;
}

}  // namespace

int synthesise(const recipe& r, const std::string& path, sound& out, std::string& error) {
  timeline tl;
  tl.frames = static_cast<int>(std::lround(r.length * rate));
  if (r.root_key >= 0) tl.base_freq = songc::recorded_hz(r.root_key, r.loop_periods);
  if (r.loop_periods > 0) {
    // The loop holds a whole number of the root's cycles in a whole number
    // of frames; every frequency is snapped to whole cycles over it.
    tl.loop_start = static_cast<int>(std::ceil(r.loop_start_s * rate));
    tl.loop_end = tl.loop_start + static_cast<int>(std::lround(r.loop_periods * rate / tl.base_freq));
    if (tl.loop_end + rate / 20 > tl.frames) return fail(error, path, "the loop must end 50 ms before the sound");
  }
  std::vector<double> mix(tl.frames, 0.0);
  for (const layer& l : r.layers) {
    const std::string where = path + ":" + std::to_string(l.line);
    std::vector<double> v;
    if (l.kind != "tone") v = render_noise(l, tl, r.seed);
    else if (render_tone(l, tl, where, v, error) != 0) return -1;
    for (int i = 0; i < tl.frames; ++i) mix[i] += v[i];
  }
  if (r.lowpass > 0) {
    const double a = 1.0 - std::exp(-two_pi * r.lowpass / rate);
    double y = 0;
    for (double& v : mix) v = y += a * (v - y);
  }
  // Fades: raised cosine in and out, reaching exactly zero at both ends.
  const int fin = std::max(1, static_cast<int>(r.fade_in_ms * rate / 1000));
  const int fout = std::max(2, static_cast<int>(r.fade_out_ms * rate / 1000));
  for (int i = 0; i < fin && i < tl.frames; ++i) mix[i] *= 0.5 * (1 - std::cos(3.141592653589793 * i / fin));
  for (int i = 0; i < fout && i < tl.frames; ++i) {
    mix[tl.frames - 1 - i] *= 0.5 * (1 - std::cos(3.141592653589793 * i / (fout - 1)));
  }
  double peak = 0;
  for (double v : mix) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return fail(error, path, "silent");
  const double gain = r.level * 32767.0 / peak;
  std::vector<int16_t>& frames = out.frames;
  frames.assign(static_cast<size_t>(tl.frames), 0);
  double sum2 = 0;
  for (int i = 0; i < tl.frames; ++i) {
    frames[i] = static_cast<int16_t>(std::lround(mix[i] * gain));
    sum2 += static_cast<double>(frames[i]) * frames[i];
  }
  if (tl.loop_start >= 0) {
    // The loop must join: the frames after the loop's end repeat its start.
    double worst = 0;
    for (int i = 0; i < 16; ++i) {
      worst = std::max(worst, std::fabs(static_cast<double>(frames[tl.loop_end + i] - frames[tl.loop_start + i])));
    }
    if (worst > 0.02 * r.level * 32767) return fail(error, path, "loop does not join (" + std::to_string(worst) + ")");
  }
  out.loop_start = tl.loop_start;
  out.loop_end = tl.loop_end;
  out.rms = std::sqrt(sum2 / tl.frames);
  return 0;
}

}  // namespace soundgen
