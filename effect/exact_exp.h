// The exponential for the display texts, to the full precision of the x87
// 80-bit format.
#pragma once

// e^x, within about half a unit in the last place of the 64-bit significand,
// for any x (NaN stays NaN, large x gives infinity, very negative x zero).
// Built from additions and multiplications alone, so that every C library
// and every x86 processor gives the same bits; the x87 unit's own f2xm1 and
// the C libraries' expl each differ in the last bits. The caller runs the
// x87 unit at 64-bit precision, rounding to nearest.
long double ExactExp(long double x);
