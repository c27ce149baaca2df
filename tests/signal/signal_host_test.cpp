// The signal path as a host sees it: the built library, its entry point and
// the AEffect record, audio in and out.
#include "signal_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace signal_test;

namespace {

// Parameter indices as the host numbers them.
enum Parameter : VstInt32 { kThreshold, kRatio, kKnee, kAttack, kRelease, kLevel };

class SignalHost : public ::testing::Test {
protected:
    // First, so that the test thread's own word comes back last.
    ExtendedPrecision precision;
    host::PluginLibrary library{host::builtPluginPath()};
    // Program 0 at 44100 Hz, resumed.
    std::unique_ptr<host::Effect> effect = openEffect(library);

    void expectSameOutput(const Stereo& actual, const Stereo& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            ASSERT_TRUE(SameBits(actual.left[i], expected.left[i])) << "left, frame " << i + 1;
            ASSERT_TRUE(SameBits(actual.right[i], expected.right[i])) << "right, frame " << i + 1;
        }
    }

    void expectFinite(const Stereo& output) {
        for (std::size_t i = 0; i < output.size(); ++i) {
            ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i]))
                << "frame " << i + 1;
        }
    }
};

// Program 0, both inputs at 0.5 for 1000 frames and then 0.
TEST_F(SignalHost, Program0FramesGiveTheTabledOutputs) {
    Stereo input = constant(0.5f, 0.5f, 1000);
    input.append(0.0f, 0.0f, 9000);
    const Stereo output = render(*effect, input);

    struct Row {
        std::size_t frame;
        double output;
    };
    const Row rows[] = {{1, 1.255943},     {2, 1.255943}, {3, 1.255943}, {441, 0.6402293},
                        {1000, 0.6402293}, {1001, 0.0},   {2000, 0.0},   {10000, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "frame " << row.frame);
        EXPECT_TRUE(SameDigits(output.left[row.frame - 1], row.output, kSingleDigits));
        EXPECT_TRUE(SameBits(output.right[row.frame - 1], output.left[row.frame - 1]));
    }
}

// A constant level on both channels settles where y has reached the
// overshoot; the gain shows as output / (level x OG), OG = 2.511886.
TEST_F(SignalHost, Program0SettlesAtTheTabledGains) {
    struct Row {
        float level;
        double gain;
    };
    const Row rows[] = {{0.02f, 0.99941}, {0.1f, 0.79079}, {0.5f, 0.50976}, {1.0f, 0.45737}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "level " << row.level);
        auto fresh = openEffect(library);
        const Stereo output = render(*fresh, constant(row.level, row.level, 3000));
        const double gain = output.left.back() / (static_cast<double>(row.level) * 2.511886);
        EXPECT_TRUE(SameDigits(gain, row.gain, 5));
    }
}

// With Attack 1 the envelope stops short of B, where one attack step no
// longer changes the stored single.
TEST_F(SignalHost, SlowAttackSettlesShortOfThePeak) {
    effect->setParameter(kAttack, 1.0f);
    const Stereo output = render(*effect, constant(0.5f, 0.5f, 200000));
    EXPECT_TRUE(SameDigits(output.left.back(), 0.6443426, kSingleDigits));
    EXPECT_TRUE(SameDigits(output.right.back(), 0.6443426, kSingleDigits));
}

// Knee 0 and Ratio 1 hold a level above the threshold amplitude at that
// amplitude (0.1 at Threshold 0.5), whatever the release.
TEST_F(SignalHost, HardKneeFullRatioHoldsTheThresholdAmplitude) {
    for (float release : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(::testing::Message() << "release " << release);
        auto fresh = openEffect(library);
        const float values[] = {0.5f, 1.0f, 0.0f, 0.0f, release, 0.0f};
        for (VstInt32 i = 0; i < 6; ++i) {
            fresh->setParameter(i, values[i]);
        }
        const Stereo output = render(*fresh, constant(0.5f, -0.5f, 5000));
        EXPECT_TRUE(SameDigits(output.left.back(), 0.1000004, kSingleDigits));
        EXPECT_TRUE(SameDigits(output.right.back(), -0.1000004, kSingleDigits));
    }
}

