// Normalised values against the value shown and the text displayed, with
// "." as the decimal separator.
#pragma once

struct WorkedExample {
    int index;
    float v;
    float shown;
    const char* text;
};

inline constexpr WorkedExample kWorkedExamples[] = {
    {0, 0.0f, -40.0f, "-40 dB"},
    {0, 0.5f, -20.0f, "-20 dB"},
    {0, 0.123f, -35.079998f, "-35.1 dB"},
    {0, 0.99999f, -0.000400543213f, "-0.000401 dB"},
    {0, 0.999999f, -4.05311584e-5f, "-4.05E-005 dB"},
    {0, 0x1.fffffep-1f, -2.38418579e-6f, "-2.38E-006 dB"}, // largest single below 1
    {0, 1.0f, 0.0f, "0 dB"},
    {1, 0.0f, 0.999998987f, "1:1"},
    {1, 0.5f, 1.99999595f, "2:1"},
    {1, 0.75f, 3.99998403f, "4:1"},
    {1, 0.99f, 99.990097f, "100:1"},
    {1, 0.990001f, 100.000229f, "oo:1"},
    {1, 1.0f, 1e6f, "oo:1"},
    {2, 0.0f, 0.0f, "HARD"},
    {2, 0.004f, 0.400000006f, "HARD"},
    {2, 0.005f, 0.5f, "HARD"}, // 0.5 goes to the even 0
    {2, 0.006f, 0.600000024f, "0.6"},
    {2, 0.125f, 12.5f, "13"},
    {2, 0.5f, 50.0f, "50"},
    {2, 0.985f, 98.5f, "99"}, // the test sees 98, the text rounds away
    {2, 0.995f, 99.5f, "SOFT"},
    {2, 1.0f, 100.0f, "SOFT"},
    {3, 0.0f, 0.5f, "0.5 ms"},
    {3, 0.1f, 0.997631192f, "0.998 ms"},
    {3, 0.5f, 15.811388f, "15.8 ms"},
    {3, 1.0f, 500.0f, "500 ms"},
    {4, 0.0f, 0.00999999978f, "0.01 s"},
    {4, 0.5f, 0.316227764f, "0.316 s"},
    {4, 0.75f, 1.77827942f, "1.78 s"},
    {4, 1.0f, 10.0f, "10 s"},
    {5, 0.0f, 0.0f, "0 dB"},
    {5, 0.0078125f, 0.3125f, "0.313 dB"},
    {5, 0.0000025f, 9.99999975e-5f, "0.0001 dB"}, // rounds into the next decade
    {5, 0.000001f, 3.9999999e-5f, "4E-005 dB"},
    {5, 0x1p-149f, 5.60519386e-44f, "5.61E-044 dB"}, // smallest positive single
    {5, 0.5f, 20.0f, "20 dB"},
    {5, 1.0f, 40.0f, "40 dB"},
};

// Values whose extended result lies within one single step above a rounding
// half of the text: rounded towards zero they would show the digit below.
inline constexpr WorkedExample kRoundingSensitive[] = {
    {0, 0x1.979db2p-1f, -8.15500069f, "-8.16 dB"},
    {1, 0x1.fac758p-1f, 98.0500031f, "98.1:1"},
    {2, 0x1.f33332p-1f, 97.5f, "98"},
    {3, 0x1.ffed04p-1f, 499.5f, "500 ms"},
    {4, 0x1.fe5032p-1f, 9.77500057f, "9.78 s"},
    {5, 0x1.fcccccp-1f, 39.75f, "39.8 dB"},
};
