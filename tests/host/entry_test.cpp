// The library's entry point as hosts call it: the version question, what
// comes back for each answer, independent effects, and effClose.
#include "boundary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A host callback that records every request and answers the version
// question with whatever the test sets.
struct Call {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};
std::vector<Call> calls;
VstIntPtr versionAnswer = 2400;

VstIntPtr VSTCALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                    VstIntPtr value, void* ptr, float opt) {
    calls.push_back({effect, opcode, index, value, ptr, opt});
    return opcode == audioMasterVersion ? versionAnswer : 0;
}

class Entry : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        versionAnswer = 2400;
    }
    AEffect* callMain(audioMasterCallback callback = recordingHost) {
        return boundary::plugin().entry()(callback);
    }
};

void close(AEffect* effect) {
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(Entry, VersionZeroMakesNoEffectAndAsksNothingMore) {
    versionAnswer = 0;
    EXPECT_EQ(callMain(), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    const Call& call = calls[0];
    EXPECT_EQ(call.effect, nullptr);
    EXPECT_EQ(call.opcode, audioMasterVersion);
    EXPECT_EQ(call.index, 0);
    EXPECT_EQ(call.value, 0);
    EXPECT_EQ(call.ptr, nullptr);
    EXPECT_EQ(call.opt, 0.0f);
}

// Any other answer, negative ones included, makes an effect; making it asks
// the host nothing but its version.
TEST_F(Entry, AnyOtherVersionMakesAnEffect) {
    for (const VstIntPtr answer : {VstIntPtr{-1}, VstIntPtr{1}, VstIntPtr{2400}}) {
        SCOPED_TRACE(answer);
        calls.clear();
        versionAnswer = answer;
        AEffect* effect = callMain();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, kEffectMagic);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].opcode, audioMasterVersion);
        close(effect);
    }
}

// Without a callback there is no host to ask: no effect.
TEST_F(Entry, NullCallbackMakesNoEffect) {
    EXPECT_EQ(callMain(nullptr), nullptr);
}

TEST_F(Entry, EachCallMakesAnIndependentEffect) {
    host::Effect first(boundary::plugin(), recordingHost);
    host::Effect second(boundary::plugin(), recordingHost);
    ASSERT_NE(first.record(), second.record());
    EXPECT_NE(first.record()->object, second.record()->object);

    const float untouched = second.getParameter(0);
    first.setParameter(0, 0.25f);
    EXPECT_EQ(first.getParameter(0), 0.25f);
    EXPECT_EQ(second.getParameter(0), untouched);

    second.dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(second.dispatch(effGetProgram), 5);
    EXPECT_EQ(first.dispatch(effGetProgram), 0);
}

TEST_F(Entry, CloseAnswersOneAndLeavesOtherEffectsAlone) {
    host::Effect closing(boundary::plugin(), recordingHost);
    host::Effect staying(boundary::plugin(), recordingHost);
    staying.setParameter(2, 0.125f);
    const boundary::View before = boundary::observe(staying);

    EXPECT_EQ(closing.close(), 1);

    boundary::expectSameView(before, boundary::observe(staying));
    EXPECT_EQ(staying.text(effGetEffectName), "Tovanel Compressor");
    EXPECT_EQ(staying.dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(staying.close(), 1);
    // Closing tells the host nothing.
    for (const Call& call : calls) {
        EXPECT_EQ(call.opcode, audioMasterVersion);
    }
}

} // namespace
