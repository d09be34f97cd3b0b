#include "media/Volume.h"

#include <algorithm>
#include <cmath>

namespace media {
namespace {

// The level in hundredths of a decibel: full volume is 0, silence -10000,
// and ln(v + 1) times this factor climbs from one to the other.
constexpr double kLevelPerLogVolume = 1085.73;
constexpr int kSilentLevel = -10000;
// 20 dB per tenfold amplitude, in hundredths of a decibel.
constexpr double kLevelPerAmplitudeDecade = 2000.0;
// mpv's full volume on its cubic scale.
constexpr double kMpvFullVolume = 100.0;

}  // namespace

int ClampVolume(int v) {
  return std::clamp(v, kVolumeMin, kVolumeMax);
}

int SoundLevelFromVolume(int v) {
  return static_cast<int>(std::lround(std::log(ClampVolume(v) + 1.0) * kLevelPerLogVolume)) +
         kSilentLevel;
}

double MpvVolumeFromVolume(int v) {
  if (ClampVolume(v) == 0) return 0.0;
  const double amplitude = std::pow(10.0, SoundLevelFromVolume(v) / kLevelPerAmplitudeDecade);
  return kMpvFullVolume * std::cbrt(amplitude);
}

}  // namespace media
