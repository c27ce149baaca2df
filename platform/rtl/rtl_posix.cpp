// Linux: the ELF constructor and destructor stand in for the load and unload
// notifications. Linux tells a library nothing of thread starts and ends.
#include "rtl.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>

namespace rtl {

// The user's numeric locale as the environment names it, in POSIX order:
// LC_ALL, then LC_NUMERIC, then LANG. The process's own setlocale state is
// not consulted: hosts rarely call setlocale, and the plug-in must not.
char readDecimalSeparator() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (name == nullptr) {
        return '.';
    }
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return '.';
    }
    char result = '.';
    const char* symbol = nl_langinfo_l(RADIXCHAR, locale);
    if (symbol != nullptr && std::strlen(symbol) == 1) {
        result = symbol[0];
    }
    freelocale(locale);
    return result;
}

} // namespace rtl

__attribute__((constructor)) static void dorvalisLibraryLoad() { rtl::onLibraryLoad(); }
__attribute__((destructor)) static void dorvalisLibraryUnload() { rtl::onLibraryUnload(); }
