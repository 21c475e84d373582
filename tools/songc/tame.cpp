// tools/songc/tame.cpp - the note-by-note model of the synthesizer and the
// velocity search.
#include "tools/songc/tame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "audio/midimap.h"
#include "audio/sample.h"
#include "audio/synth.h"
#include "pack/registry.h"
#include "tools/songc/measure.h"

namespace songc {

namespace {

constexpr int sum_limit = 32767;
constexpr int longest_tap = 3626;

// One note as the sequencer plays it: which written note, where, and the
// sample frames it reads, one per output sample from `start` on.
struct instance {
  int note = -1;  // index into song_result::notes
  int channel = 0, key = 0, velocity = 0;
  int64_t start = 0, release = -1;  // output samples; -1: held to the end
  const instrument* in = nullptr;
  bool read = false;  // frames read (a held note's only at its release)
  std::vector<int16_t> frames;
};

// A controller-7 change of one channel.
struct volume_change {
  int64_t at;
  int value;
};

struct model {
  std::vector<instance> notes;                      // by start
  std::vector<std::vector<volume_change>> volumes;  // per channel, by time
  int64_t count = 0;
  int64_t longest = 0;  // samples of the longest instance
  int unmodelled = 0;
};

// The term of one frame: velocity, then channel volume, cut to 16 bits.
inline int term(int frame, int velocity, int volume) {
  return static_cast<int16_t>((((frame * velocity) >> 7) * volume) >> 7);
}

uint32_t read_vlq(const std::vector<uint8_t>& m, size_t& at) {
  uint32_t v = 0;
  while (at < m.size()) {
    const uint8_t b = m[at++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return v;
}

struct raw_event {
  int tick;
  uint8_t status, a, b;
};

// The events of a MIDI file written by compile_song (one track, every
// status written out).
std::vector<raw_event> read_events(const std::vector<uint8_t>& m) {
  std::vector<raw_event> out;
  size_t at = 22;  // MThd (14 bytes), then MTrk and its length
  int tick = 0;
  while (at < m.size()) {
    tick += static_cast<int>(read_vlq(m, at));
    if (at >= m.size()) break;
    const uint8_t status = m[at++];
    if (status == 0xFF) {
      const uint8_t type = at < m.size() ? m[at++] : 0;
      const uint32_t length = read_vlq(m, at);
      at += length;
      if (type == 0x2F) break;
      continue;
    }
    raw_event e{tick, status, 0, 0};
    e.a = at < m.size() ? m[at++] : 0;
    if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0) e.b = at < m.size() ? m[at++] : 0;
    out.push_back(e);
  }
  return out;
}

// The frames an instance reads, as play_once and play_repeat step through
// the sample (no pitch bend: the compiler sends none).
void read_frames(instance& n, int64_t count) {
  n.read = true;
  const zu_sample* s = loaded_sample(n.in->sample);
  if (!s || !s->data) return;
  const int frames = std::min(s->frame_count, 0x7FFFFF);
  const int end = frames << 8;
  const bool repeat = (n.in->flags & instrument_repeat) != 0;
  const int loop_end = n.in->loop_end << 8;
  const int loop_back = (n.in->loop_end - n.in->loop_start) * 256;
  const int step = pitch_table[n.key] >> 7;
  int pos = 0;
  for (int64_t t = n.start; t < count && pos < end; ++t) {
    n.frames.push_back(s->data[pos >> 8]);
    pos += step;
    if (repeat && (n.release < 0 || t < n.release) && pos >= loop_end) pos -= loop_back;
  }
}

// Plays the song's events for `count` samples the way the sequencer does
// (passes repeat until the count), keeping every note apart.
model play_events(const song_result& song, int64_t count) {
  model md;
  md.count = count;
  md.volumes.resize(channel_count);
  const std::vector<raw_event> events = read_events(song.midi);
  // The n-th note on of a pass is the n-th note of the notes sorted by their
  // start (the compiler sorts its events stably by tick).
  std::vector<int> order(song.notes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return song.notes[a].on < song.notes[b].on; });
  const int64_t spt = song.samples_per_tick;
  const int64_t pass = static_cast<int64_t>(song.ticks) * spt;
  int program[channel_count] = {};
  int held[channel_count][128];
  for (auto& ch : held) std::fill(std::begin(ch), std::end(ch), -1);
  std::vector<int> sounding[channel_count];  // instances that may still sound
  for (int64_t base = 0; base < count && pass > 0; base += pass) {
    size_t nth = 0;
    for (const raw_event& e : events) {
      const int64_t t = base + e.tick * spt;
      if (t >= count) break;
      const int ch = e.status & 0x0F;
      switch (e.status & 0xF0) {
        case 0xC0:
          program[ch] = e.a;
          break;
        case 0xB0:
          if (e.a == 7) md.volumes[ch].push_back({t, e.b});
          break;
        case 0x80:
          if (held[ch][e.a] >= 0) {
            instance& n = md.notes[static_cast<size_t>(held[ch][e.a])];
            n.release = t;
            read_frames(n, count);
            held[ch][e.a] = -1;
          }
          break;
        case 0x90: {
          const int note = nth < order.size() ? order[nth] : -1;
          ++nth;
          const instrument& in = instrument_for(program[ch]);
          const bool repeat = (in.flags & instrument_repeat) != 0;
          if (repeat && held[ch][e.a] >= 0) {
            ++md.unmodelled;
            break;
          }
          std::vector<int>& live = sounding[ch];
          live.erase(std::remove_if(live.begin(), live.end(),
                                    [&](int i) {
                                      const instance& n = md.notes[static_cast<size_t>(i)];
                                      return n.read && n.start + static_cast<int64_t>(n.frames.size()) <= t;
                                    }),
                     live.end());
          if (live.size() >= static_cast<size_t>(max_notes) || !in.sample) break;
          instance n;
          n.note = note;
          n.channel = ch;
          n.key = e.a;
          n.velocity = e.b;
          n.start = t;
          n.in = &in;
          md.notes.push_back(n);
          const int index = static_cast<int>(md.notes.size() - 1);
          live.push_back(index);
          if (repeat)
            held[ch][e.a] = index;
          else
            read_frames(md.notes.back(), count);
          break;
        }
        default:
          break;
      }
    }
  }
  for (auto& ch : held) {
    for (int& i : ch) {
      if (i >= 0) read_frames(md.notes[static_cast<size_t>(i)], count);
    }
  }
  for (const instance& n : md.notes) md.longest = std::max<int64_t>(md.longest, static_cast<int64_t>(n.frames.size()));
  return md;
}

using volume_list = std::vector<volume_change>;

// The first change of `list` after sample t; `volume` gets the channel
// volume in force at t (127 before any change).
volume_list::const_iterator volume_from(const volume_list& list, int64_t t, int& volume) {
  auto it = std::upper_bound(list.begin(), list.end(), t, [](int64_t x, const volume_change& c) { return x < c.at; });
  volume = it == list.begin() ? 127 : std::prev(it)->value;
  return it;
}

// Calls f(t, term) for every sample of an instance at `velocity`.
template <class F>
void each_term(const model& md, const instance& n, int velocity, F f) {
  const volume_list& list = md.volumes[static_cast<size_t>(n.channel)];
  int volume = 0;
  auto it = volume_from(list, n.start, volume);
  for (size_t i = 0; i < n.frames.size(); ++i) {
    const int64_t t = n.start + static_cast<int64_t>(i);
    while (it != list.end() && it->at <= t) volume = (it++)->value;
    f(t, term(n.frames[i], velocity, volume));
  }
}

// Adds (sign 1) or takes away (-1) an instance's terms at `velocity` to the
// unwrapped dry sum, a stretch of constant channel volume at a time.
void add_terms(const model& md, const instance& n, int velocity, int sign, std::vector<int32_t>& dry) {
  const volume_list& list = md.volumes[static_cast<size_t>(n.channel)];
  int volume = 0;
  auto it = volume_from(list, n.start, volume);
  const auto size = static_cast<int64_t>(n.frames.size());
  int64_t i = 0;
  while (i < size) {
    const int64_t stop = it == list.end() ? size : std::min(size, it->at - n.start);
    const int16_t* f = n.frames.data() + i;
    int32_t* d = dry.data() + n.start + i;
    const int64_t m = stop - i;
    if (sign > 0) {
      for (int64_t j = 0; j < m; ++j) d[j] += term(f[j], velocity, volume);
    } else {
      for (int64_t j = 0; j < m; ++j) d[j] -= term(f[j], velocity, volume);
    }
    i = stop;
    if (it != list.end()) volume = (it++)->value;
  }
}

// The dry sum, unwrapped, of every instance at its note's velocity.
void dry_sum(const model& md, const std::vector<int>& velocity, std::vector<int32_t>& dry) {
  dry.assign(static_cast<size_t>(md.count), 0);
  for (const instance& n : md.notes) {
    const int v = n.note >= 0 && static_cast<size_t>(n.note) < velocity.size() ? velocity[static_cast<size_t>(n.note)] : n.velocity;
    add_terms(md, n, v, 1, dry);
  }
}

// The echo sum of each sample, from the dry sums as the history holds them
// (cut to 16 bits); unwrapped.
void echo_sum(const std::vector<int32_t>& dry, std::vector<int16_t>& history, std::vector<int32_t>& wet) {
  wet.resize(dry.size());
  history.resize(dry.size() + longest_tap);  // the first longest_tap stay 0
  int16_t* h = history.data() + longest_tap;
  for (size_t t = 0; t < dry.size(); ++t) h[t] = static_cast<int16_t>(dry[t]);
  for (size_t t = 0; t < dry.size(); ++t) wet[t] = h[t];
  for (const echo_tap& tap : echo_taps) {
    const int16_t* from = h - tap.delay;
    const int g = tap.gain;
    for (size_t t = 0; t < dry.size(); ++t) wet[t] += (from[t] * g) >> 8;
  }
}

// What the refill sends out for the echo sums: cut to 16 bits, shifted,
// doubled.
void output_of(const std::vector<int32_t>& wet, std::vector<int16_t>& out) {
  out.resize(wet.size());
  for (size_t t = 0; t < wet.size(); ++t) out[t] = static_cast<int16_t>((static_cast<int16_t>(wet[t]) >> 3) * 2);
}

std::vector<int> written_velocities(const model& md, size_t notes) {
  std::vector<int> v(notes, 0);
  for (const instance& n : md.notes) {
    if (n.note >= 0 && static_cast<size_t>(n.note) < notes) v[static_cast<size_t>(n.note)] = n.velocity;
  }
  return v;
}

// The K-weighted energy of an instance's echoed output at velocity 127.
double unit_energy(const model& md, const instance& n) {
  std::vector<double> dry(n.frames.size() + longest_tap + 1, 0.0);
  each_term(md, n, 127, [&](int64_t t, int x) { dry[static_cast<size_t>(t - n.start)] = x; });
  std::vector<double> wet(dry.size(), 0.0);
  for (size_t t = 0; t < dry.size(); ++t) {
    double sum = dry[t];
    for (const echo_tap& tap : echo_taps) {
      if (t >= static_cast<size_t>(tap.delay)) sum += dry[t - static_cast<size_t>(tap.delay)] * tap.gain / 256.0;
    }
    wet[t] = sum / 32768.0;
  }
  double energy = 0;
  for (double y : k_weighted(wet)) energy += y * y;
  return energy;
}

// A moment where a sum passes the ceiling: the loudest sample of a run.
struct overshoot {
  int64_t at;
  bool echo;     // the echo sum (else the dry sum)
  double excess;  // past the ceiling
  int sign;
};

std::vector<overshoot> find_overshoots(const std::vector<int32_t>& dry, const std::vector<int32_t>& wet) {
  std::vector<overshoot> out;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<int32_t>& x = kind ? wet : dry;
    int64_t last = -1000;
    for (size_t t = 0; t < x.size(); ++t) {
      const int a = std::abs(x[t]);
      if (a <= sum_limit) continue;
      const auto i = static_cast<int64_t>(t);
      if (!out.empty() && out.back().echo == (kind == 1) && i - last < 16) {
        if (a - sum_limit > out.back().excess) out.back() = {i, kind == 1, static_cast<double>(a - sum_limit), x[t] < 0 ? -1 : 1};
      } else {
        out.push_back({i, kind == 1, static_cast<double>(a - sum_limit), x[t] < 0 ? -1 : 1});
      }
      last = i;
    }
  }
  return out;
}

// What an instance gives to the dry sum at sample t (0 outside it).
double term_at(const model& md, const instance& n, int velocity, int64_t t) {
  if (t < n.start || t >= n.start + static_cast<int64_t>(n.frames.size())) return 0;
  int volume = 0;
  volume_from(md.volumes[static_cast<size_t>(n.channel)], t, volume);
  return term(n.frames[static_cast<size_t>(t - n.start)], velocity, volume);
}

// How much each note must give up, as a fraction of its velocity, for the
// sums to stay under the ceiling at every overshoot: at each, the notes that
// pushed that way share the excess in proportion to what they gave for
// their loudness (the least loudness lost for the excess removed).
// Notes already at their floor give nothing more; when only such notes
// pushed at an overshoot, `stuck` is set.
std::vector<double> cuts_for(const model& md, const std::vector<overshoot>& over, const std::vector<int>& velocity,
                             const std::vector<double>& energy, const std::vector<bool>& floored, bool& stuck) {
  std::vector<double> cut(velocity.size(), 0.0);
  const double margin = sum_limit * 0.0025;
  std::vector<double> gave(velocity.size(), 0.0);
  std::vector<size_t> touched;
  for (const overshoot& o : over) {
    const int64_t reach = md.longest + (o.echo ? longest_tap : 0);
    auto first = std::lower_bound(md.notes.begin(), md.notes.end(), o.at - reach,
                                  [](const instance& n, int64_t x) { return n.start < x; });
    touched.clear();
    for (auto it = first; it != md.notes.end() && it->start <= o.at; ++it) {
      if (it->note < 0) continue;
      const auto k = static_cast<size_t>(it->note);
      double a = term_at(md, *it, velocity[k], o.at);
      if (o.echo) {
        for (const echo_tap& tap : echo_taps) a += term_at(md, *it, velocity[k], o.at - tap.delay) * tap.gain / 256.0;
      }
      if (gave[k] == 0) touched.push_back(k);
      gave[k] += a * o.sign;
    }
    double weight = 0;
    for (size_t k : touched) {
      if (gave[k] > 0 && energy[k] > 0 && !floored[k]) weight += gave[k] * gave[k] / energy[k];
    }
    if (weight <= 0) stuck = true;
    for (size_t k : touched) {
      if (gave[k] > 0 && energy[k] > 0 && !floored[k] && weight > 0) {
        cut[k] = std::max(cut[k], (o.excess + margin) * gave[k] / energy[k] / weight);
      }
      gave[k] = 0;
    }
  }
  return cut;
}

// Each note's neighbours in its voice within smooth_quarters either side,
// with the share of a cut that reaches them (fading from 1 to 0 with
// distance). Drum voices have none: their hits may differ from hit to hit.
std::vector<std::vector<std::pair<size_t, double>>> voice_neighbours(const song_result& song) {
  const double reach = smooth_quarters * song_division;
  std::vector<std::vector<std::pair<size_t, double>>> out(song.notes.size());
  std::map<std::string, std::vector<size_t>> voices;
  for (size_t k = 0; k < song.notes.size(); ++k) {
    if (!song.notes[k].drum) voices[song.notes[k].voice].push_back(k);
  }
  for (auto& [name, list] : voices) {
    std::stable_sort(list.begin(), list.end(),
                     [&](size_t a, size_t b) { return song.notes[a].on < song.notes[b].on; });
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        const double d = song.notes[list[j]].on - song.notes[list[i]].on;
        if (d >= reach) break;
        out[list[i]].push_back({list[j], 1 - d / reach});
        out[list[j]].push_back({list[i], 1 - d / reach});
      }
    }
  }
  return out;
}

