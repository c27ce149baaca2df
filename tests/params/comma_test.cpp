// Display texts when the library is loaded under a locale whose decimal
// symbol is a comma; the test is registered with such a locale.
#include "effect_fixture.h"

#include <cstdlib>

using DecimalCommaTest = EffectTest;

TEST_F(DecimalCommaTest, FixedAndScientificForms) {
    struct Case {
        int index;
        float v;
        const char* text;
    };
    const Case cases[] = {
        {4, 0.5f, "0,316 s"},
        {0, 0.123f, "-35,1 dB"},
        {2, 0.006f, "0,6"},
        {1, 0.01f, "1,01:1"},
        {0, 0x1.fffffep-1f, "-2,38E-006 dB"},
        {0, 0.999999f, "-4,05E-005 dB"},
        {5, 0x1p-149f, "5,61E-044 dB"},
        {5, 0.000001f, "4E-005 dB"},
        {5, 0.0000025f, "0,0001 dB"},
        {3, 1.0f, "500 ms"},
        {1, 1.0f, "oo:1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display(c.index, c.v), c.text) << "parameter " << c.index << " at " << c.v;
    }
}

TEST_F(DecimalCommaTest, FactoryProgram) {
    effect().dispatch(effSetProgram, 0, 2);
    const char* const expected[6] = {"-20 dB", "3,33:1", "SOFT", "31,5 ms", "0,0398 s", "6 dB"};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(effect().text(effGetParamDisplay, index), expected[index]);
    }
}

#ifndef _WIN32
// The separator was read when the library was loaded; a later change of the
// locale reaches no effect of that library, new ones included.
TEST_F(DecimalCommaTest, ReadOnlyAtLoad) {
    setenv("LC_ALL", "C", 1);
    host::Effect another(library());
    another.setParameter(4, 0.5f);
    EXPECT_EQ(another.text(effGetParamDisplay, 4), "0,316 s");
    EXPECT_EQ(display(4, 0.5f), "0,316 s");
}
#endif
