// Display texts as the host reads them: the worked values, every knob
// position of the editor, the factory programs, and the limits of the texts.
#include "effect_fixture.h"
#include "worked_examples.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The texts at the editor's knob positions, v = k / 100 for k = 0..100.
const char* const kKnobTexts[6][101] = {
    {// Threshold
     "-40 dB",   "-39.6 dB", "-39.2 dB", "-38.8 dB", "-38.4 dB", "-38 dB",   "-37.6 dB", "-37.2 dB",
     "-36.8 dB", "-36.4 dB", "-36 dB",   "-35.6 dB", "-35.2 dB", "-34.8 dB", "-34.4 dB", "-34 dB",
     "-33.6 dB", "-33.2 dB", "-32.8 dB", "-32.4 dB", "-32 dB",   "-31.6 dB", "-31.2 dB", "-30.8 dB",
     "-30.4 dB", "-30 dB",   "-29.6 dB", "-29.2 dB", "-28.8 dB", "-28.4 dB", "-28 dB",   "-27.6 dB",
     "-27.2 dB", "-26.8 dB", "-26.4 dB", "-26 dB",   "-25.6 dB", "-25.2 dB", "-24.8 dB", "-24.4 dB",
     "-24 dB",   "-23.6 dB", "-23.2 dB", "-22.8 dB", "-22.4 dB", "-22 dB",   "-21.6 dB", "-21.2 dB",
     "-20.8 dB", "-20.4 dB", "-20 dB",   "-19.6 dB", "-19.2 dB", "-18.8 dB", "-18.4 dB", "-18 dB",
     "-17.6 dB", "-17.2 dB", "-16.8 dB", "-16.4 dB", "-16 dB",   "-15.6 dB", "-15.2 dB", "-14.8 dB",
     "-14.4 dB", "-14 dB",   "-13.6 dB", "-13.2 dB", "-12.8 dB", "-12.4 dB", "-12 dB",   "-11.6 dB",
     "-11.2 dB", "-10.8 dB", "-10.4 dB", "-10 dB",   "-9.6 dB",  "-9.2 dB",  "-8.8 dB",  "-8.4 dB",
     "-8 dB",    "-7.6 dB",  "-7.2 dB",  "-6.8 dB",  "-6.4 dB",  "-6 dB",    "-5.6 dB",  "-5.2 dB",
     "-4.8 dB",  "-4.4 dB",  "-4 dB",    "-3.6 dB",  "-3.2 dB",  "-2.8 dB",  "-2.4 dB",  "-2 dB",
     "-1.6 dB",  "-1.2 dB",  "-0.8 dB",  "-0.4 dB",  "0 dB"},
    {// Ratio
     "1:1",    "1.01:1", "1.02:1", "1.03:1", "1.04:1", "1.05:1", "1.06:1", "1.08:1", "1.09:1",
     "1.1:1",  "1.11:1", "1.12:1", "1.14:1", "1.15:1", "1.16:1", "1.18:1", "1.19:1", "1.2:1",
     "1.22:1", "1.23:1", "1.25:1", "1.27:1", "1.28:1", "1.3:1",  "1.32:1", "1.33:1", "1.35:1",
     "1.37:1", "1.39:1", "1.41:1", "1.43:1", "1.45:1", "1.47:1", "1.49:1", "1.52:1", "1.54:1",
     "1.56:1", "1.59:1", "1.61:1", "1.64:1", "1.67:1", "1.69:1", "1.72:1", "1.75:1", "1.79:1",
     "1.82:1", "1.85:1", "1.89:1", "1.92:1", "1.96:1", "2:1",    "2.04:1", "2.08:1", "2.13:1",
     "2.17:1", "2.22:1", "2.27:1", "2.33:1", "2.38:1", "2.44:1", "2.5:1",  "2.56:1", "2.63:1",
     "2.7:1",  "2.78:1", "2.86:1", "2.94:1", "3.03:1", "3.12:1", "3.23:1", "3.33:1", "3.45:1",
     "3.57:1", "3.7:1",  "3.85:1", "4:1",    "4.17:1", "4.35:1", "4.55:1", "4.76:1", "5:1",
     "5.26:1", "5.56:1", "5.88:1", "6.25:1", "6.67:1", "7.14:1", "7.69:1", "8.33:1", "9.09:1",
     "10:1",   "11.1:1", "12.5:1", "14.3:1", "16.7:1", "20:1",   "25:1",   "33.3:1", "50:1",
     "100:1",  "oo:1"},
    {// Knee
     "HARD", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",  "11", "12", "13", "14",
     "15",   "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",  "26", "27", "28", "29",
     "30",   "31", "32", "33", "34", "35", "36", "37", "38", "39", "40",  "41", "42", "43", "44",
     "45",   "46", "47", "48", "49", "50", "51", "52", "53", "54", "55",  "56", "57", "58", "59",
     "60",   "61", "62", "63", "64", "65", "66", "67", "68", "69", "70",  "71", "72", "73", "74",
     "75",   "76", "77", "78", "79", "80", "81", "82", "83", "84", "85",  "86", "87", "88", "89",
     "90",   "91", "92", "93", "94", "95", "96", "97", "98", "99", "SOFT"},
    {// Attack
     "0.5 ms",   "0.536 ms", "0.574 ms", "0.615 ms", "0.659 ms", "0.706 ms", "0.757 ms", "0.811 ms",
     "0.869 ms", "0.931 ms", "0.998 ms", "1.07 ms",  "1.15 ms",  "1.23 ms",  "1.32 ms",  "1.41 ms",
     "1.51 ms",  "1.62 ms",  "1.73 ms",  "1.86 ms",  "1.99 ms",  "2.13 ms",  "2.29 ms",  "2.45 ms",
     "2.62 ms",  "2.81 ms",  "3.01 ms",  "3.23 ms",  "3.46 ms",  "3.71 ms",  "3.97 ms",  "4.26 ms",
     "4.56 ms",  "4.89 ms",  "5.24 ms",  "5.61 ms",  "6.01 ms",  "6.44 ms",  "6.9 ms",   "7.4 ms",
     "7.92 ms",  "8.49 ms",  "9.1 ms",   "9.75 ms",  "10.4 ms",  "11.2 ms",  "12 ms",    "12.9 ms",
     "13.8 ms",  "14.8 ms",  "15.8 ms",  "16.9 ms",  "18.2 ms",  "19.5 ms",  "20.8 ms",  "22.3 ms",
     "23.9 ms",  "25.6 ms",  "27.5 ms",  "29.4 ms",  "31.5 ms",  "33.8 ms",  "36.2 ms",  "38.8 ms",
     "41.6 ms",  "44.6 ms",  "47.7 ms",  "51.2 ms",  "54.8 ms",  "58.7 ms",  "62.9 ms",  "67.4 ms",
     "72.3 ms",  "77.4 ms",  "83 ms",    "88.9 ms",  "95.3 ms",  "102 ms",   "109 ms",   "117 ms",
     "126 ms",   "135 ms",   "144 ms",   "155 ms",   "166 ms",   "177 ms",   "190 ms",   "204 ms",
     "218 ms",   "234 ms",   "251 ms",   "269 ms",   "288 ms",   "308 ms",   "330 ms",   "354 ms",
     "379 ms",   "406 ms",   "435 ms",   "467 ms",   "500 ms"},
    {// Release
     "0.01 s",   "0.0107 s", "0.0115 s", "0.0123 s", "0.0132 s", "0.0141 s", "0.0151 s", "0.0162 s",
     "0.0174 s", "0.0186 s", "0.02 s",   "0.0214 s", "0.0229 s", "0.0245 s", "0.0263 s", "0.0282 s",
     "0.0302 s", "0.0324 s", "0.0347 s", "0.0372 s", "0.0398 s", "0.0427 s", "0.0457 s", "0.049 s",
     "0.0525 s", "0.0562 s", "0.0603 s", "0.0646 s", "0.0692 s", "0.0741 s", "0.0794 s", "0.0851 s",
     "0.0912 s", "0.0977 s", "0.105 s",  "0.112 s",  "0.12 s",   "0.129 s",  "0.138 s",  "0.148 s",
     "0.158 s",  "0.17 s",   "0.182 s",  "0.195 s",  "0.209 s",  "0.224 s",  "0.24 s",   "0.257 s",
     "0.275 s",  "0.295 s",  "0.316 s",  "0.339 s",  "0.363 s",  "0.389 s",  "0.417 s",  "0.447 s",
     "0.479 s",  "0.513 s",  "0.55 s",   "0.589 s",  "0.631 s",  "0.676 s",  "0.724 s",  "0.776 s",
     "0.832 s",  "0.891 s",  "0.955 s",  "1.02 s",   "1.1 s",    "1.17 s",   "1.26 s",   "1.35 s",
     "1.45 s",   "1.55 s",   "1.66 s",   "1.78 s",   "1.91 s",   "2.04 s",   "2.19 s",   "2.34 s",
     "2.51 s",   "2.69 s",   "2.88 s",   "3.09 s",   "3.31 s",   "3.55 s",   "3.8 s",    "4.07 s",
     "4.37 s",   "4.68 s",   "5.01 s",   "5.37 s",   "5.75 s",   "6.17 s",   "6.61 s",   "7.08 s",
     "7.59 s",   "8.13 s",   "8.71 s",   "9.33 s",   "10 s"},
    {// Level
     "0 dB",    "0.4 dB",  "0.8 dB",  "1.2 dB",  "1.6 dB",  "2 dB",    "2.4 dB",  "2.8 dB",
     "3.2 dB",  "3.6 dB",  "4 dB",    "4.4 dB",  "4.8 dB",  "5.2 dB",  "5.6 dB",  "6 dB",
     "6.4 dB",  "6.8 dB",  "7.2 dB",  "7.6 dB",  "8 dB",    "8.4 dB",  "8.8 dB",  "9.2 dB",
     "9.6 dB",  "10 dB",   "10.4 dB", "10.8 dB", "11.2 dB", "11.6 dB", "12 dB",   "12.4 dB",
     "12.8 dB", "13.2 dB", "13.6 dB", "14 dB",   "14.4 dB", "14.8 dB", "15.2 dB", "15.6 dB",
     "16 dB",   "16.4 dB", "16.8 dB", "17.2 dB", "17.6 dB", "18 dB",   "18.4 dB", "18.8 dB",
     "19.2 dB", "19.6 dB", "20 dB",   "20.4 dB", "20.8 dB", "21.2 dB", "21.6 dB", "22 dB",
     "22.4 dB", "22.8 dB", "23.2 dB", "23.6 dB", "24 dB",   "24.4 dB", "24.8 dB", "25.2 dB",
     "25.6 dB", "26 dB",   "26.4 dB", "26.8 dB", "27.2 dB", "27.6 dB", "28 dB",   "28.4 dB",
     "28.8 dB", "29.2 dB", "29.6 dB", "30 dB",   "30.4 dB", "30.8 dB", "31.2 dB", "31.6 dB",
     "32 dB",   "32.4 dB", "32.8 dB", "33.2 dB", "33.6 dB", "34 dB",   "34.4 dB", "34.8 dB",
     "35.2 dB", "35.6 dB", "36 dB",   "36.4 dB", "36.8 dB", "37.2 dB", "37.6 dB", "38 dB",
     "38.4 dB", "38.8 dB", "39.2 dB", "39.6 dB", "40 dB"},
};

