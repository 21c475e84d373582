// The game's sounds, instruments, instrument map and songs as built into
// build/talvex.pak: every name the game plays exists, effects start and end
// without a click, sustained instruments loop seamlessly, and every song is a
// looping single-track file that renders two minutes without a wrapped or
// limited sample through the game's own renderer, loud enough, with little
// deep bass, in tune and near its samples' pitches; effects fit their action
// and sit at one loudness with the cut sound above the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/output.h"
#include "audio/render.h"
#include "audio/sample.h"
#include "pack/registry.h"
#include "platform/headless.h"
#include "audio/synth.h"
#include "tools/songc/measure.h"
#include "tools/songc/song.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> effect_names = {
    "snd_Balls_Collide", "snd_BallsBounce", "snd_Wood",     "snd_Ball_Hit_Edge_Of_Pot", "snd_Ball_Springy",
    "snd_Ball_In_Pot",   "snd_Cut_Rope",    "snd_SelectRope", "snd_Success",            "snd_Die",
    "snd_Ready",         "snd_OK",          "snd_Cancel"};
const std::vector<std::string> song_names = {"Music_Title", "Music_End", "Music_1", "Music_2", "Music_3", "Music_4"};

std::string pack_path() { return std::string(TALVEX_BINARY_DIR) + "/talvex.pak"; }

// The built pack, opened once for the whole suite with the audio types
// registered and the instrument map loaded, as the game does at start-up.
class sound_content : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless_reset();
    headless_set_audio_auto_pull(false);
    zu_audio_reset();
    registry_ = new zu_packsystem();
    g_registry = registry_;
    registry_->addtype(type_scrp, nullptr, nullptr);
    zu_audio_open();
    opened_ = fs::exists(pack_path()) && registry_->addpack(pack_path().c_str()) == 0;
    if (!opened_) return;
    registry_->loadall();
    zu_midi_loadmap(getres(type_scrp, "midimap_default"));
  }
  static void TearDownTestSuite() {
    zu_audio_close();
    zu_audio_reset();
    delete registry_;
    registry_ = nullptr;
    g_registry = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(opened_) << "build the pack first: " << pack_path(); }

  static const zu_sample* sample(const std::string& name) {
    zu_packres* r = getres(type_samp, name.c_str());
    return r ? static_cast<const zu_sample*>(getobject(r)) : nullptr;
  }
  static std::vector<uint8_t> raw(uint32_t type, const std::string& name) {
    zu_packres* r = getres(type, name.c_str());
    if (!r) return {};
    const uint8_t* d = getdata(r);
    std::vector<uint8_t> out(d, d + r->size);
    freeres(r);
    return out;
  }
  static std::vector<songc::map_binding> map_script() {
    const std::vector<uint8_t> text = raw(type_scrp, "midimap_default");
    return songc::read_map_script(std::string(text.begin(), text.end()));
  }

  static zu_packsystem* registry_;
  static bool opened_;
};
zu_packsystem* sound_content::registry_ = nullptr;
bool sound_content::opened_ = false;

// ---- MIDI reading for the structure checks ----

struct midi_track_info {
  int format = -1, tracks = 0, division = 0, mtrk_chunks = 0;
  bool ends_with_end_of_track = false;
  int end_of_track_count = 0, tempo_events = 0, volume_events = 0, program_changes = 0;
  std::set<int> programs;
  long ticks = 0;
  long samples_per_pass = 0;  // as the game's sequencer times one pass
  bool parsed = false;
};

