#include "extended_math.h"

#include <cmath>
#include <limits>

namespace {

// ln 2 split so that k * kLn2High is exact for every |k| below 2^16: 48 bits
// and the rest.
constexpr long double kLn2High = 0xb17217f7d1cfp-48L;
constexpr long double kLn2Low = 0xf35793c7673007e6p-113L;
constexpr long double kLog2E = 1.44269504088896340736L;

// Beyond these e^x is infinite or below the smallest subnormal.
constexpr long double kOverflow = 11357.0L;
constexpr long double kUnderflow = -11400.0L;

// 1/n! for n = 2..17, folded by the compiler.
constexpr int kLastTerm = 17;
struct InverseFactorials {
    long double value[kLastTerm + 1]{};
    constexpr InverseFactorials() {
        long double factorial = 1.0L;
        for (int n = 1; n <= kLastTerm; ++n) {
            factorial *= n;
            value[n] = 1.0L / factorial;
        }
    }
};
constexpr InverseFactorials kInverse;

// (e^r - 1 - r) / r^2 for |r| up to ln 2 / 2, by its Taylor series up to
// r^15 / 17!; the first term left out is below 2^-80 of the result.
long double quadraticTail(long double r) {
    long double sum = kInverse.value[kLastTerm];
    for (int n = kLastTerm - 1; n >= 2; --n) {
        sum = sum * r + kInverse.value[n];
    }
    return sum;
}

} // namespace

long double extended::exp(long double x) {
    if (!(x == x)) {
        return x;
    }
    if (x > kOverflow) {
        return std::numeric_limits<long double>::infinity();
    }
    if (x < kUnderflow) {
        return 0.0L;
    }
    // x = k ln 2 + r + c with |r| <= ln 2 / 2: r is exact (x and k ln2High are
    // within a factor of two of each other), c the small rest.
    const long double kFloat = std::floor(x * kLog2E + 0.5L);
    const int k = static_cast<int>(kFloat);
    const long double r = x - kFloat * kLn2High;
    const long double c = -(kFloat * kLn2Low);

    // e^(r + c) = (1 + r + r^2 tail) (1 + c), summed so that the only large
    // rounding is the last one: 1 + r is split into its rounded sum and the
    // exact error of that sum.
    const long double q = r * r * quadraticTail(r);
    const long double onePlusR = 1.0L + r;
    const long double sumError = (1.0L - onePlusR) + r;
    const long double approximate = onePlusR + q;
    const long double result = onePlusR + (sumError + q + c * approximate);
    return std::ldexp(result, k);
}
