// talvex-mixcheck - how the effects of real play meet the music: replays
// every level's stored solution, collects the sounds the game would play,
// mixes them with the level's song as the refill does, and counts what the
// output stage does with a sum past its range.
//
//   talvex-mixcheck --pack talvex.pak --levels DIR [--out FILE]
//
// The refill adds the music and every effect voice into one 16-bit block
// (wrap-around), then doubles it with saturation (audio/output.cpp). So a
// mixed sum beyond +-16383 is clipped flat at the output, and one beyond
// +-32767 wraps round before the doubling. The music and the effects are
// rendered apart, through the game's own sequencer, synthesizer and voice
// mixer, and added in 32 bits: the true sum, whose 16-bit cut is what the
// refill holds.
//
// A play: the level's song starts one second before the first world step
// (the ready screen starts it during its last second); a world step lasts
// 16.6 ms, as the gameplay screen runs them. A stored tap is the player
// picking the rope (snd_SelectRope, 0.4 s before) and pressing the
// scissors at the tap's step (snd_Cut_Rope); contacts and the pots play
// through the physics sound hook at their volumes. At the outcome the game
// silences the music, so the play ends there. Besides the play as stored,
// its effects are laid over the song at every half second of the first two
// minutes: how likely clipping is when a player takes their time.
//
// Prints one line a level and the totals; with --out, writes them there too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/song.h"
#include "audio/voices.h"
#include "gfx/image.h"
#include "pack/registry.h"
#include "physics/sim.h"
#include "physics/sound.h"
#include "world/catalogue.h"
#include "world/level_text.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int rate = 22050;
constexpr int level_songs = 4;        // as the gameplay screen picks them
constexpr double step_seconds = 0.0166;  // a world step of the gameplay screen
constexpr double song_lead = 1.0;      // the song's start before step 0, s
constexpr double select_lead = 0.4;    // picking a rope before its cut, s
constexpr int max_steps = 3600;
constexpr int clip_limit = 16383;      // beyond this the doubling saturates

struct sound_event {
  zu_packres* sample;
  int32_t volume;
  int64_t at;  // output samples from step 0
};

struct hook_state {
  std::vector<sound_event>* events;
  int64_t at;
};

void record_sound(zu_packres* sample, fixed volume, void* user) {
  auto* h = static_cast<hook_state*>(user);
  if (!sample) return;
  h->events->push_back({sample, volume > fixed_one ? fixed_one : volume, h->at});
}

int64_t step_sample(int step) { return static_cast<int64_t>(step * step_seconds * rate + 0.5); }

