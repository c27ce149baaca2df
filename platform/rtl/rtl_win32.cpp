// Windows: DllMain hears of the load, of the unload and of every host thread
// that starts or ends while the library is loaded.
#include "rtl.h"

#include <windows.h>

namespace rtl {

char readDecimalSeparator() {
    char symbol[2] = {0, 0};
    // Fails (answers 0) when the symbol needs more than the two characters.
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, symbol, sizeof symbol) == 0 ||
        symbol[0] == '\0') {
        return '.';
    }
    return symbol[0];
}

} // namespace rtl

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        rtl::onLibraryLoad();
        break;
    case DLL_PROCESS_DETACH:
        rtl::onLibraryUnload();
        break;
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
        rtl::onThreadNotification();
        break;
    default:
        break;
    }
    return TRUE;
}
