// The sixteen programs through the host's program requests: the factory
// table, switching, renaming and listing.
#include "effect_fixture.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// The position identifies a program, since the last five share one name. The longest names have 16
// characters, which gives the limit of 17 bytes with the terminator in FactoryTable.
const char* const kNames[16] = {
    "Vocal",           "Vocal definition",
    "Acoustic Guitar", "Sustained Guitar",
    "Bass Guitar",     "Bass Attack",
    "Mix Down",        "Hard Compression",
    "Premastering",    "Drums",
    "Kick & Snare",    "Your Sound Here",
    "Your Sound Here", "Your Sound Here",
    "Your Sound Here", "Your Sound Here",
};

// Rows are programs and columns are parameters in index order: Threshold, Ratio, Knee, Attack,
// Release, Level. The tests compare with exact equality, so each literal must round to the very
// single the effect returns.
const float kValues[16][6] = {
    {0.5f, 0.6f, 1.0f, 0.0f, 0.2f, 0.2f},  {0.0f, 0.96f, 1.0f, 0.2f, 0.1f, 0.5f},
    {0.5f, 0.7f, 1.0f, 0.6f, 0.2f, 0.15f}, {0.0f, 0.8f, 1.0f, 0.0f, 0.8f, 0.3f},
    {0.5f, 0.7f, 0.5f, 0.3f, 0.3f, 0.15f}, {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.1f},
    {0.7f, 0.6f, 1.0f, 0.0f, 0.3f, 0.1f},  {0.85f, 1.0f, 1.0f, 0.2f, 0.2f, 0.0f},
    {0.75f, 0.5f, 1.0f, 0.0f, 0.2f, 0.0f}, {1.0f, 0.75f, 0.5f, 0.3f, 0.5f, 0.0f},
    {1.0f, 0.98f, 0.5f, 0.0f, 0.1f, 0.0f}, {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
    {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},  {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
    {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},  {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
};

} // namespace

// Adds short forms of the program requests and a sweep over all sixteen programs. Since SetUp
// makes a new effect for each test, edits to programs never carry over into the next one.
class ProgramTest : public EffectTest {
protected:
    // The program number travels in the value argument; the index argument stays 0.
    void choose(VstIntPtr program) { effect().dispatch(effSetProgram, 0, program); }
    VstIntPtr current() { return effect().dispatch(effGetProgram); }
    void rename(const std::string& name) {
        // The request takes a writable pointer, hence the cast. The pointer is valid only while
        // the caller's string lives, which covers the call.
        effect().dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
    }

    // Every program's name and values, read by choosing each in turn; the
    // current program is chosen again afterwards.
    void expectPrograms(const float (&values)[16][6], const char* const (&names)[16]) {
        const VstIntPtr was = current();
        for (int program = 0; program < 16; ++program) {
            // The name is asked for by index before the program is chosen, so listing has to work
            // for programs that are not current.
            EXPECT_EQ(effect().text(effGetProgramNameIndexed, program), names[program])
                << "program " << program;
            choose(program);
            for (int index = 0; index < 6; ++index) {
                EXPECT_EQ(effect().getParameter(index), values[program][index])
                    << "program " << program << ", parameter " << index;
            }
        }
        // A failed EXPECT does not leave the function, so the caller's program is chosen again
        // even after mismatches.
        choose(was);
    }
};

TEST_F(ProgramTest, NewEffectStartsWithVocal) {
    EXPECT_EQ(current(), 0);
    const Written name = written(effGetProgramName);
    EXPECT_EQ(name.text, "Vocal");
    EXPECT_EQ(name.bytes, 6u);
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(effect().getParameter(index), kValues[0][index]) << "parameter " << index;
    }
}

TEST_F(ProgramTest, FactoryTable) {
    expectPrograms(kValues, kNames);
    // The sweep above reads names only by index. This second pass reads the current program's name
    // and number after each switch.
    for (int program = 0; program < 16; ++program) {
        choose(program);
        EXPECT_EQ(current(), program);
        const Written name = written(effGetProgramName);
        EXPECT_EQ(name.text, kNames[program]);
        EXPECT_EQ(name.bytes, std::string(kNames[program]).size() + 1);
        EXPECT_LE(name.bytes, 17u);
    }
}

// A value set while program 3 is current lands in program 3 alone and comes
// back when program 3 is chosen again.
TEST_F(ProgramTest, ValueKeptInItsProgram) {
    choose(3);
    effect().setParameter(0, 0.25f);
    // Goes in above the range and must come back from the program as 1.0, so the clamped value is
    // what is kept.
    effect().setParameter(1, 1.5f);
    effect().setParameter(6, 0.75f); // no parameter: no program changes
    // Program 5 has 0.5 as its first value, so the 0.25 set in program 3 would show if it leaked
    // through the switch.
    choose(5);
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(effect().getParameter(index), kValues[5][index]) << "parameter " << index;
    }
    choose(3);
    EXPECT_EQ(effect().getParameter(0), 0.25f);
    EXPECT_EQ(effect().getParameter(1), 1.0f);

    // A changeable copy of the factory table; only the two edited cells of program 3 will differ
    // from it.
    float values[16][6];
    for (int program = 0; program < 16; ++program) {
        for (int index = 0; index < 6; ++index) {
            values[program][index] = kValues[program][index];
        }
    }
    values[3][0] = 0.25f;
    values[3][1] = 1.0f;
    expectPrograms(values, kNames);
}

