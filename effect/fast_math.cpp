// Table-driven ln and exp. Notation: u(x) is one unit in the last place of
// the double x; every double operation below rounds to nearest, so each adds
// a relative error of at most 2^-53 unless it is shown to be exact.
#include "fast_math.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fast_math {

namespace {

constexpr int kTableBits = 7;
constexpr int kTableSize = 1 << kTableBits;

// Compile-time ln and exp in long double. The compiler rounds every constexpr
// long double operation correctly to the 64-bit significand, so a series of
// a few dozen terms lands within 2^-59 relative of the true value.
constexpr long double ctLn(long double x) {
    // ln x = 2 atanh((x - 1) / (x + 1)); for x in [0.5, 2], |z| <= 1/3 and 40
    // terms leave a remainder below 3^-81.
    const long double z = (x - 1.0L) / (x + 1.0L);
    const long double z2 = z * z;
    long double term = z;
    long double sum = 0.0L;
    for (int k = 0; k < 40; ++k) {
        sum += term / static_cast<long double>(2 * k + 1);
        term *= z2;
    }
    return 2.0L * sum;
}

constexpr long double ctExp(long double x) {
    // For |x| <= ln 2, 30 Taylor terms leave a remainder below 0.7^30 / 30!.
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int k = 1; k < 30; ++k) {
        term *= x / static_cast<long double>(k);
        sum += term;
    }
    return sum;
}

constexpr long double kLn2 = ctLn(2.0L);

// ln 2 in two parts: the high part has 32 significant bits, so e * kLn2High
// is exact for any |e| < 2^21; |kLn2High + kLn2Low - ln 2| < 2^-90.
constexpr double kLn2High = 0x1.62e42fefp-1;
constexpr double kLn2Low = static_cast<double>(kLn2 - kLn2High);

struct LnTables {
    // inverse[i]: the single nearest to 1 / c_i, c_i = 1 + (i + 0.5) / 128, the
    // centre of the i-th of 128 intervals that split [1, 2).
    std::array<float, kTableSize> inverse{};
    // minusLnInverse[i] = -ln(inverse[i]), rounded to double: within
    // 2^-54 + 2^-59 of the true value (the value lies in [0, 0.7)).
    std::array<double, kTableSize> minusLnInverse{};
};

constexpr LnTables makeLnTables() {
    LnTables t;
    for (int i = 0; i < kTableSize; ++i) {
        const long double centre = 1.0L + (i + 0.5L) / kTableSize;
        t.inverse[i] = static_cast<float>(1.0L / centre);
        t.minusLnInverse[i] = static_cast<double>(-ctLn(static_cast<long double>(t.inverse[i])));
    }
    return t;
}

// twoToThe[j] = 2^(j / 128) rounded to double: within 2^-53 + 2^-59 relative.
constexpr std::array<double, kTableSize> makeExpTable() {
    std::array<double, kTableSize> t{};
    for (int j = 0; j < kTableSize; ++j) {
        t[j] = static_cast<double>(ctExp(kLn2 * j / kTableSize));
    }
    return t;
}

constexpr LnTables kLn = makeLnTables();
constexpr std::array<double, kTableSize> kTwoToThe = makeExpTable();

// ln 2 / 128 in two parts, the high part with 32 significant bits so that
// k * kStepHigh is exact for |k| < 2^21.
constexpr double kStepHigh = 0x1.62e42fefp-8;
constexpr double kStepLow = static_cast<double>(kLn2 / kTableSize - kStepHigh);
constexpr double kInverseStep = static_cast<double>(kTableSize / kLn2);
// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51
// to the nearest integer.
constexpr double kRoundingShift = 0x1.8p52;
const double kAllOnes = [] {
    const std::uint64_t bits = ~std::uint64_t{0};
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();

} // namespace

namespace {

// The bodies, here so that the batch below inlines them.
inline double lnImpl(float y) {
    // y = 2^e * m, m in [1, 2); m lies within 2^-8 of the centre c_i of its
    // interval, so with r = m * inverse[i] - 1:
    //   ln y = e ln 2 - ln(inverse[i]) + ln(1 + r).
    std::uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const int e = static_cast<int>(bits >> 23) - 127;
    const unsigned i = (bits >> (23 - kTableBits)) & (kTableSize - 1);
    const std::uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);