// The factory programs as the host sees them, in parameter order.
const char* const kFactoryTexts[16][6] = {
    {"-20 dB", "2.5:1", "SOFT", "0.5 ms", "0.0398 s", "8 dB"},
    {"-40 dB", "25:1", "SOFT", "1.99 ms", "0.02 s", "20 dB"},
    {"-20 dB", "3.33:1", "SOFT", "31.5 ms", "0.0398 s", "6 dB"},
    {"-40 dB", "5:1", "SOFT", "0.5 ms", "2.51 s", "12 dB"},
    {"-20 dB", "3.33:1", "50", "3.97 ms", "0.0794 s", "6 dB"},
    {"-20 dB", "oo:1", "50", "15.8 ms", "0.01 s", "4 dB"},
    {"-12 dB", "2.5:1", "SOFT", "0.5 ms", "0.0794 s", "4 dB"},
    {"-6 dB", "oo:1", "SOFT", "1.99 ms", "0.0398 s", "0 dB"},
    {"-10 dB", "2:1", "SOFT", "0.5 ms", "0.0398 s", "0 dB"},
    {"0 dB", "4:1", "50", "3.97 ms", "0.316 s", "0 dB"},
    {"0 dB", "50:1", "50", "0.5 ms", "0.02 s", "0 dB"},
    {"0 dB", "2:1", "50", "15.8 ms", "0.316 s", "0 dB"},
    {"0 dB", "2:1", "50", "15.8 ms", "0.316 s", "0 dB"},
    {"0 dB", "2:1", "50", "15.8 ms", "0.316 s", "0 dB"},
    {"0 dB", "2:1", "50", "15.8 ms", "0.316 s", "0 dB"},
    {"0 dB", "2:1", "50", "15.8 ms", "0.316 s", "0 dB"},
};