// The mean step, in dB, between the velocities of neighbouring notes of a
// pitched voice, against the written ones: how even the search left each
// part (drum hits may differ from hit to hit, as a drummer's do).
double unevenness(const song_result& song, const std::vector<int>& written, const std::vector<int>& played) {
  std::map<std::string, std::vector<std::pair<int, double>>> voices;
  for (size_t k = 0; k < song.notes.size(); ++k) {
    if (written[k] && played[k] && !song.notes[k].drum) {
      voices[song.notes[k].voice].push_back({song.notes[k].on, static_cast<double>(played[k]) / written[k]});
    }
  }
  double sum = 0;
  int steps = 0;
  for (auto& [name, list] : voices) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < list.size(); ++i, ++steps) sum += std::abs(20 * std::log10(list[i].second / list[i - 1].second));
  }
  return steps ? sum / steps : 0;
}

// How far the search bent the song's loudness over time: the short-term
// loudness of `now` against that of `before` (the written song scaled as a
// whole), the largest difference from the median difference, over the
// windows louder than -50 LUFS in both. LU.
double arc_change(const std::vector<int16_t>& before, const std::vector<int16_t>& now) {
  const std::vector<double> a = short_term_loudness(before), b = short_term_loudness(now);
  std::vector<double> diff;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] > -50 && b[i] > -50) diff.push_back(b[i] - a[i]);
  }
  if (diff.empty()) return 0;
  std::vector<double> sorted = diff;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  double worst = 0;
  for (double d : diff) worst = std::max(worst, std::abs(d - median));
  return worst;
}

