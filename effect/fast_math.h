// Natural logarithm and exponential in double precision for the fast signal
// path, with error bounds proven in fast_math.cpp. Tables are built at compile
// time, so the results do not depend on any C library or on the floating-point
// settings at load; the caller runs SSE at round-to-nearest.
#pragma once

namespace fast_math {

// ln y for a positive normal single y.
// |result - ln y| <= |result| * 2^-53 + 2^-52.8.
double lnSingle(float y);

// e^t for -64 <= t <= 1.
// |result - e^t| <= e^t * 2^-50.9 (relative to the exact e^t of the given t).
double expBounded(double t);

// y[i]^k = e^(k ln y[i]) for n singles, with k in [1, 10]; exponent[i] gets
// t = k * lnSingle(y[i]). Where y[i] is a positive normal single and t lies
// in [-64, 1], |power[i] - y[i]^k| <= y[i]^k (|t| 2^-51.9 + 2^-48.9); where
// t < -64, power[i] = 0 (and y[i]^k < 2^-92); otherwise power[i] is NaN.
// For k = 1 the power is y[i] itself, exact, and exponent[i] is 89, which
// bounds |ln y| for every positive normal single.
void powersOfSingles(const float* y, float k, double* power, double* exponent, int n);

} // namespace fast_math
