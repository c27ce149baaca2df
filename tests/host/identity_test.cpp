// What a host learns of the effect once main has made it: the record's
// members, the names, and the description of the pins.
#include "boundary.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Looks at bytes rather than members, so it serves a reserved area of any type.
bool allZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Compares with literal numbers rather than the header's constants wherever the number itself is
// what hosts rely on, so a changed constant cannot alter both sides at once.
TEST(Identity, RecordWhenConstructionEnds) {
    host::Effect effect(boundary::plugin());
    const AEffect& e = *effect.record();
    EXPECT_EQ(e.magic, 0x56737450); // "VstP"
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    // Null tells a host that there is no double precision processing to call.
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    EXPECT_EQ(e.numPrograms, 16);
    EXPECT_EQ(e.numParams, 6);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // Can mono and can replace; no editor object yet, no VU, not a synth.
    EXPECT_EQ(e.flags, 0x18);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.user, nullptr);
    EXPECT_EQ(e.uniqueID, 0x77383537); // "w857", first character highest
    EXPECT_EQ(e.version, 1);
    EXPECT_TRUE(allZero(e.future, sizeof e.future));
}

// Program 0 is current and applied when construction ends.
TEST(Identity, ProgramZeroApplied) {
    host::Effect effect(boundary::plugin());
    EXPECT_EQ(effect.dispatch(effGetProgram), 0);
    // Exact comparison works because the getter has to hand back the very float that each literal
    // rounds to.
    const float vocal[6] = {0.5f, 0.6f, 1.0f, 0.0f, 0.2f, 0.2f};
    for (VstInt32 i = 0; i < 6; ++i) {
        EXPECT_EQ(effect.getParameter(i), vocal[i]) << "parameter " << i;
    }
    EXPECT_EQ(effect.text(effGetProgramName), "Vocal");
}

// One text request; name becomes the last part of the test's name, so it has to be unique and free
// of spaces.
struct NameRequest {
    const char* name;
    VstInt32 opcode;
    const char* expected;
};

// Without this, GoogleTest would print the struct's raw bytes, which contain pointer values that
// can change from run to run.
void PrintTo(const NameRequest& request, std::ostream* out) {
    *out << request.name;
}

class Names : public testing::TestWithParam<NameRequest> {};

// Exactly the text and its zero: the host's bytes behind it stay.
TEST_P(Names, WritesTheTextAndItsZeroOnly) {
    host::Effect effect(boundary::plugin());
    char buffer[64];
    // Filling the buffer first makes every byte written behind the text visible, even a zero.
    std::memset(buffer, boundary::kPattern, sizeof buffer);
    EXPECT_EQ(effect.dispatch(GetParam().opcode, 0, 0, buffer), 1);
    const std::size_t length = std::strlen(GetParam().expected);
    EXPECT_EQ(std::string(buffer, length), GetParam().expected);
    EXPECT_EQ(buffer[length], '\0');
    // For "Zorvek Audio", bytes 0 to 11 are the text, byte 12 is the zero, and bytes 13 to 63 must
    // still hold the pattern. The assertion stops at the first changed byte instead of reporting
    // each one.
    for (std::size_t i = length + 1; i < sizeof buffer; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(buffer[i]), boundary::kPattern) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Identity, Names,
    testing::Values(NameRequest{"Effect", effGetEffectName, "Tovanel Compressor"},
                    NameRequest{"Vendor", effGetVendorString, "Zorvek Audio"},
                    NameRequest{"Product", effGetProductString, "Tovanel Compressor"}),
    [](const auto& info) { return std::string(info.param.name); });

// One pin question. A null label switches the test to the opposite expectation: answer 0 and a
// record left as it was.
struct PinCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    const char* label; // null: no such pin
};

void PrintTo(const PinCase& pin, std::ostream* out) {
    *out << pin.name;
}

class Pins : public testing::TestWithParam<PinCase> {};

// The label and flags are written; the rest of the host's record, and the
// label's bytes behind its zero, keep what the host had there.
TEST_P(Pins, DescribeOnlyTheirLabelAndFlags) {
    const PinCase& pin = GetParam();
    host::Effect effect(boundary::plugin());
    VstPinProperties properties;
    std::memset(&properties, boundary::kPattern, sizeof properties);
    // A second record with the same fill serves as the reference for everything that must stay
    // unwritten.
    VstPinProperties pattern;
    std::memset(&pattern, boundary::kPattern, sizeof pattern);
    static_assert((static_cast<VstInt32>(0xA5A5A5A5) & kVstPinUseSpeaker) != 0,
                  "the pattern sets the speaker flag, which must be cleared");

    const VstIntPtr answer = effect.dispatch(pin.opcode, pin.index, 0, &properties);

    // Has to return here, since the checks below take the length of the label, which is null for
    // these cases.
    if (pin.label == nullptr) {
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(std::memcmp(&properties, &pattern, sizeof properties), 0)
            << "the record of a pin that does not exist was written";
        return;
    }
    EXPECT_EQ(answer, 1);
    const std::size_t length = std::strlen(pin.label);
    EXPECT_EQ(std::string(properties.label, length), pin.label);
    EXPECT_EQ(properties.label[length], '\0');
    // For "Input #1" the zero is at index 8, so the comparison starts at index 9 and runs to the
    // end of the label array.
    EXPECT_EQ(std::memcmp(properties.label + length + 1, pattern.label + length + 1,
                          sizeof properties.label - length - 1),
              0)
        << "label bytes behind the zero";
    // Equality of the whole word means the flags must be assigned, not merged into what the host
    // had there: the pattern's speaker bit would survive a merge.
    EXPECT_EQ(properties.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(properties.arrangementType, pattern.arrangementType);
    EXPECT_EQ(std::memcmp(properties.shortLabel, pattern.shortLabel, sizeof properties.shortLabel),
              0);
    EXPECT_EQ(std::memcmp(properties.future, pattern.future, sizeof properties.future), 0);
}

// Indices 0 and 1 are the real pins, and from 2 upward there is none. INT32_MAX has no n + 1 in 32
// bits, so it must be turned away before the number is formed. At the other end INT32_MIN + 1 is
// -2147483647, which gives the longest label here.
INSTANTIATE_TEST_SUITE_P(
    Identity, Pins,
    testing::Values(
        PinCase{"Input0", effGetInputProperties, 0, "Input #1"},
        PinCase{"Input1", effGetInputProperties, 1, "Input #2"},
        PinCase{"Output0", effGetOutputProperties, 0, "Output #1"},
        PinCase{"Output1", effGetOutputProperties, 1, "Output #2"},
        PinCase{"Input2", effGetInputProperties, 2, nullptr},
        PinCase{"Output2", effGetOutputProperties, 2, nullptr},
        PinCase{"Input1000", effGetInputProperties, 1000, nullptr},
        PinCase{"OutputMaxIndex", effGetOutputProperties, INT32_MAX, nullptr},
        // Negative indices are numbered as n + 1, sign and all.
        PinCase{"OutputMinus1", effGetOutputProperties, -1, "Output #0"},
        PinCase{"InputMinus2", effGetInputProperties, -2, "Input #-1"},
        PinCase{"InputMinIndex", effGetInputProperties, INT32_MIN, "Input #-2147483647"},
        PinCase{"OutputMinIndex", effGetOutputProperties, INT32_MIN, "Output #-2147483647"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
