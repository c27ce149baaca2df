// What the host cannot see: the shown values behind the texts, the editor
// updates that setParameter posts and the report of setParameterAutomated.
#include "bit_pattern.h"
#include "display_text.h"
#include "uPlugin.h"
#include "worked_examples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};
std::vector<HostCall> hostCalls;

VstIntPtr VSTCALLBACK recordingHost(AEffect* /*effect*/, VstInt32 opcode, VstInt32 index,
                                    VstIntPtr value, void* ptr, float opt) {
    hostCalls.push_back({opcode, index, value, ptr, opt});
    return opcode == audioMasterVersion ? 2400 : 0;
}

// An editor object that only tells whether an update was posted since the
// last question.
class ProbeEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool takeUpdate() { return updateFlag.exchange(0) != 0; }
};

class ProbedPlugin : public APlugin {
public:
    ProbedPlugin() : APlugin(recordingHost), probe(new ProbeEditor(this)) { setEditor(probe); }
    ProbeEditor* probe; // owned by the base
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { hostCalls.clear(); }
    ProbedPlugin plugin;
};

using host::bitsOf;

} // namespace

TEST(ShownValue, WorkedExamples) {
    using Rows = std::span<const WorkedExample>;
    for (const Rows table : {Rows(kWorkedExamples), Rows(kRoundingSensitive)}) {
        for (const WorkedExample& row : table) {
            EXPECT_EQ(bitsOf(ShownValue(row.index, row.v)), bitsOf(row.shown))
                << "parameter " << row.index << " at " << row.v << ": "
                << ShownValue(row.index, row.v);
        }
    }
}

TEST(ShownValue, NoParameterNoText) {
    for (const int index : {-1, 6}) {
        EXPECT_TRUE(std::isnan(ShownValue(index, 0.5f)));
        EXPECT_EQ(ParameterDisplayText(index, 0.5f).length, 0u);
        EXPECT_EQ(ParameterDisplayText(index, 0.5f).text[0], '\0');
    }
}

TEST_F(CoreTest, EverySetOfAParameterPostsAnUpdate) {
    EXPECT_FALSE(plugin.probe->takeUpdate());
    plugin.setParameter(0, 0.3f);
    EXPECT_TRUE(plugin.probe->takeUpdate());
    plugin.setParameter(0, 0.3f); // the same value again
    EXPECT_TRUE(plugin.probe->takeUpdate());
    plugin.setParameter(5, 2.0f);
    EXPECT_TRUE(plugin.probe->takeUpdate());
    for (const VstInt32 index : {6, -1}) {
        plugin.setParameter(index, 0.5f);
        EXPECT_FALSE(plugin.probe->takeUpdate()) << "index " << index;
    }
}

TEST_F(CoreTest, ProgramChangesPostUpdatesOnlyWhenTheyApply) {
    for (const VstInt32 program : {16, -1}) {
        plugin.setProgram(program);
        EXPECT_FALSE(plugin.probe->takeUpdate()) << "program " << program;
    }
    plugin.setProgram(3);
    plugin.setParameter(0, 0.25f);
    plugin.FParams[0].store(0.75f); // behind setParameter's back
    EXPECT_TRUE(plugin.probe->takeUpdate());
    plugin.setProgram(3); // the current one: applied again
    EXPECT_TRUE(plugin.probe->takeUpdate());
    EXPECT_EQ(plugin.FParams[0].load(), 0.25f);
    EXPECT_TRUE(hostCalls.empty()) << "a program change is no automation";
}

// Values go into the current program only; an index outside 0..5 changes no
// program.
TEST_F(CoreTest, SetParameterWritesTheCurrentProgram) {
    plugin.setProgram(7);
    plugin.setParameter(1, 1.5f);
    plugin.setParameter(6, 0.5f);
    plugin.setParameter(-1, 0.5f);
    for (int program = 0; program < kNumPrograms; ++program) {
        for (int index = 0; index < kNumParams; ++index) {
            const float expected =
                program == 7 && index == 1 ? 1.0f : FactoryValues[program][index];
            EXPECT_EQ(plugin.FPrograms[program]->FValues[index].load(), expected)
                << "program " << program << ", parameter " << index;
        }
    }
}

// The host hears of every automated change with the value as it was given,
// before clamping, also for an index that names no parameter.
TEST_F(CoreTest, AutomatedChangesAreReported) {
    struct Case {
        VstInt32 index;
        float value;
    };
    const Case cases[] = {{0, 0.5f}, {2, 1.5f}, {3, -0.25f}, {7, 0.5f}, {-1, 0.25f}};
    for (const Case& c : cases) {
        hostCalls.clear();
        plugin.setParameterAutomated(c.index, c.value);
        ASSERT_EQ(hostCalls.size(), 1u);
        EXPECT_EQ(hostCalls[0].opcode, audioMasterAutomate);
        EXPECT_EQ(hostCalls[0].index, c.index);
        EXPECT_EQ(hostCalls[0].value, 0);
        EXPECT_EQ(hostCalls[0].ptr, nullptr);
        EXPECT_EQ(bitsOf(hostCalls[0].opt), bitsOf(c.value));
        EXPECT_EQ(plugin.probe->takeUpdate(), c.index >= 0 && c.index < 6);
    }
    EXPECT_EQ(plugin.FParams[0].load(), 0.5f);
    EXPECT_EQ(plugin.FParams[2].load(), 1.0f);
    EXPECT_EQ(plugin.FParams[3].load(), 0.0f);
    EXPECT_EQ(plugin.FParams[5].load(), FactoryValues[0][5]);
}
