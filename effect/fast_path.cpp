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
// The block is processed in chunks of 128 frames, each in three passes: the
// detector for every frame (no state, in SSE2 or AVX2 lanes), the serial
// envelopes and filter (with the meter of the previous chunk beside them),
// then the filter outputs, gains and outputs (in lanes again). A chunk's
// inputs are copied before its outputs are written, so in-place and crossed
// buffers work as in the exact path.
#include "fast_path.h"

#include "extended_math.h"
#include "fast_math.h"
#include "signal_constants.h"
#include "signal_steps.h"
#include "x87.h"

#include <emmintrin.h>

// Four-frame lanes where the processor has AVX2: x86-64 Linux only (MinGW's
// 64-bit code does not align the stack for 256-bit spills).
#if defined(__x86_64__) && defined(__linux__)
#define DORVALIS_FAST_PATH_AVX2 1
#include <immintrin.h>
#else
#define DORVALIS_FAST_PATH_AVX2 0
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace fast_path {

namespace {

using Extended = long double;
using signal_path::cLevelFloor;

constexpr int kChunk = 128; // a multiple of 64 (the redo masks) and of every lane width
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

inline __m128d absMask() {
    return _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
}

// singleOfInterval for two lanes: the two singles in the low half of the
// result, and in proven bit i whether lane i passed.
inline __m128 singlesOfInterval(__m128d v, __m128d e, int& proven) {
    const __m128d widen =
        _mm_add_pd(_mm_add_pd(e, e), _mm_mul_pd(_mm_and_pd(v, absMask()), _mm_set1_pd(0x1p-51)));
    const __m128 exact = _mm_cvtpd_ps(v);
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(v, widen));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(v, widen));
    const __m128 same =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high)));
    const __m128 finite =
        _mm_cmple_ps(_mm_and_ps(low, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))),
                     _mm_set1_ps(std::numeric_limits<float>::max()));
    // widen = 0 only for v = 0 and e = 0, which is exact (either sign).
    const __m128 zero = _mm_castpd_ps(_mm_cmpeq_pd(widen, _mm_setzero_pd()));
    const __m128 zeroLanes =
        _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(zero), _MM_SHUFFLE(3, 3, 2, 0)));
    proven = _mm_movemask_ps(_mm_or_ps(_mm_and_ps(same, finite), zeroLanes)) & 3;
    return _mm_or_ps(_mm_and_ps(zeroLanes, exact), _mm_andnot_ps(zeroLanes, low));
}

