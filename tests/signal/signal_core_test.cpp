// The signal path's own state, frame by frame, on the class itself: the
// coefficients, the envelopes, the filter and the meter that no host sees.
#include "signal_support.h"
#include "uPlugin.h"
#include "x87.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace signal_test;

namespace {

class SignalCore : public ::testing::Test {
protected:
    ExtendedPrecision precision;
    // Program 0 at 44100 Hz, as construction leaves it; not yet resumed.
    std::unique_ptr<APlugin> plugin = makePlugin();

    static std::unique_ptr<APlugin> makePlugin() {
        auto made = std::make_unique<APlugin>(host::defaultHostCallback);
        ExtendedPrecision::load();
        return made;
    }

    // One block of frames at a constant input.
    void run(float left, float right, VstInt32 frames) { run(*plugin, left, right, frames); }
    static void run(APlugin& target, float left, float right, VstInt32 frames) {
        // Room for one frame even when the count is 0 or below.
        const auto size = static_cast<std::size_t>(std::max<VstInt32>(frames, 0)) + 1;
        std::vector<float> l(size, left), r(size, right), outL(size), outR(size);
        float* inputs[2] = {l.data(), r.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        target.processReplacing(inputs, outputs, frames);
    }
};

TEST_F(SignalCore, AttackAndReleaseCoefficientsAt44100) {
    struct Row {
        float value;
        double attackCoef;
        double releaseCoef;
    };
    const Row rows[] = {{0.0f, 0.8963599, 0.997619210144},
                        {0.5f, 0.001478427, 0.999928207846},
                        {1.0f, 0.00004538006, 0.999997733061}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "value " << row.value);
        plugin->setParameter(kAttack, row.value);
        plugin->setParameter(kRelease, row.value);
        plugin->CalculateCoefficients();
        EXPECT_TRUE(SameDigits(plugin->FAttackCoef, row.attackCoef, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FReleaseCoef, row.releaseCoef, kDoubleDigits));
    }
}

TEST_F(SignalCore, RateCoefficientsAt44100And48000) {
    struct Row {
        float rate;
        double b0;
        double a1;
        double meterRelease;
    };
    const Row rows[] = {{44100.0f, 0.02262116, -0.9547577, 0.0001133723},
                        {48000.0f, 0.02082089, -0.9583582, 0.0001041612}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "rate " << row.rate);
        plugin->setSampleRate(row.rate);
        EXPECT_EQ(plugin->FSampleRate, row.rate);
        EXPECT_TRUE(plugin->FRecalc);
        plugin->resume();
        EXPECT_FALSE(plugin->FRecalc);
        EXPECT_TRUE(SameDigits(plugin->FFilterB0, row.b0, kSingleDigits));
        EXPECT_TRUE(SameBits(plugin->FFilterB1, plugin->FFilterB0));
        EXPECT_TRUE(SameDigits(plugin->FFilterA1, row.a1, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FMeterRelease, row.meterRelease, kSingleDigits));
        EXPECT_TRUE(SameBits(plugin->FFilterState, 0.0f));
    }
}

// Program 0 at both rates. The attack and release coefficients follow a rate
// request from the next block on, before any resume.
TEST_F(SignalCore, Program0Coefficients) {
    struct Row {
        float rate;
        double attackCoef;
        double releaseCoef;
    };
    // 48000 Hz: from the formulas in 113-bit arithmetic, rounded as stored.
    const Row rows[] = {{44100.0f, 0.8963599, 0.999423668360},
                        {48000.0f, 0.8754005, 0.999470482905}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "rate " << row.rate);
        plugin->setSampleRate(row.rate);
        run(0.0f, 0.0f, 0);
        EXPECT_TRUE(SameBits(plugin->FKneeExponent, 10.0f));
        EXPECT_TRUE(SameBits(plugin->FThreshold, 0.01f));
        EXPECT_TRUE(SameDigits(plugin->FOutputGain, 2.511886, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FAttackCoef, row.attackCoef, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FReleaseCoef, row.releaseCoef, kDoubleDigits));
    }
}

