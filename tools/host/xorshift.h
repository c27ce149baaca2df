// xorshift64*: a small, fast generator that gives the same sequence on every
// platform, for reproducible test signals and scenes.
#pragma once

#include <cstdint>

namespace host {

class Xorshift64Star {
public:
    // The state must not be 0.
    explicit Xorshift64Star(std::uint64_t state) : state_(state) {}

    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

} // namespace host