// The exact path's formulas, for the steps whose test fails: rare, so kept
// out of line, where they do not hold the hot loops' values in memory.
#define DORVALIS_RARE [[gnu::noinline, gnu::cold]]
DORVALIS_RARE float exactLevel(float left, float right) {
    return signal_steps::level(left, right);
}
DORVALIS_RARE float exactOvershoot(float level, float threshold) {
    return signal_steps::overshoot(level, threshold);
}
DORVALIS_RARE float exactDecay(float peak, double coefficient) {
    return signal_steps::decay(peak, coefficient);
}
DORVALIS_RARE double exactAdaptive(double cb, double rc, Extended fs, float b, float a) {
    return signal_steps::adaptive(cb, rc, fs, b, a);
}
DORVALIS_RARE float exactAttack(float b, float e, float ac) {
    return signal_steps::attack(b, e, ac);
}
DORVALIS_RARE float exactFilterTemp(float e, float s, float a1) {
    return signal_steps::filterTemp(e, s, a1);
}
DORVALIS_RARE float exactSmoothed(float w, float s, float b0, float b1) {
    return signal_steps::smoothed(w, s, b0, b1);
}
DORVALIS_RARE float exactGain(float y, float k, float ratio) {
    return signal_steps::gain(y, k, ratio);
}
DORVALIS_RARE float exactOutput(float input, float gain, float outputGain) {
    return signal_steps::output(input, gain, outputGain);
}
DORVALIS_RARE float exactMeter(float gain, float meter, float release) {
    return signal_steps::meter(gain, meter, release);
}
DORVALIS_RARE float exactSum(float a, float b) {
    return signal_steps::sum(a, b);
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

// Step 11. With G >= M >= 2^-126 every term is non-negative and the value
// lies in [M, G]: three roundings, relative 3 * 2^-53 against 3 * 2^-64.
inline float meterStep(float gain, float meter, float release) {
    const bool rises = gain >= meter;
    const double rise = (static_cast<double>(gain) - meter) * release + meter;
    float m = static_cast<float>(rise);
    if (rises && (meter < 0x1p-126f || nearSingleMidpoint(rise))) [[unlikely]] {
        m = exactMeter(gain, meter, release);
    }
    return rises ? m : gain;
}

// Two singles in, two out: loads and stores of 8 bytes at any alignment.
inline __m128d loadTwoSingles(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline void storeTwoSingles(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// Lanes of nearSingleMidpoint: all ones in each 64-bit lane whose value lies
// within kSlack of a midpoint. The low 32 bits hold the dropped 29; the high
// halves are set so that they never count.
inline __m128d nearSingleMidpoints(__m128d v) {
    const __m128i dropped =
        _mm_and_si128(_mm_castpd_si128(v), _mm_set_epi32(0, 0x1FFFFFFF, 0, 0x1FFFFFFF));
    const __m128i offset =
        _mm_sub_epi32(dropped, _mm_set_epi32(1000, 0x10000000 - static_cast<int>(kSlack), 1000,
                                             0x10000000 - static_cast<int>(kSlack)));
    const __m128i inside =
        _mm_and_si128(_mm_cmpgt_epi32(offset, _mm_set1_epi32(-1)),
                      _mm_cmplt_epi32(offset, _mm_set1_epi32(2 * static_cast<int>(kSlack) + 1)));
    return _mm_castsi128_pd(_mm_shuffle_epi32(inside, _MM_SHUFFLE(2, 2, 0, 0)));
}

// level and overshoot for two frames without branches: the same conditions
// and the same operations in double lanes (the singles widen exactly, so
// their comparisons agree); silence is answered here too. Bit i of the
// result: frame i needs the scalar forms above.
inline int detectorLanes(const float* left, const float* right, __m128d threshold, float* level,
                         float* overshoot) {
    const __m128d a = _mm_and_pd(loadTwoSingles(left), absMask());
    const __m128d b = _mm_and_pd(loadTwoSingles(right), absMask());
    const __m128d hi = _mm_max_pd(b, a); // a > b ? a : b
    const __m128d lo = _mm_min_pd(b, a); // a < b ? a : b, so with a = b either
    const __m128d finite = _mm_cmple_pd(hi, _mm_set1_pd(std::numeric_limits<float>::max()));
    const __m128d loZero = _mm_cmpeq_pd(lo, _mm_setzero_pd());
    const __m128d hiAbove = _mm_cmpge_pd(hi, _mm_set1_pd(0x1p-41));
    const __m128d loAbove = _mm_cmpge_pd(lo, _mm_set1_pd(0x1p-41));
    const __m128d close = _mm_cmpge_pd(lo, _mm_mul_pd(hi, _mm_set1_pd(0x1p-26)));
    const __m128d fast =
        _mm_and_pd(finite, _mm_or_pd(_mm_and_pd(loZero, hiAbove), _mm_and_pd(loAbove, close)));
    const __m128d silent = _mm_cmpeq_pd(hi, _mm_setzero_pd());
    const __m128d ordered = _mm_cmpord_pd(a, b);
    const __m128d proven = _mm_and_pd(_mm_or_pd(fast, silent), ordered);

    const __m128d h = _mm_mul_pd(_mm_add_pd(hi, lo), _mm_set1_pd(0.5));
    const __m128d nudge = _mm_and_pd(_mm_cmplt_pd(h, _mm_set1_pd(0.25)), _mm_set1_pd(0x1p-52));
    __m128 l = _mm_cvtpd_ps(_mm_mul_pd(h, _mm_add_pd(_mm_set1_pd(1.0), nudge)));
    l = _mm_max_ps(l, _mm_set1_ps(kSilentLevel)); // l > floor ? l : floor
    storeTwoSingles(level, l);

    const __m128d lw = _mm_cvtps_pd(l);
    const __m128d q = _mm_div_pd(_mm_sub_pd(lw, threshold), lw);
    const __m128d inRange = _mm_cmplt_pd(_mm_and_pd(q, absMask()), _mm_set1_pd(0x1p100));
    const __m128d good = _mm_andnot_pd(nearSingleMidpoints(q), _mm_and_pd(proven, inRange));
    __m128 x = _mm_cvtpd_ps(q);
    x = _mm_max_ps(x, _mm_set1_ps(kOvershootFloor)); // x > floor ? x : floor
    storeTwoSingles(overshoot, x);
    return ~_mm_movemask_pd(good) & 3;
}

// Lanes whose value v rounds to single as every value within |v| 2^-50 of
// it does: 0, or normal-range singles away from a midpoint.
inline __m128d roundsPlainly(__m128d v) {
    const __m128d size = _mm_and_pd(v, absMask());
    const __m128d normal = _mm_and_pd(_mm_cmpge_pd(size, _mm_set1_pd(0x1p-126)),
                                      _mm_cmplt_pd(size, _mm_set1_pd(0x1p127)));
    const __m128d zero = _mm_cmpeq_pd(v, _mm_setzero_pd());
    return _mm_andnot_pd(nearSingleMidpoints(v), _mm_or_pd(normal, zero));
}

DORVALIS_RARE float exactOutput(float input, float gain, float outputGain);

// The lanes of a pair that a test refused: the gain by the exact formula
// where its own test failed, then the outputs from the final gain, each by
// the scalar test or else the exact formula.
void redoLanes(int i, int width, int gainProven, const float* ratios, const float* smoothed,
               float knee, float outputGain, const float* inLeft, const float* inRight,
               float* gains, float* outLeft, float* outRight) {
    for (int lane = 0; lane < width; ++lane) {
        const int f = i + lane;
        if (!(gainProven >> lane & 1)) {
            gains[f] = exactGain(smoothed[f], knee, ratios[lane]);
        }
        const double vl = static_cast<double>(inLeft[f]) * gains[f] * outputGain;
        const double vr = static_cast<double>(inRight[f]) * gains[f] * outputGain;
        if (!singleOfInterval(vl, std::fabs(vl) * 0x1p-52, outLeft[f])) {
            outLeft[f] = exactOutput(inLeft[f], gains[f], outputGain);
        }
        if (!singleOfInterval(vr, std::fabs(vr) * 0x1p-52, outRight[f])) {
            outRight[f] = exactOutput(inRight[f], gains[f], outputGain);
        }
    }
}

// Two frames at a time in SSE2 lanes, for the passes without state.
struct Sse2Lanes {
    static constexpr int kWidth = 2;

    // Pass 1; bit i set: frame i needs the exact formulas.
    static int detector(const float* left, const float* right, float threshold, float* level,
                        float* overshoot) {
        return detectorLanes(left, right, _mm_set1_pd(threshold), level, overshoot);
    }

    // y = sgl(w * b0 + s * b1): exact products, one rounding.
    static void smoothed(const float* w, const float* s, float b0, float b1, float* y) {
        const __m128d v = _mm_add_pd(_mm_mul_pd(loadTwoSingles(w), _mm_set1_pd(b0)),
                                     _mm_mul_pd(loadTwoSingles(s), _mm_set1_pd(b1)));
        storeTwoSingles(y, _mm_cvtpd_ps(v));
        if (_mm_movemask_pd(nearSingleMidpoints(v)) != 0) [[unlikely]] {
            for (int f = 0; f < 2; ++f) {
                y[f] = exactSmoothed(w[f], s[f], b0, b1);
            }
        }
    }

    // Steps 9 and 10 for frames i and i + 1.
    // Step 9, G = sgl(1 - y^K * p1), y^K = e^(K ln y), t = K ln y.
    // Ours: fast_math.h bounds y^K's error by y^K (|t| 2^-51.9 + 2^-48.9),
    // and the product with p1 adds 2^-53.
    // The exact path's: its logarithm (fyl2x, within one extended unit by the
    // processor manuals, times the rounded ln 2) and its exponential (within
    // about half a unit, extended_math.h), with the roundings in between,
    // put y^K * p1 within relative |t| 2^-61.6 + 2^-63 of the true value.
    // The bound below would cover that side even were they a thousand units
    // off.
    // So the two products P differ by less than
    //   P (|t| 2^-51.8 + 2^-48.8)  <=  P (|t| + 12) 2^-48 / 2,
    // and 1 - P rounds by at most 2^-53 in double (|G| <= 1) and 2^-65 in
    // extended: e below covers both with room to spare. For t < -64 power
    // is 0 and both paths give G = 1, which e's 2^-52 covers too
    // (P < 2^-92). For K = 1 our power is y itself, exact, and t stands at
    // 89, above |ln y| for every positive normal single, so e covers the
    // exact path's side. A p1 outside [0, 1] (never set so) and a NaN power
    // take the exact formula.
    // Step 10: input * G is exact in double; the product with OG rounds once
    // in either format, so |V - v| < |v| 2^-52, and the midpoint test applies
    // where the singles near v are normal.
    static void gains(const std::atomic<float>& ratioParameter, int i, const double* powers,
                      const double* exponents, const float* smoothed, float knee, float outputGain,
                      const float* inLeft, const float* inRight, float* gains, float* outLeft,
                      float* outRight) {
        const float r0 = ratioParameter.load(std::memory_order_relaxed);
        const float r1 = ratioParameter.load(std::memory_order_relaxed);
        const __m128d ratio = _mm_set_pd(r1, r0);
        const __m128d product = _mm_mul_pd(_mm_loadu_pd(&powers[i]), ratio);
        const __m128d g = _mm_sub_pd(_mm_set1_pd(1.0), product);
        const __m128d t = _mm_and_pd(_mm_loadu_pd(&exponents[i]), absMask());
        const __m128d e = _mm_add_pd(
            _mm_mul_pd(_mm_mul_pd(product, _mm_add_pd(t, _mm_set1_pd(12.0))), _mm_set1_pd(0x1p-48)),
            _mm_set1_pd(0x1p-52));
        int proven;
        const __m128 gain = singlesOfInterval(g, e, proven);
        const __m128d ratioInRange = _mm_and_pd(_mm_cmpge_pd(ratio, _mm_setzero_pd()),
                                                _mm_cmple_pd(ratio, _mm_set1_pd(1.0)));
        proven &= _mm_movemask_pd(ratioInRange);
        const int gainProven = proven;
        const __m128d og = _mm_set1_pd(outputGain);
        const __m128d gainWide = _mm_cvtps_pd(gain);
        const __m128d vl = _mm_mul_pd(_mm_mul_pd(loadTwoSingles(&inLeft[i]), gainWide), og);
        const __m128d vr = _mm_mul_pd(_mm_mul_pd(loadTwoSingles(&inRight[i]), gainWide), og);
        proven &= _mm_movemask_pd(_mm_and_pd(roundsPlainly(vl), roundsPlainly(vr)));
        storeTwoSingles(&gains[i], gain);
        storeTwoSingles(&outLeft[i], _mm_cvtpd_ps(vl));
        storeTwoSingles(&outRight[i], _mm_cvtpd_ps(vr));
        if (proven != 3) [[unlikely]] {
            const float ratios[2] = {r0, r1};
            redoLanes(i, 2, gainProven, ratios, smoothed, knee, outputGain, inLeft, inRight, gains,
                      outLeft, outRight);
        }
    }
};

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

namespace {

template <bool Adding, class Lanes>
[[gnu::always_inline]] inline void framesBody(APlugin& p, float** inputs, float** outputs,
                                              VstInt32 frames) {
    constexpr int W = Lanes::kWidth;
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

    float inLeft[kChunk + W];
    float inRight[kChunk + W];
    float levels[kChunk + W];
    float overshoots[kChunk + W];
    float smoothed[kChunk + W];
    // w of each frame at [i + 1], and at [0] the filter state s before the
    // chunk: frame i's s is then [i].
    float filterTemps[kChunk + W + 1];
    double powers[kChunk + W];
    // Gains of this chunk, and of the one before for the meter beside pass 2.
    float gainBuffers[2][kChunk + W];
    float* gains = gainBuffers[0];
    float* pendingGains = gainBuffers[1];
    float outLeft[kChunk + W];
    float outRight[kChunk + W];
    int pending = 0;
    double exponents[kChunk + W];

    for (VstInt32 start = 0; start < frames; start += kChunk) {
        const int n = frames - start < kChunk ? static_cast<int>(frames - start) : kChunk;

        // Pass 1: inputs and detector, without branches; the frames whose
        // tests fail are redone with the exact formulas afterwards.
        std::memcpy(inLeft, inputs[0] + start, sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(inRight, inputs[1] + start, sizeof(float) * static_cast<std::size_t>(n));
        // Padding up to whole lane groups: silent frames nobody reads.
        for (int i = n; i < (n + W - 1) / W * W; ++i) {
            inLeft[i] = 0.0f;
            inRight[i] = 0.0f;
        }
        // Bit i % 64 of redo[i / 64]: frame i takes the exact formulas.
        std::uint64_t redo[kChunk / 64] = {};
        for (int i = 0; i < n; i += W) {
            const auto exact = static_cast<std::uint64_t>(
                Lanes::detector(&inLeft[i], &inRight[i], threshold, &levels[i], &overshoots[i]));
            redo[i / 64] |= exact << (i % 64);
        }
        for (int word = 0; word < kChunk / 64; ++word) {
            for (std::uint64_t bits = redo[word]; bits != 0; bits &= bits - 1)
                [[unlikely]] {
                    const int i = word * 64 + std::countr_zero(bits);
                    if (i < n) {
                        levels[i] = level(inLeft[i], inRight[i]);
                        overshoots[i] = overshoot(levels[i], threshold);
                    }
                }
        }

        filterTemps[0] = st.s;
        // Pass 2: envelopes and smoothing filter, frame by frame, and
        // beside them the meter for the previous chunk's gains: two serial
        // chains that the processor runs side by side.
        for (int i = 0; i < n; ++i) {
            if (i < pending) {
                meter = meterStep(pendingGains[i], meter, meterRelease);
            }
            const float x = overshoots[i];

            // Steps 4 and 5: a single times a double rounds once in either
            // format (relative 2^-53 and 2^-64). The products are 0 or at
            // least 1e-20 * 0.75 (A and B never fall below the floor of x
            // once set) and at most 1.
            // The larger of two singles is a select (maxss), not a branch.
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
            // (0.5, 1]; with Rc >= 0.9 and fs >= 1000 (usable), t <= 0.1 *
            // 0.1 * 1, so sum > 0.8.
            {
                if (st.a >= st.b) {
                    st.cb = 1.0;
                } else {
                    const double t = (st.cb - rc) * adaptStep *
                                     (static_cast<double>(st.b) - static_cast<double>(st.a));
                    const double sum = st.cb - t;
                    const double err = -t - (sum - st.cb);
                    if (std::fabs(err) + std::fabs(t) * 0x1p-50 + 0x1p-65 < 0x1p-54) [[likely]] {
                        st.cb = sum;
                    } else {
                        st.cb = exactAdaptive(st.cb, rc, fsExtended, st.b, st.a);
                    }
                }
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
            // y is no link of the chain: it is made below, two at a time.
            filterTemps[i + 1] = st.w;
            st.s = st.w;
        }

        for (int i = n; i < pending; ++i) {
            meter = meterStep(pendingGains[i], meter, meterRelease);
        }
        p.FMeter.store(meter, std::memory_order_relaxed);

        // The smoothing filter's outputs y = sgl(w * b0 + s * b1), in pairs.
        for (int i = n; i < (n + W - 1) / W * W; ++i) {
            filterTemps[i + 1] = filterTemps[n];
        }
        for (int i = 0; i < n; i += W) {
            Lanes::smoothed(&filterTemps[i + 1], &filterTemps[i], b0, b1, &smoothed[i]);
        }

        // Pass 3: gains and outputs in lanes; a chunk whose length is no
        // multiple of the width is padded with harmless frames whose results
        // are not written out.
        const int grouped = (n + W - 1) / W * W;
        for (int i = n; i < grouped; ++i) {
            smoothed[i] = smoothed[n - 1];
        }
        fast_math::powersOfSingles(smoothed, knee, powers, exponents, grouped);
        for (int i = 0; i < n; i += W) {
            Lanes::gains(p.FParams[kRatio], i, powers, exponents, smoothed, knee, outputGain,
                         inLeft, inRight, gains, outLeft, outRight);
        }
        if constexpr (Adding) {
            for (int i = 0; i < n; ++i) {
                // One rounding of a sum of two singles in either format.
                float* const dl = &outputs[0][start + i];
                float* const dr = &outputs[1][start + i];
                const double sl = static_cast<double>(*dl) + outLeft[i];
                const double sr = static_cast<double>(*dr) + outRight[i];
                float rl;
                float rr;
                if (!singleOfInterval(sl, std::fabs(sl) * 0x1p-52, rl)) {
                    rl = exactSum(*dl, outLeft[i]);
                }
                if (!singleOfInterval(sr, std::fabs(sr) * 0x1p-52, rr)) {
                    rr = exactSum(*dr, outRight[i]);
                }
                *dl = rl;
                *dr = rr;
            }
        } else {
            std::memcpy(outputs[0] + start, outLeft, sizeof(float) * static_cast<std::size_t>(n));
            std::memcpy(outputs[1] + start, outRight, sizeof(float) * static_cast<std::size_t>(n));
        }

        std::swap(gains, pendingGains);
        pending = n;
    }
    for (int i = 0; i < pending; ++i) {
        meter = meterStep(pendingGains[i], meter, meterRelease);
    }
    p.FMeter.store(meter, std::memory_order_relaxed);

    const int last = (frames - 1) % kChunk;
    p.FInputLeft = inLeft[last];
    p.FInputRight = inRight[last];
    p.FInputLevel = levels[last];
    p.FOvershoot = overshoots[last];
    p.FSmoothed = smoothed[last];
    p.FGain = pendingGains[last]; // the last chunk's, swapped in above
    p.FPeakFixed = st.a;
    p.FPeakAdaptive = st.b;
    p.FEnvelope = st.e;
    p.FFilterState = st.s;
    p.FFilterTemp = st.w;
    p.FAdaptiveCoef = st.cb;
}

#if DORVALIS_FAST_PATH_AVX2
// The detector and the filter outputs four frames at a time, for processors
// with AVX2 (checked at run time). The operations are those of Sse2Lanes,
// lane for lane, so the results are the same; only the width differs.
#define DORVALIS_AVX2 __attribute__((target("avx2")))

DORVALIS_AVX2 inline __m256d absMask4() {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
}

DORVALIS_AVX2 inline __m256d loadFourSingles(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

DORVALIS_AVX2 inline __m256d nearSingleMidpoints4(__m256d v) {
    const int low = 0x10000000 - static_cast<int>(kSlack);
    const __m256i dropped =
        _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set_epi32(0, 0x1FFFFFFF, 0, 0x1FFFFFFF, 0,
                                                                  0x1FFFFFFF, 0, 0x1FFFFFFF));
    const __m256i offset =
        _mm256_sub_epi32(dropped, _mm256_set_epi32(1000, low, 1000, low, 1000, low, 1000, low));
    const __m256i inside = _mm256_and_si256(
        _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(-1)),
        _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * static_cast<int>(kSlack) + 1), offset));
    return _mm256_castsi256_pd(_mm256_shuffle_epi32(inside, _MM_SHUFFLE(2, 2, 0, 0)));
}

struct Avx2Lanes {
    static constexpr int kWidth = 4;

    DORVALIS_AVX2 static int detector(const float* left, const float* right, float threshold,
                                      float* level, float* overshoot) {
        const __m256d a = _mm256_and_pd(loadFourSingles(left), absMask4());
        const __m256d b = _mm256_and_pd(loadFourSingles(right), absMask4());
        const __m256d hi = _mm256_max_pd(b, a);
        const __m256d lo = _mm256_min_pd(b, a);
        const __m256d finite =
            _mm256_cmp_pd(hi, _mm256_set1_pd(std::numeric_limits<float>::max()), _CMP_LE_OS);
        const __m256d loZero = _mm256_cmp_pd(lo, _mm256_setzero_pd(), _CMP_EQ_OQ);
        const __m256d hiAbove = _mm256_cmp_pd(hi, _mm256_set1_pd(0x1p-41), _CMP_GE_OS);
        const __m256d loAbove = _mm256_cmp_pd(lo, _mm256_set1_pd(0x1p-41), _CMP_GE_OS);
        const __m256d close =
            _mm256_cmp_pd(lo, _mm256_mul_pd(hi, _mm256_set1_pd(0x1p-26)), _CMP_GE_OS);
        const __m256d fast = _mm256_and_pd(
            finite, _mm256_or_pd(_mm256_and_pd(loZero, hiAbove), _mm256_and_pd(loAbove, close)));
        const __m256d silent = _mm256_cmp_pd(hi, _mm256_setzero_pd(), _CMP_EQ_OQ);
        const __m256d ordered = _mm256_cmp_pd(a, b, _CMP_ORD_Q);
        const __m256d proven = _mm256_and_pd(_mm256_or_pd(fast, silent), ordered);

        const __m256d h = _mm256_mul_pd(_mm256_add_pd(hi, lo), _mm256_set1_pd(0.5));
        const __m256d nudge = _mm256_and_pd(_mm256_cmp_pd(h, _mm256_set1_pd(0.25), _CMP_LT_OS),
                                            _mm256_set1_pd(0x1p-52));
        __m128 l = _mm256_cvtpd_ps(_mm256_mul_pd(h, _mm256_add_pd(_mm256_set1_pd(1.0), nudge)));
        l = _mm_max_ps(l, _mm_set1_ps(kSilentLevel));
        _mm_storeu_ps(level, l);

        const __m256d lw = _mm256_cvtps_pd(l);
        const __m256d q = _mm256_div_pd(_mm256_sub_pd(lw, _mm256_set1_pd(threshold)), lw);
        const __m256d inRange =
            _mm256_cmp_pd(_mm256_and_pd(q, absMask4()), _mm256_set1_pd(0x1p100), _CMP_LT_OS);
        const __m256d good =
            _mm256_andnot_pd(nearSingleMidpoints4(q), _mm256_and_pd(proven, inRange));
        __m128 x = _mm256_cvtpd_ps(q);
        x = _mm_max_ps(x, _mm_set1_ps(kOvershootFloor));
        _mm_storeu_ps(overshoot, x);
        return ~_mm256_movemask_pd(good) & 15;
    }

    DORVALIS_AVX2 static void smoothed(const float* w, const float* s, float b0, float b1,
                                       float* y) {
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(loadFourSingles(w), _mm256_set1_pd(b0)),
                                        _mm256_mul_pd(loadFourSingles(s), _mm256_set1_pd(b1)));
        _mm_storeu_ps(y, _mm256_cvtpd_ps(v));
        if (_mm256_movemask_pd(nearSingleMidpoints4(v)) != 0) [[unlikely]] {
            for (int f = 0; f < 4; ++f) {
                y[f] = exactSmoothed(w[f], s[f], b0, b1);
            }
        }
    }

    // Measured faster in two-frame lanes, two groups at a time.
    static void gains(const std::atomic<float>& ratioParameter, int i, const double* powers,
                      const double* exponents, const float* smoothed, float knee, float outputGain,
                      const float* inLeft, const float* inRight, float* gains, float* outLeft,
                      float* outRight) {
        for (int j = i; j < i + 4; j += 2) {
            Sse2Lanes::gains(ratioParameter, j, powers, exponents, smoothed, knee, outputGain,
                             inLeft, inRight, gains, outLeft, outRight);
        }
    }
};

template <bool Adding>
DORVALIS_AVX2 void framesAvx2(APlugin& p, float** inputs, float** outputs, VstInt32 frames) {
    framesBody<Adding, Avx2Lanes>(p, inputs, outputs, frames);
}
#endif

} // namespace

template <bool Adding>
void processFrames(APlugin& p, float** inputs, float** outputs, VstInt32 frames) {
    if (frames <= 0) {
        return;
    }
#if DORVALIS_FAST_PATH_AVX2
    if (__builtin_cpu_supports("avx2")) {
        framesAvx2<Adding>(p, inputs, outputs, frames);
        return;
    }
#endif
    framesBody<Adding, Sse2Lanes>(p, inputs, outputs, frames);
}

template <bool Adding>
void processFramesNarrow(APlugin& p, float** inputs, float** outputs, VstInt32 frames) {
    if (frames > 0) {
        framesBody<Adding, Sse2Lanes>(p, inputs, outputs, frames);
    }
}

template void processFrames<true>(APlugin&, float**, float**, VstInt32);
template void processFrames<false>(APlugin&, float**, float**, VstInt32);
template void processFramesNarrow<true>(APlugin&, float**, float**, VstInt32);
template void processFramesNarrow<false>(APlugin&, float**, float**, VstInt32);

} // namespace fast_path
