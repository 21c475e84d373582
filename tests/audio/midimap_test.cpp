// The instrument map script.
#include "audio/midimap.h"
#include "audio_fixture.h"

using namespace audio_test;

namespace {

// Every test here starts from two samples: "S" of 1000 frames, which sets the default loop end
// seen in the repeat tests, and one named "3" of 500 frames.
class midimap : public audio_fixture {
 protected:
  void SetUp() override {
    audio_fixture::SetUp();
    pack.add(type_samp, "S", ramp_sample(1000));
    // Named "3" so that "program 3 S" shows a bare "program" word mapping program 0 to the sample
    // "3", not program 3 to "S".
    pack.add(type_samp, "3", ramp_sample(500));
  }
  // Opens the pack with the given scripts and loads the named one.
  void load(const std::vector<std::pair<std::string, std::string>>& scripts, const char* name) {
    // Each script is stored byte for byte with no terminator added, so NUL and CR bytes reach the
    // parser as written.
    for (const auto& s : scripts) pack.add(type_scrp, s.first, byte_block(s.second.begin(), s.second.end()));
    open();
    zu_midi_loadmap(getres(type_scrp, name));
  }
  void load(const std::string& script) { load({{"map", script}}, "map"); }
  zu_packres* sample(int program) { return instrument_for(program).sample; }
};

TEST_F(midimap, crlf_blank_and_comment_lines_read_like_lf) {
  log_capture log;
  // The loop below puts a CR before each LF, so the two scripts differ only in their line endings.
  const std::string lf = "program1 = S\nprogram2 = S repeat 10 20 ; loop\n\n; comment\n# more\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The CRLF map is read first and its entries kept, then the LF map replaces it, so each check
  // compares the two readings.
  load({{"lf", lf}, {"crlf", crlf}}, "crlf");
  const instrument a1 = instrument_for(1), a2 = instrument_for(2);
  zu_midi_loadmap(getres(type_scrp, "lf"));
  EXPECT_EQ(a1.sample, samp("S"));
  EXPECT_EQ(instrument_for(1).sample, a1.sample);
  EXPECT_EQ(instrument_for(2).sample, a2.sample);
  EXPECT_EQ(instrument_for(2).flags, a2.flags);
  // The "; loop" comment after the numbers does not disturb them: 10 and 20 become the loop
  // bounds.
  EXPECT_EQ(a2.loop_start, 10);
  EXPECT_EQ(a2.loop_end, 20);
  EXPECT_TRUE(log.texts(log_error).empty());
  EXPECT_TRUE(instrument_map_loaded());
}

TEST_F(midimap, word_separators) {
  // "=" and tabs separate words as spaces do, so "program3=S" needs no spaces.
  load("program3=S\n\tprogram4\t=\tS\nprogram 3 S\n");
  EXPECT_EQ(sample(3), samp("S"));
  EXPECT_EQ(sample(4), samp("S"));
  EXPECT_EQ(sample(0), samp("3"));  // the number must be part of the first word
}

TEST_F(midimap, repeat_forms) {
  // Bare "repeat" loops the whole 1000-frame sample, one number sets only the start, any other
  // word leaves the sound one-shot, and "REPEAT" is not recognised, so the match is case
  // sensitive.
  load("program1 = S repeat\nprogram2 = S repeat 10 20\nprogram3 = S other words\n"
       "program4 = S repeat 30\nprogram5 = S REPEAT\n");
  struct expect {
    int program, flags, start, end;
  };
  for (const expect e : {expect{1, 1, 0, 1000}, expect{2, 1, 10, 20}, expect{3, 0, 0, 0},
                         expect{4, 1, 30, 1000}, expect{5, 0, 0, 0}}) {
    const instrument& in = instrument_for(e.program);
    EXPECT_EQ(in.sample, samp("S")) << e.program;
    EXPECT_EQ(in.flags, e.flags) << e.program;
    EXPECT_EQ(in.loop_start, e.start) << e.program;
    EXPECT_EQ(in.loop_end, e.end) << e.program;
  }
}

TEST_F(midimap, end_stops_reading) {
  load("program1 = S\n[end]\nprogram2 = S\n");
  EXPECT_EQ(sample(1), samp("S"));
  EXPECT_EQ(sample(2), nullptr);
}

TEST_F(midimap, other_lines_are_reported_and_skipped) {
  log_capture log;
  // "[end]" with anything after it is not the end marker: it is reported like any other bad line
  // and reading goes on, as it does after a program word with no sample.
  load("bogus line\nprogram7 = S\n[end] x\nprogram8\n");
  EXPECT_EQ(sample(7), samp("S"));
  // Each bad line logs a fixed header and then the line itself, indented by two spaces.
  const std::vector<std::string> expected = {
      "zu_midi_loadmap() Error Parsing Line.", "  bogus line",
      "zu_midi_loadmap() Error Parsing Line.", "  [end] x",
      "zu_midi_loadmap() Error Parsing Line.", "  program8"};
  EXPECT_EQ(log.texts(log_error), expected);
}

// A binary file in the map's place: its bytes are shown escaped, never raw,
// and after a few lines the rest are only counted.
TEST_F(midimap, binary_lines_are_shown_escaped_and_bounded) {
  log_capture log;
  std::string binary = "\x01\xff\x7f bin\n";
  for (int i = 0; i < 20; ++i) binary += "junk" + std::to_string(i) + "\n";
  load(binary);
  const std::vector<std::string> errors = log.texts(log_error);
  // There are 21 bad lines, the binary one plus 20 junk lines; the first 8 give two entries each
  // and the other 13 are counted in one summary, so 2 * 8 + 1 = 17 entries.
  ASSERT_EQ(errors.size(), 2u * 8 + 1);
  EXPECT_EQ(errors[1], "  \\x01\\xFF\\x7F bin");
  EXPECT_EQ(errors.back(), "zu_midi_loadmap() 13 more lines could not be parsed.");
  // Every logged character is printable ASCII.
  for (const std::string& e : errors)
    for (char c : e) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << e;
}

TEST_F(midimap, missing_samples_leave_the_program_silent) {
  // The repeat flag is cleared along with the sample, so a missing sample leaves no loop state
  // behind.
  load("program9 = Nowhere repeat\n");
  EXPECT_EQ(sample(9), nullptr);
  EXPECT_EQ(instrument_for(9).flags, 0);
}

TEST_F(midimap, limits_are_kept) {
  const std::string long_word(64, 'x');
  // "program20 = S ;" is 15 characters, so this line is 275 long; program 20 stays unset, so the
  // whole line is rejected.
  const std::string long_line = "program20 = S ;" + std::string(260, 'c');
  load("program128 = S\nprogram-1 = S\nprogram99999999999999999999 = S\n" +  //
       long_line + "\n" +                                                      //
       "program21 = " + long_word + " S\n" +                                   //
       "program22 = S a b c d e repeat 5 6\n");
  // Programs 128, -1 and the 20-digit number are out of range and set nothing.
  for (int p = 0; p < 128; ++p) {
    if (p != 21 && p != 22) {
      EXPECT_EQ(sample(p), nullptr) << p;
    }
  }
  EXPECT_EQ(sample(21), samp("S"));  // the over-long word was dropped
  const instrument& in = instrument_for(22);  // words past the eighth are dropped
  // Counting "program22" as the first word, "repeat" is the eighth and is kept while "5" and "6"
  // are dropped, so the loop covers the whole sample, 0 to 1000.
  EXPECT_EQ(in.flags, 1);
  EXPECT_EQ(in.loop_start, 0);
  EXPECT_EQ(in.loop_end, 1000);
  // Out-of-range programs share one fallback entry, and it has no sample.
  EXPECT_EQ(&instrument_for(128), &instrument_for(-1));
  EXPECT_EQ(instrument_for(128).sample, nullptr);
}

TEST_F(midimap, nul_bytes_end_lines) {
  // The length 26 keeps the embedded NUL in the string: 12 characters, the NUL, then 13 more.
  load(std::string("program1 = S\0program2 = S\n", 26));
  EXPECT_EQ(sample(1), samp("S"));
  EXPECT_EQ(sample(2), samp("S"));
}

TEST_F(midimap, loading_again_clears_every_entry) {
  // Loading "b" resets program 1, which "a" had set, flags included.
  load({{"a", "program1 = S repeat 1 2\n"}, {"b", "program2 = S\n"}}, "a");
  zu_midi_loadmap(getres(type_scrp, "b"));
  EXPECT_EQ(sample(1), nullptr);
  EXPECT_EQ(instrument_for(1).flags, 0);
  EXPECT_EQ(sample(2), samp("S"));
  zu_midi_loadmap(nullptr);  // no script: the map stays
  EXPECT_EQ(sample(2), samp("S"));
}

TEST_F(midimap, no_script_means_no_map) {
  open();
  // This fixture adds no "midimap_default", so open loads nothing and a null script leaves no map
  // loaded.
  zu_midi_loadmap(nullptr);
  EXPECT_FALSE(instrument_map_loaded());
}

}  // namespace