// Request 2 with a value outside 0..15: nothing changes, negative values
// (which reach setProgram) included.
TEST_F(ProgramTest, ChoosingNoProgramChangesNothing) {
    choose(3);
    // Program 3 has 1.0 here in the factory table, so 0.125 also shows that a refused request does
    // not reload the factory values.
    effect().setParameter(2, 0.125f);
    std::vector<VstIntPtr> outside = {16,
                                      17,
                                      -1,
                                      -16,
                                      std::numeric_limits<VstInt32>::min(),
                                      std::numeric_limits<VstInt32>::max()};
    // Shifting a 32-bit value by 32 is undefined, so these two values are added only where the
    // type is wider.
    if constexpr (sizeof(VstIntPtr) > 4) {
        // Beyond 32 bits on a 64-bit host: 2^32 + 3 and -2^32 + 3.
        outside.push_back((VstIntPtr{1} << 32) + 3);
        outside.push_back(-(VstIntPtr{1} << 32) + 3);
    }
    for (const VstIntPtr value : outside) {
        EXPECT_EQ(effect().dispatch(effSetProgram, 0, value), 0);
        EXPECT_EQ(current(), 3) << "value " << value;
        EXPECT_EQ(effect().getParameter(2), 0.125f) << "value " << value;
    }
    float values[16][6];
    for (int program = 0; program < 16; ++program) {
        for (int index = 0; index < 6; ++index) {
            values[program][index] = kValues[program][index];
        }
    }
    values[3][2] = 0.125f;
    // This comes after the loop because the sweep itself chooses every program, while the checks
    // in the loop need program 3 to stay current.
    expectPrograms(values, kNames);
}

// Twelve is one of the five programs called "Your Sound Here", so a rename that reached its
// namesakes would show at 11, 13, 14 or 15.
TEST_F(ProgramTest, RenamingTwelveLeavesTheOthers) {
    choose(12);
    rename("Lead Vocal");
    EXPECT_EQ(written(effGetProgramName).text, "Lead Vocal");
    const char* names[16];
    for (int program = 0; program < 16; ++program) {
        names[program] = kNames[program];
    }
    names[12] = "Lead Vocal";
    expectPrograms(kValues, names);
}

// Names are stored byte for byte, cut after 51 characters.
TEST_F(ProgramTest, NameLengths) {
    const std::string s23 = "Twenty-three characters";
    const std::string s51(51, 'x');
    const std::string s60 = "A name of sixty characters, far beyond what hosts send us...";
    // Single bytes above 0x7F, a two-byte UTF-8 sequence and control characters together: any
    // conversion or filtering of the text would alter it. There is no zero byte, which would end
    // the name early.
    const std::string bytes = "Ch\xE9rie \xC3\xA9t\xE9 \x01\x7F\xFF";
    // The lengths are the point of these literals, so an edit that changes one stops the test
    // here.
    ASSERT_EQ(s23.size(), 23u);
    ASSERT_EQ(s60.size(), 60u);
    struct Case {
        std::string given;
        std::string stored;
    };
    // The 60-character name keeps its first 51 and so fills 52 bytes. The empty name is stored as
    // well and writes 1 byte, the terminator.
    const Case cases[] = {
        {s23, s23}, {s51, s51}, {s60, s60.substr(0, 51)}, {"", ""}, {bytes, bytes}};
    for (const Case& c : cases) {
        // A new effect has program 0 current, so the rename lands there and the listing below asks
        // for index 0.
        rename(c.given);
        const Written name = written(effGetProgramName);
        EXPECT_EQ(name.text, c.stored) << "given " << c.given.size() << " characters";
        EXPECT_EQ(name.bytes, c.stored.size() + 1);
        EXPECT_EQ(written(effGetProgramNameIndexed, 0).text, c.stored);
    }
}

// Request 29 ignores the category; indices outside 0..15 answer 0 and leave
// the buffer as it was.
TEST_F(ProgramTest, NameByIndex) {
    for (const VstIntPtr category : {0, 1, 5, -1}) {
        // written() drops the request's return value, so the answer 1 is checked in a call of its
        // own. The temporary string gives a writable buffer that lives until the call is over.
        EXPECT_EQ(
            effect().dispatch(effGetProgramNameIndexed, 15, category, std::string(64, '\0').data()),
            1);
        const Written name = written(effGetProgramNameIndexed, 15, category);
        EXPECT_EQ(name.text, "Your Sound Here");
        EXPECT_EQ(name.bytes, 16u);
    }
    for (const VstInt32 index :
         {16, 17, -1, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()}) {
        // Both checks are needed: the string comparison stops at the first zero, while written()
        // below looks for changes across its whole 128-byte buffer.
        char buffer[64] = "unchanged";
        EXPECT_EQ(effect().dispatch(effGetProgramNameIndexed, index, 0, buffer), 0)
            << "index " << index;
        EXPECT_STREQ(buffer, "unchanged") << "index " << index;
        EXPECT_EQ(written(effGetProgramNameIndexed, index).bytes, 0u) << "index " << index;
    }
}
