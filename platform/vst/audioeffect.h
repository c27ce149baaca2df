// Base classes for a VST 2 effect: AudioEffect (requests 0 to 24 and the entry
// points), AudioEffectX (requests 25 to 76) and AEffEditor (the editor object
// that the effect owns). An effect derives from AudioEffectX and overrides the
// virtual operations it answers; every other request gets the base answer.
#pragma once

#include "aeffect.h"

#include <atomic>

class AudioEffect;

// The key record built from effEditKeyDown / effEditKeyUp.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // effEditGetRect: stores the address of the editor's rectangle in *rect.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // effEditOpen with the host's parent window.
    virtual bool open(void* parent) {
        systemWindow = parent;
        return false;
    }
    // effEditClose.
    virtual void close() { systemWindow = nullptr; }
    // effEditIdle, on the host's user-interface thread.
    virtual void idle() {}
    // effEditKeyDown / effEditKeyUp: keys are not used; the host gets -1.
    virtual VstInt32 onKeyDown(VstKeyCode& /*key*/) { return -1; }
    virtual VstInt32 onKeyUp(VstKeyCode& /*key*/) { return -1; }
    // effSetEditKnobMode: the host gets 0.
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

    // Called from any thread: raises the update flag, nothing else.
    void postUpdate() { updateFlag.store(1, std::memory_order_release); }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
    std::atomic<VstInt32> updateFlag{0};
};

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    // The request handling for opcodes 0 to 24; every other opcode answers 0.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    virtual void close() {}

    virtual void setProgram(VstInt32 program) { curProgram.store(program); }
    virtual VstInt32 getProgram() { return curProgram.load(); }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { *name = 0; }

    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // Applies the value and tells the host, which records it for automation.
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { *label = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { *text = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { *text = 0; }
    virtual float getVu() { return 0.0f; }

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}

    AEffEditor* getEditor() const { return editor; }

protected:
    // Hands the editor object to the base, which owns it from now on; sets or
    // clears effFlagsHasEditor.
    void setEditor(AEffEditor* newEditor);
    // Frees the editor object. The destructor calls it; a derived destructor
    // calls it first so that the editor goes before the derived members.
    void releaseEditor();

    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 count) { cEffect.numInputs = count; }
    void setNumOutputs(VstInt32 count) { cEffect.numOutputs = count; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void hasVu(bool state) { setFlag(effFlagsHasVu, state); }
    void canMono(bool state) { setFlag(effFlagsCanMono, state); }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

    void setFlag(VstInt32 flag, bool state) {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }

    float sampleRate = 44100.0f;
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster;
    VstInt32 numPrograms;
    VstInt32 numParams;
    std::atomic<VstInt32> curProgram{0};
    VstInt32 blockSize = 1024;
    AEffect cEffect;

private:
    static VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
    static void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs,
                                         VstInt32 frames);
    static void VSTCALLBACK processReplacingClass(AEffect* e, float** inputs, float** outputs,
                                                  VstInt32 frames);
    static void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value);
    static float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index);
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    // The request handling for opcodes 25 to 76; the rest goes to AudioEffect.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getVstVersion() { return 2300; }
};