    // m and inverse[i] have 24 significant bits each, so their product is
    // exact in double; it lies within a factor 2 of 1, so subtracting 1 is
    // exact too. |r| <= |m / c_i - 1| + m |inverse[i] - 1 / c_i|
    //              <= 2^-8 / c_i + 2 * 2^-25 < 2^-7.99.
    const double r = static_cast<double>(m) * kLn.inverse[i] - 1.0;

    // ln(1 + r) = r - r^2/2 + ... : the series alternates with falling terms,
    // so cutting it after r^6 leaves at most |r|^7 / 7 < 2^-58.7. Horner's
    // rule adds at most 2^-51 |r| < 2^-59 (each step's rounding is damped by
    // the powers of r above it), so |series - ln(1 + r)| < 2^-57.8.
    const double series =
        r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6.0))))));

    // e * kLn2Low < 2^-82 in size and is rounded by less than 2^-135; the sum
    // with the series (size below 2^-7) rounds by at most 2^-61; the sum with
    // the table entry (size below 1) by at most 2^-54; the last sum by at
    // most |result| * 2^-53, since e * kLn2High is exact. With the table's
    // own error (2^-54 + 2^-59) and the series' (2^-57.8) this gives
    //   |result - ln y| <= |result| * 2^-53 + 2^-52.8.
    const double low = series + e * kLn2Low;
    return e * kLn2High + (kLn.minusLnInverse[i] + low);
}

inline double expImpl(double t) {
    // t = k ln2/128 + r with k the integer nearest to t * 128/ln2; |k| <=
    // 64 * 185 < 2^14, so k * kStepHigh is exact. z's own rounding moves k by
    // at most one place where t * 128/ln2 is near a half-integer, so
    // |r| <= (ln2/256) (1 + 2^-40) < 2^-8.5.
    const double z = t * kInverseStep;
    const double kd = (z + kRoundingShift) - kRoundingShift;
    const int k = static_cast<int>(kd);
    // For k != 0, t and k * kStepHigh are within a factor 2 of each other
    // (|t - k*step| <= step/2 <= |k*step|/2), so their difference is exact;
    // for k = 0 it is t itself. Subtracting k * kStepLow (itself rounded by
    // less than 2^-100) rounds by at most 2^-62, and the split of ln2/128
    // misses it by less than |k| 2^-97: |r - (t - k ln2/128)| < 2^-61.9.
    const double r = (t - kd * kStepHigh) - kd * kStepLow;

    // e^r to degree 5: the remainder is at most |r|^6 / 720 * e^|r| < 2^-60.4.
    // The terms after the first are below 2^-8.4 and their roundings add less
    // than 2^-60; the final 1 + (...) rounds by at most 2^-53 relative.
    const double poly =
        1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0)))));

    // 2^(k/128) = 2^(k >> 7) * 2^((k & 127) / 128); the power of two is made
    // from its bits and its product is exact (the result stays normal, as
    // 2^-93 <= e^t <= e).
    const int whole = k >> kTableBits; // floor division, also for negative k
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(whole + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);

    // Relative errors: table 2^-53 + 2^-59, polynomial 2^-53 + 2^-60 + 2^-60.4,
    // reduction (e^2^-61.9 - 1) < 2^-61.8, the product 2^-53; together with
    // their cross terms below 2^-50.9.
    return kTwoToThe[static_cast<unsigned>(k) & (kTableSize - 1)] * poly * scale;
}

} // namespace

double lnSingle(float y) {
    return lnImpl(y);
}

double expBounded(double t) {
    return expImpl(t);
}

