#include "display_text.h"

// Placeholder until the display formulas land.
DisplayText ParameterDisplayText(int /*index*/, float /*v*/) { return DisplayText{{0}, 0}; }

DisplayText FormatGeneral(float /*x*/, int /*P*/, int /*D*/) { return DisplayText{{0}, 0}; }
