// Natural logarithm, natural exponential, power, sine and cosine in the x87
// 80-bit format, computed with the x87 unit's own instructions. The C
// libraries of the three targets each have their own expl and logl, which
// disagree in the last bits; these give the same bits wherever the signal
// path runs. The precision control of the calling thread applies.
#pragma once

#include <limits>

namespace extended {

#if !(defined(__i386__) || defined(__x86_64__))
#error "the signal path needs the x87 unit: build for x86 or x86-64"
#endif

// ln x = ln 2 * log2 x: 0 gives -inf, a negative x or NaN gives NaN.
inline long double ln(long double x) {
    long double result;
    __asm__("fldln2\n\t"
            "fxch %%st(1)\n\t"
            "fyl2x"
            : "=t"(result)
            : "0"(x)
            : "st(1)");
    return result;
}

// e^x = 2^(x log2 e), split into an integer part for fscale and a fraction
// within f2xm1's range. The infinities are answered first: the split would
// make NaN of them.
inline long double exp(long double x) {
    if (x == std::numeric_limits<long double>::infinity()) {
        return x;
    }
    if (x == -std::numeric_limits<long double>::infinity()) {
        return 0.0L;
    }
    long double result;
    __asm__("fldl2e\n\t"
            "fmulp\n\t"
            "fld %%st(0)\n\t"
            "frndint\n\t"
            "fxch %%st(1)\n\t"
            "fsub %%st(1), %%st\n\t"
            "f2xm1\n\t"
            "fld1\n\t"
            "faddp\n\t"
            "fscale\n\t"
            "fstp %%st(1)"
            : "=t"(result)
            : "0"(x)
            : "st(1)", "st(2)");
    return result;
}

// a^b = e^(b ln a), the one power function of the signal path.
inline long double power(long double a, long double b) {
    return exp(b * ln(a));
}

// For the small angles of the smoothing filter; fsin and fcos reduce
// arguments below 2^63 themselves.
inline long double sin(long double x) {
    long double result;
    __asm__("fsin" : "=t"(result) : "0"(x));
    return result;
}

inline long double cos(long double x) {
    long double result;
    __asm__("fcos" : "=t"(result) : "0"(x));
    return result;
}

} // namespace extended
