// The fast signal path against the exact one, bit for bit.
#include "lockstep.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// At least a million frames in every run; DORVALIS_LOCKSTEP_FRAMES asks for more.
std::uint64_t framesWanted() {
    if (const char* text = std::getenv("DORVALIS_LOCKSTEP_FRAMES")) {
        const auto wanted = std::strtoull(text, nullptr, 10);
        if (wanted > 1000000) {
            return wanted;
        }
    }
    return 1000000;
}

TEST(FastPath, GivesTheExactPathsBitsInLockStep) {
    const lockstep::Result result = lockstep::run(framesWanted(), 1);
    EXPECT_EQ(result.mismatches, 0u) << result.firstMismatch;
    EXPECT_GE(result.frames, 1000000u);
    // The scenes' rates and parameters all lie where the fast path runs; if it
    // stopped running the comparison would prove nothing.
    EXPECT_EQ(result.exactBlocks, 0u);
}

// The two-frame lanes, which processors without AVX2 (and the Windows
// builds) take.
TEST(FastPath, NarrowLanesGiveTheExactPathsBitsInLockStep) {
    const lockstep::Result result =
        lockstep::run(framesWanted(), 2, lockstep::FastSide::NarrowLanes);
    EXPECT_EQ(result.mismatches, 0u) << result.firstMismatch;
    EXPECT_GE(result.frames, 1000000u);
    EXPECT_EQ(result.exactBlocks, 0u);
}

} // namespace
