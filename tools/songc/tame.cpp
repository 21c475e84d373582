// tools/songc/tame.cpp - the note-by-note model of the synthesizer and the
// velocity search.
#include "tools/songc/tame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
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

// What each group gave, in the direction of the excess, to the sum at each
// overshoot; per overshoot, the groups' sums (unordered, only those > 0).
std::vector<std::vector<std::pair<int, double>>> group_pushes(const model& md, const std::vector<overshoot>& over,
                                                              const std::vector<int>& velocity,
                                                              const std::vector<int>& group, int groups) {
  std::vector<std::vector<std::pair<int, double>>> out;
  std::vector<double> gave(static_cast<size_t>(groups), 0.0);
  std::vector<int> touched;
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
      const auto gi = static_cast<size_t>(group[k]);
      if (gave[gi] == 0) touched.push_back(group[k]);
      gave[gi] += a * o.sign;
    }
    out.emplace_back();
    for (int gi : touched) {
      if (gave[static_cast<size_t>(gi)] > 0) out.back().push_back({gi, gave[static_cast<size_t>(gi)]});
      gave[static_cast<size_t>(gi)] = 0;
    }
  }
  return out;
}

// The shaping of one song. A state is the common gain on the written
// velocities and one share of it for each part in each phrase; the model
// plays a state and either finds it clean (no sum past the ceiling) or
// takes the part that pushed hardest at each overshoot down for its whole
// phrase.
struct search {
  const model& md;
  const song_result& song;
  const std::vector<int>& written;  // each note's written velocity (0: never played)
  std::vector<int> group;           // each note's part-in-a-phrase
  int groups = 0;
  std::vector<double> group_energy;  // K-weighted loudness of each group at velocity 127
  std::vector<std::vector<size_t>> played;  // each note's instances

  std::vector<int> summed;  // the velocities `dry` holds
  std::vector<int32_t> dry, wet;
  std::vector<int16_t> history, out;

  double gain = 1;
  std::vector<double> share;  // per group
  std::vector<int> velocity;

