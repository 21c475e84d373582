// talvex-songc - compiles songs written in the game's notation into
// single-track MIDI files, and checks how they sound through the game's own
// sequencer and synthesizer.
//
//   talvex-songc --map MAPSCRIPT --sounds RECIPEDIR --res RESDIR
//                [--mid DIR] [--as-written]
//                [--check SECONDS [--wav DIR [--effect RECIPE]...]] SONG.txt...
//
// Each SONG.txt becomes RESDIR/SONG.MIDI (and DIR/SONG.mid; with
// --as-written only DIR/SONG.mid). Instruments are
// named as in the map script; their recorded pitches come from their recipes.
// Every song's notes are checked against the synthesizer's pitch steps: at
// most 5 % of them more than 5 cents off, none more than 12 semitones from
// its sample's recorded pitch, none below 41 Hz.
// --check first shapes each song's parts, phrase by phrase, for the loudest
// song that wraps no sum and keeps the gates of song.h (tools/songc/tame.h),
// then plays each song for SECONDS (or for a
// pass and 5 s more, when a pass is longer, so that its loop point is heard)
// through the instrument samples in RESDIR, as the game plays it, and fails
// when any synthesizer sum wraps around 16 bits, any output sample reaches
// the 16-bit limits, the song is quieter than min_song_lufs (song.h)
// integrated over SECONDS, or more than a quarter of its energy lies below
// 80 Hz, or breaks a gate against the song as written (song.h), or dips
// more than max_loop_dip_db at a loop point. --as-written leaves every
// velocity as written and fails on none of these (for comparing by ear:
// the figures are still printed). With SONGC_PEAKS set, the shaping names
// the bars where each song's peaks gather and the parts that push there. --wav also writes SECONDS of each song to DIR/SONG.wav and the
// figures of every song, and of every effect named with --effect (as the
// game mixes it alone), to DIR/loudness.txt.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/audio.h"
#include "audio/output.h"
#include "audio/render.h"
#include "audio/sample.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/platform.h"
#include "audio/synth.h"
#include "tools/songc/measure.h"
#include "tools/songc/song.h"
#include "tools/songc/tame.h"

namespace fs = std::filesystem;
using namespace songc;

