/*
 * Drives test signals through a loaded effect and compares the results, either to a number of
 * significant digits or bit for bit. A test builds a signal with constant or noise, takes an
 * effect from openEffect and hands both to render, whose output goes to the comparisons. The x87
 * control word is state that these steps share: openEffect loads it and leaves it loaded, so a
 * test holds an ExtendedPrecision object to get the earlier word back at the end.
 */
#include "signal_support.h"

#include "bit_pattern.h"
#include "x87.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace signal_test {

namespace {

// Goes through decimal text, since %e counts its decimals after one leading digit: 0.64022931 to 7
// digits prints as 6.402293e-01. Equal texts read back as equal doubles, so SameDigits can use ==.
// A NaN stays NaN and so agrees with nothing, not even another NaN.
double roundToDigits(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    return std::strtod(text, nullptr);
}

} // namespace

::testing::AssertionResult SameDigits(double actual, double expected, int digits) {
    if (roundToDigits(actual, digits) == roundToDigits(expected, digits)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "actual " << roundToDigits(actual, digits + 3) << " is not " << expected << " to "
           << digits << " significant digits";
}

::testing::AssertionResult SameBits(float actual, float expected) {
    if (host::bitsOf(actual) == host::bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    char text[96];
    std::snprintf(text, sizeof text, "actual %a, expected %a", static_cast<double>(actual),
                  static_cast<double>(expected));
    return ::testing::AssertionFailure() << text;
}

::testing::AssertionResult SameBits(double actual, double expected) {
    if (host::bitsOf(actual) == host::bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    char text[96];
    std::snprintf(text, sizeof text, "actual %a, expected %a", actual, expected);
    return ::testing::AssertionFailure() << text;
}

ExtendedPrecision::ExtendedPrecision() : saved_(rtl::x87::readControlWord()) {
    load();
}

ExtendedPrecision::~ExtendedPrecision() {
    rtl::x87::loadControlWord(saved_);
}

void ExtendedPrecision::load() {
    rtl::x87::loadControlWord(kControlWord);
}

// Both channels grow by the same count, which size() relies on because it reads the left one
// alone.
void Stereo::append(float l, float r, std::size_t frames) {
    left.insert(left.end(), frames, l);
    right.insert(right.end(), frames, r);
}

Stereo constant(float left, float right, std::size_t frames) {
    Stereo signal;
    signal.append(left, right, frames);
    return signal;
}

Stereo noise(std::size_t frames, std::uint32_t seed) {
    constexpr float kLevels[] = {0.9f, 0.05f, 0.4f, 0.01f};
    constexpr std::size_t kStep = 441;
    Stereo signal;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // 24 bits, exact as a float in -1..1.
        return static_cast<float>(static_cast<std::int32_t>(state >> 8) - (1 << 23)) /
               static_cast<float>(1 << 23);
    };
    // Each level lasts 441 frames and the four repeat after 1764. Left is drawn before right in
    // separate statements, which fixes the order of the draws and so the signal for a given seed.
    for (std::size_t i = 0; i < frames; ++i) {
        const float level = kLevels[(i / kStep) % std::size(kLevels)];
        const float l = next() * level;
        const float r = next() * level;
        signal.left.push_back(l);
        signal.right.push_back(r);
    }
    return signal;
}

// The effect keeps its state between blocks and between calls, so a second render carries on from
// the first. 3000 frames in blocks of 512 make five full blocks and one of 440. blockSize must be
// above 0, as start advances by it.
Stereo render(const host::Effect& effect, const Stereo& input, std::size_t blockSize) {
    Stereo output;
    output.left.assign(input.size(), 0.0f);
    output.right.assign(input.size(), 0.0f);
    for (std::size_t start = 0; start < input.size(); start += blockSize) {
        const std::size_t frames = std::min(blockSize, input.size() - start);
        // The host's buffers are not const; the effect reads only.
        float* inputs[2] = {const_cast<float*>(input.left.data() + start),
                            const_cast<float*>(input.right.data() + start)};
        float* outputs[2] = {output.left.data() + start, output.right.data() + start};
        effect.processReplacing(inputs, outputs, static_cast<VstInt32>(frames));
    }
    return output;
}

std::unique_ptr<host::Effect> openEffect(const host::PluginLibrary& library, float sampleRate,
                                         bool resume) {
    auto effect = std::make_unique<host::Effect>(library);
    if (resume) {
        effect->start(sampleRate, 512);
    } else {
        effect->dispatch(effOpen);
        effect->dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    }
    ExtendedPrecision::load();
    return effect;
}

} // namespace signal_test
