// The sixteen programs and the requests that choose, name and list them.
#include "uPlugin.h"

#include <cstring>

APluginProgram::APluginProgram(VstInt32 index) {
    for (int i = 0; i < kNumParams; ++i) {
        FValues[i].store(FactoryValues[index][i], std::memory_order_relaxed);
    }
    std::strcpy(FName, FactoryNames[index]);
}

// Makes the program current and applies its values; an index outside 0..15
// changes nothing.
void APlugin::setProgram(VstInt32 program) {
    if (program < 0 || program >= kNumPrograms) {
        return;
    }
    curProgram.store(program);
    // Through setParameter, which writes each value back into the program and
    // flags the editor; the host is not told (no automation).
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        setParameter(i, FPrograms[curProgram.load()]->FValues[i].load(std::memory_order_relaxed));
    }
}

// Renames the current program; a longer name is cut to 51 characters.
void APlugin::setProgramName(char* name) {
    char* target = FPrograms[curProgram.load()]->FName;
    std::size_t length = 0;
    while (length < APluginProgram::kNameCapacity - 1 && name[length] != '\0') {
        ++length;
    }
    std::memcpy(target, name, length);
    target[length] = '\0';
}

void APlugin::getProgramName(char* name) {
    std::strcpy(name, FPrograms[curProgram.load()]->FName);
}

// The category is ignored. A negative index names no program and writes
// nothing, as an index of 16 or more does.
bool APlugin::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    std::strcpy(text, FPrograms[index]->FName);
    return true;
}