namespace {

std::string slurp(const std::string& path) {
  byte_block b;
  if (!read_file(path, b)) {
    std::fprintf(stderr, "talvex-songc: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(b.begin(), b.end());
}

struct compiled_song {
  std::string name;
  std::string path, text;
  song_result result;
  pitch_figures pitch;
  std::vector<double> velocity_scale;  // one a note; 1 until the peaks are tamed
  tame_figures tame;
  int tamed = 0;  // tame_song's result
  gate_figures gates;
};

// The pitch checks of one song; prints what fails. Returns the failures.
int pitch_failures(const compiled_song& c) {
  const pitch_figures& p = c.pitch;
  int failures = 0;
  if (p.notes > 0 && p.off > max_off_share * p.notes) {
    std::fprintf(stderr, "talvex-songc: %s: %d of %d notes are more than 5 cents off\n", c.name.c_str(), p.off,
                 p.notes);
    ++failures;
  }
  if (p.most_transposed > max_transposition) {
    std::fprintf(stderr, "talvex-songc: %s: voice %s plays a note %d semitones from its sample's pitch\n",
                 c.name.c_str(), p.most_transposed_voice.c_str(), p.most_transposed);
    ++failures;
  }
  if (p.notes > 0 && p.lowest_hz < min_note_hz) {
    std::fprintf(stderr, "talvex-songc: %s: a note at %.1f Hz\n", c.name.c_str(), p.lowest_hz);
    ++failures;
  }
  return failures;
}

struct song_figures {
  std::string name;
  int peak = 0;
  double lufs = 0, low_share = 0;
  double arc = 0;       // the short-term loudness against the written song's, LU
  int arc_at = 0;       // where it strays most, s
  double loop_dip = 0;  // the deepest momentary dip at a loop point below the median, dB
  gate_figures gates;
  render_stats stats{};
  pitch_figures pitch;
  tame_figures tame;
};

struct effect_figures {
  std::string name;
  int peak = 0;
  double momentary = 0, above_300 = 0, above_1k = 0;
  size_t clicks = 0;
};

// A pack with what the game's music needs: the instrument samples from
// res_dir, the map script as "midimap_default" and the songs. Written to a
// temporary file (its path in `path`). 0, or -1 after saying why.
int build_check_pack(const std::vector<compiled_song>& songs, const std::vector<map_binding>& map,
                     const std::vector<std::string>& effects, const std::string& map_path,
                     const std::string& res_dir, std::string& path) {
  pack_builder pack;
  pack.header("talvex-songc check");
  byte_block bytes;
  for (const map_binding& b : map) {
    if (!read_file(res_dir + "/" + b.sample + ".SAMP", bytes)) {
      std::fprintf(stderr, "talvex-songc: no sample %s in %s\n", b.sample.c_str(), res_dir.c_str());
      return -1;
    }
    pack.add(type_samp, b.sample, bytes);
  }
  for (const std::string& e : effects) {
    if (!read_file(res_dir + "/" + e + ".SAMP", bytes)) {
      std::fprintf(stderr, "talvex-songc: no sample %s in %s\n", e.c_str(), res_dir.c_str());
      return -1;
    }
    pack.add(type_samp, e, bytes);
  }
  if (!read_file(map_path, bytes)) {
    std::fprintf(stderr, "talvex-songc: cannot read %s\n", map_path.c_str());
    return -1;
  }
  pack.add(type_scrp, "midimap_default", bytes);
  for (const compiled_song& c : songs) pack.add(type_midi, c.name, c.result.midi);
  char name[] = "/tmp/talvex_songc_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    std::fprintf(stderr, "talvex-songc: cannot make a temporary file\n");
    return -1;
  }
  close(fd);
  path = name;
  if (pack.save(path) != 0) {
    std::fprintf(stderr, "talvex-songc: cannot write %s\n", path.c_str());
    return -1;
  }
  return 0;
}

// How long a song is played to check it: `count` samples, or more when one
// pass is longer, so that the loop point is heard too (where the last notes
// of a pass ring into the first of the next).
int64_t heard_samples(const song_result& r, int64_t count) {
  return std::max(count, static_cast<int64_t>(r.ticks) * r.samples_per_tick + 5 * audio_rate);
}

// Plays one song, shaped (or as written), and prints its figures: size,
// pass length, the common gain, the gates against the song as written,
// output peak, loudness, low end, wrapped synthesizer sums and output
// samples at the limits, the arc and the loop points; the loudness, low
// end and arc are of the first `count` samples, the peak, wraps, limits and
// loop points of all heard_samples. Adds its figures to `report` and writes
// its first `count` samples to wav_dir (when given). Returns the number of
// limits it fails; as written, only a song that does not play fails.
int check_song(compiled_song& c, int64_t count, bool as_written, const std::map<std::string, song_instrument>& instruments,
               const std::string& wav_dir, std::vector<song_figures>& report) {
  if (c.tamed != 0) {
    std::fprintf(stderr, "talvex-songc: %s does not compile with its parts shaped\n", c.name.c_str());
    return 1;
  }
  if (c.tame.unmodelled > 0) {
    std::fprintf(stderr, "talvex-songc: %s: %d notes strike a key still held; the model cannot follow them\n",
                 c.name.c_str(), c.tame.unmodelled);
  }
  const song_result written = compile_song(c.text, c.path, instruments);
  c.gates = measure_gates(written, midi_velocities(written, c.result.midi));
  std::vector<int16_t> out, reference;
  render_stats stats{}, reference_stats{};
  const int64_t heard = heard_samples(c.result, count);
  if (render_compiled(c.result, heard, out, stats) != 0) {
    std::printf("%-12s does not play\n", c.name.c_str());
    return 1;
  }
  // The written song scaled as a whole so that it wraps nothing: the arc
  // the shaped song must follow.
  double scale = as_written ? 1.0 : c.tame.start_gain;
  for (int tries = 0; tries < 40; ++tries, scale *= 0.95) {
    const std::vector<double> uniform(written.notes.size(), scale);
    const song_result r = compile_song(c.text, c.path, instruments, &uniform);
    reference_stats = {};
    if (render_compiled(r, count, reference, reference_stats) != 0) break;
    if (reference_stats.synth_wraps == 0 && reference_stats.limit_hits == 0) break;
  }
  int failures = 0;
  song_figures f;
  f.name = c.name;
  f.stats = stats;
  f.pitch = c.pitch;
  f.tame = c.tame;
  f.gates = c.gates;
  for (int16_t v : out) f.peak = std::max(f.peak, std::abs(static_cast<int>(v)));
  const int64_t pass = static_cast<int64_t>(c.result.ticks) * c.result.samples_per_tick;
  for (int64_t at = pass; pass > 0 && at < heard; at += pass) f.loop_dip = std::max(f.loop_dip, dip_near(out, at, audio_rate / 2));
  out.resize(static_cast<size_t>(count));
  f.lufs = integrated_loudness(out);
  f.low_share = energy_share_below(out, low_split_hz);
  f.arc = arc_deviation(reference, out, &f.arc_at);
  const gate_figures& g = c.gates;
  std::printf("%-12s %5.1f s a pass, gain %.2f (%.2f as written scaled), %d of %d parts in phrases shaped; "
              "bar spread %.2f dB, bar step %.2f dB, accents %d/%d, steps turned %d, lowest %.2f, arc %.2f LU at %d s\n"
              "%-12s peak %5d  %6.2f LUFS  below 80 Hz %2.0f %%  wraps %lld  limits %lld  loop dip %.1f dB\n",
              c.name.c_str(), c.result.seconds, c.tame.gain, c.tame.start_gain, c.tame.shaped, c.tame.groups,
              g.bar_spread, g.bar_step, g.accents_kept, g.accents, g.inversions, g.lowest, f.arc, f.arc_at, "", f.peak,
              f.lufs, 100 * f.low_share, static_cast<long long>(stats.synth_wraps),
              static_cast<long long>(stats.limit_hits), f.loop_dip);
  if (!c.tame.stop.empty()) std::printf("%-12s held back by %s\n", "", c.tame.stop.c_str());
  report.push_back(f);
  if (!wav_dir.empty() && write_wav(wav_dir + "/" + c.name + ".wav", out) != 0) {
    std::fprintf(stderr, "talvex-songc: cannot write %s.wav\n", c.name.c_str());
    ++failures;
  }
  if (as_written) return failures;
  if (stats.synth_wraps > 0 || stats.limit_hits > 0) ++failures;
  if (f.lufs < min_song_lufs) {
    std::fprintf(stderr, "talvex-songc: %s: %.1f LUFS, quieter than %.1f\n", c.name.c_str(), f.lufs, min_song_lufs);
    ++failures;
  }
  if (f.low_share > max_low_share) {
    std::fprintf(stderr, "talvex-songc: %s: %.0f %% of the energy below %.0f Hz\n", c.name.c_str(), 100 * f.low_share,
                 low_split_hz);
    ++failures;
  }
  if (!gates_pass(g)) {
    std::fprintf(stderr, "talvex-songc: %s: the shaping broke a gate at %s\n", c.name.c_str(), g.worst.c_str());
    ++failures;
  }
  if (f.arc > max_arc_lu) {
    std::fprintf(stderr, "talvex-songc: %s: %.1f LU from the written song's arc at %d s\n", c.name.c_str(), f.arc,
                 f.arc_at);
    ++failures;
  }
  if (f.loop_dip > max_loop_dip_db) {
    std::fprintf(stderr, "talvex-songc: %s: dips %.1f dB at its loop point\n", c.name.c_str(), f.loop_dip);
    ++failures;
  }
  return failures;
}

// Plays the effect `name` alone, as the game mixes it, and adds its figures
// to `report`. 0, or 1 when it cannot be played.
int check_effect(const std::string& name, std::vector<effect_figures>& report) {
  zu_packres* res = getres(type_samp, name.c_str());
  std::vector<int16_t> out;
  if (!res || render_song(nullptr, 2 * audio_rate, {{res, 0}}, out, nullptr) != 0) {
    std::fprintf(stderr, "talvex-songc: cannot play %s\n", name.c_str());
    return 1;
  }
  effect_figures f;
  f.name = name;
  for (int16_t v : out) f.peak = std::max(f.peak, std::abs(static_cast<int>(v)));
  f.momentary = max_momentary_loudness(out);
  f.above_300 = 1 - energy_share_below(out, 300);
  f.above_1k = 1 - energy_share_below(out, 1000);
  // Clicks in the frames the game holds, before the mixer's doubling.
  const auto* sample = static_cast<const zu_sample*>(getobject(res));
  if (sample && sample->frames() > 0) {
    const std::vector<int16_t> frames(sample->samples(), sample->samples() + sample->frames());
    const std::vector<int> clicks = find_clicks(frames);
    f.clicks = clicks.size();
    if (getenv("SONGC_CLICKS")) {
      for (int c : clicks) std::printf("%s click at %.1f ms\n", name.c_str(), c * 1000.0 / audio_rate);
    }
  }
  report.push_back(f);
  return 0;
}

// Writes every song's and effect's figures to `path`. 0, or 1 after saying
// why not.
int write_loudness_report(const std::string& path, double seconds, const std::vector<song_figures>& songs,
                          const std::vector<effect_figures>& effects) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "talvex-songc: cannot write %s\n", path.c_str());
    return 1;
  }
  std::fprintf(f, "# %.0f s of each song as the game plays it: integrated loudness (one channel), share of\n"
                  "# the energy below 80 Hz, output peak, wrapped sums, samples at the limits, notes more\n"
                  "# than 5 cents off, the worst, the largest distance from a sample's pitch, the lowest note.\n",
               seconds);
  std::fprintf(f, "%-12s %7s %6s %6s %6s %6s %10s %6s %6s %8s\n", "song", "LUFS", "<80Hz", "peak", "wraps", "limits",
               "off", "worst", "transp", "lowest");
  for (const song_figures& s : songs) {
    std::fprintf(f, "%-12s %7.2f %5.1f%% %6d %6lld %6lld %4d/%-5d %5.1fc %6d %6.1fHz\n", s.name.c_str(), s.lufs,
                 100 * s.low_share, s.peak, static_cast<long long>(s.stats.synth_wraps),
                 static_cast<long long>(s.stats.limit_hits), s.pitch.off, s.pitch.notes, s.pitch.worst_cents,
                 s.pitch.most_transposed, s.pitch.lowest_hz);
  }
  std::fprintf(f, "\n# Against the song as written: the common gain (and that of the written song scaled as a\n"
                  "# whole that wraps nothing, and its loudness), parts in phrases played below the common\n"
                  "# gain, the largest distance of a note from its bar's ratio, the largest step between\n"
                  "# neighbouring bars of a section (dB), accents kept, written steps turned round, the lowest\n"
                  "# note against its written velocity times the common gain, the most the short-term\n"
                  "# loudness strays from the written song's at the same integrated loudness (LU, and where),\n"
                  "# the deepest momentary dip at a loop point below the song's median (dB).\n");
  std::fprintf(f, "%-12s %5s %5s %7s %7s %6s %6s %7s %5s %6s %9s %7s\n", "song", "gain", "start", "LUFS", "shaped",
               "spread", "step", "accents", "turned", "lowest", "arc", "loopdip");
  for (const song_figures& s : songs) {
    char shaped[32], accents[32];
    std::snprintf(shaped, sizeof shaped, "%d/%d", s.tame.shaped, s.tame.groups);
    std::snprintf(accents, sizeof accents, "%d/%d", s.gates.accents_kept, s.gates.accents);
    std::fprintf(f, "%-12s %5.2f %5.2f %7.2f %7s %4.2fdB %4.2fdB %7s %5d %6.2f %4.2fLU@%-3d %5.1fdB\n", s.name.c_str(),
                 s.tame.gain, s.tame.start_gain, s.tame.start_lufs, shaped, s.gates.bar_spread, s.gates.bar_step,
                 accents, s.gates.inversions, s.gates.lowest, s.arc, s.arc_at, s.loop_dip);
  }
  if (!effects.empty()) {
    double cut = 0;
    for (const effect_figures& e : effects) {
      if (e.name == "snd_Cut_Rope") cut = e.momentary;
    }
    std::fprintf(f, "\n# Each effect alone as the game mixes it: loudest 400 ms (momentary), that against the\n"
                    "# cut sound's, share of the energy above 300 Hz and above 1 kHz, output peak, clicks.\n");
    std::fprintf(f, "%-26s %7s %7s %6s %6s %6s %6s\n", "effect", "LUFS", "vs cut", ">300Hz", ">1kHz", "peak",
                 "clicks");
    for (const effect_figures& e : effects) {
      std::fprintf(f, "%-26s %7.1f %+7.1f %5.1f%% %5.1f%% %6d %6zu\n", e.name.c_str(), e.momentary,
                   e.momentary - cut, 100 * e.above_300, 100 * e.above_1k, e.peak, e.clicks);
    }
    std::fprintf(f, "\n# The cut sound against each song's integrated loudness, LU\n");
    for (const song_figures& s : songs) std::fprintf(f, "%-12s %+5.1f\n", s.name.c_str(), cut - s.lufs);
  }
  std::fclose(f);
  return 0;
}