// process adds the processed frame to what the host's buffers hold.
TEST_F(SignalHost, ProcessAddsWhereProcessReplacingOverwrites) {
    const Stereo input = noise(3000);
    const Stereo replaced = render(*effect, input);

    auto adding = openEffect(library);
    Stereo output = constant(1.0f, 1.0f, input.size());
    for (std::size_t start = 0; start < input.size(); start += 512) {
        const auto frames = static_cast<VstInt32>(std::min<std::size_t>(512, input.size() - start));
        float* inputs[2] = {const_cast<float*>(input.left.data() + start),
                            const_cast<float*>(input.right.data() + start)};
        float* outputs[2] = {output.left.data() + start, output.right.data() + start};
        adding->process(inputs, outputs, frames);
    }
    Stereo expected;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // 1 + a single is exact in double, so this rounds once.
        expected.left.push_back(static_cast<float>(1.0 + replaced.left[i]));
        expected.right.push_back(static_cast<float>(1.0 + replaced.right[i]));
    }
    expectSameOutput(output, expected);
}

// Inputs are read before outputs are written, frame by frame, so a host may
// hand the same buffers in and out, in either channel order.
TEST_F(SignalHost, SharedAndCrossedBuffersGiveTheSameResult) {
    const Stereo input = noise(2000);
    const Stereo expected = render(*effect, input);

    for (bool crossed : {false, true}) {
        SCOPED_TRACE(crossed ? "crossed" : "same order");
        auto fresh = openEffect(library);
        std::vector<float> a = input.left;
        std::vector<float> b = input.right;
        for (std::size_t start = 0; start < a.size(); start += 512) {
            const auto frames = static_cast<VstInt32>(std::min<std::size_t>(512, a.size() - start));
            float* inputs[2] = {a.data() + start, b.data() + start};
            float* sameOrder[2] = {a.data() + start, b.data() + start};
            float* crossOrder[2] = {b.data() + start, a.data() + start};
            fresh->processReplacing(inputs, crossed ? crossOrder : sameOrder, frames);
        }
        Stereo output;
        output.left = crossed ? b : a;
        output.right = crossed ? a : b;
        expectSameOutput(output, expected);
    }
}

// A frame count of 0 or below touches no buffer and leaves the envelopes as
// they were: the next block gives what it gives without the empty call.
TEST_F(SignalHost, EmptyAndNegativeFrameCountsChangeNothing) {
    const Stereo first = noise(700, 3);
    const Stereo second = noise(700, 4);
    render(*effect, first);
    const Stereo expected = render(*effect, second);

    for (VstInt32 count : {0, -1, -512, std::numeric_limits<VstInt32>::min()}) {
        for (bool replacing : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "count " << count << (replacing ? " replacing" : " adding"));
            auto fresh = openEffect(library);
            render(*fresh, first);
            float in[4] = {0.9f, -0.9f, 0.9f, -0.9f};
            float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
            float* inputs[2] = {in, in + 2};
            float* outputs[2] = {out, out + 2};
            if (replacing) {
                fresh->processReplacing(inputs, outputs, count);
            } else {
                fresh->process(inputs, outputs, count);
            }
            for (float sample : out) {
                EXPECT_EQ(sample, 7.0f);
            }
            expectSameOutput(render(*fresh, second), expected);
        }
    }
}

TEST_F(SignalHost, SilenceStaysSilent) {
    const Stereo output = render(*effect, constant(0.0f, 0.0f, 10000));
    expectSameOutput(output, constant(0.0f, 0.0f, 10000));
}

