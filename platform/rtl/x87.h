// Direct access to the x87 control word of the calling thread.
#pragma once

#include <cstdint>

namespace rtl::x87 {

#if defined(__i386__) || defined(__x86_64__)
inline std::uint16_t readControlWord() {
    std::uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}
inline void loadControlWord(std::uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }
inline void clearExceptions() { __asm__ __volatile__("fnclex"); }
inline void reset() { __asm__ __volatile__("fninit"); }
#else
#error "an x87 unit is required: this library is built for x86 and x86-64"
#endif

} // namespace rtl::x87