// Program 0 after resume: 0.5 on both inputs for 1000 frames, then 0.
TEST_F(SignalCore, Program0FramesGiveTheTabledState) {
    constexpr double kNotTabled = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        int frame;
        double fixedPeak, adaptivePeak, adaptiveCoef, envelope, filterTemp, smoothed, gain, meter;
    };
    const Row rows[] = {
        {1, 0.98, 0.98, 1.0, 0.8784327, 0.8784327, 0.01987117, 1.0, 1.0},
        {2, 0.98, 0.98, 1.0, 0.9694735, 1.808164, 0.06077393, 1.0, 1.0},
        {3, 0.98, 0.98, 1.0, 0.9789091, 2.705267, 0.1020991, 1.0, 1.0},
        {441, 0.98, 0.98, 1.0, 0.98, 21.66112, 0.9799993, 0.5097598, 0.5097598},
        {1001, 0.9794352, 0.98, 0.999999999262, 0.98, kNotTabled, 0.9799993, 0.5097598, 0.5097598},
        {1002, 0.9788707, 0.98, 0.999999997786, 0.98, kNotTabled, 0.9799993, 0.5097598, 0.5097598},
        {2000, 0.5506253, 0.8980039, 0.999779574046, 0.8980039, kNotTabled, 0.9021780, 0.7856745,
         0.5193524},
        {10000, 0.005468871, 0.01636058, 0.999453587667, 0.01636058, kNotTabled, 0.01655607, 1.0,
         0.8024076},
    };
    plugin->resume();
    int frame = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "frame " << row.frame);
        for (; frame < row.frame; ++frame) {
            const float input = frame < 1000 ? 0.5f : 0.0f;
            run(input, input, 1);
        }
        EXPECT_TRUE(SameDigits(plugin->FPeakFixed, row.fixedPeak, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FPeakAdaptive, row.adaptivePeak, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FAdaptiveCoef, row.adaptiveCoef, kDoubleDigits));
        EXPECT_TRUE(SameDigits(plugin->FEnvelope, row.envelope, kSingleDigits));
        if (!std::isnan(row.filterTemp)) {
            EXPECT_TRUE(SameDigits(plugin->FFilterTemp, row.filterTemp, kSingleDigits));
        }
        EXPECT_TRUE(SameDigits(plugin->FSmoothed, row.smoothed, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FGain, row.gain, kSingleDigits));
        EXPECT_TRUE(SameDigits(plugin->FMeter.load(), row.meter, kSingleDigits));
    }
}

// Back at gain 1 the meter climbs until one step would move it by less than
// half a unit in the last place, and stays there; suspend makes it 1.0.
TEST_F(SignalCore, MeterSettlesShortOfOneUntilSuspend) {
    plugin->resume();
    run(0.5f, 0.5f, 1000);
    EXPECT_LT(plugin->FMeter.load(), 0.6f);
    run(0.0f, 0.0f, 80000);
    const float settled = plugin->FMeter.load();
    EXPECT_TRUE(SameDigits(settled, 0.9997371, kSingleDigits));
    run(0.0f, 0.0f, 20000);
    EXPECT_TRUE(SameBits(plugin->FMeter.load(), settled));
    plugin->suspend();
    EXPECT_TRUE(SameBits(plugin->FMeter.load(), 1.0f));
}

TEST_F(SignalCore, SlowAttackStopsShortOfThePeak) {
    plugin->setParameter(kAttack, 1.0f);
    plugin->resume();
    run(0.5f, 0.5f, 200000);
    EXPECT_TRUE(SameDigits(plugin->FEnvelope, 0.9793433, kSingleDigits));
    EXPECT_TRUE(SameDigits(plugin->FGain, 0.5130348, kSingleDigits));
}

