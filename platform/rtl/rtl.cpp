#include "rtl.h"

#include "x87.h"

#include <atomic>

namespace rtl {
namespace {

std::atomic<std::uint16_t> storedControlWord{0x037F};
char separator = '.';

} // namespace

std::uint16_t defaultControlWord() { return storedControlWord.load(std::memory_order_relaxed); }

void storeDefaultControlWord(std::uint16_t word) {
    storedControlWord.store(word, std::memory_order_relaxed);
}

void maskExceptionsOnThisThread() {
    const auto word = static_cast<std::uint16_t>(defaultControlWord() | kX87ExceptionMasks);
    storeDefaultControlWord(word);
    x87::clearExceptions();
    x87::loadControlWord(word);
}

char decimalSeparator() { return separator; }

void onLibraryLoad() {
    storeDefaultControlWord(x87::readControlWord());
    // The runtime core: a clean x87 unit running the stored word.
    x87::reset();
    x87::loadControlWord(defaultControlWord());
    separator = readDecimalSeparator();
    // The plug-in base: exceptions masked, precision and rounding kept.
    maskExceptionsOnThisThread();
}

void onLibraryUnload() { storeDefaultControlWord(x87::readControlWord()); }

void onThreadNotification() { storeDefaultControlWord(x87::readControlWord()); }

} // namespace rtl
