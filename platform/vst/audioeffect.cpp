/*
 * Turns the host's C-style calls into virtual calls on an effect object. The constructor fills the
 * AEffect record with static entry points and the object's own address; each entry point casts
 * that address back and forwards the call. Requests arrive at the most derived dispatcher:
 * AudioEffectX answers 25 to 76 and hands the rest to AudioEffect, and both unpack index, value,
 * ptr and opt into typed arguments for the overridable operations. The editor pointer is shared by
 * both dispatchers, and editor requests are answered without it when none is set. effClose must be
 * the last call, because it destroys the object together with the record the host holds.
 */
#include "audioeffect.h"

#include <cmath>
#include <cstring>

namespace {

// Requests that read or write through ptr get nothing done when the host
// passes none, and answer as if there were nothing to give.
bool needsPointer(VstInt32 opcode) {
    // One list serves both dispatchers, so a new request that writes through ptr has to be added
    // here as well as to its switch. effEditOpen is not listed: its pointer goes to the editor as
    // it is.
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
        return true;
    default:
        return false;
    }
}

// Nearest integer, halves to the even neighbour, whatever rounding mode the
// calling thread has; NaN gives 0.
VstIntPtr roundHalfEven(double x) {
    // NaN is the only value unequal to itself, and converting it to an integer would be undefined.
    if (!(x == x)) {
        return 0;
    }
    // Adding a half and flooring sends halves upward, and the next test takes back those that
    // landed on an odd number. 2.5 gives 3, which is odd, so 2; 3.5 gives 4 and stays; -1.5 gives
    // -1, so -2.
    double r = std::floor(x + 0.5);
    if (r - x == 0.5 && std::fmod(r, 2.0) != 0.0) {
        r -= 1.0;
    }
    return static_cast<VstIntPtr>(r);
}

unsigned char lowByte(double x) {
    // Going through an unsigned 64-bit value makes negative numbers wrap in a defined way: -1
    // gives 255.
    return static_cast<unsigned char>(static_cast<std::uint64_t>(roundHalfEven(x)) & 0xFF);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // The record has no initialiser of its own, so clearing it here is what makes the reserved
    // fields, initialDelay and processDoubleReplacing zero. It has to come before the assignments
    // below.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // Starting values for the record; a derived constructor changes them through setNumInputs,
    // setNumOutputs, setUniqueID and the flag setters.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // The host's record points at this very object, so the object must stay at its address for as
    // long as the host uses the record.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
}

AudioEffect::~AudioEffect() { releaseEditor(); }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::releaseEditor() {
    // The pointer is cleared after the delete, so the base destructor can call this again after a
    // derived one has: deleting null does nothing.
    delete editor;
    editor = nullptr;
}

// The value is applied before the host is told, so a host that reads the parameter back during the
// callback gets the new one. Without a callback the value is still applied.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    if (audioMaster) {
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
    }
}

VstIntPtr VSTCALLBACK AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt) {
    auto* effect = static_cast<AudioEffect*>(e->object);
    // The request goes through the virtual dispatcher first, so close() runs while the derived
    // object is still whole. The delete then frees the AEffect too, since it is a member, and e
    // must not be used afterwards. The host gets 1 whatever the dispatcher returned.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void VSTCALLBACK AudioEffect::processClass(AEffect* e, float** inputs, float** outputs,
                                           VstInt32 frames) {
    static_cast<AudioEffect*>(e->object)->process(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs,
                                                    VstInt32 frames) {
    static_cast<AudioEffect*>(e->object)->processReplacing(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    static_cast<AudioEffect*>(e->object)->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    return static_cast<AudioEffect*>(e->object)->getParameter(index);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    if (ptr == nullptr && needsPointer(opcode)) {
        return 0;
    }
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // A value below the 32-bit range cannot name a program; it is ignored
        // as every negative value is.
        if (value < numPrograms) {
            // The upper bound is tested before narrowing, so a 64-bit value such as 2^32 cannot
            // wrap round to program 0. With 4 programs, 3 is passed on and 4 is ignored.
            setProgram(value < INT32_MIN ? -1 : static_cast<VstInt32>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(text);
        return 0;
    case effGetProgramName:
        getProgramName(text);
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        getParameterName(index, text);
        return 0;
    case effGetVu:
        // Full scale 1.0 becomes 32767, and 0.5 becomes 16383.5, which rounds to the even 16384.
        return roundHalfEven(static_cast<double>(getVu()) * 32767.0);
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case effEditGetRect:
        // Without an editor the answer is 0 and the host's pointer is left unwritten.
        return editor ? (editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0) : 0;
    case effEditOpen:
        return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
        if (editor) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor) {
            editor->idle();
        }
        return 0;
    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');
    default:
        // 16 to 18, 20, 21 (obsolete editor requests), chunks, and every
        // opcode this base does not know, negative ones included.
        return 0;
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // Numbers outside 25 to 76, negative ones included, are left to the base, whose default
    // answers 0.
    if (opcode < effProcessEvents || opcode > effLastOpcode) {
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
    // The base makes the same test, but requests in this range never get that far.
    if (ptr == nullptr && needsPointer(opcode)) {
        return 0;
    }
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated:
        return 1;
    case effGetNumProgramCategories:
        return 1;
    case effGetProgramNameIndexed:
        // The arguments change places here: the category comes in value and the program number in
        // index.
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effConnectInput:
    case effConnectOutput:
        return 1;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // Kept in the base's own members only; the effect is not told.
        blockSize = static_cast<VstInt32>(value);
        sampleRate = opt;
        return 1;
    case effGetEffectName:
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return getProductString(text) ? 1 : 0;
    case effCanDo:
        // The number from canDo is passed on unchanged, not reduced to 0 or 1 like the yes-or-no
        // answers above.
        return canDo(text);
    case effKeysRequired:
        return 1; // keys are not required
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor) {
            // The character comes from index, the virtual key from the low byte of value and the
            // modifiers from opt, rounded first. A value of 0x141 leaves 0x41. The record is a
            // local, so a handler must not keep its address.
            VstKeyCode key{index, static_cast<unsigned char>(static_cast<std::uint64_t>(value) & 0xFF),
                           lowByte(opt)};
            // An editor that does not override the handlers answers -1, whereas an effect with no
            // editor answers 0.
            return opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        }
        return 0;
    case effSetEditKnobMode:
        return editor ? (editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0) : 0;
    case effGetCurrentMidiProgram:
        return -1;
    case effSetTotalSampleToProcess:
        return value;
    default:
        // Offline processing, speaker arrangements, bypass, MIDI programs and
        // the like: not supported, and nothing of the host's is written.
        return 0;
    }
}