// The search over one song's velocities. A state is a common gain on the
// written velocities and each note's share of it; the model plays a state
// and either finds it clean (no sum past the ceiling) or softens the notes
// that pushed past it.
struct search {
  const model& md;
  const std::vector<int>& written;       // each note's written velocity (0: never played)
  std::vector<double> energy127;          // K-weighted loudness of each note at velocity 127
  std::vector<std::vector<size_t>> played;  // each note's instances
  std::vector<std::vector<std::pair<size_t, double>>> neighbours;

  std::vector<int> summed;  // the velocities `dry` holds
  std::vector<int32_t> dry, wet;
  std::vector<int16_t> history, out;

  double gain = 1;
  std::vector<double> share;
  std::vector<int> velocity;
  std::vector<bool> softened;  // by the last call to soften

  search(const model& m, const std::vector<int>& w, const song_result& song)
      : md(m), written(w), energy127(w.size(), 0.0), played(w.size()), neighbours(voice_neighbours(song)),
        summed(w.size(), 0), share(w.size(), 1.0), velocity(w.size(), 0), softened(w.size(), false) {
    for (size_t i = 0; i < md.notes.size(); ++i) {
      const instance& n = md.notes[i];
      if (n.note < 0) continue;
      played[static_cast<size_t>(n.note)].push_back(i);
      energy127[static_cast<size_t>(n.note)] += unit_energy(md, n);
    }
  }

