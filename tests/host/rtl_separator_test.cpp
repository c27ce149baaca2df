// Where the run-time library reads the decimal separator from, checked on its
// backend directly. CTest runs this program with LC_ALL=de_DE.UTF-8.
#include "rtl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Outside CTest the variable may be missing or differ; the assertion then stops the test before
// the backend is called, so a wrong setup does not look like a wrong separator.
TEST(ReadDecimalSeparator, FollowsTheEnvironmentsLocale) {
    ASSERT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8") << "CTest sets the locale";
    EXPECT_EQ(rtl::readDecimalSeparator(), ',');
}

#ifdef _WIN32

struct ThreadLocaleCase {
    LANGID language;
    char separator;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. LANGID is an integer type and prints in decimal: German (Germany), 0x0407, shows as
// 1031.
void PrintTo(const ThreadLocaleCase& locale, std::ostream* out) {
    *out << locale.language;
}

class ThreadLocale : public testing::TestWithParam<ThreadLocaleCase> {};

TEST_P(ThreadLocale, GivesItsDecimalSymbol) {
    // The locale belongs to the thread, so it is put back for the tests that follow. The
    // comparison is an EXPECT, not an ASSERT, because a failed ASSERT would return before the
    // restoring call.
    const LCID before = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(GetParam().language, SORT_DEFAULT)));
    EXPECT_EQ(rtl::readDecimalSeparator(), GetParam().separator);
    SetThreadLocale(before);
}

INSTANTIATE_TEST_SUITE_P(
    ReadDecimalSeparator, ThreadLocale,
    testing::Values(ThreadLocaleCase{MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), ','},
                    ThreadLocaleCase{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), '.'},
                    ThreadLocaleCase{MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), ','}));

#else

// The three variables as POSIX orders them; null means unset.
struct EnvironmentCase {
    // Also the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    char separator;
};

void PrintTo(const EnvironmentCase& environment, std::ostream* out) {
    *out << environment.name;
}

class Environment : public testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override {
        set("LC_ALL", GetParam().lcAll);
        set("LC_NUMERIC", GetParam().lcNumeric);
        set("LANG", GetParam().lang);
    }
    // Null and "" are different cases: null removes the variable, "" leaves it present but empty.
    // The final 1 overwrites; with 0, the LC_ALL that CTest sets would survive.
    static void set(const char* variable, const char* value) {
        if (value == nullptr) {
            unsetenv(variable);
        } else {
            setenv(variable, value, 1);
        }
    }
};

TEST_P(Environment, NamesTheLocale) {
    EXPECT_EQ(rtl::readDecimalSeparator(), GetParam().separator);
}

// Lower-ranking variables often hold a locale with the other separator, so a wrong order shows.
// UnknownLocale expects '.' although LANG is German: a name that cannot be used does not pass the
// choice on to the next variable.
INSTANTIATE_TEST_SUITE_P(
    ReadDecimalSeparator, Environment,
    testing::Values(EnvironmentCase{"AllFirst", "C", "de_DE.UTF-8", "de_DE.UTF-8", '.'},
                    EnvironmentCase{"AllGerman", "de_DE.UTF-8", "C", "C", ','},
                    EnvironmentCase{"EmptyAllCountsAsUnset", "", "de_DE.UTF-8", "C", ','},
                    EnvironmentCase{"NumericBeforeLang", nullptr, "en_US.UTF-8", "de_DE.UTF-8",
                                    '.'},
                    EnvironmentCase{"LangLast", nullptr, nullptr, "de_DE.UTF-8", ','},
                    EnvironmentCase{"EmptyNumericCountsAsUnset", nullptr, "", "de_DE.UTF-8", ','},
                    EnvironmentCase{"NothingSet", nullptr, nullptr, nullptr, '.'},
                    EnvironmentCase{"UnknownLocale", "xx_XX.NOPE", nullptr, "de_DE.UTF-8", '.'},
                    EnvironmentCase{"EightBitLocale", "fr_FR@euro", nullptr, nullptr, ','},
                    // U+066B, two bytes in UTF-8: not one character.
                    EnvironmentCase{"TwoByteSymbol", "ps_AF.UTF-8", nullptr, nullptr, '.'}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

} // namespace
