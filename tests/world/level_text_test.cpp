// The level text library (world/level_text.h): what the compiler writes, what it refuses (with
// the line), and that decompiled text compiles back to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack/chunk.h"
#include "world/level_text.h"
#include "physics/sim.h"
#include "world/world.h"

namespace {

// The tests below rely on the order of this text. Rigs are the sling then the pot. Nodes are top,
// end, ball and weight. Ropes are c, r and p, and taps name ropes by these names.
const char* sample_level = R"(# a small level with one of everything
title Sample
theme space

sling arm at 100 150 axle angle 90
red pot pot at 180 250
pin top at 100 40
pin end on arm at 30 0     # carried, in the sling's frame
red ball ball at 100 100
heavy ball weight at 60 120
wooden platform plank at 60 200 layer 3
springy platform lift at 180 180 moving 0 -0.25 from 0 until 100
chain c from top to ball
rope r from ball to end slack -2
pole p from top to weight length 50 previous 51

solution
tap 100 70 step 10 cuts c
tap 60 80 step 40 cuts p
)";

// Parses text that must be valid. On failure it records the parser's message, and the test goes on
// with whatever was filled in.
lf_level parse_ok(const std::string& text) {
  lf_level lv;
  std::string error;
  EXPECT_TRUE(lf_parse(text, lv, error)) << error;
  return lv;
}

TEST(level_format, records_follow_the_text) {
  const lf_level lv = parse_ok(sample_level);
  EXPECT_EQ(lv.title, "Sample");
  // Rigs keep their text order, so 'on arm' resolves to rig index 0, the sling.
  ASSERT_EQ(lv.rigs.size(), 2u);
  EXPECT_EQ(lv.rigs[0].kind, 5);
  EXPECT_EQ(lv.rigs[0].mode, 1);
  EXPECT_EQ(lv.rigs[0].angle, 102944);  // 90 degrees in fixed radians
  EXPECT_EQ(lv.rigs[1].kind, 0);
  EXPECT_EQ(lv.rigs[1].mode, 2);
  ASSERT_EQ(lv.nodes.size(), 4u);
  EXPECT_EQ(lv.nodes[1].rig, 0);
  EXPECT_EQ(lv.nodes[1].x, 30 << 16);
  EXPECT_EQ(lv.nodes[2].kind, 3);
  EXPECT_EQ(lv.nodes[3].kind, 5);
  // Space has a Layer1: background, layer1 and ground come first.
  ASSERT_EQ(lv.images.size(), 5u);
  // The background picture sits at the screen centre (120, 160) in 16.16 fixed, at layer 0.
  EXPECT_EQ(lv.images[0].kind, 10);
  EXPECT_EQ(lv.images[0].layer, 0);
  EXPECT_EQ(lv.images[0].x, 120 << 16);
  EXPECT_EQ(lv.images[0].y, 160 << 16);
  EXPECT_EQ(lv.images[1].kind, 11);
  EXPECT_EQ(lv.images[2].kind, 12);
  EXPECT_EQ(lv.images[3].kind, 8);
  EXPECT_EQ(lv.images[3].layer, 3);
  EXPECT_EQ(lv.images[4].kind, 24);
  // -0.25 in 16.16 fixed is -0.25 * 65536 = -16384.
  EXPECT_EQ(lv.images[4].vy, -16384);
  EXPECT_EQ(lv.images[4].move_until, 100);
  ASSERT_EQ(lv.ropes.size(), 3u);
  // The chain gives no length, so both rest and previous take the measured distance, 60 from top
  // (100,40) to ball (100,100).
  EXPECT_EQ(lv.ropes[0].kind, 1);
  EXPECT_EQ(lv.ropes[0].rest, 60 << 16);
  EXPECT_EQ(lv.ropes[0].previous, 60 << 16);
  // The carried end sits at (100, 180) through the rotation cache, a hair
  // short of 30 below the sling: the rope measures what the loader measures.
  const int32_t d = lf_node_distance(lv, 2, 1);
  EXPECT_NEAR(d, 80 << 16, 65536);
  // Slack -2 takes 2 pixels off the measured length for rest only, and previous keeps the measured
  // length.
  EXPECT_EQ(lv.ropes[1].rest, d - 2 * 65536);
  EXPECT_EQ(lv.ropes[1].previous, d);
  EXPECT_EQ(lv.ropes[2].kind, 2);
  EXPECT_EQ(lv.ropes[2].rest, 50 << 16);
  EXPECT_EQ(lv.ropes[2].previous, 51 << 16);
  ASSERT_EQ(lv.solution.size(), 2u);
  // A tap keeps x and step as whole numbers. 'cuts p' becomes rope index 2, the pole's place in
  // the rope table.
  EXPECT_EQ(lv.solution[1].x, 60);
  EXPECT_EQ(lv.solution[1].step, 40);
  EXPECT_EQ(lv.solution[1].rope, 2);
}

