// The headless backend: virtual clock, frames, audio pulled by the clock, PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/headless.h"
#include "platform/png.h"

namespace {

int g_refills = 0;
// Fills every sample of a block with the number of refills so far, then counts one more.
void counting_refill(int16_t* block, int count) {
  for (int i = 0; i < count; ++i) block[i] = static_cast<int16_t>(g_refills);
  ++g_refills;
}

struct sink_log {
  std::vector<int16_t> samples;
};
// Appends every sample the headless backend hands over, in order.
void sink(const int16_t* block, int count, void* user) {
  auto* log = static_cast<sink_log*>(user);
  log->samples.insert(log->samples.end(), block, block + count);
}

TEST(Headless, ClockAndFramesAdvanceTogether) {
  headless_reset();
  headless_set_ticks_per_frame(250);
  // At 250 ticks a frame on a 10000 Hz counter, two presents advance the clock to 500. Presenting
  // nullptr still counts as a frame.
  EXPECT_EQ(plat_counter_frequency(), 10000u);
  const uint16_t frame[frame_pixels] = {};
  plat_present(frame);
  plat_present(nullptr);
  EXPECT_EQ(plat_counter(), 500u);
  EXPECT_EQ(headless_frame_count(), 2);
  EXPECT_EQ(headless_last_frame().size(), static_cast<size_t>(frame_pixels));
}

TEST(Headless, AudioBlocksArePulledAsTheClockPassesThem) {
  headless_reset();
  g_refills = 0;
  sink_log log;
  headless_set_audio_sink(sink, &log);
  ASSERT_EQ(plat_audio_open(counting_refill), 0);
  // One block lasts 2048 / 22050 s = 928.8 ticks.
  headless_set_ticks_per_frame(900);
  plat_present(nullptr);
  // After 900 ticks no whole block of 928.8 ticks has passed, so there is no refill yet. After
  // 1800 ticks one block has passed.
  EXPECT_EQ(g_refills, 0);
  plat_present(nullptr);
  EXPECT_EQ(g_refills, 1);
  headless_set_ticks_per_frame(10000);  // 11800 ticks in all: 12 whole blocks
  plat_present(nullptr);
  // The 900 + 900 + 10000 = 11800 ticks hold 11800 * 22050 / 10000 = 26019 samples, which makes 12
  // whole blocks of 2048.
  EXPECT_EQ(g_refills, 11800 * 22050 / 10000 / 2048);
  EXPECT_EQ(log.samples.size(), static_cast<size_t>(g_refills) * 2048);
  plat_audio_close();
  plat_present(nullptr);
  // Once the device is closed, further time pulls no more blocks.
  EXPECT_EQ(g_refills, 12);
  int16_t block[2048];
  EXPECT_EQ(headless_audio_pull(block), -1);
}

TEST(Headless, FailingDevicesReportFailure) {
  headless_reset();
  headless_fail_audio_open(true);
  EXPECT_EQ(plat_audio_open(counting_refill), -1);
  EXPECT_FALSE(headless_audio_is_open());
  headless_fail_display_open(true);
  EXPECT_EQ(plat_open_display(), -1);
  // headless_reset clears the failure flags, so the display opens again.
  headless_reset();
  EXPECT_EQ(plat_open_display(), 0);
}

TEST(Png, EncodesWidenedChannels) {
  const uint16_t px[2] = {0xFFFF, 0xF800};
  // 0xFFFF widens to white (255,255,255) and 0xF800 to pure red (255,0,0).
  const std::vector<uint8_t> png = png_encode_565(px, 2, 1);
  ASSERT_GT(png.size(), 8u + 25u);
  EXPECT_EQ(png[1], 'P');
  // IHDR: width 2, height 1, 8-bit RGB.
  EXPECT_EQ(png[19], 2);
  EXPECT_EQ(png[23], 1);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  // The stored deflate block holds the filter byte and the widened pixels.
  const uint8_t expect[] = {0, 255, 255, 255, 255, 0, 0};
  const auto it = std::search(png.begin(), png.end(), std::begin(expect), std::end(expect));
  EXPECT_NE(it, png.end());
}

}  // namespace