TEST_F(SignalCore, SilenceRestsAtTheLevelFloor) {
    plugin->resume();
    run(0.0f, 0.0f, 5000);
    EXPECT_TRUE(SameBits(plugin->FInputLevel, 9.99999968e-21f));
    EXPECT_TRUE(SameBits(plugin->FOvershoot, 9.99999968e-21f));
    EXPECT_TRUE(SameBits(plugin->FGain, 1.0f));
    EXPECT_TRUE(SameBits(plugin->FMeter.load(), 1.0f));
}

TEST_F(SignalCore, RatioZeroLeavesTheMeterAtOne) {
    plugin->setParameter(kRatio, 0.0f);
    plugin->resume();
    for (int i = 0; i < 50; ++i) {
        run(0.9f, -0.9f, 100);
        ASSERT_TRUE(SameBits(plugin->FGain, 1.0f));
        ASSERT_TRUE(SameBits(plugin->FMeter.load(), 1.0f));
    }
}

// The coefficients are computed for every call, also for no frames, while
// the envelopes, the filter and the meter stay as they were.
TEST_F(SignalCore, EmptyBlockStillComputesTheCoefficients) {
    plugin->resume();
    run(0.7f, 0.7f, 300);
    const APlugin& p = *plugin;
    const float fixedPeak = p.FPeakFixed, adaptivePeak = p.FPeakAdaptive, envelope = p.FEnvelope,
                state = p.FFilterState, meter = p.FMeter.load();
    const double adaptiveCoef = p.FAdaptiveCoef;
    plugin->setParameter(kThreshold, 1.0f);
    for (VstInt32 count : {0, -3}) {
        run(0.7f, 0.7f, count);
        EXPECT_TRUE(SameBits(p.FThreshold, 0.1f)) << count;
    }
    EXPECT_TRUE(SameBits(p.FPeakFixed, fixedPeak));
    EXPECT_TRUE(SameBits(p.FPeakAdaptive, adaptivePeak));
    EXPECT_TRUE(SameBits(p.FEnvelope, envelope));
    EXPECT_TRUE(SameBits(p.FFilterState, state));
    EXPECT_TRUE(SameBits(p.FMeter.load(), meter));
    EXPECT_TRUE(SameBits(p.FAdaptiveCoef, adaptiveCoef));
}

// A block keeps the last block's coefficients only while nothing they are
// made from has changed: each of the five values, the rate, and the x87
// precision of the processing thread. Each change is checked against an
// effect that meets the new inputs fresh.
TEST_F(SignalCore, CoefficientsFollowEveryInputTheyAreMadeFrom) {
    auto coefficients = [](const APlugin& p) {
        return std::vector<double>{p.FKneeExponent, p.FThreshold, p.FOutputGain, p.FAttackCoef,
                                   p.FReleaseCoef};
    };
    auto fresh = [&](auto&& prepare) {
        auto other = makePlugin();
        prepare(*other);
        other->CalculateCoefficients();
        return coefficients(*other);
    };
    plugin->CalculateCoefficients();
    const auto program0 = coefficients(*plugin);

    for (int index : {kThreshold, kKnee, kAttack, kRelease, kLevel}) {
        plugin->setParameter(index, 0.37f);
        plugin->CalculateCoefficients();
        const auto expected = fresh([&](APlugin& p) {
            for (int i : {kThreshold, kKnee, kAttack, kRelease, kLevel}) {
                p.setParameter(i, plugin->getParameter(i));
            }
        });
        EXPECT_EQ(coefficients(*plugin), expected) << "parameter " << index;
        EXPECT_NE(coefficients(*plugin), program0) << "parameter " << index;
    }

    for (int i = 0; i < kNumParams; ++i) {
        plugin->setParameter(i, FactoryValues[0][i]);
    }
    plugin->setSampleRate(48000.0f);
    plugin->CalculateCoefficients();
    EXPECT_EQ(coefficients(*plugin), fresh([](APlugin& p) { p.setSampleRate(48000.0f); }));

    // A thread at 24-bit precision gets other coefficients (53 bits rarely
    // shows in them); it must not be handed those made at 64 bits, nor the
    // next block at 64 bits those made at 24.
    plugin->setSampleRate(44100.0f);
    const std::uint16_t saved = rtl::x87::readControlWord();
    rtl::x87::loadControlWord(0x007F);
    plugin->CalculateCoefficients();
    const auto at24 = coefficients(*plugin);
    const auto fresh24 = fresh([](APlugin&) { rtl::x87::loadControlWord(0x007F); });
    rtl::x87::loadControlWord(saved);
    EXPECT_EQ(at24, fresh24);
    EXPECT_NE(at24, program0);
    plugin->CalculateCoefficients();
    EXPECT_EQ(coefficients(*plugin), program0);
}

