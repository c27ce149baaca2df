// Every dispatcher request, 0 to 76 and beyond both ends, as a host sends it:
// the answer, and for the requests that do nothing, that nothing changed: no
// getter shows a difference, the host's memory behind ptr (and value, where
// it is a pointer) is untouched, and the effect processes audio exactly as an
// effect that never got the request.
#include "boundary.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the host passes in ptr (and in value, for the two-pointer requests).
enum class Arg {
    // ptr is null and value is the number in the row.
    None,
    Buffer,     // ptr: a patterned buffer of the host's
    Text,       // ptr: the row's text
    Slot,       // ptr: the address of a pointer of the host's
    TwoBuffers, // value and ptr: patterned buffers
    TwoSlots,   // value and ptr: addresses of pointers of the host's
};

// Decides how much is checked after the answer: for Inert rows also the host's memory, the getters
// and the rendered audio, for Acts rows nothing more unless ptr is null.
enum class Outcome {
    Inert, // nothing observable changes
    Acts,  // the request does its work; what it does is tested elsewhere
};

// One request with its expected answer. Rows may share a name, because the position in the table
// is added to it when the tests are named.
struct Request {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    Arg arg;
    float opt;
    VstIntPtr answer;
    Outcome outcome;
    // Also sets what a null ptr must lead to. With true the answer becomes 0, as for
    // effGetEffectName, which otherwise answers 1. With false the answer stays, so effCanDo keeps
    // false: it is handed a text, yet answers -1 without one too.
    bool usesPtr = false; // reads or writes through ptr
    // Must not be null even where no text is sent, because HostMemory builds a std::string from it
    // for every row.
    const char* text = "";
};

// Keeps the test names that CTest lists short and stable.
void PrintTo(const Request& row, std::ostream* out) {
    *out << row.name;
}

// Short names that keep the table's rows readable; the enumerators themselves are scoped, so these
// do not clash with them.
constexpr auto Inert = Outcome::Inert;
constexpr auto Acts = Outcome::Acts;