// The division is done in float, so most positions are the float nearest to k / 100, not the exact
// decimal. k = 0, 50 and 100 give exactly 0, 0.5 and 1; the end texts such as "HARD", "SOFT" and
// "oo:1" depend on the exact ends.
float knob(int k) {
    return static_cast<float>(k) / 100.0f;
}

// Reads the calling thread's word without changing it. fnstcw is the form that does not wait for
// pending x87 exceptions.
std::uint16_t x87ControlWord() {
    std::uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

// Changes the calling thread only and stays in force until the next load, so a caller has to save
// the old word first and put it back.
void setX87ControlWord(std::uint16_t word) {
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

} // namespace

using DisplayTextTest = EffectTest;

// The comparison is on the whole text, so number, spacing and unit must all match. The same table
// supplies the numeric values that the ShownValue tests compare bit for bit, which helps to tell a
// wrong value from wrong formatting.
TEST_F(DisplayTextTest, WorkedExamples) {
    for (const WorkedExample& row : kWorkedExamples) {
        EXPECT_EQ(display(row.index, row.v), row.text)
            << "parameter " << row.index << " at " << row.v;
    }
}

// Covers 6 * 101 = 606 texts; k is the column of the table as well as the knob position.
TEST_F(DisplayTextTest, EveryKnobPositionAndNoneScientific) {
    for (int index = 0; index < 6; ++index) {
        for (int k = 0; k <= 100; ++k) {
            const std::string text = display(index, knob(k));
            EXPECT_EQ(text, kKnobTexts[index][k]) << "parameter " << index << " at k = " << k;
            // No unit or word in these texts contains a capital E, so finding one means an
            // exponent. The check also holds for the table itself: an expected text edited to
            // scientific form would pass the comparison above but fail here.
            EXPECT_EQ(text.find('E'), std::string::npos) << text;
        }
    }
}

// The texts are read with text() and not with display(), which would first store a value in the
// program and so hide what the factory put there.
TEST_F(DisplayTextTest, FactoryPrograms) {
    for (int program = 0; program < 16; ++program) {
        // The program number travels in the value argument; the index argument is 0. The change
        // must come before the six reads, since they show the current program.
        effect().dispatch(effSetProgram, 0, program);
        for (int index = 0; index < 6; ++index) {
            EXPECT_EQ(effect().text(effGetParamDisplay, index), kFactoryTexts[program][index])
                << "program " << program << ", parameter " << index;
        }
    }
}

// A negative zero is kept as it is and displayed as 0.
TEST_F(DisplayTextTest, NegativeZero) {
    // The same texts as at knob position 0. A sign that leaked into the formatting would show as
    // "-0 dB" for the level, for example.
    const char* const expected[6] = {"-40 dB", "1:1", "HARD", "0.5 ms", "0.01 s", "0 dB"};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(display(index, -0.0f), expected[index]);
        // display() has set the parameter to -0.0f, so this reads back what was stored.
        const float stored = effect().getParameter(index);
        EXPECT_EQ(stored, 0.0f);
        // -0.0f == 0.0f is true, so the comparison above cannot tell the two zeros apart; only the
        // sign bit shows that clamping did not turn the value into +0.
        EXPECT_TRUE(std::signbit(stored)) << "parameter " << index;
    }
}

