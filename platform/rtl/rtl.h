// The run-time library's share of the plug-in: the library's load and unload
// hooks (one backend per operating system), the stored default x87 control
// word and the decimal separator read once at load.
#pragma once

#include <cstdint>

namespace rtl {

// All six x87 exception-mask bits: invalid operation, denormalised operand,
// zero divide, overflow, underflow, precision.
constexpr std::uint16_t kX87ExceptionMasks = 0x3F;

// The x87 control word that the library keeps as its default. Load takes it
// from the loading thread and masks it; on Windows every thread that starts
// or ends while the library is loaded stores its own word here.
std::uint16_t defaultControlWord();
void storeDefaultControlWord(std::uint16_t word);

// Sets the six exception-mask bits of the stored default, stores the result
// back, clears pending x87 exceptions and loads the word into the calling
// thread. Nothing else of the floating-point state is touched.
void maskExceptionsOnThisThread();

// The decimal separator of the locale in force when the library was loaded;
// '.' where that cannot be had as one character.
char decimalSeparator();

// Steps of the load and unload notifications, shared by both backends.
void onLibraryLoad();
void onLibraryUnload();
// A thread of the host's starts or ends while the library is loaded.
void onThreadNotification();

// Reads the locale's one-character decimal symbol; the backend's part.
char readDecimalSeparator();

} // namespace rtl