TEST(level_format, chunks_in_loader_order_with_exact_records) {
  const byte_block b = lf_compile(parse_ok(sample_level));
  zu_chunkreader rd{b.data(), 0, static_cast<uint32_t>(b.size())};
  uint32_t tag = 0, size = 0;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  std::vector<uint32_t> tags;
  std::vector<uint32_t> sizes;
  const uint8_t* strs = nullptr;
  // Walks the chunks until nextchunk reports none left, keeping each tag and size and where the
  // STRS data starts.
  while (nextchunk(&rd, &tag, &name, &size, &data)) {
    tags.push_back(tag);
    sizes.push_back(size);
    if (tag == fourcc("STRS")) strs = data;
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{fourcc("HEAD"), fourcc("RIGS"), fourcc("NODS"),
                                         fourcc("IMGS"), fourcc("STRS")}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{6, 2 * 32, 4 * 24, 5 * 32, 3 * 20}));
  ASSERT_NE(strs, nullptr);
  // The pole: kind 2 from node 0 (top) to node 3 (weight), 50.0 and 51.0.
  const uint8_t* pole = strs + 2 * 20;
  EXPECT_EQ(read_i32le(pole), 2);
  EXPECT_EQ(read_i32le(pole + 4), 0);
  EXPECT_EQ(read_i32le(pole + 8), 3);
  EXPECT_EQ(read_i32le(pole + 12), 50 << 16);
  EXPECT_EQ(read_i32le(pole + 16), 51 << 16);
}

TEST(level_format, loader_builds_what_the_text_says) {
  sim_setup_headless();
  const byte_block bytes = lf_compile(parse_ok(sample_level));
  ASSERT_EQ(sim_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  ASSERT_EQ(node_count, 4);
  ASSERT_EQ(rig_count, 2);
  ASSERT_EQ(rope_count, 3);
  ASSERT_EQ(scene_image_count, 5);
  // The carried pin keeps a pointer to its sling, and the rope r ends at that pin.
  EXPECT_EQ(nodes[1]->carrier, rigs[0]);
  EXPECT_EQ(ropes[1]->node_b, nodes[1]);
  const lf_level lv = parse_ok(sample_level);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ropes[i]->rest_length, lv.ropes[static_cast<size_t>(i)].rest);
  }
  // The default rest length is exactly what the loader's own rope_init
  // measures.
  const fixed_vec a = node_world_position(nodes[2]), b = node_world_position(nodes[1]);
  EXPECT_EQ(vec_length(vec_sub(b, a)), lf_node_distance(lv, 2, 1));
  // The lift, which names no layer in the text, loads with layer 1.
  EXPECT_EQ(scene_images[4]->layer, 1);
  EXPECT_EQ(scene_images[3]->layer, 3);
}

TEST(level_format, decompiled_text_compiles_to_the_same_bytes) {
  const byte_block b = lf_compile(parse_ok(sample_level));
  lf_level back;
  std::string error;
  ASSERT_TRUE(lf_decode(b.data(), b.size(), back, error)) << error;
  // Names are not stored in the bytes, so the sling comes back as rig0. The theme reads back as 0,
  // which the text writes as space. Recompiling must still give identical bytes.
  EXPECT_EQ(back.theme, 0);
  const std::string text = lf_to_text(back);
  EXPECT_NE(text.find("theme space"), std::string::npos) << text;
  EXPECT_NE(text.find("sling rig0 at 100 150 axle angle 90"), std::string::npos) << text;
  EXPECT_EQ(lf_compile(parse_ok(text)), b) << text;
}

