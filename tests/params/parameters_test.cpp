// Setting and reading the six parameters, their names and label, and the
// index rules of every parameter request, through the host's entry points.
#include "bit_pattern.h"
#include "effect_fixture.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The ends of the index type stand beside near misses such as 6 and -1, so the index rules are
// tried both just outside the range and as far outside as a host can go.
constexpr VstInt32 kIndexMin = std::numeric_limits<VstInt32>::min();
constexpr VstInt32 kIndexMax = std::numeric_limits<VstInt32>::max();

using host::bitsOf;

} // namespace

using ParameterTest = EffectTest;

// Results are compared by bit pattern because float equality takes -0.0f and 0.0f as the same
// value, and the rows below tell them apart.
TEST_F(ParameterTest, ValuesAreClampedToZeroOne) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float given;
        float stored;
    };
    // A NaN of either sign becomes plain 0. The smallest negative single must also become +0,
    // while -0.0f keeps its sign, so a clamp that replaced everything at or below zero would fail
    // here.
    const Case cases[] = {
        {1.5f, 1.0f},
        {-0.25f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {inf, 1.0f},
        {-inf, 0.0f},
        {std::numeric_limits<float>::max(), 1.0f},
        {-std::numeric_limits<float>::denorm_min(), 0.0f},
        {1.0f, 1.0f},
        {0.0f, 0.0f},
        {-0.0f, -0.0f}, // kept as it arrives
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
        {0x1.fffffep-1f, 0x1.fffffep-1f},
        {0.3f, 0.3f},
    };
    for (int index = 0; index < 6; ++index) {
        for (const Case& c : cases) {
            effect().setParameter(index, c.given);
            EXPECT_EQ(bitsOf(effect().getParameter(index)), bitsOf(c.stored))
                << "parameter " << index << " given " << c.given;
        }
    }
}

TEST_F(ParameterTest, SettingOutsideTheSixChangesNothing) {
    // Six different values, none of them 0.9, so a stray write shows whichever parameter it lands
    // in.
    const float before[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int index = 0; index < 6; ++index) {
        effect().setParameter(index, before[index]);
    }
    for (const VstInt32 index : {6, 7, -1, kIndexMin, kIndexMax}) {
        effect().setParameter(index, 0.9f);
    }
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(effect().getParameter(index), before[index]) << "parameter " << index;
    }
}

// Above 5 the Level value; a negative index names no parameter and gets 0.
TEST_F(ParameterTest, ReadingOutsideTheSix) {
    // These steps are exact in binary and differ for each parameter: index 5 gets 0.25 + 0.625 =
    // 0.875, which only Level holds.
    for (int index = 0; index < 6; ++index) {
        effect().setParameter(index, 0.25f + 0.125f * static_cast<float>(index));
    }
    for (const VstInt32 index : {6, 7, 1000, kIndexMax}) {
        EXPECT_EQ(effect().getParameter(index), 0.875f) << "index " << index;
    }
    for (const VstInt32 index : {-1, -6, kIndexMin}) {
        EXPECT_EQ(bitsOf(effect().getParameter(index)), bitsOf(0.0f)) << "index " << index;
    }
}

TEST_F(ParameterTest, NamesAndLabel) {
    const char* const names[6] = {"Threshold", "Ratio", "Knee", "Attack", "Release", "Level"};
    for (int index = 0; index < 6; ++index) {
        const Written name = written(effGetParamName, index);
        EXPECT_EQ(name.text, names[index]);
        // The count includes the terminating zero, so "Ratio" must change 6 bytes and nothing
        // after them.
        EXPECT_EQ(name.bytes, std::string(names[index]).size() + 1);
    }
    for (const VstInt32 index : {6, 9, kIndexMax}) {
        EXPECT_EQ(written(effGetParamName, index).text, "Level") << "index " << index;
    }
    // Zero bytes means the buffer was not touched at all; an empty string would still count 1 for
    // its terminator.
    for (const VstInt32 index : {-1, kIndexMin}) {
        EXPECT_EQ(written(effGetParamName, index).bytes, 0u) << "index " << index;
    }
    // Unlike names and displays, the label is answered for negative indices too.
    for (const VstInt32 index : {0, 5, 6, -5, kIndexMin, kIndexMax}) {
        const Written label = written(effGetParamLabel, index);
        EXPECT_EQ(label.text, "%") << "index " << index;
        EXPECT_EQ(label.bytes, 2u);
    }
}

TEST_F(ParameterTest, DisplayOutsideTheSix) {
    // Level is moved off its starting value of 0.2, so the text must come from the value just set:
    // 0.5 of 40 dB is 20 dB.
    effect().setParameter(5, 0.5f);
    for (const VstInt32 index : {6, 99, kIndexMax}) {
        EXPECT_EQ(written(effGetParamDisplay, index).text, "20 dB") << "index " << index;
    }
    for (const VstInt32 index : {-1, kIndexMin}) {
        EXPECT_EQ(written(effGetParamDisplay, index).bytes, 0u) << "index " << index;
    }
}
