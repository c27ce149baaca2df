// The effect: APlugin, its sixteen programs and the stereo compressor.
#pragma once

#include "audioeffect.h"
#include "factory.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One program: six normalised values and a name of at most 51 characters.
class APluginProgram {
public:
    static constexpr int kNameCapacity = 52;

    // A copy of factory row index (0..15).
    explicit APluginProgram(VstInt32 index);

    std::atomic<float> FValues[kNumParams]{};
    char FName[kNameCapacity];
};

class APlugin : public AudioEffectX {
public:
    explicit APlugin(audioMasterCallback audioMaster);
    ~APlugin() override;

    // Signal path.
    void setSampleRate(float sampleRate) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    float getVu() override;
    void suspend() override;
    void resume() override;

    // Parameters.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    // Programs.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    // Identity.
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 canDo(char* text) override;

    // The fields are open to the editor bridge, which reads FParams and
    // FMeter and alone writes FEditorClosed, and to the tests of the signal
    // path, which watch its state frame by frame.
    std::atomic<float> FParams[kNumParams]{};
    double FSampleRate = 0.0;
    bool FEditorClosed = false;
    bool FRecalc = false;

    // Signal-path state and coefficients, in the order of the formulas.
    float FGain = 0.0f;         // G
    float FInputLevel = 0.0f;   // L
    float FOvershoot = 0.0f;    // x
    float FPeakFixed = 0.0f;    // A
    float FPeakAdaptive = 0.0f; // B
    float FEnvelope = 0.0f;     // E
    float FSmoothed = 0.0f;     // y
    float FThreshold = 0.0f;    // T'
    float FOutputGain = 0.0f;   // OG
    float FKneeExponent = 0.0f; // K
    float FAttackCoef = 0.0f;   // Ac
    float FInputLeft = 0.0f;
    float FInputRight = 0.0f;
    float FFilterState = 0.0f;       // s
    float FFilterTemp = 0.0f;        // w
    float FFilterB0 = 0.0f;          // b0
    float FFilterB1 = 0.0f;          // b1
    float FFilterA1 = 0.0f;          // a1
    float FMeterRelease = 0.0f;      // MR
    std::atomic<float> FMeter{0.0f}; // M
    double FReleaseCoef = 0.0;       // Rc
    double FAdaptiveCoef = 0.0;      // Cb

    std::unique_ptr<APluginProgram> FPrograms[kNumPrograms];

    void CalculateCoefficients();
    void ProcessSample(float left, float right, float& outLeft, float& outRight);

private:
    // What the per-block coefficients are made from: the five values read
    // once per block, the rate, and the x87 precision and rounding they are
    // computed under. A block whose inputs match the last one's keeps its
    // coefficients, which are then already what computing them would give.
    struct CoefficientInputs {
        float params[kNumParams - 1];
        double sampleRate;
        std::uint16_t x87Control;
    };
    CoefficientInputs FCoefficientInputs{};
    bool FCoefficientsMade = false;

    static_assert(std::atomic<float>::is_always_lock_free, "parameter words must be lock-free");
};
