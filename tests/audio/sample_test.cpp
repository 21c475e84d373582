// Decoding of SAMP resources and their load/unload routines.
#include "audio/sample.h"

#include "audio_fixture.h"

using namespace audio_test;

namespace {

// Decodes resource content held in memory, as getobject hands it over.
struct decoded {
  // The resource record is filled by hand, with content in raw and its size in size, then passed
  // to the zu_sample constructor.
  zu_packres res{};
  std::unique_ptr<zu_sample> sample;
  explicit decoded(const byte_block& content) {
    res.name = "snd_Test";
    res.size = static_cast<uint32_t>(content.size());
    // One byte more than the content is allocated, so even empty content gets a non-zero
    // allocation.
    res.raw = static_cast<uint8_t*>(std::malloc(content.size() + 1));
    if (!content.empty()) std::memcpy(res.raw, content.data(), content.size());
    sample = std::make_unique<zu_sample>(&res);
  }
  ~decoded() { std::free(res.raw); }
  // Copies frame_count decoded frames out of the sample's data.
  std::vector<int16_t> frames() const {
    return std::vector<int16_t>(sample->data, sample->data + sample->frame_count);
  }
};

byte_block head(std::initializer_list<uint8_t> bytes) { return byte_block(bytes); }

// Builds a HEAD chunk followed by one DATA chunk per entry, all with empty names.
byte_block chunks(const byte_block& head_data, const std::vector<byte_block>& datas) {
  byte_block out;
  append_chunk(out, fourcc("HEAD"), "", head_data);
  for (const byte_block& d : datas) append_chunk(out, fourcc("DATA"), "", d);
  return out;
}

TEST(sample_decoding, eight_bit_frames_reach_the_full_range) {
  const uint8_t bytes[] = {128, 255, 0};
  decoded d(make_sample_resource8(bytes, 3));
  EXPECT_EQ(d.sample->frame_count, 3);
  // 8-bit frames are unsigned around 128 and scaled by 256: 128→0, 255→127×256=32512, 0→-32768.
  EXPECT_EQ(d.frames(), (std::vector<int16_t>{0, 32512, -32768}));
  // The decoded sample points back to the resource it came from.
  EXPECT_EQ(d.sample->owner, &d.res);
}

TEST(sample_decoding, sixteen_bit_frames_are_quartered_and_an_odd_byte_ignored) {
  // With head byte 2 equal to 2, data is read as little-endian 16-bit: E8 03 is 1000, 18 FC is
  // -1000, and the unpaired fifth byte is dropped. Quartering gives 250 and -250.
  decoded d(chunks(head({0, 0, 2, 0}), {{0xE8, 0x03, 0x18, 0xFC, 0x55}}));  // 1000, -1000, stray
  EXPECT_EQ(d.frames(), (std::vector<int16_t>{250, -250}));
  const int16_t extremes[] = {32767, -32768, -1, 3};
  decoded e(make_sample_resource16(extremes, 4));
  // Quartering rounds down like an arithmetic shift by 2: 32767→8191, -32768→-8192, -1→-1, 3→0.
  EXPECT_EQ(e.frames(), (std::vector<int16_t>{8191, -8192, -1, 0}));
}

TEST(sample_decoding, short_head_is_zero_filled_and_keeps_its_format) {
  // A 4-byte head is padded with zeros to 16 bytes. Byte 2 equal to 1 selects 8-bit, so 128→0 and
  // 129→256.
  decoded d(chunks(head({7, 9, 1, 0}), {{128, 129}}));
  EXPECT_EQ(d.frames(), (std::vector<int16_t>{0, 256}));
  const uint8_t expected[16] = {7, 9, 1, 0};
  EXPECT_EQ(std::memcmp(d.sample->head, expected, 16), 0);
}

TEST(sample_decoding, last_data_chunk_wins_and_other_tags_are_skipped) {
  byte_block content = chunks(head({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                              {{1, 2, 3, 4}});
  append_chunk(content, fourcc("NOTE"), "x", byte_block{9, 9});
  append_chunk(content, fourcc("DATA"), "", byte_block{200});
  decoded d(content);
  // Only the final DATA chunk is decoded, (200-128)×256 = 18432. The NOTE chunk between is passed
  // over.
  EXPECT_EQ(d.frames(), (std::vector<int16_t>{(200 - 128) * 256}));
}

TEST(sample_decoding, invalid_first_chunk_gives_an_empty_sample_with_a_message) {
  log_capture log;
  byte_block content;
  append_chunk(content, fourcc("DATA"), "", byte_block{1, 2, 3, 4});
  append_chunk(content, fourcc("HEAD"), "", byte_block(16, 0));
  decoded d(content);
  EXPECT_EQ(d.sample->frame_count, 0);
  EXPECT_EQ(d.sample->data, nullptr);
  // DATA before HEAD is rejected: the sample is empty and an error naming the resource is logged.
  EXPECT_TRUE(log.has(log_error, "zu_sample::zu_sample(snd_Test) Invalid Format."));

  decoded empty(byte_block{});
  EXPECT_EQ(empty.sample->frame_count, 0);

  log.clear();
  // A HEAD with no DATA also yields an empty sample, but logs no error.
  decoded no_data(chunks(byte_block(16, 0), {}));  // HEAD alone: empty, quietly
  EXPECT_EQ(no_data.sample->frame_count, 0);
  EXPECT_EQ(no_data.sample->data, nullptr);
  EXPECT_TRUE(log.texts(log_error).empty());
}

class sample_resources : public audio_fixture {};

TEST_F(sample_resources, loadall_builds_samples_and_freeres_unloads_them) {
  const uint8_t bytes[] = {0, 255};
  // Added before open(), so loading the pack builds the sample and stores it in res->object.
  pack.add(type_samp, "snd_Two", make_sample_resource8(bytes, 2));
  open();
  zu_packres* res = samp("snd_Two");
  ASSERT_NE(res, nullptr);
  ASSERT_NE(res->object, nullptr);
  EXPECT_EQ(loaded_sample(res)->frame_count, 2);
  EXPECT_EQ(loaded_sample(res)->owner, res);
  freeres(res);
  EXPECT_EQ(res->object, nullptr);
  // After freeres clears object, getobject builds the sample again.
  EXPECT_NE(getobject(res), nullptr);  // made again on demand
}

}  // namespace
