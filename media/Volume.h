#pragma once
// The graph's volume rule (0..10000 on a logarithmic sound level) and its
// mapping onto mpv's volume.

namespace media {

constexpr int kVolumeMin = 0;
constexpr int kVolumeMax = 10000;

/// `v` clamped to 0..10000.
int ClampVolume(int v);

/// The DirectShow-style level of a volume in hundredths of a decibel:
/// round(ln(v + 1) * 1085.73) - 10000 for the clamped v (0 gives -10000,
/// 10000 gives 0).
int SoundLevelFromVolume(int v);

/// mpv's cubic `volume` (0..100) for a volume: the level L becomes the
/// amplitude a = 10^(L / 2000) and the result is 100 * cbrt(a); a clamped
/// v of 0 gives 0 (silence) rather than the -100 dB remainder.
double MpvVolumeFromVolume(int v);

}  // namespace media