// Ratio is read for every frame, the other five values once per block.
TEST_F(SignalCore, RatioActsAtTheNextFrameTheOthersAtTheNextBlock) {
    plugin->resume();
    run(0.5f, 0.5f, 1000);
    ASSERT_LT(plugin->FGain, 0.6f);
    plugin->setParameter(kRatio, 0.0f);
    plugin->setParameter(kThreshold, 1.0f);
    plugin->setParameter(kLevel, 0.0f);
    float left;
    float right;
    plugin->ProcessSample(0.5f, 0.5f, left, right);
    EXPECT_TRUE(SameBits(plugin->FGain, 1.0f));
    EXPECT_TRUE(SameBits(plugin->FThreshold, 0.01f));
    EXPECT_TRUE(SameDigits(left, 0.5 * 2.511886, kSingleDigits));
    plugin->CalculateCoefficients();
    EXPECT_TRUE(SameBits(plugin->FThreshold, 0.1f));
    EXPECT_TRUE(SameBits(plugin->FOutputGain, 1.0f));
}

// Only the first resume, and the first after a rate request (the same rate
// too), set the filter up; a suspend and resume in between keeps its state.
TEST_F(SignalCore, ResumeRecalculatesOnlyAfterARateRequest) {
    plugin->resume();
    run(0.5f, 0.5f, 500);
    const float state = plugin->FFilterState;
    const float b0 = plugin->FFilterB0, a1 = plugin->FFilterA1, mr = plugin->FMeterRelease;
    ASSERT_GT(state, 0.0f);

    plugin->resume();
    plugin->suspend();
    plugin->resume();
    EXPECT_TRUE(SameBits(plugin->FFilterState, state));
    EXPECT_FALSE(plugin->FRecalc);

    plugin->setSampleRate(44100.0f);
    EXPECT_TRUE(plugin->FRecalc);
    EXPECT_TRUE(SameBits(plugin->FFilterState, state));
    plugin->resume();
    EXPECT_FALSE(plugin->FRecalc);
    EXPECT_TRUE(SameBits(plugin->FFilterState, 0.0f));
    EXPECT_TRUE(SameBits(plugin->FFilterB0, b0));
    EXPECT_TRUE(SameBits(plugin->FFilterA1, a1));
    EXPECT_TRUE(SameBits(plugin->FMeterRelease, mr));
}

// A new rate changes the filter and the meter's return only at the next
// resume; the combined request changes nothing of the path at all.
TEST_F(SignalCore, RateRequestsReachTheFilterOnlyThroughResume) {
    plugin->resume();
    const float b0 = plugin->FFilterB0;
    plugin->dispatcher(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f);
    EXPECT_EQ(plugin->FSampleRate, 44100.0);
    EXPECT_FALSE(plugin->FRecalc);
    plugin->resume();
    EXPECT_TRUE(SameBits(plugin->FFilterB0, b0));

    plugin->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(plugin->FSampleRate, 48000.0);
    run(0.5f, 0.5f, 10);
    EXPECT_TRUE(SameBits(plugin->FFilterB0, b0));
    plugin->resume();
    EXPECT_TRUE(SameDigits(plugin->FFilterB0, 0.02082089, kSingleDigits));
}

