// The fixed numbers of the compressor signal path. The decimal ones are held
// in the x87 80-bit format, as the arithmetic that uses them.
#pragma once

namespace signal_path {

// Added to the detector level, and the floor of the overshoot, so that
// neither the division by the level nor the logarithm of the smoothed value
// meets zero.
constexpr long double cLevelFloor = 1e-20L;
// Corner of the gain smoothing filter in rad/s (about 324.8 Hz).
constexpr long double cSmoothingOmega = 2041.0L;
// Over one attack or release time the decaying quantity falls to this share.
constexpr long double cTimeConstantBase = 0.368L;
// Attack and release times at 0, in seconds, before the common offset.
constexpr long double cAttackScale = 0.0005L;
constexpr long double cReleaseScale = 0.01L;
constexpr long double cTimeOffset = 0.00049L;
// Speed of the adaptive release coefficient's glide, per second.
constexpr long double cAdaptRate = 100.0L;
// Time constant of the gain-reduction meter's return, in seconds.
constexpr long double cMeterTime = 0.2L;

// Bases of the parameter curves: the knee exponent runs 1..10, threshold and
// level 1/100..1 and 1..100, the times over three decades.
constexpr long double cKneeBase = 10.0L;
constexpr long double cLevelBase = 100.0L;
constexpr long double cTimeBase = 1000.0L;

// Sample rates. At or below 4082/pi Hz the smoothing filter's cotangent is no
// longer above 1, its feedback coefficient turns non-negative and its output
// can reach zero or below; a positive rate there is raised to the lowest
// rate the path runs at. A rate that is not a positive finite number is no
// rate at all and is not taken.
constexpr double cFilterLimitRate = 1299.3409554022335; // 4082 / pi
constexpr double cLowestSampleRate = 1300.0;

} // namespace signal_path