// The sounds of one level's stored solution; the samples of its play in
// *length. False when the level does not load.
bool play_solution(const lf_level& level, std::vector<sound_event>& events, int64_t& length, int& outcome) {
  const byte_block bytes = lf_compile(level);
  if (sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return false;
  zu_packres* cut = getres(type_samp, "snd_Cut_Rope");
  zu_packres* select = getres(type_samp, "snd_SelectRope");
  hook_state h{&events, 0};
  physics_set_sound_hook(record_sound, &h);
  std::vector<lf_tap> taps = level.solution;
  std::stable_sort(taps.begin(), taps.end(), [](const lf_tap& a, const lf_tap& b) { return a.step < b.step; });
  size_t next = 0;
  int step = 0;
  for (; step < max_steps && level_outcome == 0; ++step) {
    h.at = step_sample(step);
    for (; next < taps.size() && taps[next].step == step; ++next) {
      if (sim_cut_tap(taps[next].x, taps[next].y) < 0) continue;
      const int64_t pick = h.at - static_cast<int64_t>(select_lead * rate);
      if (select) events.push_back({select, fixed_one, std::max<int64_t>(0, pick)});
      if (cut) events.push_back({cut, fixed_one, h.at});
    }
    sim_step();
  }
  physics_set_sound_hook(nullptr, nullptr);
  outcome = level_outcome;
  length = step_sample(step);
  std::stable_sort(events.begin(), events.end(),
                   [](const sound_event& a, const sound_event& b) { return a.at < b.at; });
  return true;
}

// The effects alone, as the voice mixer sums them (before the doubling),
// and how many of them sound at each sample.
void render_effects(const std::vector<sound_event>& events, int64_t length, std::vector<int16_t>& out,
                    std::vector<uint8_t>& sounding) {
  zu_voices_reset();
  zu_sfx_enable(1);
  out.assign(static_cast<size_t>(length), 0);
  sounding.assign(static_cast<size_t>(length), 0);
  for (const sound_event& e : events) {
    const auto* s = static_cast<const zu_sample*>(getobject(e.sample));
    const int64_t end = std::min<int64_t>(length, e.at + (s ? s->frames() : 0));
    for (int64_t t = e.at; t < end; ++t) ++sounding[static_cast<size_t>(t)];
  }
  size_t next = 0;
  int64_t done = 0;
  while (done < length) {
    while (next < events.size() && events[next].at <= done) {
      zu_samp_play_ex(events[next].sample, events[next].volume, fixed_one);
      ++next;
    }
    int64_t n = std::min<int64_t>(2048, length - done);
    if (next < events.size()) n = std::min(n, events[next].at - done);
    zu_voices_mix(out.data() + done, static_cast<int>(n));
    done += n;
  }
}

// A song as the synthesizer adds it into the block (before the doubling).
void render_music(zu_packres* song, int64_t length, std::vector<int16_t>& out) {
  out.assign(static_cast<size_t>(length), 0);
  zu_midi_reset();
  zu_music_volume(65536);
  if (zu_midi_play(song) != 0) return;
  for (int64_t done = 0; done < length; done += 2048) {
    zu_midi_render(static_cast<int>(std::min<int64_t>(2048, length - done)), out.data() + done);
  }
}

struct mix_figures {
  int64_t clipped = 0;   // samples flattened by the doubling
  int64_t wrapped = 0;   // samples whose sum wrapped round before it
  int64_t together = 0;  // of the clipped, those where two effects or more sound
  int64_t alone = 0;     // samples that clip with the effects alone (no music)
  int events = 0;        // sound events that meet a clipped sample
  int peak = 0;          // the largest |sum| before the doubling
};

// The effects laid over the music from sample `offset` of the song.
mix_figures mix(const std::vector<int16_t>& music, int64_t offset, const std::vector<int16_t>& fx,
                const std::vector<uint8_t>& sounding, const std::vector<sound_event>& events,
                const std::vector<int64_t>& ends) {
  mix_figures f;
  std::vector<int64_t> clipped_at;
  for (size_t t = 0; t < fx.size(); ++t) {
    if (fx[t] == 0) continue;
    const int sum = music[static_cast<size_t>(offset) + t] + fx[t];
    const int a = std::abs(sum);
    f.peak = std::max(f.peak, a);
    if (std::abs(static_cast<int>(fx[t])) > clip_limit) ++f.alone;
    if (sum > clip_limit || sum < -clip_limit - 1) {
      ++f.clipped;
      f.wrapped += sum > 32767 || sum < -32768;
      f.together += sounding[t] >= 2;
      clipped_at.push_back(static_cast<int64_t>(t));
    }
  }
  for (size_t i = 0; i < events.size(); ++i) {
    auto it = std::lower_bound(clipped_at.begin(), clipped_at.end(), events[i].at);
    f.events += it != clipped_at.end() && *it < ends[i];
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pack_path, levels_dir, out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pack" && i + 1 < argc) pack_path = argv[++i];
    else if (a == "--levels" && i + 1 < argc) levels_dir = argv[++i];
    else if (a == "--out" && i + 1 < argc) out_path = argv[++i];
    else {
      std::fprintf(stderr, "usage: talvex-mixcheck --pack FILE --levels DIR [--out FILE]\n");
      return 2;
    }
  }
  if (pack_path.empty() || levels_dir.empty()) {
    std::fprintf(stderr, "usage: talvex-mixcheck --pack FILE --levels DIR [--out FILE]\n");
    return 2;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(levels_dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
        std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' && e.path().extension() == ".txt")
      files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());

  auto* registry = new zu_packsystem();
  registry->addtype(type_imag, dax_tex_load, dax_tex_unload);
  registry->addtype(type_samp, zu_samp_load, zu_samp_unload);
  registry->addtype(type_midi, nullptr, nullptr);
  registry->addtype(type_scrp, nullptr, nullptr);
  registry->addtype(type_ooid, nullptr, nullptr);
  if (registry->addpack(pack_path.c_str()) != 0) {
    std::fprintf(stderr, "talvex-mixcheck: cannot open pack %s\n", pack_path.c_str());
    delete registry;
    return 1;
  }
  g_registry = registry;
  registry->loadall();
  build_catalogue();
  zu_midi_loadmap(getres(type_scrp, "midimap_default"));

  // Each level song once: two minutes, and as long again for the plays
  // laid over its end.
  const int64_t sweep = 120LL * rate;
  std::vector<std::vector<int16_t>> songs(level_songs);
  for (int k = 0; k < level_songs; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "Music_%d", k + 1);
    zu_packres* song = getres(type_midi, name);
    if (!song) {
      std::fprintf(stderr, "talvex-mixcheck: no song %s in the pack\n", name);
      return 1;
    }
    render_music(song, sweep + static_cast<int64_t>(max_steps * step_seconds * rate) + rate, songs[k]);
  }

  std::string report;
  char line[1024];
  report += "# the level songs' peaks before the doubling:";
  for (int k = 0; k < level_songs; ++k) {
    int peak = 0;
    for (int16_t v : songs[static_cast<size_t>(k)]) peak = std::max(peak, std::abs(static_cast<int>(v)));
    std::snprintf(line, sizeof line, " Music_%d %d", k + 1, peak);
    report += line;
  }
  report += "\n";
  std::snprintf(line, sizeof line,
                "# Effects of each level's stored solution over its song, mixed as the refill does: the\n"
                "# effects, samples clipped by the output's doubling (sum beyond +-16383 before it), of\n"
                "# those wrapped round (beyond +-32767), and where two effects or more sound together,\n"
                "# effect events meeting a clipped sample, the largest sum; then the same effects laid\n"
                "# over the song at every half second of two minutes: offsets with any clipped sample,\n"
                "# and the clipped samples of all offsets.\n"
                "%-24s %6s %8s %7s %8s %6s %6s %10s %9s\n",
                "level", "sounds", "clipped", "wrapped", "together", "events", "peak", "offsets", "sweep");
  report += line;
  mix_figures total;
  int total_sounds = 0, played = 0;
  int64_t offsets = 0, offsets_clipping = 0, sweep_clipped = 0, alone = 0;
  for (const std::string& path : files) {
    byte_block text;
    lf_level level;
    std::string error;
    if (!read_file(path, text) || !lf_parse(std::string(text.begin(), text.end()), level, error)) {
      std::fprintf(stderr, "talvex-mixcheck: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    const int number = std::atoi(fs::path(path).filename().string().c_str());
    std::vector<sound_event> events;
    int64_t length = 0;
    int outcome = 0;
    if (!play_solution(level, events, length, outcome)) {
      std::fprintf(stderr, "talvex-mixcheck: %s does not load\n", path.c_str());
      return 1;
    }
    std::vector<int16_t> fx;
    std::vector<uint8_t> sounding;
    render_effects(events, length, fx, sounding);
    std::vector<int64_t> ends;
    for (const sound_event& e : events) {
      const auto* s = static_cast<const zu_sample*>(getobject(e.sample));
      ends.push_back(std::min<int64_t>(length, e.at + (s ? s->frames() : 0)));
    }
    const std::vector<int16_t>& music = songs[static_cast<size_t>((number - 1) % level_songs)];
    const mix_figures f = mix(music, static_cast<int64_t>(song_lead * rate), fx, sounding, events, ends);
    int clipping = 0, n = 0;
    int64_t clipped = 0;
    for (int64_t off = 0; off < sweep; off += rate / 2, ++n) {
      const mix_figures g = mix(music, off, fx, sounding, events, ends);
      clipping += g.clipped > 0;
      clipped += g.clipped;
    }
    char offs[32];
    std::snprintf(offs, sizeof offs, "%d/%d", clipping, n);
    std::snprintf(line, sizeof line, "%-24s %6zu %8lld %7lld %8lld %6d %6d %10s %9lld%s\n",
                  fs::path(path).stem().string().c_str(), events.size(), static_cast<long long>(f.clipped),
                  static_cast<long long>(f.wrapped), static_cast<long long>(f.together), f.events, f.peak, offs,
                  static_cast<long long>(clipped), outcome == 1 ? "" : "  (not won)");
    report += line;
    total.clipped += f.clipped;
    total.wrapped += f.wrapped;
    total.together += f.together;
    total.events += f.events;
    total.peak = std::max(total.peak, f.peak);
    total_sounds += static_cast<int>(events.size());
    alone += f.alone;
    offsets += n;
    offsets_clipping += clipping;
    sweep_clipped += clipped;
    ++played;
  }
  std::snprintf(line, sizeof line,
                "%-24s %6d %8lld %7lld %8lld %6d %6d %5lld/%-5lld %9lld\n"
                "# %d levels; samples that clip with the effects alone, no music: %lld\n",
                "all", total_sounds, static_cast<long long>(total.clipped), static_cast<long long>(total.wrapped),
                static_cast<long long>(total.together), total.events, total.peak,
                static_cast<long long>(offsets_clipping), static_cast<long long>(offsets),
                static_cast<long long>(sweep_clipped), played, static_cast<long long>(alone));
  report += line;
  std::fputs(report.c_str(), stdout);

  zu_voices_reset();
  zu_midi_reset();
  clear_world();
  g_registry = nullptr;
  build_catalogue();  // drop the handles into the pack before it closes
  delete registry;
  if (!out_path.empty()) {
    FILE* f = std::fopen(out_path.c_str(), "w");
    if (!f || std::fputs(report.c_str(), f) < 0 || std::fclose(f) != 0) {
      std::fprintf(stderr, "talvex-mixcheck: cannot write %s\n", out_path.c_str());
      return 1;
    }
  }
  return 0;
}