midi_track_info read_midi(const std::vector<uint8_t>& m) {
  midi_track_info info;
  auto be = [&](size_t p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | m[p + i];
    return v;
  };
  size_t p = 0;
  while (p + 8 <= m.size()) {
    const std::string id(m.begin() + static_cast<long>(p), m.begin() + static_cast<long>(p) + 4);
    const uint32_t len = be(p + 4, 4);
    if (p + 8 + len > m.size()) return info;
    if (id == "MThd") {
      info.format = static_cast<int>(be(p + 8, 2));
      info.tracks = static_cast<int>(be(p + 10, 2));
      info.division = static_cast<int>(be(p + 12, 2));
    } else if (id == "MTrk") {
      ++info.mtrk_chunks;
      size_t q = p + 8;
      const size_t end = q + len;
      int running = 0;
      long spt = 40;
      while (q < end) {
        uint32_t delta = 0;
        uint8_t b;
        do {
          b = m[q++];
          delta = (delta << 7) | (b & 0x7F);
        } while ((b & 0x80) && q < end);
        info.ticks += delta;
        info.samples_per_pass += static_cast<long>(delta) * spt;
        int status = m[q];
        if (status >= 0x80) ++q;
        else status = running;
        running = status;
        if (status == 0xFF) {
          const int type = m[q++];
          const int n = m[q++];
          if (type == 0x2F) {
            ++info.end_of_track_count;
            info.ends_with_end_of_track = q == end;
          }
          if (type == 0x51) {
            ++info.tempo_events;
            spt = static_cast<long>(be(q, 3)) / (info.division * 45);
          }
          q += static_cast<size_t>(n);
        } else if ((status & 0xF0) == 0xC0) {
          ++info.program_changes;
          info.programs.insert(m[q++]);
        } else if ((status & 0xF0) == 0xD0) {
          ++q;
        } else if ((status & 0xF0) == 0xB0) {
          if (m[q] == 7) ++info.volume_events;
          q += 2;
        } else if (status >= 0x80 && status < 0xF0) {
          q += 2;
        } else {
          return info;  // nothing else belongs in the game's songs
        }
      }
    }
    p += 8 + len;
  }
  info.parsed = true;
  return info;
}

// ---- names ----

TEST_F(sound_content, every_sound_and_song_the_game_names_is_in_the_pack) {
  std::set<std::string> names(effect_names.begin(), effect_names.end());
  // Sound names written anywhere in the game's code must be in the list too.
  const std::regex literal("\"(snd_[A-Za-z0-9_]+)\"");
  for (const char* dir : {"ui", "world", "physics", "shell", "audio"}) {
    const fs::path root = fs::path(TALVEX_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto& f : fs::recursive_directory_iterator(root)) {
      if (f.path().extension() != ".cpp" && f.path().extension() != ".h") continue;
      std::ifstream in(f.path());
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), literal), e; it != e; ++it) names.insert((*it)[1]);
    }
  }
  for (const std::string& n : names) {
    const zu_sample* s = sample(n);
    ASSERT_NE(s, nullptr) << n;
    EXPECT_GT(s->frames(), 0) << n;
  }
  for (const std::string& n : song_names) EXPECT_FALSE(raw(type_midi, n).empty()) << n;
  EXPECT_NE(getres(type_scrp, "midimap_default"), nullptr);
}

// ---- effects ----

TEST_F(sound_content, effects_are_short_and_start_and_end_without_a_click) {
  for (const std::string& n : effect_names) {
    const zu_sample* s = sample(n);
    ASSERT_NE(s, nullptr) << n;
    const int count = s->frames();
    const int16_t* d = s->samples();
    ASSERT_GT(count, 200) << n;
    EXPECT_LE(count, 2 * 22050) << n << " is longer than two seconds";
    // Loaded frames are a quarter of the stored level: 16 is 64 stored.
    EXPECT_LE(std::abs(d[0]), 16) << n;
    EXPECT_LE(std::abs(d[count - 1]), 16) << n;
    // No jump next to the ends either: a sound rises over its first frames
    // (a hard knock may rise fast) and fades out over its last ones.
    for (int i = 1; i < 4; ++i) EXPECT_LE(std::abs(d[i] - d[i - 1]), 400) << n << " frame " << i;
    for (int i = 1; i < 16; ++i) {
      EXPECT_LE(std::abs(d[count - i] - d[count - i - 1]), 100) << n << " frame " << count - i;
    }
    // Heard, but with room for the music: peak between 1/8 and about 0.85
    // of what a 16-bit sample can reach (8191 after loading). That room is
    // measured in real play by talvex-mixcheck (effects over the loudest
    // song moments of every level's solution, none clipped).
    int peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(d[i])));
    EXPECT_GE(peak, 1024) << n;
    EXPECT_LE(peak, 7000) << n;
  }
}

// ---- instrument map ----