  search(const model& m, const std::vector<int>& w, const song_result& s)
      : md(m), song(s), written(w), group(w.size(), 0), played(w.size()), summed(w.size(), 0), velocity(w.size(), 0) {
    std::map<std::pair<std::string, int>, int> index;
    for (size_t k = 0; k < w.size(); ++k) {
      const auto key = std::make_pair(s.notes[k].voice, s.notes[k].phrase);
      auto it = index.find(key);
      if (it == index.end()) it = index.emplace(key, groups++).first;
      group[k] = it->second;
    }
    share.assign(static_cast<size_t>(groups), 1.0);
    group_energy.assign(static_cast<size_t>(groups), 0.0);
    for (size_t i = 0; i < md.notes.size(); ++i) {
      const instance& n = md.notes[i];
      if (n.note < 0) continue;
      played[static_cast<size_t>(n.note)].push_back(i);
      group_energy[static_cast<size_t>(group[static_cast<size_t>(n.note)])] += unit_energy(md, n);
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

  // The largest whole-song gain (at most max_gain) under which the written
  // song keeps both sums under the ceiling.
  double starting_gain() {
    play(written);
    double highest = 1;
    for (size_t t = 0; t < wet.size(); ++t) highest = std::max({highest, std::abs(1.0 * wet[t]), std::abs(1.0 * dry[t])});
    return std::min(max_gain, 0.995 * sum_limit / highest);
  }

  // Plays the present state; its overshoots.
  std::vector<overshoot> play_state() {
    for (size_t k = 0; k < notes(); ++k) {
      const double s = share[static_cast<size_t>(group[k])];
      velocity[k] = written[k] ? std::clamp(static_cast<int>(std::lround(written[k] * gain * s)), 1, 127) : 0;
    }
    play(velocity);
    return find_overshoots(dry, wet);
  }

  // The output of the present sums and its loudness.
  double loudness() {
    output_of(wet, out);
    return integrated_loudness(out);
  }

  // Takes down, at each overshoot, the group that pushed past the ceiling
  // for the least loudness (the most push for its energy) and can still go
  // down, by what the excess asks (between min_cut_db and max_cut_db).
  // False when an overshoot was pushed only by groups at their floor.
  bool cut(const std::vector<overshoot>& over, std::string& why) {
    const auto pushes = group_pushes(md, over, velocity, group, groups);
    std::vector<double> wanted(static_cast<size_t>(groups), 1.0);
    bool any = false;
    for (size_t i = 0; i < over.size(); ++i) {
      int pick = -1;
      double best = 0, gave = 0;
      for (const auto& [gi, a] : pushes[i]) {
        const auto g = static_cast<size_t>(gi);
        if (share[g] <= min_group_share + 1e-9 || group_energy[g] <= 0) continue;
        const double s = share[g] * gain;
        const double merit = a * a / (group_energy[g] * s * s);
        if (merit > best) {
          best = merit;
          pick = gi;
          gave = a;
        }
      }
      if (pick < 0) {
        // Name the parts that pushed there, loudest push first.
        std::vector<std::pair<double, std::string>> who;
        for (const auto& [gi, a] : pushes[i]) {
          for (size_t k = 0; k < notes(); ++k) {
            if (group[k] == gi) {
              who.push_back({a, song.notes[k].voice});
              break;
            }
          }
        }
        std::sort(who.rbegin(), who.rend());
        char at[96];
        const int64_t pass = static_cast<int64_t>(song.ticks) * song.samples_per_tick;
        const int64_t tick = pass > 0 ? (over[i].at % pass) / std::max(1, song.samples_per_tick) : 0;
        std::snprintf(at, sizeof at, "the %s sum at %.2f s (bar %d), pushed by parts at their floor:",
                      over[i].echo ? "echo" : "dry", static_cast<double>(over[i].at) / 22050.0,
                      static_cast<int>(tick / std::max(1, song.bar_ticks)) + 1);
        why = at;
        for (size_t j = 0; j < who.size() && j < 4; ++j) why += " " + who[j].second;
        return false;
      }
      const double factor = std::clamp(1 - (over[i].excess + sum_limit * 0.0025) / gave, std::pow(10.0, -max_cut_db / 20),
                                       std::pow(10.0, -min_cut_db / 20));
      wanted[static_cast<size_t>(pick)] = std::min(wanted[static_cast<size_t>(pick)], factor);
      any = true;
    }
    for (size_t g = 0; g < static_cast<size_t>(groups); ++g) {
      if (wanted[g] < 1) share[g] = std::max(min_group_share, share[g] * wanted[g]);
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
  // ceiling. Raise the whole song a step at a time; after each step, take
  // down the parts that pushed a sum past the ceiling, phrase by phrase,
  // until the song is clean again. A clean state that keeps every gate
  // (song.h) and the written song's arc is kept when it is the loudest yet
  // and passed through when not; one that breaks a gate, or an overshoot
  // only parts at their floor pushed, sends the search back to the loudest
  // state with a smaller step.
  s.gain = s.starting_gain();
  // SONGC_PEAKS: where the written song would pass the ceiling 4 dB above
  // the gain that wraps nothing, and which parts push there (their share of
  // the pushes): the places to revoice.
  if (std::getenv("SONGC_PEAKS")) {
    const double g0 = s.gain;
    s.gain = g0 * 1.6;
    const std::vector<overshoot> over = s.play_state();
    const auto pushes = group_pushes(md, over, s.velocity, s.group, s.groups);
    std::map<std::string, double> by_voice;
    std::map<int, int> by_bar;
    int echo = 0;
    for (size_t i = 0; i < over.size(); ++i) {
      echo += over[i].echo;
      const int64_t pass = static_cast<int64_t>(first.ticks) * first.samples_per_tick;
      by_bar[static_cast<int>((over[i].at % pass) / first.samples_per_tick / first.bar_ticks) + 1]++;
      double tot = 0;
      for (const auto& pr : pushes[i]) tot += pr.second;
      for (const auto& [gi, a] : pushes[i]) {
        for (size_t k = 0; k < notes; ++k) if (s.group[k] == gi) { by_voice[first.notes[k].voice] += a / tot; break; }
      }
    }
    std::fprintf(stderr, "%s: %zu moments past the ceiling at +4 dB (%d of the echo sum), pushed by", path.c_str(),
                 over.size(), echo);
    for (auto& [v, x] : by_voice) std::fprintf(stderr, " %s %.0f%%", v.c_str(), 100 * x / static_cast<double>(std::max<size_t>(1, over.size())));
    std::fprintf(stderr, "\n  bars of the pass (how many moments):");
    for (auto& [b, n] : by_bar) std::fprintf(stderr, " %d:%d", b, n);
    std::fprintf(stderr, "\n");
    s.gain = g0;
  }
  s.play_state();
  const double start_lufs = s.loudness();
  const std::vector<int16_t> scaled = s.out;  // the written song scaled as a whole
  double best_lufs = start_lufs, best_gain = s.gain, step_db = 0.5;
  std::vector<double> best_share = s.share;
  int round = 0;
  s.gain = std::min(max_gain, best_gain * std::pow(10.0, step_db / 20));
  for (; round < max_rounds && s.gain > best_gain; ++round) {
    const std::vector<overshoot> over = s.play_state();
    bool back = false;
    if (over.empty()) {
      const double lufs = s.loudness();
      const gate_figures g = measure_gates(first, s.velocity);
      int arc_at = 0;
      const double arc = arc_deviation(scaled, s.out, &arc_at);
      // A little inside the limit: the check measures the first two minutes,
      // the search all it hears (a pass and its loop point when longer).
      back = !gates_pass(g) || arc > max_arc_lu - 0.1;
      char why[160];
      if (!gates_pass(g)) std::snprintf(why, sizeof why, "a gate at %s", g.worst.c_str());
      else std::snprintf(why, sizeof why, "the arc, %.1f LU at %d s", arc, arc_at);
      if (back) figures.stop = why;
      if (!back) {
        // A clean state no louder than the best (its cuts cost more than
        // the step gave) is passed through: the next steps may gain more.
        if (lufs > best_lufs) {
          best_lufs = lufs;
          best_gain = s.gain;
          best_share = s.share;
        }
        if (s.gain >= max_gain) break;
        s.gain = std::min(max_gain, s.gain * std::pow(10.0, step_db / 20));
        continue;
      }
    } else {
      back = !s.cut(over, figures.stop);
    }
    if (!back) continue;
    step_db /= 2;
    if (step_db < 0.05) break;
    s.share = best_share;
    s.gain = std::min(max_gain, best_gain * std::pow(10.0, step_db / 20));
  }
  figures.rounds = round;
  figures.gain = best_gain;
  figures.start_gain = s.starting_gain();
  figures.start_lufs = start_lufs;
  figures.lufs = best_lufs;
  figures.unmodelled = md.unmodelled;
  figures.shaped = 0;
  for (double x : best_share) figures.shaped += x < 1;
  figures.groups = static_cast<int>(best_share.size());
  // Every note, heard in the count or not, gets its part's share in its
  // phrase: a phrase the count cuts short keeps one ratio.
  velocity_scale.assign(notes, best_gain);
  for (size_t k = 0; k < notes; ++k) velocity_scale[k] = best_gain * best_share[static_cast<size_t>(s.group[k])];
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
