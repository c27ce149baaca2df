// The decimal separator of the display texts comes from the user's locale as
// it was when the library was loaded. CTest runs this program with
// LC_ALL=de_DE.UTF-8, whose separator is a comma.
#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Display texts with a fractional part: Attack at 0 (0.5 ms) and Release at
// 0.5 (about 0.316 s).
std::vector<std::string> fractionalTexts(const host::PluginLibrary& library) {
    host::Effect effect(library);
    effect.setParameter(3, 0.0f);
    effect.setParameter(4, 0.5f);
    return {effect.text(effGetParamDisplay, 3), effect.text(effGetParamDisplay, 4)};
}

void expectSeparator(const std::vector<std::string>& texts, char separator) {
    const char other = separator == ',' ? '.' : ',';
    for (const std::string& text : texts) {
        EXPECT_NE(text.find(separator), std::string::npos) << '"' << text << '"';
        EXPECT_EQ(text.find(other), std::string::npos) << '"' << text << '"';
    }
}

// The locale that the next load will find: the environment on Linux, the
// thread locale on Windows.
void switchToEnglishLocale() {
#ifdef _WIN32
    ASSERT_TRUE(
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
#else
    ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
#endif
}

TEST(DecimalSeparator, ComesFromTheLocale) {
    ASSERT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8") << "CTest sets the locale";
    host::PluginLibrary library(host::builtPluginPath());
    expectSeparator(fractionalTexts(library), ',');
}

// A change of the locale while the library is loaded shows only after the
// library is loaded again.
TEST(DecimalSeparator, IsReadOnceAtLoad) {
    {
        host::PluginLibrary library(host::builtPluginPath());
        expectSeparator(fractionalTexts(library), ',');
        switchToEnglishLocale();
        expectSeparator(fractionalTexts(library), ',');
    }
    host::PluginLibrary reloaded(host::builtPluginPath());
    expectSeparator(fractionalTexts(reloaded), '.');
}

} // namespace