TEST_F(sound_content, map_binds_existing_samples_and_loops_join_seamlessly) {
  const auto map = map_script();
  ASSERT_GE(map.size(), 8u);
  std::set<int> programs;
  int repeats = 0;
  for (const auto& b : map) {
    SCOPED_TRACE(b.sample);
    EXPECT_TRUE(programs.insert(b.program).second) << "program bound twice";
    const zu_sample* s = sample(b.sample);
    ASSERT_NE(s, nullptr);
    const int count = s->frames();
    const int16_t* d = s->samples();
    EXPECT_LE(std::abs(d[0]), 16);
    EXPECT_LE(std::abs(d[count - 1]), 16);
    if (!b.repeat) continue;
    ++repeats;
    ASSERT_GT(b.loop_end, b.loop_start);
    ASSERT_LE(b.loop_end + 16, count);
    // A held note plays frame loop_end - 1 and then loop_start: those must
    // follow on as the sample itself follows on past loop_end.
    // (The release starts at loop_end, so compare only the first frames.)
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(d[b.loop_end + i] - d[b.loop_start + i]), 16) << "offset " << i;
    // And the loop holds a steady tone: its two halves are alike in level
    // (detuned layers may shimmer, but not throb).
    double first = 0, second = 0;
    const int half = (b.loop_end - b.loop_start) / 2;
    for (int i = 0; i < half; ++i) {
      first += std::abs(d[b.loop_start + i]);
      second += std::abs(d[b.loop_start + half + i]);
    }
    EXPECT_NEAR(first / second, 1.0, 0.25);
  }
  EXPECT_GE(repeats, 2);
  EXPECT_GE(map.size() - static_cast<size_t>(repeats), 4u);
}

// ---- songs ----

TEST_F(sound_content, songs_are_single_track_loops_with_tempo_and_volume) {
  const auto map = map_script();
  std::set<int> bound;
  for (const auto& b : map) bound.insert(b.program);
  for (const std::string& n : song_names) {
    SCOPED_TRACE(n);
    const midi_track_info m = read_midi(raw(type_midi, n));
    ASSERT_TRUE(m.parsed);
    EXPECT_EQ(m.format, 0);
    EXPECT_EQ(m.tracks, 1);
    EXPECT_EQ(m.mtrk_chunks, 1);
    EXPECT_EQ(m.end_of_track_count, 1);
    EXPECT_TRUE(m.ends_with_end_of_track);
    EXPECT_GE(m.tempo_events, 1);
    EXPECT_GE(m.volume_events, 3);
    EXPECT_GE(m.program_changes, 3);
    for (int p : m.programs) EXPECT_TRUE(bound.count(p)) << "program " << p << " has no instrument";
    if (n.rfind("Music_", 0) == 0 && std::isdigit(static_cast<unsigned char>(n[6]))) {
      EXPECT_GE(m.samples_per_pass, 60L * 22050) << "a level song runs a minute before it loops";
    }
  }
}

TEST_F(sound_content, songs_render_two_minutes_without_wrap_or_limit) {
  for (const std::string& n : song_names) {
    SCOPED_TRACE(n);
    std::vector<int16_t> out;
    render_stats stats{};
    ASSERT_EQ(render_song(getres(type_midi, n.c_str()), 120 * 22050, {}, out, &stats), 0);
    EXPECT_EQ(stats.synth_wraps, 0);
    EXPECT_EQ(stats.limit_hits, 0);
    // Not silent: the song is heard over its whole length.
    double sum2 = 0;
    for (int16_t v : out) sum2 += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(sum2 / static_cast<double>(out.size())), 300.0);
    for (int sec = 0; sec + 5 <= 120; sec += 5) {
      int peak = 0;
      for (int i = sec * 22050; i < (sec + 5) * 22050; ++i) peak = std::max(peak, std::abs(static_cast<int>(out[i])));
      EXPECT_GT(peak, 300) << "silent 5 s from " << sec << " s";
    }
  }
}

// ---- loudness, spectra, tuning, clicks ----

std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<songc::map_binding> sound_content_map() {
  zu_packres* r = getres(type_scrp, "midimap_default");
  if (!r) return {};
  const auto* d = reinterpret_cast<const char*>(getdata(r));
  const std::string text(d, d + r->size);
  freeres(r);
  return songc::read_map_script(text);
}

