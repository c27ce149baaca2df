// The general number format, from the exact decimal expansion of the single.
// No C library formatting is used: the libraries of the three targets do not
// agree beyond 17 digits, and the format needs 18.
#include "display_text.h"

#include "rtl.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace {

constexpr int kSignificantDigits = 18;

// A single is m * 2^e with m below 2^24 and e in -149..104, so its exact
// value is the integer m * 2^e or the integer m * 5^-e over 10^-e. The largest
// of these, m * 5^149, is below 2^370: twelve 32-bit words hold it.
class WideInteger {
public:
    explicit WideInteger(std::uint32_t value) {
        word_[0] = value;
        used_ = 1;
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < used_; ++i) {
            const std::uint64_t product = std::uint64_t{word_[i]} * factor + carry;
            word_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            word_[used_++] = static_cast<std::uint32_t>(carry);
        }
    }

    // Divides in place and answers the remainder.
    std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = used_ - 1; i >= 0; --i) {
            const std::uint64_t part = (remainder << 32) | word_[i];
            word_[i] = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        while (used_ > 0 && word_[used_ - 1] == 0) {
            --used_;
        }
        return static_cast<std::uint32_t>(remainder);
    }

    bool isZero() const { return used_ == 0; }

private:
    static constexpr int kWords = 12;
    std::uint32_t word_[kWords]{};
    int used_;
};

// |x| = 0.d1 d2 ... d18 * 10^exponent, rounded to 18 digits with halves away
// from zero; d1 is not zero.
struct Decimal {
    char digit[kSignificantDigits]; // values 0..9
    int exponent;
};

// Adds one to digits[0..count), carrying leftwards; a carry out of the first
// digit leaves 1 followed by zeros and raises the exponent.
void roundUp(char* digits, int count, int& exponent) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] < 9) {
            ++digits[i];
            return;
        }
        digits[i] = 0;
    }
    digits[0] = 1;
    ++exponent;
}

Decimal exactDecimal(float magnitude) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const int biased = static_cast<int>(bits >> 23);
    std::uint32_t mantissa = bits & 0x7FFFFF;
    int binaryExponent = -149;
    if (biased != 0) {
        mantissa |= 0x800000;
        binaryExponent = biased - 150;
    }

    WideInteger integer(mantissa);
    int decimalShift = 0; // the value is integer / 10^decimalShift
    // Powers of two and five in the largest steps that fit a word.
    for (int rest = binaryExponent; rest > 0; rest -= 31) {
        integer.multiply(std::uint32_t{1} << std::min(rest, 31));
    }
    for (int rest = -binaryExponent; rest > 0; rest -= 13) {
        const int step = std::min(rest, 13);
        std::uint32_t factor = 1;
        for (int i = 0; i < step; ++i) {
            factor *= 5;
        }
        integer.multiply(factor);
        decimalShift += step;
    }

    // All digits, least significant first: at most 113 of them.
    char reversed[120];
    int count = 0;
    while (!integer.isZero()) {
        std::uint32_t group = integer.divide(1000000000);
        for (int i = 0; i < 9; ++i) {
            reversed[count++] = static_cast<char>(group % 10);
            group /= 10;
        }
    }
    while (reversed[count - 1] == 0) {
        --count;
    }

    Decimal result{};
    result.exponent = count - decimalShift;
    const int kept = std::min(count, kSignificantDigits);
    for (int i = 0; i < kept; ++i) {
        result.digit[i] = reversed[count - 1 - i];
    }
    if (count > kSignificantDigits && reversed[count - 1 - kSignificantDigits] >= 5) {
        roundUp(result.digit, kSignificantDigits, result.exponent);
    }
    return result;
}

class TextBuilder {
public:
    void add(char c) {
        if (out_.length + 1 < DisplayText::kCapacity) {
            out_.text[out_.length++] = c;
        }
    }
    void add(const char* s) {
        while (*s != '\0') {
            add(*s++);
        }
    }
    void addDigit(int d) { add(static_cast<char>('0' + d)); }
    DisplayText finish() {
        out_.text[out_.length] = '\0';
        return out_;
    }

private:
    DisplayText out_{{0}, 0};
};

} // namespace

DisplayText FormatGeneral(float x, int P, int D) {
    P = std::clamp(P, 1, kSignificantDigits);
    D = std::clamp(D, 1, 8);
    TextBuilder out;
    if (x != x) {
        out.add("NAN");
        return out.finish();
    }
    if (x == 0.0f) {
        // Either sign.
        out.add('0');
        return out.finish();
    }
    if (x < 0.0f) {
        out.add('-');
    }
    if (x == std::numeric_limits<float>::infinity() ||
        x == -std::numeric_limits<float>::infinity()) {
        out.add("INF");
        return out.finish();
    }

    Decimal decimal = exactDecimal(x < 0.0f ? -x : x);
    int exponent = decimal.exponent;
    if (P < kSignificantDigits && decimal.digit[P] >= 5) {
        roundUp(decimal.digit, P, exponent);
    }
    int length = P; // G: the kept digits without trailing zeros
    while (decimal.digit[length - 1] == 0) {
        --length;
    }
    const char* g = decimal.digit;
    const char separator = rtl::decimalSeparator();

    if (exponent > P || exponent < -3) {
        out.addDigit(g[0]);
        if (length > 1) {
            out.add(separator);
            for (int i = 1; i < length; ++i) {
                out.addDigit(g[i]);
            }
        }
        out.add('E');
        const int power = exponent - 1;
        if (power < 0) {
            out.add('-');
        }
        const int magnitude = power < 0 ? -power : power;
        char digits[8];
        int count = 0;
        for (int rest = magnitude; rest != 0 || count < D; rest /= 10) {
            digits[count++] = static_cast<char>(rest % 10);
        }
        while (count > 0) {
            out.addDigit(digits[--count]);
        }
    } else if (exponent <= 0) {
        out.add('0');
        out.add(separator);
        for (int i = 0; i < -exponent; ++i) {
            out.add('0');
        }
        for (int i = 0; i < length; ++i) {
            out.addDigit(g[i]);
        }
    } else {
        for (int i = 0; i < exponent; ++i) {
            out.addDigit(i < length ? g[i] : 0);
        }
        if (length > exponent) {
            out.add(separator);
            for (int i = exponent; i < length; ++i) {
                out.addDigit(g[i]);
            }
        }
    }
    return out.finish();
}
