// The fast signal path: the same bits as the exact path (ProcessSample frame
// by frame), for every input, parameter value, rate and block size, in a
// fraction of its time. Where a double-precision step cannot prove its single
// or double result, that step is recomputed by the exact formula.
#pragma once

#include "uPlugin.h"

namespace fast_path {

// True when this thread's floating-point settings and the effect's state are
// those the fast path's proofs assume: SSE rounding to nearest with every
// exception masked and neither flush-to-zero nor denormals-are-zero, the x87
// unit at 64-bit precision rounding to nearest, and coefficients and state in
// the ranges that resume and the signal path produce. The settings are read,
// never changed.
bool usable(const APlugin& plugin);

// The frames of one block, after CalculateCoefficients, exactly as the exact
// path's frame loop: Adding adds to the outputs (process), otherwise they are
// overwritten (processReplacing). The same buffers may be given as inputs and
// outputs, in either channel order.
template <bool Adding>
void processFrames(APlugin& plugin, float** inputs, float** outputs, VstInt32 frames);

extern template void processFrames<true>(APlugin&, float**, float**, VstInt32);
extern template void processFrames<false>(APlugin&, float**, float**, VstInt32);

// The same in two-frame SSE2 lanes whatever the processor offers, so that
// the tests check both widths on any machine.
template <bool Adding>
void processFramesNarrow(APlugin& plugin, float** inputs, float** outputs, VstInt32 frames);

extern template void processFramesNarrow<true>(APlugin&, float**, float**, VstInt32);
extern template void processFramesNarrow<false>(APlugin&, float**, float**, VstInt32);

} // namespace fast_path