  size_t notes() const { return written.size(); }

  // Plays velocities `v`: the unwrapped sums follow. When most notes
  // changed, the dry sum is made afresh, else note by note.
  void play(const std::vector<int>& v) {
    size_t changed = 0;
    for (size_t k = 0; k < notes(); ++k) changed += v[k] != summed[k];
    if (dry.empty() || changed * 3 > notes()) {
      dry_sum(md, v, dry);
      summed = v;
    }
    for (size_t k = 0; k < notes(); ++k) {
      if (v[k] == summed[k]) continue;
      for (size_t i : played[k]) {
        if (summed[k]) add_terms(md, md.notes[i], summed[k], -1, dry);
        add_terms(md, md.notes[i], v[k], 1, dry);
      }
      summed[k] = v[k];
    }
    echo_sum(dry, history, wet);
  }

  // The largest whole-song gain (at most 1) under which the written song
  // keeps both sums under the ceiling, as far as scaling goes.
  double starting_gain() {
    play(written);
    double highest = 1;
    for (size_t t = 0; t < wet.size(); ++t) highest = std::max({highest, std::abs(1.0 * wet[t]), std::abs(1.0 * dry[t])});
    return std::min(1.0, 0.98 * sum_limit / highest);
  }

  // Plays the present state; its overshoots.
  std::vector<overshoot> play_state() {
    for (size_t k = 0; k < notes(); ++k) {
      velocity[k] =
          written[k] ? std::clamp(static_cast<int>(std::lround(written[k] * gain * share[k])), 1, 127) : 0;
    }
    play(velocity);
    return find_overshoots(dry, wet);
  }

