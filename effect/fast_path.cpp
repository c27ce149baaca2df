// The fast path computes each step of the exact path in double precision,
// where the exact path works in the x87 80-bit format, and proves per step
// that rounding its own result to the stored single (or double) gives what
// the exact path stores. The proofs below use these facts:
//   - A double operation rounds to nearest with a relative error of at most
//     2^-53, an x87 extended one with at most 2^-64; products of two singles
//     are exact in either format.
//   - Rounding to single is monotonic: if the exact path's unrounded value V
//     lies in [lo, hi] and lo and hi round to the same single, so does V.
//   - A value whose neighbourhood holds no midpoint between two singles rounds
//     to one single throughout; a double v's distance from the nearest
//     midpoint is read from its 29 lowest significand bits.
// Where a test fails, that step (and only that step) is recomputed with the
// exact path's formula, so a failed test costs time and never a bit.
//
// The block is processed in chunks, each in three passes: the detector for
// every frame (no state), the serial envelopes and filter, then gains,
// outputs and meter. A chunk's inputs are copied before its outputs are
// written, so in-place and crossed buffers work as in the exact path.
#include "fast_path.h"

#include "extended_math.h"
#include "fast_math.h"
#include "signal_constants.h"
#include "x87.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fast_path {

namespace {

using Extended = long double;
using signal_path::cLevelFloor;

constexpr int kChunk = 128;
constexpr float kSilentLevel = static_cast<float>(cLevelFloor);
constexpr float kOvershootFloor = static_cast<float>(cLevelFloor);

// MXCSR: exception masks (bits 7-12) all set; DAZ (6), rounding (13-14) and
// FTZ (15) clear. x87 control word: precision 64-bit (bits 8-9 = 11) and
// rounding to nearest (bits 10-11 = 00).
constexpr unsigned kMxcsrCheckedBits = 0xFFC0u;
constexpr unsigned kMxcsrExpected = 0x1F80u;
constexpr unsigned kX87CheckedBits = 0x0F00u;
constexpr unsigned kX87Expected = 0x0300u;

// True when v's single rounding may differ from that of a value within
// |v| * 2^-50 of it. |v| * 2^-50 < 8 units in v's last place, and the
// single nearest v is the single nearest every point within 8 units unless
// v's lowest 29 bits (the part a single drops) lie within 8 of the midpoint
// 2^28. Valid where the singles near v are normal: every caller shows that
// its value is 0 or between 2^-126 and 2^127.
constexpr std::uint32_t kSlack = 8;
inline bool nearSingleMidpoint(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const auto dropped = static_cast<std::uint32_t>(bits) & 0x1FFFFFFFu;
    return dropped - (0x10000000u - kSlack) <= 2 * kSlack;
}

// The single that every value within e of v rounds to, if there is one.
// lo and hi are widened by e + |v| 2^-51, which outweighs the roundings of
// the widening itself, so lo <= v - e and v + e <= hi. NaN and infinities
// never pass. A v of 0 with e of 0 is exact (both signs of zero kept).
inline bool singleOfInterval(double v, double e, float& out) {
    const double widen = 2.0 * e + std::fabs(v) * 0x1p-51;
    if (widen == 0.0) {
        out = static_cast<float>(v);
        return true;
    }
    const float low = static_cast<float>(v - widen);
    const float high = static_cast<float>(v + widen);
    std::uint32_t lowBits;
    std::uint32_t highBits;
    std::memcpy(&lowBits, &low, sizeof lowBits);
    std::memcpy(&highBits, &high, sizeof highBits);
    if (lowBits != highBits || !(std::fabs(low) <= std::numeric_limits<float>::max())) {
        return false;
    }
    out = low;
    return true;
}

// The exact path's formulas, for the steps whose test fails.
float exactLevel(float left, float right) {
    return static_cast<float>(
        (std::fabs(static_cast<Extended>(left)) + std::fabs(static_cast<Extended>(right))) * 0.5L +
        cLevelFloor);
}
float exactOvershoot(float level, float threshold) {
    return static_cast<float>((static_cast<Extended>(level) - threshold) / level);
}
float exactDecay(float peak, double coefficient) {
    return static_cast<float>(static_cast<Extended>(peak) * coefficient);
}
double exactAdaptive(double cb, double rc, Extended fs, float b, float a) {
    return static_cast<double>(static_cast<Extended>(cb) - (static_cast<Extended>(cb) - rc) *
                                                               signal_path::cAdaptRate / fs *
                                                               (static_cast<Extended>(b) - a));
}
float exactAttack(float b, float e, float ac) {
    return static_cast<float>((static_cast<Extended>(b) - e) * ac + e);
}
float exactFilterTemp(float e, float s, float a1) {
    return static_cast<float>(static_cast<Extended>(e) - static_cast<Extended>(s) * a1);
}
float exactSmoothed(float w, float s, float b0, float b1) {
    return static_cast<float>(static_cast<Extended>(w) * b0 + static_cast<Extended>(s) * b1);
}
float exactGain(float y, float k, float ratio) {
    return static_cast<float>(1.0L - extended::power(y, k) * static_cast<Extended>(ratio));
}
float exactOutput(float input, float gain, float outputGain) {
    return static_cast<float>(static_cast<Extended>(input) * gain * outputGain);
}
float exactMeter(float gain, float meter, float release) {
    return static_cast<float>((static_cast<Extended>(gain) - meter) * release + meter);
}
float exactSum(float a, float b) {
    return static_cast<float>(static_cast<Extended>(a) + b);
}

// Step 2, L = sgl((|l| + |r|) * 0.5 + 1e-20), without the extended sum.
// Let hi >= lo be |l| and |r|. Where lo = 0 or hi * 2^-26 <= lo, hi + lo has
// at most 24 + 26 + 1 bits and h = (hi + lo) / 2 is exact in double; h is a
// multiple of g = ulp(lo)/2, and g >= 4 ulp(h) in double.
//   - h >= 0.25: 1e-20 is below half an extended unit of h (2^-66), so the
//     extended sum is h itself and L = sgl(h).
//   - h < 0.25, with lo >= 2^-41 (or lo = 0, hi >= 2^-41): g >= 2^-65 exceeds
//     1e-20 plus half an extended unit of h (below 2^-67), so h + 1e-20 and
//     its extended rounding lie strictly between h and the next multiple of g
//     and round like a point just above h: to sgl(h) unless h is a midpoint
//     between singles, and then upwards (1e-20 exceeds half an extended unit
//     and is below the gap to the next midpoint, ulp(h) >= 2^-65). h times
//     (1 + 2^-52) is such a point: 1 or 2 double units above h, short of g.
// Silence gives the constant sgl(1e-20). Everything else (NaN, infinities,
// inputs below 2^-41, channels more than 2^26 apart) takes the exact formula.
inline float level(float left, float right) {
    const float a = std::fabs(left);
    const float b = std::fabs(right);
    const float hi = a > b ? a : b;
    const float lo = a > b ? b : a;
    const bool fast = hi <= std::numeric_limits<float>::max() &&
                      (lo == 0.0f ? hi >= 0x1p-41f : (lo >= 0x1p-41f && lo >= hi * 0x1p-26f));
    if (fast) {
        const double h = (static_cast<double>(hi) + lo) * 0.5;
        return static_cast<float>(h < 0.25 ? h * (1.0 + 0x1p-52) : h);
    }
    if (hi == 0.0f && lo == 0.0f) {
        return kSilentLevel;
    }
    return exactLevel(left, right);
}

// Step 3. L - T' and the division round once each in either format, so the
// two quotients are within |q| (2 * 2^-53 + 2 * 2^-64) (1 + 2^-52) < |q| 2^-50.
// For L >= 1e-20 and 0 < T' <= 1 the quotient is 0 or of magnitude between
// 2^-90 and 2^67.
inline float overshoot(float level, float threshold) {
    const double q = (static_cast<double>(level) - threshold) / level;
    const float x = nearSingleMidpoint(q) || !(std::fabs(q) < 0x1p100)
                        ? exactOvershoot(level, threshold)
                        : static_cast<float>(q);
    // x < 1e-20 (extended) holds exactly for the singles up to sgl(1e-20), the
    // single just below it; NaN stays.
    return x <= kOvershootFloor ? kOvershootFloor : x;
}

// Pass 1's branch-free forms of level and overshoot: the values of the
// scalar forms above wherever exact stays false; exact is set where those
// would take an exact formula.
inline float fastLevel(float left, float right, bool& exact) {
    const float a = std::fabs(left);
    const float b = std::fabs(right);
    const float hi = a > b ? a : b;
    const float lo = a > b ? b : a;
    const bool silent = hi == 0.0f;
    const bool fast = hi <= std::numeric_limits<float>::max() &&
                      (lo == 0.0f ? hi >= 0x1p-41f : (lo >= 0x1p-41f && lo >= hi * 0x1p-26f));
    exact = !(fast || silent);
    const double h = (static_cast<double>(hi) + lo) * 0.5;
    const float l = static_cast<float>(h * (1.0 + static_cast<double>(h < 0.25) * 0x1p-52));
    // Silence gives l = 0; any other fast level is above sgl(1e-20).
    return l > kSilentLevel ? l : kSilentLevel;
}

inline float fastOvershoot(float level, float threshold, bool& exact) {
    const double q = (static_cast<double>(level) - threshold) / level;
    exact |= nearSingleMidpoint(q) || !(std::fabs(q) < 0x1p100);
    // q is finite here (a NaN comes only from levels marked exact).
    const float x = static_cast<float>(q);
    return x > kOvershootFloor ? x : kOvershootFloor;
}

struct State {
    float a;
    float b;
    float e;
    float s;
    float w;
    double cb;
};

} // namespace