// See SignalHost.UnusableSampleRatesGiveFiniteOutput: what each request
// leaves in the rate, and that every rate taken keeps the filter's feedback
// coefficient at or below 0 and its gain above 0.
TEST_F(SignalCore, UnusableSampleRatesAreMendedAtTheRequest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float requested;
        double rate;
        bool recalc;
    };
    const Row rows[] = {
        {0.0f, 48000.0, false}, {-1.0f, 48000.0, false},    {nan, 48000.0, false},
        {inf, 48000.0, false},  {-inf, 48000.0, false},     {1299.34f, 1300.0, true},
        {1e-30f, 1300.0, true}, {1299.35f, 1299.35f, true}, {3e38f, 3e38f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "rate " << row.requested);
        auto fresh = makePlugin();
        fresh->setSampleRate(48000.0f);
        fresh->resume();
        fresh->setSampleRate(row.requested);
        EXPECT_EQ(fresh->FSampleRate, row.rate);
        EXPECT_EQ(fresh->FRecalc, row.recalc);
        fresh->resume();
        EXPECT_LE(fresh->FFilterA1, 0.0f);
        EXPECT_GT(fresh->FFilterB0, 0.0f);
        EXPECT_GE(fresh->FMeterRelease, 0.0f);
    }
}

// Before the first resume the first block makes the rate-dependent
// coefficients itself and leaves FRecalc set for that resume.
TEST_F(SignalCore, FirstBlockBeforeResumeMakesTheFilter) {
    EXPECT_EQ(plugin->FFilterB0, 0.0f);
    run(0.5f, 0.5f, 100);
    EXPECT_TRUE(plugin->FRecalc);
    EXPECT_TRUE(SameDigits(plugin->FFilterB0, 0.02262116, kSingleDigits));
    EXPECT_TRUE(SameDigits(plugin->FMeterRelease, 0.0001133723, kSingleDigits));
    EXPECT_TRUE(std::isfinite(plugin->FGain));
    EXPECT_GT(plugin->FFilterState, 0.0f);
    plugin->resume();
    EXPECT_FALSE(plugin->FRecalc);
    EXPECT_TRUE(SameBits(plugin->FFilterState, 0.0f));
}

// State that is exact only in extended precision, found by one-off searches
// like the one SignalHost.OutputsAreExactToTheBit describes: a sweep of steps
// down from one constant level to another, against a variant that computes
// the adaptive coefficient's update in double, and a search over pairs of
// tiny samples, against variants that hold 1e-20 as a double or form the
// level in double. Each result was checked with ln and exp moved as there.
TEST_F(SignalCore, AdaptiveCoefficientIsExactToTheBit) {
    // The update rounds once, from extended to double; computed in double it
    // ends one unit higher in its last place.
    plugin->resume();
    run(0.5f, 0.5f, 500);
    run(0.4f, 0.4f, 244);
    EXPECT_TRUE(SameBits(plugin->FAdaptiveCoef, 0x1.ffffcc1450cf6p-1));
}

TEST_F(SignalCore, LevelIsExactToTheBit) {
    // Half the samples' sum plus 1e-20 lies just above a midpoint between two
    // singles when 1e-20 is held in extended precision, and on or below it
    // when 1e-20 is a double or the sum is formed in double.
    plugin->resume();
    plugin->CalculateCoefficients();
    float left;
    float right;
    plugin->ProcessSample(0x1.0a6ccep-88f, 0x1.a514bap-95f, left, right);
    EXPECT_TRUE(SameBits(plugin->FInputLevel, 0x1.79ca16p-67f));
}

} // namespace
