// Each check of the validate command as a test of its own, against the
// plug-in that the build produced.
#include "validate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Validate : public testing::TestWithParam<std::string> {};

TEST_P(Validate, Passes) {
    validate::Options options;
    options.requests = VALIDATE_REQUESTS;
    const validate::Outcome outcome = validate::runCheck(GetParam(), options);
    std::string failures;
    for (const std::string& failure : outcome.failures) {
        failures += "\n  " + failure;
    }
    EXPECT_TRUE(outcome.passed) << GetParam() << ":" << failures;
    RecordProperty("figures", outcome.figures);
    std::printf("%s: %s\n", GetParam().c_str(), outcome.figures.c_str());
}

std::string checkName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Checks, Validate, testing::ValuesIn(validate::checkNames()), checkName);

} // namespace