// Plays every song for `seconds` through the game's sequencer and
// synthesizer, from a temporary pack of the instruments, the map and the
// songs, and measures every effect named in `effects`. With wav_dir, writes
// each song's WAV and wav_dir/loudness.txt. Returns how many limits failed,
// or -1 when the check could not run.
int check_songs(std::vector<compiled_song>& songs, const std::map<std::string, song_instrument>& instruments,
                const std::vector<map_binding>& map, const std::string& map_path, const std::string& res_dir,
                const std::string& wav_dir, const std::vector<std::string>& effects, double seconds, bool as_written) {
  std::string pack_path;
  if (build_check_pack(songs, map, effects, map_path, res_dir, pack_path) != 0) {
    if (!pack_path.empty()) std::remove(pack_path.c_str());
    return -1;
  }
  zu_audio_reset();
  int failures = -1;
  std::vector<song_figures> song_report;
  std::vector<effect_figures> effect_report;
  {
    zu_packsystem registry;
    g_registry = &registry;
    registry.addtype(type_samp, zu_samp_load, zu_samp_unload);
    registry.addtype(type_midi, nullptr, nullptr);
    registry.addtype(type_scrp, nullptr, nullptr);
    if (registry.addpack(pack_path.c_str()) != 0) {
      std::fprintf(stderr, "talvex-songc: cannot open %s\n", pack_path.c_str());
    } else {
      registry.loadall();
      zu_midi_loadmap(getres(type_scrp, "midimap_default"));
      failures = 0;
      const auto count = static_cast<int64_t>(seconds * audio_rate);
      // The search for the velocities only reads the samples: the songs
      // take turns on every core. Playing them uses the synthesizer: one
      // at a time.
      std::atomic<size_t> next{0};
      auto tame = [&]() {
        for (size_t i; !as_written && (i = next++) < songs.size();) {
          compiled_song& c = songs[i];
          c.tamed = tame_song(c.text, c.path, instruments, heard_samples(c.result, count), c.result,
                              c.velocity_scale, c.tame);
        }
      };
      std::vector<std::thread> workers;
      const size_t cores = std::max(1u, std::thread::hardware_concurrency());
      for (size_t i = 1; i < std::min(cores, songs.size()); ++i) workers.emplace_back(tame);
      tame();
      for (std::thread& w : workers) w.join();
      for (compiled_song& c : songs) failures += check_song(c, count, as_written, instruments, wav_dir, song_report);
      for (const std::string& e : effects) failures += check_effect(e, effect_report);
    }
    // The voices and the map refer to this registry's resources.
    zu_audio_reset();
    g_registry = nullptr;
  }
  std::remove(pack_path.c_str());
  if (failures >= 0 && !wav_dir.empty()) {
    failures += write_loudness_report(wav_dir + "/loudness.txt", seconds, song_report, effect_report);
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string map_path, sounds_dir, res_dir = ".", mid_dir, wav_dir;
  double check_seconds = 0;
  bool as_written = false;
  std::vector<std::string> songs, effects;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--map") map_path = next();
    else if (a == "--sounds") sounds_dir = next();
    else if (a == "--res") res_dir = next();
    else if (a == "--mid") mid_dir = next();
    else if (a == "--wav") wav_dir = next();
    else if (a == "--check") check_seconds = std::atof(next().c_str());
    else if (a == "--as-written") as_written = true;
    else if (a == "--effect") effects.push_back(fs::path(next()).stem().string());
    else songs.push_back(a);
  }
  if (map_path.empty() || sounds_dir.empty() || songs.empty()) {
    std::fprintf(stderr,
                 "usage: talvex-songc --map MAPSCRIPT --sounds RECIPEDIR --res RESDIR [--mid DIR]\n"
                 "                    [--as-written] [--check SECONDS [--wav DIR [--effect RECIPE]...]] SONG.txt...\n");
    return 2;
  }
  const std::vector<map_binding> map = read_map_script(slurp(map_path));
  std::map<std::string, song_instrument> instruments;
  for (const auto& b : map) {
    song_instrument si;
    si.program = b.program;
    const std::string recipe = sounds_dir + "/" + b.sample + ".txt";
    std::string base;
    int key = 0;
    if (fs::exists(recipe)) {
      const std::string text = slurp(recipe);
      si.root_key = recipe_root_key(text);
      si.root_hz = recipe_root_hz(text);
    } else if (split_register(b.sample, base, key) && fs::exists(sounds_dir + "/" + base + ".txt")) {
      si.root_key = key;
      si.root_hz = recipe_root_hz(slurp(sounds_dir + "/" + base + ".txt"), key);
    }
    instruments[b.sample] = si;
  }
  fs::create_directories(res_dir);
  if (!mid_dir.empty()) fs::create_directories(mid_dir);
  if (!wav_dir.empty()) fs::create_directories(wav_dir);
  int failures = 0;
  std::vector<compiled_song> compiled;
  for (const auto& path : songs) {
    const std::string name = fs::path(path).stem().string();
    const std::string text = slurp(path);
    const song_result r = compile_song(text, path, instruments);
    if (!r.error.empty()) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      ++failures;
      continue;
    }
    compiled_song c{name, path, text, r, measure_pitch(r, instruments, pitch_table), {}, {}, 0, {}};
    failures += pitch_failures(c);
    compiled.push_back(c);
  }
  if (check_seconds > 0) {
    const int check_failures =
        check_songs(compiled, instruments, map, map_path, res_dir, wav_dir, effects, check_seconds, as_written);
    if (check_failures < 0) return 1;
    failures += check_failures;
  } else {
    for (const compiled_song& c : compiled) {
      std::printf("%-12s %6zu bytes  %5.1f s a pass\n", c.name.c_str(), c.result.midi.size(), c.result.seconds);
    }
  }
  // Written after the check, which shapes the parts. Songs as written are
  // for listening, never for the game's resources.
  for (const compiled_song& c : compiled) {
    const std::vector<uint8_t>& m = c.result.midi;
    if ((!as_written && write_file_atomic(res_dir + "/" + c.name + ".MIDI", m.data(), m.size()) != 0) ||
        (!mid_dir.empty() && write_file_atomic(mid_dir + "/" + c.name + ".mid", m.data(), m.size()) != 0)) {
      std::fprintf(stderr, "talvex-songc: cannot write %s\n", c.name.c_str());
      return 1;
    }
  }
  for (const compiled_song& c : compiled) {
    const pitch_figures& p = c.pitch;
    std::printf("%-12s %4d notes, %3d more than 5 cents off (worst %.1f), %2d semitones from a sample's pitch at "
                "most, lowest %.1f Hz\n",
                c.name.c_str(), p.notes, p.off, p.worst_cents, p.most_transposed, p.lowest_hz);
  }
  return failures ? 1 : 0;
}
