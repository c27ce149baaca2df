// The number format on its own: rounding, the choice of form, the exponent
// and the exact decimal value of the single behind it.
#include "display_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct Case {
    float x;
    int P;
    int D;
    const char* text;
};

const Case kCases[] = {
    {0.0f, 3, 3, "0"},
    {-0.0f, 3, 3, "0"},
    {0.3125f, 3, 3, "0.313"}, // halves away from zero
    {-0.3125f, 3, 3, "-0.313"},
    {0.3125f, 2, 2, "0.31"},
    {12.5f, 2, 2, "13"},
    {2.5f, 3, 3, "2.5"},
    {99.95f, 3, 3, "99.9"}, // the single is 99.9499969...: below the half
    {999.0f, 3, 3, "999"},
    {999.0f, 2, 2, "1E03"},
    {999.6f, 3, 3, "1E003"},         // rounding carries past P integer digits
    {0.0000999999f, 3, 3, "0.0001"}, // and into the fixed form
    {0.0001f, 3, 3, "0.0001"},
    {0.0000999f, 3, 3, "9.99E-005"},
    {0.0000999f, 3, 2, "9.99E-05"},
    {0.0000999f, 2, 2, "0.0001"},
    {0.000123456f, 3, 3, "0.000123"},
    {-0.00099996f, 3, 3, "-0.001"},
    {500.0f, 3, 3, "500"},
    {1000.0f, 3, 3, "1E003"},
    {123456.0f, 3, 3, "1.23E005"},
    {123456.0f, 2, 2, "1.2E05"},
    {1e10f, 3, 3, "1E010"},
    {1.5e-40f, 3, 3, "1.5E-040"}, // subnormal
    {std::numeric_limits<float>::denorm_min(), 3, 3, "1.4E-045"},
    {std::numeric_limits<float>::max(), 3, 2, "3.4E38"},
    {-std::numeric_limits<float>::max(), 3, 3, "-3.4E038"},
    // Eighteen digits of the exact value, more than C libraries agree on.
    {0.1f, 18, 3, "0.100000001490116119"},
    {std::numeric_limits<float>::denorm_min(), 18, 3, "1.40129846432481707E-045"},
    {std::numeric_limits<float>::max(), 18, 3, "3.4028234663852886E038"},
    // Exactly 0.01000308990478515625: the half at the 19th digit goes up.
    {0x1.47c8p-7f, 18, 3, "0.0100030899047851563"},
    {std::numeric_limits<float>::quiet_NaN(), 3, 3, "NAN"},
    {std::numeric_limits<float>::infinity(), 3, 3, "INF"},
    {-std::numeric_limits<float>::infinity(), 3, 3, "-INF"},
};

} // namespace

TEST(FormatGeneral, Cases) {
    for (const Case& c : kCases) {
        const DisplayText out = FormatGeneral(c.x, c.P, c.D);
        EXPECT_EQ(std::string(out.text), c.text) << c.x << " with P " << c.P << ", D " << c.D;
        EXPECT_EQ(out.length, std::string(c.text).size());
    }
}
