// The six parameters: setting, reading and their texts for the host.
#include "uPlugin.h"

#include "display_text.h"

#include <cstring>

namespace {

constexpr const char* kParameterNames[kNumParams] = {"Threshold", "Ratio",   "Knee",
                                                     "Attack",    "Release", "Level"};
constexpr const char* kParameterLabel = "%";

// Indices above the last parameter act on the last one.
VstInt32 lastIfAbove(VstInt32 index) {
    return index > kLevel ? kLevel : index;
}

} // namespace

// Clamps to 0..1 (NaN to 0, a negative zero kept), stores into the current
// values and the current program, and flags the editor. It may run on the
// audio thread: nothing here allocates, locks or calls the system.
void APlugin::setParameter(VstInt32 index, float value) {
    if (value > 1.0f) {
        value = 1.0f;
    } else if (!(value >= 0.0f)) {
        value = 0.0f;
    }
    if (index < 0 || index >= kNumParams) {
        return;
    }
    FParams[index].store(value, std::memory_order_relaxed);
    FPrograms[curProgram.load()]->FValues[index].store(value, std::memory_order_relaxed);
    if (AEffEditor* bridge = getEditor()) {
        bridge->postUpdate();
    }
}

// A negative index names no parameter: it gets 0, as a query with nothing to
// give does, and nothing outside the six values is read.
float APlugin::getParameter(VstInt32 index) {
    if (index < 0) {
        return 0.0f;
    }
    return FParams[lastIfAbove(index)].load(std::memory_order_relaxed);
}

void APlugin::getParameterName(VstInt32 index, char* text) {
    if (index < 0) {
        return;
    }
    std::strcpy(text, kParameterNames[lastIfAbove(index)]);
}

void APlugin::getParameterLabel(VstInt32 /*index*/, char* label) {
    std::strcpy(label, kParameterLabel);
}

void APlugin::getParameterDisplay(VstInt32 index, char* text) {
    if (index < 0) {
        return;
    }
    index = lastIfAbove(index);
    const DisplayText shown =
        ParameterDisplayText(index, FParams[index].load(std::memory_order_relaxed));
    std::memcpy(text, shown.text, shown.length + 1);
}
