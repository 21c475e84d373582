// tests/world/level_link_test.cpp - level links: the deflater and inflater
// against streams of another encoder, every shipped level there and back,
// and damaged links, each refused with one message and never a crash.
#include "world/level_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "physics/sim.h"
#include "world/world.h"

namespace {

byte_block from_hex(const std::string& hex) {
  byte_block out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::string sample_text = [] {
  std::string t = "tap 120 70 step 30 cuts r\n";
  for (int i = 0; i < 4; ++i) t += "aabacabadabacaba";
  return t;
}();

TEST(LevelLink, InflatesStreamsOfAnotherEncoder) {
  // The same text from zlib at level 9 (fixed codes with matches) and with
  // Huffman codes only (a dynamic block), and as one stored block.
  const std::vector<std::string> streams = {
      "2b492c5030343250303750282e492d50303650482e2d295628e24a4c4c4a4c06e214284d2a1f00",
      "05c1b11184301004b09c2aae04c307d4a33d93338fe91f69b96b3f469da39e75ddf51bd5ef7aeabf112da66841b498a205d1628a16448b295a"
      "7c",
  };
  for (const std::string& hex : streams) {
    const byte_block in = from_hex(hex);
    byte_block out;
    ASSERT_EQ(link_inflate(in.data(), in.size(), link_text_cap, out), 0) << hex;
    EXPECT_EQ(std::string(out.begin(), out.end()), sample_text);
  }
  byte_block stored = {0x01, 0x05, 0x00, 0xfa, 0xff, 'h', 'e', 'l', 'l', 'o'};
  byte_block out;
  ASSERT_EQ(link_inflate(stored.data(), stored.size(), link_text_cap, out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
}

TEST(LevelLink, EveryShippedLevelGoesThereAndBackAndShrinks) {
  sim_setup_headless();
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TALVEX_SOURCE_DIR "/levels")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".txt" || name.size() < 3 || name[2] != '-') continue;
    const std::string text = read(entry.path().string());
    const std::string fragment = link_fragment(text);
    EXPECT_LT(fragment.size(), text.size()) << entry.path();
    std::string back, error;
    ASSERT_TRUE(link_text("https://example.org/talvex/#" + fragment, back, error)) << error;
    EXPECT_EQ(back, text);
    link_level level;
    if (text.size() <= link_text_cap) {
      EXPECT_TRUE(link_open(fragment, level, error)) << entry.path() << ": " << error;
      EXPECT_EQ(level.level.title.empty(), false);
    }
    ++count;
  }
  EXPECT_GE(count, 50);
}

TEST(LevelLink, Base64urlRoundTripsEveryLength) {
  byte_block bytes;
  for (int n = 0; n < 40; ++n) {
    const std::string text = link_base64url(bytes.data(), bytes.size());
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    byte_block back;
    ASSERT_TRUE(link_unbase64url(text.data(), text.size(), back));
    EXPECT_EQ(back, bytes);
    bytes.push_back(static_cast<uint8_t>(n * 37 + 251));
  }
}

TEST(LevelLink, DamagedLinksGetOneClearMessage) {
  sim_setup_headless();
  const std::string good = link_fragment("pin top at 120 40\nblue ball b at 120 100\nrope r from top to b\n");
  std::string too_big(link_text_cap + 1, '#');
  struct bad_case {
    std::string link;
    std::string message_start;
  };
  const std::vector<bad_case> cases = {
      {"https://example.org/", "The link holds no level"},
      {"#levels=" + good.substr(6), "The link holds no level"},
      {"#level=ab*d", "The link is damaged: it holds characters"},
      {"#level=a", "The link is damaged: it holds characters"},
      {"#level=", "The link is damaged: its level cannot be unpacked"},
      {"#" + good.substr(0, good.size() - 4), "The link is damaged: its level cannot be unpacked"},
      {"#level=____________________", "The link is damaged: its level cannot be unpacked"},
      {"#" + link_fragment(too_big), "The link's level is larger than 8 KB"},
      {"#level=" + std::string(link_fragment_cap + 1, 'A'), "The link is too long"},
      {"#" + link_fragment("pin top at 120 40\nblue ball at 1 2\n"), "The link's level has an error on line 2: "},
      {"#" + link_fragment("# only a comment\n"), "The link's level is empty"},
  };
  for (const bad_case& c : cases) {
    link_level level;
    std::string error;
    EXPECT_FALSE(link_open(c.link, level, error)) << c.link;
    EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.link.substr(0, 60) << " -> " << error;
  }
  // Every single flipped bit of a good link's data either still opens or is
  // refused with a message.
  byte_block packed;
  ASSERT_TRUE(link_unbase64url(good.data() + 6, good.size() - 6, packed));
  for (size_t bit = 0; bit < packed.size() * 8; ++bit) {
    byte_block flipped = packed;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    link_level level;
    std::string error;
    if (!link_open(std::string(link_key) + link_base64url(flipped.data(), flipped.size()), level, error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

// The level page's check of a text as the designer types it: the compiler's
// "LINE: message", or a message without a line, and the compiled level of a
// good text; the world is left empty either way.
TEST(LevelLink, CheckTextGivesTheCompilersLineOrTheLevel) {
  sim_setup_headless();
  struct text_case {
    std::string text;
    std::string message_start;  // empty: the text passes
  };
  const std::vector<text_case> cases = {
      {"pin top at 120 40\nblue ball b at 120 100\nrope r from top to b\n", ""},
      {"pin top at 120 40\nblue bal b at 120 100\n", "2: "},
      {"title Nothing\n# only a comment\n", "holds no level"},
  };
  for (const text_case& c : cases) {
    link_level level;
    std::string error;
    const bool ok = link_check_text(c.text, level, error);
    EXPECT_EQ(ok, c.message_start.empty()) << c.text << " -> " << error;
    if (ok) {
      EXPECT_EQ(level.bytes, lf_compile(level.level));
    } else {
      EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.text << " -> " << error;
    }
    for (int i = 0; i < world_slots; ++i) EXPECT_EQ(nodes[i], nullptr);
  }
}

TEST(LevelLink, InflateStopsAtItsCap) {
  // 2000 bytes of zeros squeezed into a few bytes of matches.
  const std::string zeros(2000, '0');
  const byte_block packed = link_deflate(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size());
  EXPECT_LT(packed.size(), 40u);
  byte_block out;
  EXPECT_EQ(link_inflate(packed.data(), packed.size(), 1999, out), -2);
  EXPECT_LE(out.size(), 1999u);
  EXPECT_EQ(link_inflate(packed.data(), packed.size(), 2000, out), 0);
  EXPECT_EQ(out.size(), 2000u);
}

}  // namespace
