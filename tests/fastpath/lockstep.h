// Lock-step comparison of the fast signal path with the exact one: two
// effects driven through the same scenes, compared bit for bit after every
// block (both outputs, the meter and every signal-path field).
#pragma once

#include <cstdint>
#include <string>

namespace lockstep {

struct Result {
    std::uint64_t frames = 0;
    std::uint64_t blocks = 0;
    std::uint64_t exactBlocks = 0; // blocks where the fast path was not usable
    std::uint64_t mismatches = 0;
    std::string firstMismatch; // what differed first, and where
};

// How the fast side processes: through the effect's entry points (the
// widest lanes the processor has), or with the two-frame lanes directly.
enum class FastSide { EntryPoints, NarrowLanes };

// Runs scenes from the seed until at least minFrames frames have been
// compared (or the first mismatches have been recorded).
Result run(std::uint64_t minFrames, std::uint64_t seed, FastSide side = FastSide::EntryPoints);

} // namespace lockstep
