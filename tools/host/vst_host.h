// A small VST 2 host: loads a plug-in library the way hosts do, calls its
// entry point and drives the effect only through the AEffect record. The
// tests, the command-line host and the benchmark all use this one loader.
#pragma once

#include "aeffect.h"

#include <string>
#include <vector>

namespace host {

// The plug-in library, loaded with dlopen or LoadLibrary and unloaded when
// this object goes.
class PluginLibrary {
public:
    using EntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

    // Throws std::runtime_error when the library or its entry cannot be had.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The entry point: "VSTPluginMain" where the library has it, else "main".
    EntryProc entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryProc entry_ = nullptr;
};

// The host callback used unless a test brings its own: answers
// audioMasterVersion with 2400 and everything else with 0.
VstIntPtr VSTCALLBACK defaultHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);

// One effect made by the library's entry point; closed with effClose when
// this object goes.
class Effect {
public:
    // Throws std::runtime_error when the entry point returns no effect.
    explicit Effect(const PluginLibrary& library,
                    audioMasterCallback callback = defaultHostCallback);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    AEffect* record() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) const;
    // A text request (names, labels, display texts) into a generous buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) const;

    void setParameter(VstInt32 index, float value) const;
    float getParameter(VstInt32 index) const;
    void process(float** inputs, float** outputs, VstInt32 frames) const;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) const;

    // The usual opening sequence of a host: open, rate, block size, resume.
    void start(float sampleRate, VstInt32 blockSize) const;
    // Closes now rather than at destruction; answers what effClose answered
    // (0 when the effect was closed already).
    VstIntPtr close();

private:
    AEffect* effect_ = nullptr;
};

// The plug-in library that the build produced, as the tests find it: the
// DORVALIS_LIBRARY environment variable, or the library beside the
// executable's folder (<build>/vst/Dorvalis.so or .dll).
std::string builtPluginPath();

} // namespace host
