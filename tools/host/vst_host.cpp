/*
 * Loads a plug-in library, finds its entry point and drives the effect it makes through the
 * function pointers in the AEffect record. A PluginLibrary comes first, and an Effect then calls
 * its entry with a host callback and keeps the returned record. The Effect holds no reference to
 * the library, yet its calls run code inside it, so the library object must outlive each Effect
 * made from it. After close() the record pointer is null, and the forwarding calls, which don't
 * test for that, must not be used.
 */
#include "vst_host.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        throw std::runtime_error("cannot load " + path + " (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    handle_ = module;
    auto lookup = [module](const char* name) {
        return reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
#else
    // RTLD_NOW resolves undefined symbols here, so a missing dependency fails the load instead of
    // a later call; RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded
    // afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (error ? error : "unknown error"));
    }
    void* handle = handle_;
    auto lookup = [handle](const char* name) {
        return reinterpret_cast<EntryProc>(dlsym(handle, name));
    };
#endif
    entry_ = lookup("VSTPluginMain");
    if (entry_ == nullptr) {
        entry_ = lookup("main");
    }
    // The destructor doesn't run when a constructor throws, so the library has to be released here
    // by hand.
    if (entry_ == nullptr) {
#ifdef _WIN32
        FreeLibrary(module);
#else
        dlclose(handle_);
#endif
        handle_ = nullptr;
        throw std::runtime_error(path + " has no VST 2 entry point");
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_ == nullptr) {
        return;
    }
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

VstIntPtr VSTCALLBACK defaultHostCallback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/,
                                          VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

Effect::Effect(const PluginLibrary& library, audioMasterCallback callback) {
    effect_ = library.entry()(callback);
    if (effect_ == nullptr) {
        throw std::runtime_error(library.path() + " made no effect");
    }
    // Without the magic the record's function pointers can't be relied on, so it is dropped with
    // no effClose sent.
    if (effect_->magic != kEffectMagic) {
        effect_ = nullptr;
        throw std::runtime_error(library.path() + " returned a record without the VST magic");
    }
}

Effect::~Effect() {
    close();
}

VstIntPtr Effect::close() {
    if (effect_ == nullptr) {
        return 0;
    }
    // The member is cleared before the call, so a second close(), such as the destructor's after
    // an explicit one, answers 0 and sends no second effClose.
    AEffect* closing = effect_;
    effect_ = nullptr;
    return closing->dispatcher(closing, effClose, 0, 0, nullptr, 0.0f);
}

VstIntPtr Effect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Effect::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) const {
    // The zeroed buffer yields an empty string when the plug-in writes nothing; the forced last
    // terminator caps the text at 511 characters.
    char buffer[512] = {};
    dispatch(opcode, index, value, buffer, 0.0f);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

void Effect::setParameter(VstInt32 index, float value) const {
    effect_->setParameter(effect_, index, value);
}

float Effect::getParameter(VstInt32 index) const {
    return effect_->getParameter(effect_, index);
}

void Effect::process(float** inputs, float** outputs, VstInt32 frames) const {
    effect_->process(effect_, inputs, outputs, frames);
}

void Effect::processReplacing(float** inputs, float** outputs, VstInt32 frames) const {
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

// Rate and block size go in before effMainsChanged with 1, so the plug-in knows both when it
// resumes.
void Effect::start(float sampleRate, VstInt32 blockSize) const {
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

std::string builtPluginPath() {
    if (const char* configured = std::getenv("DORVALIS_LIBRARY")) {
        // A variable that is set but empty counts as unset.
        if (*configured != '\0') {
            return configured;
        }
    }
#ifdef _WIN32
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of("\\/"));
    dir = dir.substr(0, dir.find_last_of("\\/"));
    return dir + "\\vst\\Dorvalis.dll";
#else
    char exe[4096] = {};
    // readlink adds no terminator, so the returned length marks the end of the path, and a failure
    // gives an empty one.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, length > 0 ? static_cast<std::size_t>(length) : 0);
    // The first cut drops the file name, the second its folder: /b/host/tool becomes /b/host, then
    // /b, giving /b/vst/Dorvalis.so.
    dir = dir.substr(0, dir.find_last_of('/'));
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/vst/Dorvalis.so";
#endif
}

} // namespace host
