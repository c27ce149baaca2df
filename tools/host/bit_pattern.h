// The bit pattern of a single or a double, for comparisons that must tell
// every value apart (both zeros, every NaN).
#pragma once

#include <bit>
#include <cstdint>

namespace host {

inline std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}
inline std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

} // namespace host