// Each text with its terminating zero and not a byte more.
TEST_F(DisplayTextTest, LongestTextsAndBytesWritten) {
    struct Case {
        int index;
        float v;
        const char* text;
    };
    // The first value is the largest float below 1, 1 - 2^-24: the threshold is then -40 * 2^-24,
    // about -2.38E-006 dB. The second is the smallest subnormal, about 1.4E-045, times 40. The
    // others are short texts, down to the four letters of "HARD", where surplus bytes such as
    // padding would show.
    const Case cases[] = {
        {0, 0x1.fffffep-1f, "-2.38E-006 dB"},
        {5, 0x1p-149f, "5.61E-044 dB"},
        {3, 0.01f, "0.536 ms"},
        {4, 0.01f, "0.0107 s"},
        {1, 0.01f, "1.01:1"},
        {2, 0.0f, "HARD"},
    };
    for (const Case& c : cases) {
        effect().setParameter(c.index, c.v);
        const Written out = written(effGetParamDisplay, c.index);
        EXPECT_EQ(out.text, c.text);
        // The added 1 is the terminating zero: "-2.38E-006 dB" has 13 characters and takes 14
        // bytes, "HARD" takes 5.
        EXPECT_EQ(out.bytes, std::string(c.text).size() + 1) << c.text;
    }
}