TEST(level_format, every_level_file_round_trips) {
  const std::filesystem::path dir = std::filesystem::path(TALVEX_SOURCE_DIR) / "levels";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Only .txt files whose third character is '-' are levels. The round trip compares bytes, not
    // text, since comments and names do not survive decoding.
    if (e.path().extension() != ".txt" || name.size() < 4 || name[2] != '-') continue;
    byte_block text;
    ASSERT_TRUE(read_file(e.path().string(), text));
    lf_level lv;
    std::string error;
    ASSERT_TRUE(lf_parse(std::string(text.begin(), text.end()), lv, error)) << e.path() << ":" << error;
    const byte_block b = lf_compile(lv);
    lf_level back;
    ASSERT_TRUE(lf_decode(b.data(), b.size(), back, error)) << error;
    EXPECT_EQ(lf_compile(parse_ok(lf_to_text(back))), b) << e.path();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(level_format, refuses_bad_text_with_its_line) {
  struct bad {
    const char* text;
    const char* message;
  };
  const bad cases[] = {
      {"pin a at 1 2\nyellow ball b at 3 4\n", "2: unknown kind 'yellow'"},
      {"pin a at 1 2\n\nblue ball a at 3 4\n", "3: duplicate name 'a'"},
      {"pin a at 1 2\nrope r from a to nowhere\n", "2: rope end 'nowhere' does not exist"},
      {"blue pot p at 1 2\npin a at 1 2\nrope r from a to p\n",
       "3: rope end 'p' is a pot or sling, not a ball or pin"},
      {"pin a at 1 2 on ghost\n", "1: unknown name 'ghost'"},
      {"pin a at 1\n", "1: missing y"},
      {"pin a\n", "1: 'a' needs a position: at X Y"},
      {"blue pot p at 1 2 sideways\n", "1: unknown word 'sideways' for a pot or sling"},
      {"theme desert\n", "1: unknown theme 'desert'"},
      {"pin a at 1 2\ntap 1 2 step 3 cuts r\n", "2: a tap before the 'solution' line"},
      {"pin a at 1 2\npin b at 5 5\nrope r from a to b\nsolution\ntap 1 2 step 3 cuts a\n",
       "5: 'a' is not a rope"},
      {"solution\npin a at 1 2\n", "2: only taps may follow the 'solution' line"},
      {"pin 3x at 1 2\n", "1: '3x' is not a name"},
  };
  for (const bad& c : cases) {
    lf_level lv;
    std::string error;
    EXPECT_FALSE(lf_parse(c.text, lv, error)) << c.text;
    // An rfind at 0 is a prefix test: the error must begin with the line number and message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error << "\nfor: " << c.text;
  }
}

TEST(level_format, refuses_the_257th_object_of_a_table) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "pin p" + std::to_string(i) + " at 1 1\n";
  lf_level lv;
  std::string error;
  EXPECT_TRUE(lf_parse(text, lv, error)) << error;
  text += "pin last at 1 1\n";
  EXPECT_FALSE(lf_parse(text, lv, error));
  // 256 pins pass, and the 257th is refused and reported on its own line.
  EXPECT_EQ(error, "257: more than 256 objects of the ball or pin table");
  // The theme's pictures count in the picture table.
  std::string images = "theme forest\n";
  for (int i = 0; i < 255; ++i) images += "platform q" + std::to_string(i) + " at 1 1\n";
  EXPECT_FALSE(lf_parse(images, lv, error));
  EXPECT_EQ(error, "1: more than 256 objects of the picture table");
}

TEST(level_format, decoder_refuses_malformed_resources) {
  lf_level lv;
  std::string error;
  byte_block b;
  append_chunk(b, fourcc("NODS"), "", byte_block(24, 0));
  EXPECT_FALSE(lf_decode(b.data(), b.size(), lv, error));
  EXPECT_EQ(error, "the first chunk is not HEAD");
  byte_block c;
  append_chunk(c, fourcc("HEAD"), "", byte_block());
  byte_block rope;
  // These five words are kind 0 with ends 0 and 5, and no NODS chunk exists, so the rope names
  // nodes that are not there.
  for (int32_t v : {0, 0, 5, 0, 0}) put_i32(rope, v);
  append_chunk(c, fourcc("STRS"), "", rope);
  EXPECT_FALSE(lf_decode(c.data(), c.size(), lv, error));
  EXPECT_EQ(error, "rope 0 names a missing node");
}

}  // namespace