// At Ratio 0 the gain is 1 in every frame: each output is its input times
// OG, read here from a full-scale first frame.
TEST_F(SignalHost, RatioZeroAppliesOnlyTheOutputGain) {
    for (float level : {0.0f, 0.2f, 0.7f}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        auto fresh = openEffect(library);
        fresh->setParameter(kRatio, 0.0f);
        fresh->setParameter(kLevel, level);
        Stereo input = constant(1.0f, 1.0f, 1);
        const Stereo rest = noise(3000);
        input.left.insert(input.left.end(), rest.left.begin(), rest.left.end());
        input.right.insert(input.right.end(), rest.right.begin(), rest.right.end());
        const Stereo output = render(*fresh, input);
        const long double outputGain = output.left[0];
        Stereo expected;
        for (std::size_t i = 0; i < input.size(); ++i) {
            expected.left.push_back(static_cast<float>(input.left[i] * outputGain));
            expected.right.push_back(static_cast<float>(input.right[i] * outputGain));
        }
        expectSameOutput(output, expected);
        if (level == 0.0f) {
            expectSameOutput(output, input);
        }
    }
}

// A NaN or infinite sample makes its own frame's output on that channel NaN
// or infinite; the envelopes only decay in that frame, as in a silent frame,
// and every other frame is what it would have been.
TEST_F(SignalHost, BadSampleSpoilsOnlyItsOwnFrame) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    constexpr std::size_t kAt = 1000;
    Stereo silentThere = noise(3000);
    silentThere.left[kAt] = 0.0f;
    silentThere.right[kAt] = 0.0f;
    const Stereo reference = render(*effect, silentThere);

    for (float sample : bad) {
        for (int channel : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "sample " << sample << ", channel " << channel);
            Stereo input = noise(3000);
            (channel == 0 ? input.left : input.right)[kAt] = sample;
            auto fresh = openEffect(library);
            Stereo output = render(*fresh, input);

            const float spoiled = (channel == 0 ? output.left : output.right)[kAt];
            const float other = (channel == 0 ? output.right : output.left)[kAt];
            if (std::isnan(sample)) {
                EXPECT_TRUE(std::isnan(spoiled));
            } else {
                EXPECT_EQ(spoiled, sample);
            }
            EXPECT_TRUE(std::isfinite(other));
            output.left[kAt] = 0.0f;
            output.right[kAt] = 0.0f;
            expectSameOutput(output, reference);
        }
    }
}

// Rates the path cannot run at: one that is not a positive finite number is
// not taken (the effect stays at 44100 Hz); a positive one at or below
// 4082/pi Hz, where the smoothing filter would fail, runs as 1300 Hz. Rates
// above that limit are kept, however extreme.
TEST_F(SignalHost, UnusableSampleRatesGiveFiniteOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float requested;
        float runsAs;
    };
    const Row rows[] = {{0.0f, 44100.0f},    {-0.0f, 44100.0f},    {-48000.0f, 44100.0f},
                        {nan, 44100.0f},     {inf, 44100.0f},      {-inf, 44100.0f},
                        {1e-30f, 1300.0f},   {1.0f, 1300.0f},      {1000.0f, 1300.0f},
                        {1299.34f, 1300.0f}, {1299.35f, 1299.35f}, {8000.0f, 8000.0f},
                        {3e38f, 3e38f}};
    const Stereo input = noise(20000);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "rate " << row.requested);
        auto requested = openEffect(library, row.requested);
        const Stereo output = render(*requested, input);
        expectFinite(output);
        auto equivalent = openEffect(library, row.runsAs);
        expectSameOutput(output, render(*equivalent, input));
    }
}

