// Offline rendering (audio/render.h) and the talvex-render tool.
#include "audio/render.h"
#include "audio/midimap.h"

#include <fstream>
#include <sstream>

#include "audio_fixture.h"

using namespace audio_test;

namespace {

// Each test gets a pack holding a loud instrument, a short beep effect, a default map sending
// program 0 to that instrument, and two songs; tests call open() themselves, after this setup.
class render : public audio_fixture {
 protected:
  void SetUp() override {
    // The base setup runs first, because the additions below go into the fixture's pack.
    audio_fixture::SetUp();
    pack.add(type_samp, "ins_Loud", constant_sample(30000, 8000));
    pack.add(type_samp, "snd_Beep", constant_sample(100, 1000));
    pack.add(type_scrp, "midimap_default", text("program0 = ins_Loud\n"));
    // A chord loud enough to wrap the synthesizer's sums and hit the limits.
    byte_block chord;
    // Twelve note-ons, keys 60 to 71 at velocity 127 and all at delta 0, sound together, so every
    // voice plays the 8000-valued instrument at once.
    for (uint8_t k = 60; k < 72; ++k) chord = cat({chord, ev(0, {0x90, k, 127})});
    pack.add(type_midi, "Music_Loud", song_file(cat({chord, end_of_track(2000)})));
    pack.add(type_midi, "Music_Quiet",
             song_file(cat({ev(0, {0x90, 60, 20}), end_of_track(2000)})));
  }
};

// render_song must produce exactly what the live device streams for the same song, sample for
// sample.
TEST_F(render, renders_the_same_samples_as_the_device) {
  open();
  std::vector<int16_t> out;
  render_stats stats{};
  // Arguments: song, sample count, effect list (empty here), output vector and optional stats.
  // Return 0 means success, and the output holds exactly the requested 5000 samples.
  ASSERT_EQ(render_song(midi("Music_Quiet"), 5000, {}, out, &stats), 0);
  ASSERT_EQ(out.size(), 5000u);
  ASSERT_EQ(zu_midi_play(midi("Music_Quiet")), 0);
  std::vector<int16_t> device;
  // Three pulled device blocks are joined, then cut to the rendered length, so only the first 5000
  // samples are compared.
  for (int b = 0; b < 3; ++b) {
    const std::vector<int16_t> block = pull();
    device.insert(device.end(), block.begin(), block.end());
  }
  device.resize(5000);
  EXPECT_EQ(out, device);
  // One note at velocity 20 stays well inside 16-bit range, so neither counter moves.
  EXPECT_EQ(stats.limit_hits, 0);
  EXPECT_EQ(stats.synth_wraps, 0);
}

TEST_F(render, counts_limit_hits_and_wrapped_sums) {
  open();
  std::vector<int16_t> out;
  render_stats stats{};
  ASSERT_EQ(render_song(midi("Music_Loud"), 4096, {}, out, &stats), 0);
  int64_t hits = 0;
  // limit_hits must equal the number of output samples that sit exactly at 32767 or -32768.
  for (int16_t s : out) hits += s == 32767 || s == -32768;
  EXPECT_EQ(stats.limit_hits, hits);
  EXPECT_GT(stats.synth_wraps, 0);
  std::vector<int16_t> again;
  render_stats second{};
  // A second render must repeat the first, output and wrap count alike, so render_song keeps no
  // voice state between calls.
  ASSERT_EQ(render_song(midi("Music_Loud"), 4096, {}, again, &second), 0);
  EXPECT_EQ(again, out);  // a clean start every time
  EXPECT_EQ(second.synth_wraps, stats.synth_wraps);
}

TEST_F(render, effects_start_at_their_sample) {
  open();
  std::vector<int16_t> out;
  // With a null song only effects are heard. Each entry pairs a resource with its start sample,
  // and listing 3000 before 10 shows the list need not be sorted.
  ASSERT_EQ(render_song(nullptr, 6000, {{samp("snd_Beep"), 3000}, {samp("snd_Beep"), 10}}, out,
                        nullptr),
            0);
  for (int j = 0; j < 6000; ++j) {
    // Each beep is 100 frames, so samples 10..109 and 3000..3099 carry it. Its 1000 comes out as
    // 2000, the same doubling that pull() shows for effect voices.
    const bool on = (j >= 10 && j < 110) || (j >= 3000 && j < 3100);
    ASSERT_EQ(out[static_cast<size_t>(j)], on ? 2000 : 0) << j;
  }
  instrument_map_clear();
  // Once the instrument map is cleared, a song can no longer be rendered and render_song returns
  // -1.
  EXPECT_EQ(render_song(midi("Music_Quiet"), 10, {}, out, nullptr), -1);
}

TEST(render_wav, header_and_samples) {
  const std::string path = ::testing::TempDir() + "talvex_render_test.wav";
  // Three samples give a 44-byte header plus 2 bytes each, 50 bytes in all.
  ASSERT_EQ(write_wav(path, {1, -2, 32767}), 0);
  byte_block bytes;
  ASSERT_TRUE(read_file(path, bytes));
  std::remove(path.c_str());
  ASSERT_EQ(bytes.size(), 44u + 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size is the file size less 8: 50 - 8 = 42.
  EXPECT_EQ(read_u32le(&bytes[4]), 42u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(read_u16le(&bytes[20]), 1);      // PCM
  EXPECT_EQ(read_u16le(&bytes[22]), 1);      // mono
  EXPECT_EQ(read_u32le(&bytes[24]), 22050u);
  // Byte rate = 22050 Hz × 1 channel × 2 bytes = 44100.
  EXPECT_EQ(read_u32le(&bytes[28]), 44100u);
  EXPECT_EQ(read_u16le(&bytes[34]), 16);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(read_u32le(&bytes[40]), 6u);
  // Sample data starts at byte 44, so the second sample, -2, sits at 46.
  EXPECT_EQ(static_cast<int16_t>(read_u16le(&bytes[46])), -2);
}

// The tool, run as a player of the content pipeline would.
TEST(render_tool, writes_a_wav_from_a_pack_song_and_from_a_mid_file) {
  const std::string dir = ::testing::TempDir();
  const std::string pack_path = dir + "talvex_render_tool.pak";
  pack_builder pack;
  pack.header("talvex test pack");
  pack.add(type_samp, "ins_Tone", constant_sample(30000, 3000));
  pack.add(type_samp, "snd_Beep", constant_sample(100, 1000));
  pack.add(type_scrp, "midimap_default", text("program0 = ins_Tone\n"));
  const byte_block song = song_file(cat({ev(0, {0x90, 60, 100}), end_of_track(500)}));
  pack.add(type_midi, "Music_Title", song);
  ASSERT_EQ(pack.save(pack_path), 0);
  const std::string mid = dir + "talvex_render_tool.mid";
  const std::string map = dir + "talvex_render_tool.map";
  // The song bytes are also saved as a stand-alone file. Together with a map sending program 0 to
  // the beep, this drives the tool's --mid/--map path.
  ASSERT_EQ(write_file_atomic(mid, song.data(), song.size()), 0);
  const std::string script = "program0 = snd_Beep\n";
  ASSERT_EQ(write_file_atomic(map, script.data(), script.size()), 0);

  const std::string tool = std::string(TALVEX_BINARY_DIR) + "/talvex-render";
  const std::string wav = dir + "talvex_render_tool.wav";
  const std::string log = dir + "talvex_render_tool.txt";
  struct run {
    std::string args;
    int64_t samples;
  };
  // Expected counts follow from 22050 samples a second: 0.5 s gives 11025, 1 s gives 22050.
  for (const run& r :
       {run{"--pack " + pack_path + " --song Music_Title --seconds 0.5 --sfx snd_Beep@0.25 " + wav,
            11025},
        run{"--mid " + mid + " --map " + map + " --pack " + pack_path + " --seconds 1 " + wav,
            22050}}) {
    // The tool's standard output goes to the log file, and it must exit with status 0.
    ASSERT_EQ(std::system((tool + " " + r.args + " > " + log).c_str()), 0) << r.args;
    byte_block bytes;
    ASSERT_TRUE(read_file(wav, bytes));
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), 44 + 2 * r.samples);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The tool reports its sample count and both counters. This tone stays in range, so both must
    // be zero.
    EXPECT_NE(text.str().find(std::to_string(r.samples) + " samples, 0 at the 16-bit limits, 0 synth sums wrapped"),
              std::string::npos)
        << text.str();
  }
  // An unknown song name must make the tool exit non-zero.
  EXPECT_NE(std::system((tool + " --pack " + pack_path + " --song Nope --seconds 1 " + wav +
                         " > /dev/null 2>&1")
                            .c_str()),
            0);
  // Given only a duration, with no song, pack or output file, the tool must also fail.
  EXPECT_NE(std::system((tool + " --seconds 1 > /dev/null 2>&1").c_str()), 0);
  for (const std::string& f : {pack_path, mid, map, wav, log}) std::remove(f.c_str());
}

}  // namespace