bool usable(const APlugin& p) {
    const unsigned mxcsr = _mm_getcsr();
    const unsigned x87 = rtl::x87::readControlWord();
    if ((mxcsr & kMxcsrCheckedBits) != kMxcsrExpected || (x87 & kX87CheckedBits) != kX87Expected) {
        return false;
    }
    // The ranges below hold for every rate the effect accepts up to 1 MHz;
    // the proofs lean on them (normal singles throughout, Cb - Rc exact).
    const double fs = p.FSampleRate;
    return fs >= 1000.0 && fs <= 1e6 && p.FReleaseCoef >= 0.9 && p.FReleaseCoef < 1.0 &&
           p.FAttackCoef > 0.0f && p.FAttackCoef <= 1.0f && p.FKneeExponent >= 1.0f &&
           p.FKneeExponent <= 10.0f && p.FThreshold > 0.0f && p.FThreshold <= 1.0f &&
           p.FOutputGain >= 1.0f && p.FOutputGain <= 100.0f && p.FFilterB0 > 0.0f &&
           p.FFilterB0 < 1.0f && p.FFilterB1 > 0.0f && p.FFilterB1 < 1.0f && p.FFilterA1 > -1.0f &&
           p.FFilterA1 < 0.0f && p.FMeterRelease >= 0.0f && p.FMeterRelease <= 1.0f &&
           p.FPeakFixed >= 0.0f && p.FPeakFixed <= 1.0f && p.FPeakAdaptive >= 0.0f &&
           p.FPeakAdaptive <= 1.0f && p.FEnvelope >= 0.0f && p.FEnvelope <= 1.0f &&
           p.FFilterState >= 0.0f && p.FFilterState <= 1e6f && p.FAdaptiveCoef >= 0.75 &&
           p.FAdaptiveCoef <= 1.0;
}