// No value of 0..1 gives more than 13 characters: a sweep in steps of 2^-12,
// the values next to 0 and 1, and the subnormals.
TEST_F(DisplayTextTest, NoTextLongerThanThirteen) {
    std::vector<float> values;
    // 4096 is a power of two, so each quotient is exact in float. Both ends are included, which
    // makes 4097 values.
    for (int step = 0; step <= 4096; ++step) {
        values.push_back(static_cast<float>(step) / 4096.0f);
    }
    // Values near the ends need a separate walk, because the sweep's step of 2^-12 jumps over the
    // tiny results that take an exponent and give the longest texts.
    float nearOne = 1.0f;
    float nearZero = 0x1p-149f;
    for (int i = 0; i < 64; ++i) {
        // Stepping before storing leaves out 1.0f, which the sweep already has. Below 1 the floats
        // are 2^-24 apart, so 64 steps end at 1 - 2^-18.
        nearOne = std::nextafter(nearOne, 0.0f);
        values.push_back(nearOne);
        values.push_back(nearZero);
        // Factors of 4 are exact and cover a wide range quickly: the stored values run from 2^-149
        // to 2^-23. The first twelve are subnormal, the rest normal.
        nearZero *= 4.0f;
    }
    for (int index = 0; index < 6; ++index) {
        for (const float v : values) {
            effect().setParameter(index, v);
            const Written out = written(effGetParamDisplay, index);
            // The limit of 14 counts the terminating zero after 13 characters. It is an upper
            // bound, so the sweep needs no expected texts.
            EXPECT_LE(out.bytes, 14u) << "parameter " << index << " at " << v << ": " << out.text;
        }
    }
}

// The texts are those of 64-bit precision and rounding to nearest also on a
// host thread that runs the x87 unit at 53 bits, rounding towards zero; the
// thread gets its own control word back.
TEST_F(DisplayTextTest, HostThreadPrecisionAndRounding) {
    // The rounding-sensitive rows are added to the ordinary ones, so one pass under the altered
    // word covers both tables.
    std::vector<WorkedExample> rows(std::begin(kWorkedExamples), std::end(kWorkedExamples));
    rows.insert(rows.end(), std::begin(kRoundingSensitive), std::end(kRoundingSensitive));
    std::vector<std::string> texts;
    texts.reserve(rows.size());

    const std::uint16_t original = x87ControlWord();
    // 0x3F masks the six exceptions, 0x200 selects 53 bits and 0xC00 rounding towards zero. The
    // remaining 0x40 is a reserved bit that reads back as 1; it has to be set here because the
    // whole word is compared afterwards.
    const std::uint16_t hostWord = 0x0E7F; // all masked, 53 bits, towards zero
    setX87ControlWord(hostWord);
    for (const WorkedExample& row : rows) {
        // Texts are only collected here and compared once the original word is back, so that the
        // test framework does not format its messages under the altered settings.
        texts.push_back(display(row.index, row.v));
    }
    // Must be read before the original word is loaded; afterwards it would show this test's own
    // restoring and not what the library left behind.
    const std::uint16_t after = x87ControlWord();
    setX87ControlWord(original);

    EXPECT_EQ(after, hostWord);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // texts was filled in the order of rows, so the same i gives a text and its expected row.
        EXPECT_EQ(texts[i], rows[i].text) << "parameter " << rows[i].index << " at " << rows[i].v;
    }
    // The same values with the thread's default settings.
    for (const WorkedExample& row : kRoundingSensitive) {
        // Together with the pass above this shows that the texts do not depend on the thread's
        // word: the same rows must give the same texts under both. The ordinary rows are left out,
        // as WorkedExamples runs them without altering the word.
        EXPECT_EQ(display(row.index, row.v), row.text) << "parameter " << row.index;
    }
}