  // The loudness of the output of the present sums.
  double loudness() {
    output_of(wet, out);
    return integrated_loudness(out);
  }

  // Softens the notes that pushed past the ceiling at `over` (each by at
  // least one velocity step, at most a quarter), and their neighbours by
  // the share of the cut that reaches them. False when an overshoot was
  // pushed only by notes at their floor.
  bool soften(const std::vector<overshoot>& over) {
    std::vector<double> energy(notes());
    std::vector<bool> floored(notes());
    for (size_t k = 0; k < notes(); ++k) {
      energy[k] = energy127[k] * velocity[k] * velocity[k] / (127.0 * 127.0);
      floored[k] = share[k] <= min_note_share;
    }
    bool stuck = false;
    const std::vector<double> cut = cuts_for(md, over, velocity, energy, floored, stuck);
    std::vector<double> spread = cut;
    for (size_t k = 0; k < notes(); ++k) {
      if (cut[k] <= 0) continue;
      for (const auto& [j, w] : neighbours[k]) spread[j] = std::max(spread[j], cut[k] * w);
    }
    for (size_t k = 0; k < notes(); ++k) {
      if (spread[k] <= 0 || !written[k]) continue;
      double s = share[k] * (1 - std::min(0.25, spread[k]));
      if (cut[k] > 0) s = std::min(s, (velocity[k] - 0.5 - 1e-9) / (written[k] * gain));
      share[k] = std::max(s, min_note_share);
      softened[k] = true;
    }
    return !stuck;
  }

