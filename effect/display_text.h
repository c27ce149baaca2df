// The one conversion from a normalised parameter value to the text shown for
// it, shared by the host's display requests and the editor's read-outs, and
// the one number format behind it.
#pragma once

#include <cstddef>

struct DisplayText {
    // A parameter's display text has at most 13 characters; the number
    // format alone at most 31, for the largest P and D it takes.
    static constexpr std::size_t kMaxParameterLength = 13;
    static constexpr std::size_t kCapacity = 32;
    char text[kCapacity];
    std::size_t length; // characters before the terminating zero
};

// The display text of parameter index (0..5) at the normalised value v: the
// shown value in the unit of the parameter, or a special text. Any float is
// taken; an index outside 0..5 gives the empty text.
DisplayText ParameterDisplayText(int index, float v);

// The value that ParameterDisplayText formats: computed in the x87 80-bit
// format at full precision, rounding to nearest, whatever the calling
// thread's settings, and rounded to single. NaN for an index outside 0..5.
float ShownValue(int index, float v);

// The general number format of the exact value of x: P significant digits
// (halves away from zero, trailing zeros dropped), in scientific form with
// at least D exponent digits when the rounded value has more than P integer
// digits or is below 0.0001 in magnitude; the decimal separator is the one
// read when the library was loaded. P is taken into 1..18 and D into 1..8.
// NaN and the infinities give "NAN", "INF" and "-INF".
DisplayText FormatGeneral(float x, int P, int D);
