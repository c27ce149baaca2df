// The one conversion from a normalised parameter value to the text shown for
// it, shared by the host's display requests and the editor's read-outs.
#pragma once

#include <cstddef>

// At most 13 characters and the terminating zero.
struct DisplayText {
    static constexpr std::size_t kCapacity = 14;
    char text[kCapacity];
    std::size_t length;
};

// The display text of parameter index (0..5) at the normalised value v.
DisplayText ParameterDisplayText(int index, float v);

// The general number format: x rounded to P significant digits (halves away
// from zero), scientific with at least D exponent digits when the value has
// more than P integer digits or its magnitude is below 0.0001.
DisplayText FormatGeneral(float x, int P, int D);
