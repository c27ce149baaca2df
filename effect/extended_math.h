// Natural logarithm, natural exponential, power, sine and cosine in the x87
// 80-bit format, for the signal path and the display texts. The C libraries
// of the three targets each have their own expl and logl, which disagree in
// the last bits; these give the same bits wherever the plug-in runs. The
// precision control of the calling thread applies.
#pragma once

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

// e^x to within about half a unit in the last place of the 64-bit
// significand, from additions and multiplications alone, so that every C
// library and every x86 processor gives the same bits (the x87 unit's f2xm1
// route loses accuracy with the argument's size, and the C libraries' expl
// differ). +inf gives +inf, -inf and very negative x give 0, NaN stays NaN.
long double exp(long double x);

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
