#include "media/Volume.h"

#include <algorithm>
#include <cmath>

namespace media {

int ClampVolume(int v) {
  return std::clamp(v, kVolumeMin, kVolumeMax);
}

int SoundLevelFromVolume(int v) {
  return static_cast<int>(std::lround(std::log(ClampVolume(v) + 1.0) * 1085.73)) - 10000;
}

double MpvVolumeFromVolume(int v) {
  if (ClampVolume(v) == 0) return 0.0;
  const double amplitude = std::pow(10.0, SoundLevelFromVolume(v) / 2000.0);
  return 100.0 * std::cbrt(amplitude);
}

}  // namespace media
