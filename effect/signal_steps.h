// The exact formula of each step of the compressor's frame, one function a
// step: every operation in the x87 80-bit format, rounded only where the
// result is stored. The frame is built from these, and the fast path redoes
// a step with them wherever it cannot prove its own result.
#pragma once

#include "extended_math.h"
#include "signal_constants.h"

#include <cmath>

namespace signal_steps {

using Extended = long double;

// L = sgl((|l| + |r|) * 0.5 + 1e-20): one level for both channels.
inline float level(float left, float right) {
    return static_cast<float>(
        (std::fabs(static_cast<Extended>(left)) + std::fabs(static_cast<Extended>(right))) * 0.5L +
        signal_path::cLevelFloor);
}

// x = sgl((L - T') / L), before the floor.
inline float overshoot(float level, float threshold) {
    return static_cast<float>((static_cast<Extended>(level) - threshold) / level);
}

// A peak envelope's decay by its release coefficient.
inline float decay(float peak, double coefficient) {
    return static_cast<float>(static_cast<Extended>(peak) * coefficient);
}

// Cb gliding from 1 towards Rc, by a step proportional to how far B stands
// above A: difference, times 100, over fs, times (B - A), from Cb.
inline double adaptive(double cb, double rc, Extended fs, float b, float a) {
    return static_cast<double>(static_cast<Extended>(cb) - (static_cast<Extended>(cb) - rc) *
                                                               signal_path::cAdaptRate / fs *
                                                               (static_cast<Extended>(b) - a));
}

// E rising towards B at the attack coefficient's pace.
inline float attack(float b, float e, float ac) {
    return static_cast<float>((static_cast<Extended>(b) - e) * ac + e);
}

// The smoothing filter in direct form II: w = E - s a1, y = w b0 + s b1.
inline float filterTemp(float e, float s, float a1) {
    return static_cast<float>(static_cast<Extended>(e) - static_cast<Extended>(s) * a1);
}
inline float smoothed(float w, float s, float b0, float b1) {
    return static_cast<float>(static_cast<Extended>(w) * b0 + static_cast<Extended>(s) * b1);
}

// The gain computer: G = sgl(1 - y^K p1).
inline float gain(float y, float k, float ratio) {
    return static_cast<float>(1.0L - extended::power(y, k) * static_cast<Extended>(ratio));
}

// An output sample: (input G) OG, rounded once.
inline float output(float input, float gain, float outputGain) {
    return static_cast<float>(static_cast<Extended>(input) * gain * outputGain);
}

// The meter's return towards the gain.
inline float meter(float gain, float meter, float release) {
    return static_cast<float>((static_cast<Extended>(gain) - meter) * release + meter);
}

// process adds the frame's output to what the host's buffer held.
inline float sum(float held, float output) {
    return static_cast<float>(static_cast<Extended>(held) + output);
}

} // namespace signal_steps
