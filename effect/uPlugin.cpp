// APlugin as a whole: construction, destruction and what the host learns of
// the effect (names, category, pins, capabilities).
#include "uPlugin.h"

#include "rtl.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kEffectName = "Tovanel Compressor";
constexpr const char* kVendorName = "Zorvek Audio";
constexpr VstInt32 kUniqueID = fourCharCode('w', '8', '5', '7');
constexpr VstInt32 kNumPins = 2;

// Label "<prefix><n + 1>" and flags active and stereo; the other members of
// the host's record keep what the host had there.
bool describePin(const char* prefix, VstInt32 index, VstPinProperties* properties) {
    if (index >= kNumPins) {
        return false;
    }
    // Widened so that the most negative index still gets its own number.
    std::snprintf(properties->label, sizeof properties->label, "%s%lld", prefix,
                  static_cast<long long>(index) + 1);
    properties->flags = kVstPinIsActive;
    properties->flags |= kVstPinIsStereo;
    return true;
}

} // namespace

APlugin::APlugin(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    for (VstInt32 i = 0; i < kNumPrograms; ++i) {
        FPrograms[i] = std::make_unique<APluginProgram>(i);
    }
    // The editor bridge joins here once the editor exists; until then the
    // base has none and has-editor stays clear.
    suspend();
    hasVu(false);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    isSynth(false);
    setUniqueID(kUniqueID);
    setInitialDelay(0);
    curProgram.store(0);
    setProgram(0);
    rtl::maskExceptionsOnThisThread();
    FSampleRate = 44100.0;
    FRecalc = true;
}

APlugin::~APlugin() {
    // The base's share first: the editor bridge, and with it any open window,
    // goes before the programs it might still read.
    releaseEditor();
    for (auto& program : FPrograms) {
        program.reset();
    }
}

bool APlugin::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return describePin("Input #", index, properties);
}

bool APlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return describePin("Output #", index, properties);
}

VstInt32 APlugin::getPlugCategory() { return kPlugCategEffect; }

bool APlugin::getEffectName(char* name) {
    std::strcpy(name, kEffectName);
    return true;
}

bool APlugin::getVendorString(char* text) {
    std::strcpy(text, kVendorName);
    return true;
}

bool APlugin::getProductString(char* text) {
    std::strcpy(text, kEffectName);
    return true;
}

// Cannot do anything that a host may ask about; the text is never read.
VstInt32 APlugin::canDo(char* /*text*/) { return -1; }
