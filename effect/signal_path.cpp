// The stereo compressor signal path: per-block coefficients, the per-frame
// detector, envelopes, smoothing filter, gain computer and meter, and the
// requests that set the rate and suspend or resume the effect.
//
// The path is exact to the bit: every step between two stores is carried out
// in the x87 80-bit format (long double) and rounded only where a value is
// stored, with an explicit cast to the stored type. A float operand must be
// widened before it meets another float, or the step rounds to single.
#include "uPlugin.h"

#include "extended_math.h"
#include "fast_path.h"
#include "signal_constants.h"
#include "signal_steps.h"
#include "x87.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace signal_path;

static_assert(decltype(APlugin::FMeter)::is_always_lock_free, "the meter word must be lock-free");

namespace {

using Extended = long double;

// The bits of the x87 control word that change what arithmetic gives.
constexpr std::uint16_t kX87PrecisionAndRounding = 0x0F00;

// The smoothing filter's coefficients and the meter's return, which depend
// on the rate alone; the filter starts again from rest.
void computeRateCoefficients(APlugin& plugin) {
    const Extended fs = plugin.FSampleRate;
    const Extended halfAngle = cSmoothingOmega / fs * 0.5L;
    const float cotangent = static_cast<float>(extended::cos(halfAngle) / extended::sin(halfAngle));
    plugin.FFilterB0 = static_cast<float>(1.0L / (1.0L + cotangent));
    plugin.FFilterB1 = plugin.FFilterB0;
    plugin.FFilterA1 = static_cast<float>((1.0L - cotangent) / (1.0L + cotangent));
    plugin.FFilterState = 0.0f;
    plugin.FMeterRelease = static_cast<float>(1.0L - extended::exp(-1.0L / (cMeterTime * fs)));
}

// One block: coefficients, then the frames in order. Each frame's inputs are
// read before its outputs are written, so the host may hand the same buffers
// in and out, in either channel order.
template <bool Adding>
void runBlock(APlugin& plugin, float** inputs, float** outputs, VstInt32 sampleFrames) {
    // A host that skips resume would have the filter at zero and its gain
    // computer taking the logarithm of 0. The coefficients are made here for
    // the current rate, and FRecalc is left set, so the first resume still
    // does all it would have done.
    if (plugin.FFilterB0 == 0.0f) {
        computeRateCoefficients(plugin);
    }
    plugin.CalculateCoefficients();
    // Where this thread's floating-point settings and the state allow it, the
    // fast path gives these frames' bits in a fraction of the time.
    if (fast_path::usable(plugin)) {
        fast_path::processFrames<Adding>(plugin, inputs, outputs, sampleFrames);
        return;
    }
    for (VstInt32 i = 0; i < sampleFrames; ++i) {
        if constexpr (Adding) {
            float left;
            float right;
            plugin.ProcessSample(inputs[0][i], inputs[1][i], left, right);
            outputs[0][i] = signal_steps::sum(outputs[0][i], left);
            outputs[1][i] = signal_steps::sum(outputs[1][i], right);
        } else {
            plugin.ProcessSample(inputs[0][i], inputs[1][i], outputs[0][i], outputs[1][i]);
        }
    }
}

} // namespace

// The rate is widened exactly and the rate-dependent coefficients follow at
// the next resume. A rate the path cannot run at is mended here rather than
// met frame by frame: see the sample-rate constants.
void APlugin::setSampleRate(float sampleRate) {
    const double rate = sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return;
    }
    FSampleRate = rate > cFilterLimitRate ? rate : cLowestSampleRate;
    FRecalc = true;
}

// Envelopes and meter start again; the filter keeps its state.
void APlugin::suspend() {
    FPeakFixed = 0.0f;
    FPeakAdaptive = 0.0f;
    FEnvelope = 0.0f;
    FAdaptiveCoef = 1.0;
    FMeter.store(1.0f, std::memory_order_relaxed);
}

// Only the first resume, and the first after each rate request, touch the
// filter.
void APlugin::resume() {
    if (!FRecalc) {
        return;
    }
    FRecalc = false;
    computeRateCoefficients(*this);
}

// The effect has no VU meter; the host reads 0.
float APlugin::getVu() {
    return 0.0f;
}