template <bool Adding>
void processFrames(APlugin& p, float** inputs, float** outputs, VstInt32 frames) {
    if (frames <= 0) {
        return;
    }
    const Extended fsExtended = p.FSampleRate;
    const double rc = p.FReleaseCoef;
    // 100 / fs, rounded once; see the adaptive coefficient below.
    const double adaptStep = 100.0 / p.FSampleRate;
    const float threshold = p.FThreshold;
    const float outputGain = p.FOutputGain;
    const float knee = p.FKneeExponent;
    const float attack = p.FAttackCoef;
    const float a1 = p.FFilterA1;
    const float b0 = p.FFilterB0;
    const float b1 = p.FFilterB1;
    const float meterRelease = p.FMeterRelease;
    State st{p.FPeakFixed,   p.FPeakAdaptive, p.FEnvelope,
             p.FFilterState, p.FFilterTemp,   p.FAdaptiveCoef};
    float meter = p.FMeter.load(std::memory_order_relaxed);

    float inLeft[kChunk];
    float inRight[kChunk];
    float levels[kChunk];
    float overshoots[kChunk];
    bool redo[kChunk];
    float smoothed[kChunk];
    double powers[kChunk];
    double exponents[kChunk];
    float lastGain = p.FGain;

    for (VstInt32 start = 0; start < frames; start += kChunk) {
        const int n = frames - start < kChunk ? static_cast<int>(frames - start) : kChunk;

        // Pass 1: inputs and detector, without branches; the frames whose
        // tests fail are redone with the exact formulas afterwards.
        bool anyExact = false;
        for (int i = 0; i < n; ++i) {
            inLeft[i] = inputs[0][start + i];
            inRight[i] = inputs[1][start + i];
        }
        for (int i = 0; i < n; ++i) {
            bool exact;
            const float l = fastLevel(inLeft[i], inRight[i], exact);
            overshoots[i] = fastOvershoot(l, threshold, exact);
            levels[i] = l;
            redo[i] = exact;
            anyExact |= exact;
        }
        if (anyExact) {
            for (int i = 0; i < n; ++i) {
                if (redo[i]) {
                    levels[i] = level(inLeft[i], inRight[i]);
                    overshoots[i] = overshoot(levels[i], threshold);
                }
            }
        }

        // Pass 2: envelopes and smoothing filter, frame by frame.
        for (int i = 0; i < n; ++i) {
            const float x = overshoots[i];

            // Steps 4 and 5: a single times a double rounds once in either
            // format (relative 2^-53 and 2^-64). The products are 0 or at
            // least 1e-20 * 0.75 (A and B never fall below the floor of x
            // once set) and at most 1.
            // Data-dependent choices are selects rather than branches (a noisy
            // signal makes them unpredictable); only the rare exact
            // recomputations branch.
            const double decayedA = static_cast<double>(st.a) * rc;
            float a = static_cast<float>(decayedA);
            if (nearSingleMidpoint(decayedA)) [[unlikely]] {
                a = exactDecay(st.a, rc);
            }
            st.a = x > a ? x : a;
            const double decayedB = static_cast<double>(st.b) * st.cb;
            float b = static_cast<float>(decayedB);
            if (nearSingleMidpoint(decayedB)) [[unlikely]] {
                b = exactDecay(st.b, st.cb);
            }
            st.b = x > b ? x : b;

            // Step 6. With Rc >= 0.9 and Cb in [Rc - 2^-53, 1], Cb - Rc is
            // exact (Sterbenz), and so is the exact path's (Cb - Rc) * 100.
            // The exact path's subtrahend t then carries three extended
            // roundings (/fs, B - A, the product): relative 4 * 2^-64. Ours,
            // (Cb - Rc) * (100/fs) * (B - A), carries four double ones
            // (100/fs, B - A, two products): relative 4 * 2^-53. Cb - t is
            // split exactly into sum + err (Fast2Sum, |Cb| >= |t|), so the
            // exact path's extended difference V satisfies
            //   |V - sum| <= |err| + |t| 2^-50 + 2^-65
            // (2^-65: V's own rounding, V <= 1). V rounds to the double sum
            // when that is below half a double unit at sum, 2^-54 for sum in
            // (0.5, 1].
            {
                const bool held = st.a >= st.b;
                const double t = (st.cb - rc) * adaptStep *
                                 (static_cast<double>(st.b) - static_cast<double>(st.a));
                const double sum = st.cb - t;
                const double err = -t - (sum - st.cb);
                const bool proven =
                    std::fabs(err) + std::fabs(t) * 0x1p-50 + 0x1p-65 < 0x1p-54 && sum > 0.5;
                double cb = held ? 1.0 : sum;
                if (!held && !proven) [[unlikely]] {
                    cb = exactAdaptive(st.cb, rc, fsExtended, st.b, st.a);
                }
                st.cb = cb;
            }

            // Step 7. When B < E, E's rise (B - E) * Ac + E lies between B and
            // E (Ac in (0, 1]), so whatever it rounds to, E ends as B. When
            // B >= E every term is non-negative: three roundings, relative
            // 3 * 2^-53 against 3 * 2^-64. The value lies between B * Ac
            // (>= 1e-20 * 1e-6) and 1.
            {
                const bool falls = st.b < st.e;
                const double rise = (static_cast<double>(st.b) - st.e) * attack + st.e;
                float e = static_cast<float>(rise);
                if (!falls && nearSingleMidpoint(rise)) [[unlikely]] {
                    e = exactAttack(st.b, st.e, attack);
                }
                st.e = falls ? st.b : e;
            }

            // Step 8. s * a1, w * b0 and s * b1 are exact products of singles;
            // with s >= 0 >= a1 and b0, b1 > 0 each sum adds non-negative
            // terms and rounds once. w >= E and y >= w * b0 keep both normal.
            const double wide = static_cast<double>(st.e) - static_cast<double>(st.s) * a1;
            st.w = nearSingleMidpoint(wide) ? exactFilterTemp(st.e, st.s, a1)
                                            : static_cast<float>(wide);
            const double ywide = static_cast<double>(st.w) * b0 + static_cast<double>(st.s) * b1;
            smoothed[i] = nearSingleMidpoint(ywide) ? exactSmoothed(st.w, st.s, b0, b1)
                                                    : static_cast<float>(ywide);
            st.s = st.w;
        }

        // Pass 3: gain, outputs, meter; the powers first, frame by frame
        // independent.
        fast_math::powersOfSingles(smoothed, knee, powers, exponents, n);
        for (int i = 0; i < n; ++i) {
            const float y = smoothed[i];
            const float ratio = p.FParams[kRatio].load(std::memory_order_relaxed);

            // Step 9, G = sgl(1 - y^K * p1), y^K = e^(K ln y).
            // Ours: fast_math.h bounds y^K's error by y^K (|t| 2^-51.9 +
            // 2^-48.9), and the product with p1 adds 2^-53.
            // The exact path's: fyl2x and f2xm1 are accurate to within one
            // extended unit (processor manuals), the ln 2 and log2 e
            // constants and the roundings in between add a few more, all
            // below relative |t| 2^-60 + 2^-61 in y^K * p1.
            // So the two products P differ by less than
            //   P (|t| 2^-51.8 + 2^-48.8)  <=  P (|t| + 12) 2^-48 / 2,
            // and 1 - P rounds by at most 2^-53 in double (|G| <= 1) and
            // 2^-65 in extended: e below covers both with room to spare.
            // For t < -64 power is 0 and both paths give G = 1, which e's
            // 2^-52 covers too (P < 2^-92). p1 outside [0, 1] (never set so)
            // and a NaN power take the exact formula.
            float gain;
            const double product = powers[i] * ratio;
            const double g = 1.0 - product;
            const double e = product * (std::fabs(exponents[i]) + 12.0) * 0x1p-48 + 0x1p-52;
            if (!(ratio >= 0.0f && ratio <= 1.0f) || !singleOfInterval(g, e, gain)) {
                gain = exactGain(y, knee, ratio);
            }

            // Step 10: input * G is exact in double; the product with OG
            // rounds once in either format, so |V - v| < |v| 2^-52.
            float outL;
            float outR;
            const double vl = static_cast<double>(inLeft[i]) * gain * outputGain;
            const double vr = static_cast<double>(inRight[i]) * gain * outputGain;
            if (!singleOfInterval(vl, std::fabs(vl) * 0x1p-52, outL)) {
                outL = exactOutput(inLeft[i], gain, outputGain);
            }
            if (!singleOfInterval(vr, std::fabs(vr) * 0x1p-52, outR)) {
                outR = exactOutput(inRight[i], gain, outputGain);
            }
            if constexpr (Adding) {
                // One rounding of a sum of two singles in either format.
                float* const dl = &outputs[0][start + i];
                float* const dr = &outputs[1][start + i];
                const double sl = static_cast<double>(*dl) + outL;
                const double sr = static_cast<double>(*dr) + outR;
                float rl;
                float rr;
                if (!singleOfInterval(sl, std::fabs(sl) * 0x1p-52, rl)) {
                    rl = exactSum(*dl, outL);
                }
                if (!singleOfInterval(sr, std::fabs(sr) * 0x1p-52, rr)) {
                    rr = exactSum(*dr, outR);
                }
                *dl = rl;
                *dr = rr;
            } else {
                outputs[0][start + i] = outL;
                outputs[1][start + i] = outR;
            }

            // Step 11. With G >= M >= 2^-126 every term is non-negative and
            // the value lies in [M, G]: three roundings, relative 3 * 2^-53.
            {
                const bool rises = gain >= meter;
                const double rise = (static_cast<double>(gain) - meter) * meterRelease + meter;
                float m = static_cast<float>(rise);
                if (rises && (meter < 0x1p-126f || nearSingleMidpoint(rise))) [[unlikely]] {
                    m = exactMeter(gain, meter, meterRelease);
                }
                meter = rises ? m : gain;
            }
            lastGain = gain;
        }

        p.FMeter.store(meter, std::memory_order_relaxed);
    }

    const int last = (frames - 1) % kChunk;
    p.FInputLeft = inLeft[last];
    p.FInputRight = inRight[last];
    p.FInputLevel = levels[last];
    p.FOvershoot = overshoots[last];
    p.FSmoothed = smoothed[last];
    p.FGain = lastGain;
    p.FPeakFixed = st.a;
    p.FPeakAdaptive = st.b;
    p.FEnvelope = st.e;
    p.FFilterState = st.s;
    p.FFilterTemp = st.w;
    p.FAdaptiveCoef = st.cb;
}

template void processFrames<true>(APlugin&, float**, float**, VstInt32);
template void processFrames<false>(APlugin&, float**, float**, VstInt32);

} // namespace fast_path