void powersOfSingles(const float* y, float k, double* power, double* exponent, int n) {
    // The same operations as lnImpl and expImpl, stage by stage over the
    // whole batch: each stage's iterations are independent and short, so the
    // processor overlaps many of them instead of waiting on one long chain.
    // t = k * ln rounds once more: |t - k ln y| <= k (|ln| 2^-53 + 2^-52.8) +
    // |t| 2^-53 <= |t| 2^-52 + 2^-49.5 (k <= 10). e^(that error) and
    // expImpl's own 2^-50.9 give the bound in the header.
    if (k == 1.0f) {
        int i = 0;
        for (; i + 1 < n; i += 2) {
            const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&y[i]));
            const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x007FFFFF)),
                                                 _mm_cmplt_epi32(bits, _mm_set1_epi32(0x7F800000)));
            const __m128d mask =
                _mm_castsi128_pd(_mm_shuffle_epi32(normal, _MM_SHUFFLE(1, 1, 0, 0)));
            const __m128d wide = _mm_cvtps_pd(_mm_castsi128_ps(bits));
            _mm_storeu_pd(
                &power[i],
                _mm_or_pd(
                    _mm_and_pd(mask, wide),
                    _mm_andnot_pd(mask, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN()))));
            _mm_storeu_pd(&exponent[i], _mm_set1_pd(89.0));
        }
        for (; i < n; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &y[i], sizeof bits);
            const bool normal = bits >= 0x00800000u && bits < 0x7F800000u;
            power[i] =
                normal ? static_cast<double>(y[i]) : std::numeric_limits<double>::quiet_NaN();
            exponent[i] = 89.0;
        }
        return;
    }
    constexpr int kBatch = 64;
    double r[kBatch + 1];
    double table[kBatch + 1];
    double whole[kBatch + 1];
    // All ones where y is a positive normal single, else zero: a lane mask.
    double valid[kBatch + 1];
    const double kd = k;
    for (int begin = 0; begin < n; begin += kBatch) {
        const int m = n - begin < kBatch ? n - begin : kBatch;
        const float* yb = y + begin;
        double* pb = power + begin;
        double* tb = exponent + begin;
        int i = 0;
        for (; i + 1 < m; i += 2) {
            const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&yb[i]));
            const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x007FFFFF)),
                                                 _mm_cmplt_epi32(bits, _mm_set1_epi32(0x7F800000)));
            _mm_storeu_pd(&valid[i],
                          _mm_castsi128_pd(_mm_shuffle_epi32(normal, _MM_SHUFFLE(1, 1, 0, 0))));
            const __m128i index = _mm_and_si128(_mm_srli_epi32(bits, 23 - kTableBits),
                                                _mm_set1_epi32(kTableSize - 1));
            const int i0 = _mm_cvtsi128_si32(index);
            const int i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
            const __m128 mantissa = _mm_castsi128_ps(_mm_or_si128(
                _mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
            const __m128d inverse = _mm_set_pd(kLn.inverse[i1], kLn.inverse[i0]);
            _mm_storeu_pd(
                &r[i], _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(mantissa), inverse), _mm_set1_pd(1.0)));
            _mm_storeu_pd(&table[i], _mm_set_pd(kLn.minusLnInverse[i1], kLn.minusLnInverse[i0]));
            _mm_storeu_pd(&whole[i], _mm_cvtepi32_pd(_mm_sub_epi32(_mm_srli_epi32(bits, 23),
                                                                   _mm_set1_epi32(127))));
        }
        for (; i < m; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &yb[i], sizeof bits);
            valid[i] = bits >= 0x00800000u && bits < 0x7F800000u ? kAllOnes : 0.0;
            const unsigned index = (bits >> (23 - kTableBits)) & (kTableSize - 1);
            const std::uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
            float mantissa;
            std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
            r[i] = static_cast<double>(mantissa) * kLn.inverse[index] - 1.0;
            table[i] = kLn.minusLnInverse[index];
            whole[i] = static_cast<double>(static_cast<int>(bits >> 23) - 127);
        }
        // Two lanes at a time (SSE2); the same operations in the same order
        // as the scalar forms, so the same results. Odd counts end with a
        // scalar element.
        i = 0;
        for (; i + 1 < m; i += 2) {
            const __m128d x = _mm_loadu_pd(&r[i]);
            __m128d series = _mm_set1_pd(-1.0 / 6.0);
            series = _mm_add_pd(_mm_set1_pd(0.2), _mm_mul_pd(x, series));
            series = _mm_add_pd(_mm_set1_pd(-0.25), _mm_mul_pd(x, series));
            series = _mm_add_pd(_mm_set1_pd(1.0 / 3.0), _mm_mul_pd(x, series));
            series = _mm_add_pd(_mm_set1_pd(-0.5), _mm_mul_pd(x, series));
            series = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(x, series));
            series = _mm_mul_pd(x, series);
            const __m128d w = _mm_loadu_pd(&whole[i]);
            const __m128d low = _mm_add_pd(series, _mm_mul_pd(w, _mm_set1_pd(kLn2Low)));
            const __m128d ln = _mm_add_pd(_mm_mul_pd(w, _mm_set1_pd(kLn2High)),
                                          _mm_add_pd(_mm_loadu_pd(&table[i]), low));
            const __m128d t = _mm_mul_pd(_mm_set1_pd(kd), ln);
            _mm_storeu_pd(&tb[i], t);
            // exp: reduction and polynomial.
            const __m128d z = _mm_mul_pd(t, _mm_set1_pd(kInverseStep));
            const __m128d shift = _mm_set1_pd(kRoundingShift);
            const __m128d kk = _mm_sub_pd(_mm_add_pd(z, shift), shift);
            _mm_storeu_pd(&whole[i], kk);
            const __m128d y = _mm_sub_pd(_mm_sub_pd(t, _mm_mul_pd(kk, _mm_set1_pd(kStepHigh))),
                                         _mm_mul_pd(kk, _mm_set1_pd(kStepLow)));
            __m128d poly = _mm_set1_pd(1.0 / 120.0);
            poly = _mm_add_pd(_mm_set1_pd(1.0 / 24.0), _mm_mul_pd(y, poly));
            poly = _mm_add_pd(_mm_set1_pd(1.0 / 6.0), _mm_mul_pd(y, poly));
            poly = _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(y, poly));
            poly = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(y, poly));
            poly = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(y, poly));
            _mm_storeu_pd(&table[i], poly);
        }
        for (; i < m; ++i) {
            const double x = r[i];
            const double series =
                x *
                (1.0 + x * (-0.5 + x * (1.0 / 3.0 + x * (-0.25 + x * (0.2 + x * (-1.0 / 6.0))))));
            const double low = series + whole[i] * kLn2Low;
            const double t = kd * (whole[i] * kLn2High + (table[i] + low));
            tb[i] = t;
            const double z = t * kInverseStep;
            whole[i] = (z + kRoundingShift) - kRoundingShift;
            const double y = (t - whole[i] * kStepHigh) - whole[i] * kStepLow;
            table[i] =
                1.0 +
                y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0)))));
        }
        // 2^(k/128) from the table and the exponent's bits. k is clamped so
        // that the scale is built from a sane exponent also where the result
        // is thrown away (t outside [-64, 1], or y not a normal single).
        for (i = 0; i + 1 < m; i += 2) {
            const __m128d t = _mm_loadu_pd(&tb[i]);
            const __m128d clamped = _mm_max_pd(
                _mm_min_pd(_mm_loadu_pd(&whole[i]), _mm_set1_pd(256.0)), _mm_set1_pd(-8192.0));
            const __m128i k32 = _mm_cvttpd_epi32(clamped);
            const __m128i index = _mm_and_si128(k32, _mm_set1_epi32(kTableSize - 1));
            const int i0 = _mm_cvtsi128_si32(index);
            const int i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
            const __m128i biased =
                _mm_add_epi32(_mm_srai_epi32(k32, kTableBits), _mm_set1_epi32(1023));
            const __m128d scale = _mm_castsi128_pd(
                _mm_slli_epi64(_mm_unpacklo_epi32(biased, _mm_setzero_si128()), 52));
            const __m128d value = _mm_mul_pd(
                _mm_mul_pd(_mm_set_pd(kTwoToThe[i1], kTwoToThe[i0]), _mm_loadu_pd(&table[i])),
                scale);
            const __m128d tiny = _mm_cmplt_pd(t, _mm_set1_pd(-64.0));
            const __m128d ok =
                _mm_and_pd(_mm_loadu_pd(&valid[i]), _mm_cmple_pd(t, _mm_set1_pd(1.0)));
            const __m128d result = _mm_andnot_pd(tiny, value);
            _mm_storeu_pd(
                &pb[i], _mm_or_pd(_mm_and_pd(ok, result),
                                  _mm_andnot_pd(
                                      ok, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN()))));
            _mm_storeu_pd(&tb[i], _mm_and_pd(_mm_loadu_pd(&valid[i]), t));
        }
        if (i < m) {
            const double t = tb[i];
            const int kk = static_cast<int>(whole[i] < -8192.0 ? -8192.0
                                            : whole[i] > 256.0 ? 256.0
                                                               : whole[i]);
            const std::uint64_t scaleBits = static_cast<std::uint64_t>((kk >> kTableBits) + 1023)
                                            << 52;
            double scale;
            std::memcpy(&scale, &scaleBits, sizeof scale);
            const double value =
                kTwoToThe[static_cast<unsigned>(kk) & (kTableSize - 1)] * table[i] * scale;
            std::uint64_t validBits;
            std::memcpy(&validBits, &valid[i], sizeof validBits);
            pb[i] = validBits == 0 ? std::numeric_limits<double>::quiet_NaN()
                    : t < -64.0    ? 0.0
                    : t <= 1.0     ? value
                                   : std::numeric_limits<double>::quiet_NaN();
            if (validBits == 0) {
                tb[i] = 0.0;
            }
        }
    }
}

} // namespace fast_math