// The songs' instruments as talvex-songc reads them: the built instrument
// map, with the recorded pitches from the recipes.
std::map<std::string, songc::song_instrument> song_instruments() {
  const fs::path sounds = fs::path(TALVEX_SOURCE_DIR) / "assets" / "sound";
  std::map<std::string, songc::song_instrument> instruments;
  for (const auto& b : sound_content_map()) {
    songc::song_instrument si;
    si.program = b.program;
    std::string recipe;
    int key = 0;
    if (fs::exists(sounds / (b.sample + ".txt"))) {
      const std::string t = text_of(sounds / (b.sample + ".txt"));
      si.root_key = songc::recipe_root_key(t);
      si.root_hz = songc::recipe_root_hz(t);
    } else if (songc::split_register(b.sample, recipe, key)) {
      si.root_key = key;
      si.root_hz = songc::recipe_root_hz(text_of(sounds / (recipe + ".txt")), key);
    }
    instruments[b.sample] = si;
  }
  return instruments;
}

// A song's source compiled as written.
songc::song_result written_song(const std::string& name, const std::map<std::string, songc::song_instrument>& instruments) {
  const fs::path src = fs::path(TALVEX_SOURCE_DIR) / "assets" / "music" / (name + ".txt");
  return songc::compile_song(text_of(src), src.string(), instruments);
}

// Every song, 120 s through the game's renderer.
std::vector<std::vector<int16_t>> render_songs() {
  std::vector<std::vector<int16_t>> out;
  for (const std::string& n : song_names) {
    out.emplace_back();
    render_stats stats{};
    if (render_song(getres(type_midi, n.c_str()), 120 * 22050, {}, out.back(), &stats) != 0) out.back().clear();
  }
  return out;
}

// An effect alone as the game mixes it, two seconds from its start.
std::vector<int16_t> render_effect(const std::string& name) {
  std::vector<int16_t> out;
  render_stats stats{};
  zu_packres* res = getres(type_samp, name.c_str());
  if (!res || render_song(nullptr, 2 * 22050, {{res, 0}}, out, &stats) != 0) out.clear();
  return out;
}

// A compiled song played from memory as the game plays it.
std::vector<int16_t> render_result(const songc::song_result& song, int64_t count, render_stats& stats) {
  std::vector<int16_t> out;
  zu_packres res{};
  res.size = static_cast<uint32_t>(song.midi.size());
  res.raw = static_cast<uint8_t*>(std::malloc(song.midi.size()));
  std::memcpy(res.raw, song.midi.data(), song.midi.size());
  if (render_song(&res, count, {}, out, &stats) != 0) out.clear();
  freeres(&res);
  return out;
}

TEST_F(sound_content, songs_keep_the_dynamics_they_are_written_with) {
  // Against each song's source as written: the parts move only phrase by
  // phrase (within a bar and between the bars of a section the ratios hold),
  // accents and steps survive, no note is squashed, the loudness over time
  // keeps its written shape, and no loop point drops out.
  const auto instruments = song_instruments();
  for (const std::string& n : song_names) {
    SCOPED_TRACE(n);
    const std::string text = text_of(fs::path(TALVEX_SOURCE_DIR) / "assets" / "music" / (n + ".txt"));
    const songc::song_result written = songc::compile_song(text, n, instruments);
    ASSERT_EQ(written.error, "");
    const std::vector<int> played = songc::midi_velocities(written, raw(type_midi, n));
    ASSERT_EQ(played.size(), written.notes.size()) << "the built song has other notes than its source";
    const songc::gate_figures g = songc::measure_gates(written, played);
    EXPECT_LE(g.bar_spread, songc::max_bar_spread_db) << g.worst;
    EXPECT_LE(g.bar_step, songc::max_bar_step_db) << g.worst;
    EXPECT_GT(g.accents, 0);
    EXPECT_EQ(g.accents_kept, g.accents) << g.worst;
    EXPECT_EQ(g.inversions, 0) << g.worst;
    EXPECT_GE(g.lowest, songc::min_note_ratio) << g.worst;

    render_stats stats{};
    const int64_t pass = static_cast<int64_t>(written.ticks) * written.samples_per_tick;
    const int64_t count = std::max<int64_t>(120 * 22050, pass + 5 * 22050);
    std::vector<int16_t> out;
    ASSERT_EQ(render_song(getres(type_midi, n.c_str()), count, {}, out, &stats), 0);
    for (int64_t at = pass; at < count; at += pass) {
      EXPECT_LE(songc::dip_near(out, at, 22050 / 2), songc::max_loop_dip_db) << "loop point at " << at / 22050 << " s";
    }
    out.resize(120 * 22050);
    // The written song, scaled as a whole until nothing wraps.
    std::vector<int16_t> reference;
    for (double scale = 1; scale > 0.2; scale *= 0.95) {
      const std::vector<double> uniform(written.notes.size(), scale);
      render_stats rs{};
      reference = render_result(songc::compile_song(text, n, instruments, &uniform), 120 * 22050, rs);
      if (rs.synth_wraps == 0 && rs.limit_hits == 0) break;
    }
    ASSERT_FALSE(reference.empty());
    int at = 0;
    EXPECT_LE(songc::arc_deviation(reference, out, &at), songc::max_arc_lu) << "at " << at << " s";
  }
}

