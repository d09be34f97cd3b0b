/*
 * Pins the step from a volume of 0 to 10000 to a sound level and on to mpv's scale, and the text
 * in which a graph error shows its code.
 */
#include <gtest/gtest.h>

#include "media/GraphError.h"
#include "media/Volume.h"

namespace {

struct VolumeCase {
  int v;
  int level;         // hundredths of a dB
  double mpvVolume;  // 100 * cbrt(10^(level / 2000))
};

TEST(Volume, LogarithmicLevelAndMpvMapping) {
  // For 5000 the level is -10000 + 1085.73 * ln 5001 = -752, and 100 * cbrt(10^(-752 / 2000)) =
  // 74.93. At 0 the same sums would leave 2.15, so silence has to be a case apart.
  const VolumeCase cases[] = {
      {0, -10000, 0.0},                           // silence, not the -100 dB remainder
      {1, -9247, 2.8763},                         // ln 2 * 1085.73 = 752.57
      {1666, -1945, 47.4060},                     // the first open's volume
      {5000, -752, 74.9319},  {10000, 0, 100.0},  // full level
      {-5, -10000, 0.0},                          // clamped to 0
      {20000, 0, 100.0},                          // clamped to 10000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(media::SoundLevelFromVolume(c.v), c.level);
    EXPECT_NEAR(media::MpvVolumeFromVolume(c.v), c.mpvVolume, 1e-3);
  }
  EXPECT_EQ(media::ClampVolume(-1), 0);
  EXPECT_EQ(media::ClampVolume(10001), 10000);
  EXPECT_EQ(media::ClampVolume(1234), 1234);
}

TEST(GraphError, CarriesTextAndCodeAndReportsInHex) {
  const GraphError e("loading failed", -13);
  EXPECT_STREQ(e.what(), "loading failed");
  EXPECT_EQ(e.code(), -13);
  // A negative code shows as 32-bit two's complement: 2^32 - 13 is FFFFFFF3.
  EXPECT_EQ(e.HexCode(), "FFFFFFF3");
  EXPECT_EQ(e.ReportText(), "loading failed ($FFFFFFF3).");
  // A small code gets no leading zeros.
  EXPECT_EQ(GraphError("x", 255).ReportText(), "x ($FF).");
  EXPECT_EQ(GraphError("unrecognized file format", -17).HexCode(), "FFFFFFEF");
}

}  // namespace