  // Raises by lift_step every note not `frozen`, up to max_lift and 127.
  // False when none could rise.
  bool lift(const std::vector<bool>& frozen) {
    std::fill(softened.begin(), softened.end(), false);
    bool any = false;
    for (size_t k = 0; k < notes(); ++k) {
      if (frozen[k] || !written[k] || written[k] * gain * share[k] >= 127) continue;
      const double s = std::min(max_lift, share[k] * lift_step);
      any |= s > share[k];
      share[k] = s;
    }
    return any;
  }
};

}  // namespace

int tame_song(const std::string& text, const std::string& path,
              const std::map<std::string, song_instrument>& instruments, int64_t count, song_result& song,
              std::vector<double>& velocity_scale, tame_figures& figures) {
  const song_result first = compile_song(text, path, instruments);
  if (!first.error.empty()) return -1;
  const model md = play_events(first, count);
  const size_t notes = first.notes.size();
  const std::vector<int> written = written_velocities(md, notes);
  search s(md, written, first);

  // Start where the written song, scaled as a whole, just stays under the
  // ceiling. Raise the whole song a step at a time, softening after each
  // step the notes that pushed a sum past the ceiling, until the song is
  // clean again; when a step ends with an overshoot that only notes at
  // their floor pushed, or no louder, go back to the loudest clean state
  // and take smaller steps. Then lift the notes that never pushed past the
  // ceiling (the quieter passages) the same way, each lift freezing the
  // notes it had to soften.
  s.gain = s.starting_gain();
  s.play_state();
  s.loudness();
  const std::vector<int16_t> scaled = s.out;  // the written song scaled as a whole
  double best_lufs = -1e9, best_gain = s.gain, step = 1.06;
  std::vector<double> best_share = s.share;
  std::vector<int> best;
  bool lifting = false;
  std::vector<bool> frozen(notes, false);
  int round = 0;
  for (; round < max_rounds; ++round) {
    const std::vector<overshoot> over = s.play_state();
    bool back = false;
    if (over.empty()) {
      const double lufs = s.loudness();
      back = lufs <= best_lufs;  // the step softened more than it raised
      if (!back) {
        best_lufs = lufs;
        best = s.velocity;
        best_gain = s.gain;
        best_share = s.share;
        if (lifting ? !s.lift(frozen) : s.gain >= max_gain) break;
        if (!lifting) s.gain = std::min(max_gain, s.gain * step);
        continue;
      }
    } else {
      back = !s.soften(over);
    }
    if (!back) continue;
    if (best.empty()) {
      s.gain *= 0.97;  // nothing clean yet: lower the whole song
      continue;
    }
    if (lifting) {
      for (size_t k = 0; k < notes; ++k) frozen[k] = frozen[k] || s.softened[k];
    } else {
      step = std::sqrt(step);
      lifting = step < 1.004;
    }
    s.share = best_share;
    s.gain = best_gain;
    if (lifting) {
      if (!s.lift(frozen)) break;
    } else {
      s.gain = std::min(max_gain, best_gain * step);
    }
  }
  if (best.empty()) best = s.velocity;
  figures.rounds = round;
  figures.gain = best_gain;
  figures.lufs = best_lufs;
  figures.unmodelled = md.unmodelled;
  figures.unevenness = unevenness(first, written, best);
  s.play(best);
  s.loudness();
  figures.arc = arc_change(scaled, s.out);
  figures.softened = 0;
  velocity_scale.assign(notes, best_gain);  // notes the count never reaches: the common gain
  for (size_t k = 0; k < notes; ++k) {
    if (!written[k]) continue;
    velocity_scale[k] = static_cast<double>(best[k]) / written[k];
    figures.softened += best[k] < std::lround(written[k] * best_gain);
  }
  song = compile_song(text, path, instruments, &velocity_scale);
  return song.error.empty() ? 0 : -1;
}

int render_compiled(const song_result& song, int64_t count, std::vector<int16_t>& out, render_stats& stats) {
  zu_packres res{};
  res.size = static_cast<uint32_t>(song.midi.size());
  res.raw = static_cast<uint8_t*>(std::malloc(song.midi.size()));
  if (!res.raw) return -3;
  std::memcpy(res.raw, song.midi.data(), song.midi.size());
  const int result = render_song(&res, count, {}, out, &stats);
  freeres(&res);  // the sequencer keeps its own copy
  return result;
}

std::vector<int16_t> model_output(const song_result& song, int64_t count, int* unmodelled) {
  const model md = play_events(song, count);
  if (unmodelled) *unmodelled = md.unmodelled;
  std::vector<int32_t> dry, wet;
  std::vector<int16_t> history;
  dry_sum(md, written_velocities(md, song.notes.size()), dry);
  echo_sum(dry, history, wet);
  std::vector<int16_t> out;
  output_of(wet, out);
  return out;
}

}  // namespace songc
