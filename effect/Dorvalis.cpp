// The library's one export: the VST 2 entry point that hosts call "main".
#include "uPlugin.h"

#include <new>

#define DORVALIS_STRINGIFY2(x) #x
#define DORVALIS_STRINGIFY(x) DORVALIS_STRINGIFY2(x)

// Named "main" in the object file, with the target's C symbol prefix, so that
// C++ gives it no special meaning; the export list makes it the only export.
extern "C" AEffect* VSTCALLBACK DorvalisMain(audioMasterCallback audioMaster) __asm__(
    DORVALIS_STRINGIFY(__USER_LABEL_PREFIX__) "main");

extern "C" __attribute__((visibility("default"))) AEffect* VSTCALLBACK
DorvalisMain(audioMasterCallback audioMaster) {
    // Without a callback there is no host to ask for its version.
    if (audioMaster == nullptr) {
        return nullptr;
    }
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    try {
        auto* effect = new APlugin(audioMaster);
        return effect->getAeffect();
    } catch (...) {
        // A failed construction has released what it made; the host gets no
        // effect and no exception.
        return nullptr;
    }
}
