// Shared by the signal-path tests: comparisons to the digits of the worked
// tables and to the bit, the x87 precision the exact results assume, and
// stereo signals driven through a loaded effect.
#pragma once

#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace signal_test {

// The worked tables round singles to 7 significant digits and doubles to 12.
constexpr int kSingleDigits = 7;
constexpr int kDoubleDigits = 12;

// actual and expected agree when both are rounded to the given number of
// significant digits.
::testing::AssertionResult SameDigits(double actual, double expected, int digits);

// The same bits (NaNs included), shown in hexadecimal when they differ.
::testing::AssertionResult SameBits(float actual, float expected);
::testing::AssertionResult SameBits(double actual, double expected);

// The exact results assume 64-bit significands, the x87 word 0x037F that a
// process's main thread starts with. Effects load the library's stored word
// when they are made, so tests load this one after making them.
class ExtendedPrecision {
public:
    ExtendedPrecision();
    ~ExtendedPrecision();
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

    static constexpr std::uint16_t kControlWord = 0x037F;
    static void load();

private:
    std::uint16_t saved_;
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    std::size_t size() const { return left.size(); }
    void append(float l, float r, std::size_t frames);
};

Stereo constant(float left, float right, std::size_t frames);

// Uniform noise from a fixed generator, its level stepping every 441 frames
// between loud and quiet, so that the compressor attacks and releases.
Stereo noise(std::size_t frames, std::uint32_t seed = 1);

// The signal through processReplacing in blocks of at most blockSize frames.
Stereo render(const host::Effect& effect, const Stereo& input, std::size_t blockSize = 512);

// A new effect from the library, opened with the host's usual sequence at the
// given rate (no resume when resume is false), precision loaded after.
std::unique_ptr<host::Effect> openEffect(const host::PluginLibrary& library,
                                         float sampleRate = 44100.0f, bool resume = true);

} // namespace signal_test