// Threshold, Knee, Attack, Release and Level, read once per block. Hosts
// mostly hold them still, so a block with the last block's inputs keeps the
// coefficients it has: seven logarithms and exponentials saved per block.
void APlugin::CalculateCoefficients() {
    CoefficientInputs inputs;
    inputs.params[0] = FParams[kThreshold].load(std::memory_order_relaxed);
    inputs.params[1] = FParams[kKnee].load(std::memory_order_relaxed);
    inputs.params[2] = FParams[kAttack].load(std::memory_order_relaxed);
    inputs.params[3] = FParams[kRelease].load(std::memory_order_relaxed);
    inputs.params[4] = FParams[kLevel].load(std::memory_order_relaxed);
    inputs.sampleRate = FSampleRate;
    inputs.x87Control = rtl::x87::readControlWord() & kX87PrecisionAndRounding;
    // Compared bit for bit, so that a negative zero counts as a change.
    if (FCoefficientsMade &&
        std::memcmp(inputs.params, FCoefficientInputs.params, sizeof inputs.params) == 0 &&
        std::memcmp(&inputs.sampleRate, &FCoefficientInputs.sampleRate, sizeof(double)) == 0 &&
        inputs.x87Control == FCoefficientInputs.x87Control) {
        return;
    }
    FCoefficientInputs = inputs;
    FCoefficientsMade = true;

    const Extended threshold = inputs.params[0];
    const Extended knee = inputs.params[1];
    const Extended attack = inputs.params[2];
    const Extended release = inputs.params[3];
    const Extended level = inputs.params[4];
    const Extended fs = inputs.sampleRate;

    FKneeExponent = static_cast<float>(extended::power(cKneeBase, knee));
    // The knee lowers the threshold amplitude by its exponent.
    FThreshold = static_cast<float>(extended::power(cLevelBase, threshold - 1.0L) /
                                    static_cast<Extended>(FKneeExponent));
    FOutputGain = static_cast<float>(extended::power(cLevelBase, level));
    const float releaseTime =
        static_cast<float>(extended::power(cTimeBase, release) * cReleaseScale - cTimeOffset);
    const float attackTime =
        static_cast<float>(extended::power(cTimeBase, attack) * cAttackScale - cTimeOffset);
    FReleaseCoef = static_cast<double>(
        extended::power(cTimeConstantBase, 1.0L / (fs * static_cast<Extended>(releaseTime))));
    FAttackCoef = static_cast<float>(
        1.0L - extended::power(cTimeConstantBase, 1.0L / (fs * static_cast<Extended>(attackTime))));
}

void APlugin::ProcessSample(float left, float right, float& outLeft, float& outRight) {
    FInputLeft = left;
    FInputRight = right;

    // Detector, linked: one level for both channels.
    FInputLevel = signal_steps::level(FInputLeft, FInputRight);

    // Overshoot: the share of the level above the lowered threshold. A NaN
    // fails the comparison and stays, to be kept out of the envelopes below.
    FOvershoot = signal_steps::overshoot(FInputLevel, FThreshold);
    if (FOvershoot < cLevelFloor) {
        FOvershoot = static_cast<float>(cLevelFloor);
    }

    // Peak envelopes: A with the fixed release, B with the adaptive one.
    FPeakFixed = signal_steps::decay(FPeakFixed, FReleaseCoef);
    if (FOvershoot > FPeakFixed) {
        FPeakFixed = FOvershoot;
    }
    FPeakAdaptive = signal_steps::decay(FPeakAdaptive, FAdaptiveCoef);
    if (FOvershoot > FPeakAdaptive) {
        FPeakAdaptive = FOvershoot;
    }

    // Adaptive coefficient: held at 1 while B is no higher than A, then
    // gliding towards the fixed release the faster the more B stands above A.
    if (FPeakFixed >= FPeakAdaptive) {
        FAdaptiveCoef = 1.0;
    } else {
        FAdaptiveCoef = signal_steps::adaptive(FAdaptiveCoef, FReleaseCoef, FSampleRate,
                                               FPeakAdaptive, FPeakFixed);
    }

    // Attack: E rises towards B at the attack pace and falls with it at once
    // (also on a NaN).
    FEnvelope = signal_steps::attack(FPeakAdaptive, FEnvelope, FAttackCoef);
    if (!(FPeakAdaptive >= FEnvelope)) {
        FEnvelope = FPeakAdaptive;
    }

    // Smoothing filter, one pole in direct form II.
    FFilterTemp = signal_steps::filterTemp(FEnvelope, FFilterState, FFilterA1);
    FSmoothed = signal_steps::smoothed(FFilterTemp, FFilterState, FFilterB0, FFilterB1);
    FFilterState = FFilterTemp;

    // Gain computer; Ratio is the one value read per frame.
    FGain = signal_steps::gain(FSmoothed, FKneeExponent,
                               FParams[kRatio].load(std::memory_order_relaxed));

    // Outputs: one gain for both channels, then the output gain.
    outLeft = signal_steps::output(FInputLeft, FGain, FOutputGain);
    outRight = signal_steps::output(FInputRight, FGain, FOutputGain);

    // Meter: down with the gain at once, back up with its own time constant.
    const float meter = FMeter.load(std::memory_order_relaxed);
    FMeter.store(FGain >= meter ? signal_steps::meter(FGain, meter, FMeterRelease) : FGain,
                 std::memory_order_relaxed);
}

void APlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    runBlock<true>(*this, inputs, outputs, sampleFrames);
}

void APlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    runBlock<false>(*this, inputs, outputs, sampleFrames);
}
