// The stereo compressor signal path.
#include "uPlugin.h"

// Placeholders until the signal path lands.
void APlugin::setSampleRate(float sampleRate) {
    FSampleRate = sampleRate;
    FRecalc = true;
}

void APlugin::suspend() {
    FPeakFixed = 0.0f;
    FPeakAdaptive = 0.0f;
    FEnvelope = 0.0f;
    FAdaptiveCoef = 1.0;
    FMeter.store(1.0f, std::memory_order_relaxed);
}

void APlugin::resume() {}

float APlugin::getVu() { return 0.0f; }

void APlugin::CalculateCoefficients() {}

void APlugin::ProcessSample(float left, float right, float& outLeft, float& outRight) {
    outLeft = left;
    outRight = right;
}

void APlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    CalculateCoefficients();
    for (VstInt32 i = 0; i < sampleFrames; ++i) {
        float left;
        float right;
        ProcessSample(inputs[0][i], inputs[1][i], left, right);
        outputs[0][i] += left;
        outputs[1][i] += right;
    }
}

void APlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    CalculateCoefficients();
    for (VstInt32 i = 0; i < sampleFrames; ++i) {
        ProcessSample(inputs[0][i], inputs[1][i], outputs[0][i], outputs[1][i]);
    }
}
