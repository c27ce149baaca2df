/*
 * Loads the built plug-in once and gives the host tests two ways to compare effects: by what the
 * getters answer and by what they render. A test takes a view, sends its request, takes a second
 * view and has the two compared field by field. Rendering resumes the effect and advances its
 * signal state, so views meant to show a request's influence are taken before it.
 */
#include "boundary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace boundary {

const host::PluginLibrary& plugin() {
    static const auto library = std::make_unique<host::PluginLibrary>(host::builtPluginPath());
    return *library;
}

View observe(const host::Effect& effect) {
    View view;
    // The raw bytes include the record's pointers, so two views match only when they come from the
    // same effect.
    const auto* bytes = reinterpret_cast<const unsigned char*>(effect.record());
    view.record.assign(bytes, bytes + sizeof(AEffect));
    view.program = effect.dispatch(effGetProgram);
    for (VstInt32 i = 0; i < 6; ++i) {
        view.values[i] = effect.getParameter(i);
        view.displays[i] = effect.text(effGetParamDisplay, i);
    }
    for (VstInt32 p = 0; p < 16; ++p) {
        view.programNames[p] = effect.text(effGetProgramNameIndexed, p);
    }
    view.programName = effect.text(effGetProgramName);
    return view;
}

void expectSameView(const View& expected, const View& actual) {
    EXPECT_EQ(expected.record, actual.record) << "AEffect record";
    EXPECT_EQ(expected.program, actual.program) << "current program";
    // Compared one by one so that a failure names the parameter; values must be equal exactly,
    // with no tolerance.
    for (std::size_t i = 0; i < expected.values.size(); ++i) {
        EXPECT_EQ(expected.values[i], actual.values[i]) << "parameter " << i;
        EXPECT_EQ(expected.displays[i], actual.displays[i]) << "display of parameter " << i;
    }
    EXPECT_EQ(expected.programNames, actual.programNames) << "program names";
    EXPECT_EQ(expected.programName, actual.programName) << "current program name";
}

std::vector<float> renderTestSignal(const host::Effect& effect) {
    constexpr VstInt32 kBlock = 128;
    constexpr VstInt32 kBlocks = 24;
    effect.dispatch(effMainsChanged, 0, 1);
    std::vector<float> result;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    for (VstInt32 b = 0; b < kBlocks; ++b) {
        // Loud, then quiet, then loud again: the compressor has work to do and
        // time to recover.
        const double amplitude = (b < 8 || b >= 16) ? 0.9 : 0.05;
        for (VstInt32 i = 0; i < kBlock; ++i) {
            // Time runs on across blocks, so the sines have no jumps: block 1 starts at 128 /
            // 44100 s. The divisor stays the same whatever rate the effect was given.
            const double t = static_cast<double>(b * kBlock + i) / 44100.0;
            inL[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * t));
            inR[i] =
                static_cast<float>(0.7 * amplitude * std::sin(2.0 * std::numbers::pi * 660.0 * t));
        }
        effect.processReplacing(inputs, outputs, kBlock);
        // Each block appends 128 left and then 128 right samples, 6144 in all.
        result.insert(result.end(), outL.begin(), outL.end());
        result.insert(result.end(), outR.begin(), outR.end());
    }
    return result;
}

} // namespace boundary