// The path relies on a resume before the first block, but a host that skips
// it gets what the resume would have given; the later resume still sets the
// filter up afresh, as it does after a rate request.
TEST_F(SignalHost, BlockBeforeTheFirstResumeIsProcessedAsAfterIt) {
    const Stereo first = noise(3000, 5);
    const Stereo second = noise(3000, 6);
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate);
        auto early = openEffect(library, rate, false);
        const Stereo earlyFirst = render(*early, first);
        expectFinite(earlyFirst);
        early->dispatch(effMainsChanged, 0, 1);
        const Stereo earlySecond = render(*early, second);

        auto usual = openEffect(library, rate);
        expectSameOutput(earlyFirst, render(*usual, first));
        usual->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        usual->dispatch(effMainsChanged, 0, 1);
        expectSameOutput(earlySecond, render(*usual, second));
    }
}

TEST_F(SignalHost, VuRequestAnswersZero) {
    EXPECT_EQ(effect->dispatch(effGetVu), 0);
    render(*effect, constant(0.9f, -0.9f, 2000));
    EXPECT_EQ(effect->dispatch(effGetVu), 0);
}

// The combined request goes to the base alone: the time constants stay those
// of the last rate request.
TEST_F(SignalHost, CombinedBlockSizeAndRateRequestChangesNothing) {
    const Stereo input = noise(5000);
    const Stereo expected = render(*effect, input);

    auto combined = openEffect(library);
    EXPECT_EQ(combined->dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f), 1);
    combined->dispatch(effMainsChanged, 0, 0);
    combined->dispatch(effMainsChanged, 0, 1);
    expectSameOutput(render(*combined, input), expected);

    // The input is one in which the rate shows.
    auto at48000 = openEffect(library, 48000.0f);
    EXPECT_NE(render(*at48000, input).left, expected.left);
}

// Frames whose outputs are exact only in extended precision. The tabled
// frames above come out the same when every step is computed in double, so
// these were found by a one-off search over constant inputs and Ratio values:
// the path was emulated in double (with exp(b log a) and with pow), in single
// precision, with only the power in double, and in extended precision with ln
// and exp moved by a few units in their last place (up to 16 for the power)
// or taken from the C library. A frame was kept where every moved extended
// variant gives the bits pinned here and the double variants do not; frame
// 276 is one that only the single-precision variant gets wrong.
TEST_F(SignalHost, OutputsAreExactToTheBit) {
    struct Row {
        const char* why;
        float left;
        float right;
        float ratio;
        std::size_t frame;
        float outLeft;
        float outRight;
    };
    const Row rows[] = {
        // The channel sum is a midpoint between two singles; the level floor
        // 1e-20 lifts it above only in extended precision, and the rounding
        // of the level runs on through the envelopes into the gain.
        {"level floor", 0x1.0e3bap-3f, -0x1.50da5ap-3f, 0.6f, 28, 0x1.4fafdp-2f, -0x1.a2716ap-2f},
        {"level floor", 0x1.0e3bap-3f, -0x1.50da5ap-3f, 0.6f, 100, 0x1.efb27ep-3f, -0x1.34f346p-2f},
        {"level floor", 0x1.0e3bap-3f, -0x1.50da5ap-3f, 0.6f, 1000, 0x1.dc4094p-3f,
         -0x1.28d4b8p-2f},
        // 1 - y^K x Ratio lies so close to a midpoint that the power computed
        // in double rounds the gain the other way.
        {"power", 1.0f, 1.0f, 0x1.f89866p-1f, 276, 0x1.17a5bcp-2f, 0x1.17a5bcp-2f},
        {"power", 1.0f, 1.0f, 0x1.f89866p-1f, 277, 0x1.17a4aep-2f, 0x1.17a4aep-2f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.why << ", frame " << row.frame);
        auto fresh = openEffect(library);
        fresh->setParameter(kRatio, row.ratio);
        const Stereo output = render(*fresh, constant(row.left, row.right, row.frame));
        EXPECT_TRUE(SameBits(output.left.back(), row.outLeft));
        EXPECT_TRUE(SameBits(output.right.back(), row.outRight));
    }
}

} // namespace