// A row's position is part of its test's name, so a row inserted in the middle renames all tests
// after it. The rows that depend on the pointer size are appended last, which keeps the other
// names equal on 32-bit and 64-bit builds.
std::vector<Request> requestTable() {
    // Limits are tried from both sides: programs run from 0 to 15, so 16 and -1 must change
    // nothing. A request that answers 0 may still be marked Acts, as the name request for program
    // 16 is; then the first test checks its answer alone. The rate request is marked Acts because
    // no getter shows its work but the rendered audio does.
    std::vector<Request> rows = {
        {"effOpen", effOpen, 0, 0, Arg::None, 0, 0, Inert},
        {"effSetProgram", effSetProgram, 0, 3, Arg::None, 0, 0, Acts},
        {"effSetProgram", effSetProgram, 0, 16, Arg::None, 0, 0, Inert},
        {"effSetProgram", effSetProgram, 0, -1, Arg::None, 0, 0, Inert},
        {"effSetProgram", effSetProgram, 0, INT32_MIN, Arg::None, 0, 0, Inert},
        {"effGetProgram", effGetProgram, 0, 0, Arg::None, 0, 0, Inert},
        {"effSetProgramName", effSetProgramName, 0, 0, Arg::Text, 0, 0, Acts, true, "Renamed"},
        {"effGetProgramName", effGetProgramName, 0, 0, Arg::Buffer, 0, 0, Acts, true},
        {"effGetParamLabel", effGetParamLabel, 0, 0, Arg::Buffer, 0, 0, Acts, true},
        {"effGetParamDisplay", effGetParamDisplay, 0, 0, Arg::Buffer, 0, 0, Acts, true},
        {"effGetParamName", effGetParamName, 0, 0, Arg::Buffer, 0, 0, Acts, true},
        {"effGetVu", effGetVu, 0, 0, Arg::None, 0, 0, Inert},
        {"effSetSampleRate", effSetSampleRate, 0, 0, Arg::None, 48000.0f, 0, Acts},
        {"effSetBlockSize", effSetBlockSize, 0, 512, Arg::None, 0, 0, Inert},
        // Right after construction the effect is suspended, and a resume
        // before the first block is what every host sends anyway.
        {"effMainsChanged", effMainsChanged, 0, 0, Arg::None, 0, 0, Inert},
        {"effMainsChanged", effMainsChanged, 0, 1, Arg::None, 0, 0, Inert},
        {"effMainsChanged", effMainsChanged, 0, 2, Arg::None, 0, 0, Inert},
        // The effect has no editor object: the editor requests answer 0 and
        // touch nothing.
        {"effEditGetRect", effEditGetRect, 0, 0, Arg::Slot, 0, 0, Inert, true},
        {"effEditOpen", effEditOpen, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effEditClose", effEditClose, 0, 0, Arg::None, 0, 0, Inert},
        {"effEditDraw", effEditDraw, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effEditMouse", effEditMouse, 10, 20, Arg::None, 0, 0, Inert},
        {"effEditKey", effEditKey, 0, 'a', Arg::None, 0, 0, Inert},
        {"effEditIdle", effEditIdle, 0, 0, Arg::None, 0, 0, Inert},
        {"effEditTop", effEditTop, 0, 0, Arg::None, 0, 0, Inert},
        {"effEditSleep", effEditSleep, 0, 0, Arg::None, 0, 0, Inert},
        {"effIdentify", effIdentify, 0, 0, Arg::None, 0, fourCharCode('N', 'v', 'E', 'f'), Inert},
        {"effGetChunk", effGetChunk, 0, 0, Arg::Slot, 0, 0, Inert},
        {"effGetChunk", effGetChunk, 1, 0, Arg::Slot, 0, 0, Inert},
        {"effSetChunk", effSetChunk, 0, 512, Arg::Buffer, 0, 0, Inert},
        {"effSetChunk", effSetChunk, 1, 512, Arg::Buffer, 0, 0, Inert},
        {"effProcessEvents", effProcessEvents, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effCanBeAutomated", effCanBeAutomated, 0, 0, Arg::None, 0, 1, Inert},
        {"effCanBeAutomated", effCanBeAutomated, 5, 0, Arg::None, 0, 1, Inert},
        {"effCanBeAutomated", effCanBeAutomated, 99, 0, Arg::None, 0, 1, Inert},
        {"effCanBeAutomated", effCanBeAutomated, -1, 0, Arg::None, 0, 1, Inert},
        {"effString2Parameter", effString2Parameter, 0, 0, Arg::Text, 0, 0, Inert, false, "0.75"},
        {"effGetNumProgramCategories", effGetNumProgramCategories, 0, 0, Arg::None, 0, 1, Inert},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, 0, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, 15, 0, Arg::Buffer, 0, 1, Acts,
         true},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, 16, 0, Arg::Buffer, 0, 0, Acts,
         true},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, -1, 0, Arg::Buffer, 0, 0, Acts,
         true},
        {"effCopyProgram", effCopyProgram, 1, 0, Arg::None, 0, 0, Inert},
        {"effConnectInput", effConnectInput, 0, 1, Arg::None, 0, 1, Inert},
        {"effConnectInput", effConnectInput, 1, 0, Arg::None, 0, 1, Inert},
        {"effConnectOutput", effConnectOutput, 0, 1, Arg::None, 0, 1, Inert},
        {"effGetInputProperties", effGetInputProperties, 0, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetInputProperties", effGetInputProperties, 2, 0, Arg::Buffer, 0, 0, Inert, true},
        {"effGetOutputProperties", effGetOutputProperties, 1, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetOutputProperties", effGetOutputProperties, 2, 0, Arg::Buffer, 0, 0, Inert, true},
        {"effGetPlugCategory", effGetPlugCategory, 0, 0, Arg::None, 0, kPlugCategEffect, Inert},
        {"effGetCurrentPosition", effGetCurrentPosition, 0, 0, Arg::None, 0, 0, Inert},
        {"effGetDestinationBuffer", effGetDestinationBuffer, 0, 0, Arg::None, 0, 0, Inert},
        {"effOfflineNotify", effOfflineNotify, 1, 1, Arg::Buffer, 0, 0, Inert},
        {"effOfflinePrepare", effOfflinePrepare, 0, 1, Arg::Buffer, 0, 0, Inert},
        {"effOfflineRun", effOfflineRun, 0, 1, Arg::Buffer, 0, 0, Inert},
        {"effProcessVarIo", effProcessVarIo, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effSetSpeakerArrangement", effSetSpeakerArrangement, 0, 0, Arg::TwoBuffers, 0, 0, Inert},
        // Kept by the base alone: the signal path keeps its own rate.
        {"effSetBlockSizeAndSampleRate", effSetBlockSizeAndSampleRate, 0, 512, Arg::None, 96000.0f,
         1, Inert},
        {"effSetBypass", effSetBypass, 0, 1, Arg::None, 0, 0, Inert},
        {"effGetEffectName", effGetEffectName, 0, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetErrorText", effGetErrorText, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effGetVendorString", effGetVendorString, 0, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetProductString", effGetProductString, 0, 0, Arg::Buffer, 0, 1, Acts, true},
        {"effGetVendorVersion", effGetVendorVersion, 0, 0, Arg::None, 0, 0, Inert},
        {"effVendorSpecific", effVendorSpecific, 0x12345678, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"effCanDo", effCanDo, 0, 0, Arg::Text, 0, -1, Inert, false, "receiveVstEvents"},
        {"effCanDo", effCanDo, 0, 0, Arg::Text, 0, -1, Inert, false, "bypass"},
        {"effCanDo", effCanDo, 0, 0, Arg::Text, 0, -1, Inert, false, ""},
        {"effGetTailSize", effGetTailSize, 0, 0, Arg::None, 0, 0, Inert},
        {"effIdle", effIdle, 0, 0, Arg::None, 0, 0, Inert},
        {"effGetIcon", effGetIcon, 0, 0, Arg::None, 0, 0, Inert},
        {"effSetViewPosition", effSetViewPosition, 10, 20, Arg::None, 0, 0, Inert},
        {"effGetParameterProperties", effGetParameterProperties, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effKeysRequired", effKeysRequired, 0, 0, Arg::None, 0, 1, Inert},
        {"effGetVstVersion", effGetVstVersion, 0, 0, Arg::None, 0, 2300, Inert},
        {"effEditKeyDown", effEditKeyDown, 'a', 0x20, Arg::None, 1.0f, 0, Inert},
        {"effEditKeyUp", effEditKeyUp, 'a', 0x20, Arg::None, 1.0f, 0, Inert},
        {"effSetEditKnobMode", effSetEditKnobMode, 0, 2, Arg::None, 0, 0, Inert},
        {"effGetMidiProgramName", effGetMidiProgramName, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effGetCurrentMidiProgram", effGetCurrentMidiProgram, 0, 0, Arg::Buffer, 0, -1, Inert},
        {"effGetMidiProgramCategory", effGetMidiProgramCategory, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effHasMidiProgramsChanged", effHasMidiProgramsChanged, 0, 0, Arg::None, 0, 0, Inert},
        {"effGetMidiKeyName", effGetMidiKeyName, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effBeginSetProgram", effBeginSetProgram, 0, 0, Arg::None, 0, 0, Inert},
        {"effEndSetProgram", effEndSetProgram, 0, 0, Arg::None, 0, 0, Inert},
        {"effGetSpeakerArrangement", effGetSpeakerArrangement, 0, 0, Arg::TwoSlots, 0, 0, Inert},
        {"effShellGetNextPlugin", effShellGetNextPlugin, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effStartProcess", effStartProcess, 0, 0, Arg::None, 0, 0, Inert},
        {"effStopProcess", effStopProcess, 0, 0, Arg::None, 0, 0, Inert},
        {"effSetTotalSampleToProcess", effSetTotalSampleToProcess, 0, 4096, Arg::None, 0, 4096,
         Inert},
        {"effSetTotalSampleToProcess", effSetTotalSampleToProcess, 0, -5, Arg::None, 0, -5, Inert},
        {"effSetPanLaw", effSetPanLaw, 0, 0, Arg::None, 0.707f, 0, Inert},
        {"effBeginLoadBank", effBeginLoadBank, 0, 0, Arg::Buffer, 0, 0, Inert},
        {"effBeginLoadProgram", effBeginLoadProgram, 0, 0, Arg::Buffer, 0, 0, Inert},
        // Outside the interface's numbers.
        {"unknownBelow", -1, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"unknownBelow", -1000, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"unknownBelow", INT32_MIN, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"unknownAbove", 77, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"unknownAbove", 1000, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
        {"unknownAbove", INT32_MAX, 1, 1, Arg::Buffer, 1.0f, 0, Inert},
    };
    // Outside a template the branch is compiled even when it is not taken, so the constant is
    // formed in 64 bits and then cast, which a 32-bit VstIntPtr also accepts.
    if constexpr (sizeof(VstIntPtr) == 8) {
        // A 64-bit value outside the 32-bit range names no program, even where
        // its low half would.
        const auto wide = static_cast<VstIntPtr>(INT64_C(1) << 32);
        // 4294967299 has 3 as its low half, a valid program; cutting the value to 32 bits before
        // the range check would select it.
        rows.push_back({"effSetProgram", effSetProgram, 0, wide + 3, Arg::None, 0, 0, Inert});
        // The same low half under a negative value, -4294967293, so that a check of the upper
        // limit alone does not pass.
        rows.push_back({"effSetProgram", effSetProgram, 0, -wide + 3, Arg::None, 0, 0, Inert});
        rows.push_back({"effSetProgram", effSetProgram, 0, INTPTR_MIN, Arg::None, 0, 0, Inert});
        // The answer must come back in full width: the low half of 5 * 2^32 is 0, so a shortened
        // answer would be 0.
        rows.push_back({"effSetTotalSampleToProcess", effSetTotalSampleToProcess, 0, wide * 5,
                        Arg::None, 0, wide * 5, Inert});
    }
    return rows;
}

// The host's memory that a request may be handed, filled with the pattern.
struct HostMemory {
    // Written with parentheses because braces would be read as a list of elements, not as 512
    // copies. The length is also what the effSetChunk rows announce as the size of their data.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(512, boundary::kPattern);
    std::vector<unsigned char> second = std::vector<unsigned char>(512, boundary::kPattern);
    std::string text;
    // Both slots start at a known address that is not null, so storing any other pointer, null
    // included, is noticed.
    void* slot = &sentinel;
    void* secondSlot = &sentinel;
    // Only its address matters. Being static, it is shared by all objects of this type and
    // outlives each of them.
    static inline int sentinel = 0;

    explicit HostMemory(const char* rowText) : text(rowText) {}

    // The addresses point into this object, so it has to live until the request has returned and
    // the checks are done. Text is handed out writable, as a host's buffer would be, which is why
    // it is compared afterwards.
    void* ptr(Arg arg) {
        switch (arg) {
        case Arg::Buffer:
        case Arg::TwoBuffers:
            return buffer.data();
        case Arg::Text:
            return text.data();
        case Arg::Slot:
        case Arg::TwoSlots:
            return &slot;
        // Listed instead of a default label, so that a compiler can warn when a new kind of
        // argument is not handled here.
        case Arg::None:
            break;
        }
        return nullptr;
    }
    // For the two-pointer kinds the row's own value is ignored and an address takes its place;
    // this relies on VstIntPtr being wide enough for a pointer. All other kinds pass the row's
    // number through.
    VstIntPtr value(Arg arg, VstIntPtr rowValue) {
        if (arg == Arg::TwoBuffers) {
            return reinterpret_cast<VstIntPtr>(second.data());
        }
        if (arg == Arg::TwoSlots) {
            return reinterpret_cast<VstIntPtr>(&secondSlot);
        }
        return rowValue;
    }

    // Checks all five pieces whatever the row handed out, so that callers need not know which of
    // them the request could reach.
    void expectUntouched(const char* rowText) const {
        const std::vector<unsigned char> pattern(512, boundary::kPattern);
        EXPECT_EQ(buffer, pattern) << "host buffer behind ptr";
        EXPECT_EQ(second, pattern) << "host buffer behind value";
        EXPECT_EQ(text, rowText) << "host text";
        EXPECT_EQ(slot, &sentinel) << "host pointer behind ptr";
        EXPECT_EQ(secondSlot, &sentinel) << "host pointer behind value";
    }
};

class RequestTable : public testing::TestWithParam<Request> {};

TEST_P(RequestTable, AnswersAndChangesOnlyWhatItMay) {
    const Request& row = GetParam();
    // Each row gets its own new effect, so no request can influence the result of another and the
    // rows may run in any order.
    host::Effect effect(boundary::plugin());
    // Taken before the request, since the record's pointers make a view of another effect useless
    // as a reference.
    const boundary::View before = boundary::observe(effect);
    HostMemory memory(row.text);

    const VstIntPtr answer = effect.dispatch(
        row.opcode, row.index, memory.value(row.arg, row.value), memory.ptr(row.arg), row.opt);
    EXPECT_EQ(answer, row.answer);

    // Rows marked Acts end with the answer, because their effect on memory or getters is intended.
    if (row.outcome == Outcome::Inert) {
        memory.expectUntouched(row.text);
        // Compared before anything is rendered, so that changes made by resuming and processing
        // are not blamed on the request.
        boundary::expectSameView(before, boundary::observe(effect));
        // The reference effect is rendered from the same starting state with the same signal, so
        // the samples must be equal bit pattern or not, value for value. For effSetBypass with
        // value 1 this shows that the compressor still works; for the combined rate request, that
        // 96000 did not reach the signal path.
        host::Effect untouched(boundary::plugin());
        EXPECT_EQ(boundary::renderTestSignal(effect), boundary::renderTestSignal(untouched))
            << "the request changed how the effect processes";
    }
}

// A null ptr, where the host should have passed one, writes nothing and
// answers as if there were nothing to give; requests that never read ptr
// answer as usual.
TEST_P(RequestTable, NullPointerWritesNothing) {
    const Request& row = GetParam();
    host::Effect effect(boundary::plugin());
    const boundary::View before = boundary::observe(effect);
    HostMemory memory(row.text);

    // Only ptr is withheld. The two-pointer rows still pass a real address in value, and that
    // memory must stay untouched as well.
    const VstIntPtr answer =
        effect.dispatch(row.opcode, row.index, memory.value(row.arg, row.value), nullptr, row.opt);
    // Two examples: effGetVendorString drops from 1 to 0, while effCanBeAutomated never needed ptr
    // and still answers 1.
    EXPECT_EQ(answer, row.usesPtr ? 0 : row.answer);
    // Leaves out just the rows that act without ptr, selecting program 3 and setting the rate:
    // they do their work here too, so an unchanged view cannot be demanded.
    if (row.usesPtr || row.outcome == Outcome::Inert) {
        memory.expectUntouched(row.text);
        boundary::expectSameView(before, boundary::observe(effect));
    }
}

// GoogleTest requires unique names within a suite. The position provides that: the first four
// effSetProgram rows become effSetProgram_1 to effSetProgram_4.
std::string rowName(const testing::TestParamInfo<Request>& info) {
    return std::string(info.param.name) + "_" + std::to_string(info.index);
}

// The table is built once for the registration, and both tests above run for each of its rows.
INSTANTIATE_TEST_SUITE_P(Dispatcher, RequestTable, testing::ValuesIn(requestTable()), rowName);

// In this interface -1 is a definite no, while 0 would mean that the effect does not know.
TEST(Dispatcher, CanDoWithoutTextAnswersCannotDo) {
    host::Effect effect(boundary::plugin());
    EXPECT_EQ(effect.dispatch(effCanDo, 0, 0, nullptr), -1);
}

// The table asks an effect that has not processed anything yet; here 24 blocks have gone through
// before the question.
TEST(Dispatcher, VuIsZeroAlsoWhileProcessing) {
    host::Effect effect(boundary::plugin());
    boundary::renderTestSignal(effect);
    EXPECT_EQ(effect.dispatch(effGetVu), 0);
}

// The combined request leaves the signal path's rate alone; the rate request
// of its own changes it.
TEST(Dispatcher, OnlyTheSampleRateRequestChangesTheRate) {
    // The reference gets neither request, so it shows the output at the rate set by construction.
    host::Effect reference(boundary::plugin());
    host::Effect combined(boundary::plugin());
    host::Effect rate(boundary::plugin());
    // The new rate travels in opt for both requests, but the answers differ: 1 for the combined
    // one, 0 for the plain one.
    EXPECT_EQ(combined.dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, 96000.0f), 1);
    EXPECT_EQ(rate.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f), 0);
    const auto expected = boundary::renderTestSignal(reference);
    EXPECT_EQ(boundary::renderTestSignal(combined), expected);
    // This inequality gives the equality above its weight: it proves that the test signal does
    // reveal a changed rate. It also depends on renderTestSignal sending no rate itself, which
    // would replace the 96000.
    EXPECT_NE(boundary::renderTestSignal(rate), expected);
}

} // namespace
