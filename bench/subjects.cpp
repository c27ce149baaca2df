#include "subjects.h"

#include "fast_path.h"
#include "uPlugin.h"
#include "vst_host.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace bench {

namespace {

// Our settings: Threshold 0.5 is -20 dB; Ratio 0.67 with Knee 0 reduces a
// level 20 dB above the threshold by about as much as 3:1 does; Attack 0.2 and
// Release 0.3 are a few ms and about 80 ms.
constexpr float kOwnSettings[kNumParams] = {0.5f, 0.67f, 0.0f, 0.2f, 0.3f, 0.0f};

bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// The number at the start of a parameter's display text; NaN if none.
double displayedNumber(const host::Effect& effect, int index) {
    const std::string text = effect.text(effGetParamDisplay, index);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nan("") : value;
}

// Sets a peer's parameter to the normalised value whose display shows the
// target, by bisection; the display must be monotonic in the value.
void setByDisplay(const host::Effect& effect, int index, double target) {
    float low = 0.0f;
    float high = 1.0f;
    effect.setParameter(index, low);
    const double atLow = displayedNumber(effect, index);
    effect.setParameter(index, high);
    const double atHigh = displayedNumber(effect, index);
    const bool rising = !(atLow > atHigh);
    for (int step = 0; step < 30; ++step) {
        const float middle = 0.5f * (low + high);
        effect.setParameter(index, middle);
        const double shown = displayedNumber(effect, index);
        if ((shown < target) == rising) {
            low = middle;
        } else {
            high = middle;
        }
    }
    effect.setParameter(index, 0.5f * (low + high));
}

class PluginSubject : public Subject {
public:
    using Setup = std::function<void(const host::Effect&)>;
    PluginSubject(std::string name, bool peer, const std::string& path, Setup setup)
        : Subject(std::move(name), peer), library_(path), setup_(std::move(setup)) {}

    void start(float sampleRate, int blockSize) override {
        effect_.reset();
        effect_ = std::make_unique<host::Effect>(library_);
        effect_->start(sampleRate, blockSize);
        setup_(*effect_);
    }
    void processReplacing(float** inputs, float** outputs, int frames) override {
        effect_->processReplacing(inputs, outputs, frames);
    }
    std::string settings() const override {
        std::string lines;
        for (VstInt32 i = 0; i < effect_->record()->numParams; ++i) {
            lines += "  " + effect_->text(effGetParamName, i) + " " +
                     effect_->text(effGetParamDisplay, i) + " " +
                     effect_->text(effGetParamLabel, i) + "\n";
        }
        return lines;
    }

private:
    host::PluginLibrary library_;
    Setup setup_;
    std::unique_ptr<host::Effect> effect_;
};

// The effect driven directly, through either of its two frame loops.
class DirectSubject : public Subject {
public:
    explicit DirectSubject(bool fast)
        : Subject(fast ? "Dorvalis fast path" : "Dorvalis exact path", false), fast_(fast) {}
    void start(float sampleRate, int /*blockSize*/) override {
        plugin_ = std::make_unique<APlugin>(host::defaultHostCallback);
        plugin_->setSampleRate(sampleRate);
        plugin_->resume();
        for (int i = 0; i < kNumParams; ++i) {
            plugin_->setParameter(i, kOwnSettings[i]);
        }
    }
    void processReplacing(float** inputs, float** outputs, int frames) override {
        plugin_->CalculateCoefficients();
        if (fast_ && fast_path::usable(*plugin_)) {
            fast_path::processFrames<false>(*plugin_, inputs, outputs, frames);
            return;
        }
        for (int i = 0; i < frames; ++i) {
            plugin_->ProcessSample(inputs[0][i], inputs[1][i], outputs[0][i], outputs[1][i]);
        }
    }

private:
    bool fast_;
    std::unique_ptr<APlugin> plugin_;
};

} // namespace

std::unique_ptr<Subject> makeOwnPlugin(const std::string& path) {
    return std::make_unique<PluginSubject>("Dorvalis", false, path, [](const host::Effect& e) {
        for (int i = 0; i < kNumParams; ++i) {
            e.setParameter(i, kOwnSettings[i]);
        }
    });
}

std::unique_ptr<Subject> makeExactPath() {
    return std::make_unique<DirectSubject>(false);
}

std::unique_ptr<Subject> makeFastPath() {
    return std::make_unique<DirectSubject>(true);
}

std::unique_ptr<Subject> makeZamCompX2(const std::string& path) {
    if (!fileExists(path)) {
        return nullptr;
    }
    // Attack, Release, Knee, Ratio, Threshold, Makeup, Slew, Stereo detection
    // (left and right averaged is closest to our linked detector), Sidechain.
    return std::make_unique<PluginSubject>("ZamCompX2", true, path, [](const host::Effect& e) {
        setByDisplay(e, 0, 10.0);
        setByDisplay(e, 1, 100.0);
        setByDisplay(e, 2, 0.0);
        setByDisplay(e, 3, 3.0);
        setByDisplay(e, 4, -20.0);
        setByDisplay(e, 5, 0.0);
        e.setParameter(8, 0.0f);
    });
}

std::unique_ptr<Subject> makeLspCompressorStereo(const std::string& path) {
    if (!fileExists(path)) {
        return nullptr;
    }
    // Attack level (the threshold), attack and release times, ratio, knee;
    // everything else as the plug-in starts.
    return std::make_unique<PluginSubject>("LSP Compressor Stereo", true, path,
                                           [](const host::Effect& e) {
                                               setByDisplay(e, 17, -20.0);
                                               setByDisplay(e, 18, 10.0);
                                               setByDisplay(e, 20, 100.0);
                                               setByDisplay(e, 21, 3.0);
                                               setByDisplay(e, 22, 0.0);
                                           });
}

} // namespace bench
