// The VST 2 binary interface as hosts see it: the AEffect record, the request
// numbers, and the small records passed through the dispatcher's pointer.
// Plain C++ with no platform headers; the layout is fixed by the hosts.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Only 32-bit Windows has several calling conventions to choose from. There the function pointers
// must name the one the host uses, or caller and callee would disagree about who clears the stack.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// Declared ahead of its definition because the function types below take an AEffect pointer and
// the record in turn holds pointers of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode,
                                                   VstInt32 index, VstIntPtr value, void* ptr,
                                                   float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode,
                                                     VstInt32 index, VstIntPtr value, void* ptr,
                                                     float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs,
                                                    double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

// Four characters packed with the first one in the most significant byte.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    // Each character passes through unsigned char so that a negative char cannot sign-extend over
    // the bytes above it, and the shifts are done unsigned to stay clear of the sign bit. 'V',
    // 's', 't', 'P' gives 0x56737450.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');

// The order and types of the fields are the interface itself, so nothing may be inserted, removed
// or resized. The host calls the effect through the function pointers and reads the counts and
// flags directly from memory.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // AudioEffect stores its own address here, and its static entry points cast it back to find
    // the object behind a host call.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // AudioEffect's constructor leaves this null.
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// With 8-byte pointers future starts at 136, and 136 + 56 = 192. With 4-byte pointers it starts at
// 88, and 88 + 56 = 144.
static_assert(sizeof(void*) == 8 ? sizeof(AEffect) == 192 : sizeof(AEffect) == 144,
              "AEffect must have the size hosts expect");
// The size alone would not notice two fields changing places, so fields after the pointer-sized
// members are pinned one by one.
static_assert(offsetof(AEffect, object) == (sizeof(void*) == 8 ? 96 : 64), "AEffect.object");
static_assert(offsetof(AEffect, uniqueID) == (sizeof(void*) == 8 ? 112 : 72), "AEffect.uniqueID");
static_assert(offsetof(AEffect, processReplacing) == (sizeof(void*) == 8 ? 120 : 80),
              "AEffect.processReplacing");

// Each value is a single bit of AEffect::flags, so flags combine with | and are cleared with & ~.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Requests from the host to the effect, 0 to 76.
enum AEffectOpcodes : VstInt32 {
    // Only the first request has a written number and each later one is its predecessor plus one.
    // Adding or dropping an entry would renumber everything after it.
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    // Number 25, the first request that AudioEffectX handles itself instead of passing it to
    // AudioEffect.
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    // An alias for 76, used as the upper bound of the range AudioEffectX handles.
    effLastOpcode = effBeginLoadProgram,
};
// Checkpoints along the implicit numbering: an entry lost or added before one of them stops the
// build.
static_assert(effSetBlockSizeAndSampleRate == 43 && effCanDo == 51 && effKeysRequired == 57 &&
                  effGetSpeakerArrangement == 69 && effBeginLoadProgram == 76,
              "request numbers");

// Requests from the effect to the host.
enum AudioMasterOpcodes : VstInt32 {
    // Sent by setParameterAutomated, with the parameter number in index and the new value in opt.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
};

// The host receives the address of such a record, not a copy, so an editor must keep its rectangle
// alive after getRect returns.
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

// The record is the host's memory, reached through the dispatcher's pointer. 64 + 4 + 4 + 8 + 48
// bytes make the 128 checked below.
struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");
