// The six display formulas, their special texts and units.
#include "display_text.h"

#include "extended_math.h"
#include "factory.h"
#include "rtl.h"
#include "x87.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr long double cDbRange = 40.0L;
constexpr long double cRatioOffset = 1.000001L;
constexpr long double cRatioInfinity = 100.0L;
constexpr long double cKneeScale = 100.0L;
// The signal path's attack and release times at 0, in milliseconds and
// seconds; the times rise over three decades.
constexpr long double cAttackAtZeroMs = 0.5L;
constexpr long double cReleaseAtZeroS = 0.01L;
constexpr long double cLn1000 = 0xdd0c54cc7ffd0222p-61L;

struct NumberFormat {
    int P;
    int D;
    const char* unit;
};

constexpr NumberFormat kFormats[kNumParams] = {
    {3, 3, " dB"}, {3, 2, ":1"}, {2, 2, ""}, {3, 3, " ms"}, {3, 3, " s"}, {3, 3, " dB"},
};

// Runs the x87 unit at 64-bit precision with rounding to nearest and all
// exceptions masked while it lives, then gives the thread its own word back.
// The display values are defined at that precision, but a host thread may run
// at 53 bits (the Windows default) or in another rounding mode.
class FullPrecision {
public:
    FullPrecision() : saved_(rtl::x87::readControlWord()) {
        constexpr std::uint16_t kPrecisionAndRounding = 0x0F00;
        constexpr std::uint16_t kPrecision64 = 0x0300;
        rtl::x87::loadControlWord(static_cast<std::uint16_t>(
            (saved_ & ~kPrecisionAndRounding) | kPrecision64 | rtl::kX87ExceptionMasks));
    }
    ~FullPrecision() {
        // Flags raised here (inexact, at least) would trap at the thread's
        // next x87 instruction once an unmasked word is back.
        if ((saved_ & rtl::kX87ExceptionMasks) != rtl::kX87ExceptionMasks) {
            rtl::x87::clearExceptions();
        }
        rtl::x87::loadControlWord(saved_);
    }
    FullPrecision(const FullPrecision&) = delete;
    FullPrecision& operator=(const FullPrecision&) = delete;

private:
    std::uint16_t saved_;
};

// The compiler knows nothing of the control word: these empty statements
// keep the arithmetic between the two loads of it.
template <typename T> void arrivesHere(T& value) {
    __asm__ __volatile__("" : "+m"(value));
}
template <typename T> void leavesHere(const T& value) {
    __asm__ __volatile__("" : : "m"(value));
}

long double power1000(float v) {
    return extended::exp(v * cLn1000);
}

long double extendedShownValue(int index, float v) {
    switch (index) {
    case kThreshold:
        return cDbRange * v - cDbRange;
    case kRatio:
        return 1.0L / (cRatioOffset - v);
    case kKnee:
        return cKneeScale * v;
    case kAttack:
        return cAttackAtZeroMs * power1000(v);
    case kRelease:
        return cReleaseAtZeroS * power1000(v);
    case kLevel:
        return cDbRange * v;
    default:
        return std::numeric_limits<long double>::quiet_NaN();
    }
}

DisplayText fromText(const char* text) {
    DisplayText result{{0}, std::strlen(text)};
    std::memcpy(result.text, text, result.length + 1);
    return result;
}

} // namespace

float ShownValue(int index, float v) {
    const FullPrecision precision;
    arrivesHere(v);
    float shown = static_cast<float>(extendedShownValue(index, v));
    leavesHere(shown);
    return shown;
}

DisplayText ParameterDisplayText(int index, float v) {
    if (index < 0 || index >= kNumParams) {
        return fromText("");
    }
    const float s = ShownValue(index, v);
    if (index == kRatio && s > cRatioInfinity) {
        return fromText("oo:1");
    }
    if (index == kKnee) {
        // s rounded to the nearest integer, halves to even, is 0 or 100.
        if (s >= -0.5f && s <= 0.5f) {
            return fromText("HARD");
        }
        if (s >= 99.5f && s <= 100.5f) {
            return fromText("SOFT");
        }
    }
    const NumberFormat& format = kFormats[index];
    DisplayText text = FormatGeneral(s, format.P, format.D);
    const std::size_t unitLength = std::strlen(format.unit);
    std::memcpy(text.text + text.length, format.unit, unitLength + 1);
    text.length += unitLength;
    return text;
}