TEST_F(sound_content, songs_are_loud_with_little_deep_bass) {
  const auto songs = render_songs();
  for (size_t i = 0; i < song_names.size(); ++i) {
    SCOPED_TRACE(song_names[i]);
    ASSERT_FALSE(songs[i].empty());
    EXPECT_GE(songc::integrated_loudness(songs[i]), songc::min_song_lufs);
    EXPECT_LE(songc::energy_share_below(songs[i], songc::low_split_hz), songc::max_low_share);
  }
}

TEST_F(sound_content, songs_are_in_tune_and_near_their_samples_pitches) {
  const auto instruments = song_instruments();
  for (const std::string& n : song_names) {
    SCOPED_TRACE(n);
    const songc::song_result r = written_song(n, instruments);
    ASSERT_EQ(r.error, "");
    const songc::pitch_figures f = songc::measure_pitch(r, instruments, pitch_table);
    ASSERT_GT(f.notes, 100);
    EXPECT_LE(f.off, songc::max_off_share * f.notes);
    EXPECT_LE(f.most_transposed, songc::max_transposition) << f.most_transposed_voice;
    EXPECT_GE(f.lowest_hz, songc::min_note_hz);
  }
}

TEST_F(sound_content, effects_fit_their_action) {
  // The cut is crisp and so is the ball landing in its pot, both heard over
  // the music; a bounce sits mostly above the bass that would mask it, and
  // a collision is more than a thud.
  struct row {
    const char* name;
    double split_hz, min_share_above;
  };
  for (const row& r : {row{"snd_Cut_Rope", 1000, 0.60}, row{"snd_Ball_In_Pot", 1000, 0.50},
                       row{"snd_BallsBounce", 300, 0.50}, row{"snd_Balls_Collide", 300, 0.30}}) {
    const std::vector<int16_t> out = render_effect(r.name);
    ASSERT_FALSE(out.empty()) << r.name;
    EXPECT_GE(1.0 - songc::energy_share_below(out, r.split_hz), r.min_share_above) << r.name;
  }
}

TEST_F(sound_content, effects_sit_at_the_cut_sounds_loudness_above_the_music) {
  const double cut = songc::max_momentary_loudness(render_effect("snd_Cut_Rope"));
  for (const std::string& n : effect_names) {
    EXPECT_NEAR(songc::max_momentary_loudness(render_effect(n)), cut, 6.0) << n;
  }
  // The cut and the ball in its pot, the two sounds a player waits for,
  // stand well above every song; none is startling.
  const double pot = songc::max_momentary_loudness(render_effect("snd_Ball_In_Pot"));
  const auto songs = render_songs();
  for (size_t i = 0; i < song_names.size(); ++i) {
    const double music = songc::integrated_loudness(songs[i]);
    EXPECT_GE(cut - music, 6.0) << song_names[i];
    EXPECT_LE(cut - music, 12.0) << song_names[i];
    EXPECT_GE(pot - music, 6.0) << song_names[i];
    EXPECT_LE(pot - music, 12.0) << song_names[i];
  }
}

TEST_F(sound_content, effects_have_no_click_inside) {
  for (const std::string& n : effect_names) {
    const zu_sample* s = sample(n);
    ASSERT_NE(s, nullptr) << n;
    const std::vector<int16_t> frames(s->samples(), s->samples() + s->frames());
    const std::vector<int> clicks = songc::find_clicks(frames);
    EXPECT_TRUE(clicks.empty()) << n << ": " << clicks.size() << " clicks, the first at "
                                << (clicks.empty() ? 0 : clicks.front()) * 1000 / 22050 << " ms";
  }
}

}  // namespace
