/*
 * Streams a one- or two-channel sound file through a plug-in and writes the result as a stereo
 * float WAV file. renderCommand turns the arguments into a RenderOptions with parse, opens the
 * input, sets up the effect and then loops over blocks: read, split into two channels, process,
 * join, write. Two Levels objects gather the peak and the sum of squares of what goes in and what
 * comes out, and the closing report prints them. Bad arguments and file errors travel as
 * exceptions thrown by fail.
 */
#include "render.h"

#include "vst_host.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct RenderOptions {
    std::string input;
    std::string output;
    std::string plugin;
    // A negative number leaves the effect on the program it starts with.
    int program = -1;
    std::vector<std::pair<int, float>> params;
    double rate = 0.0; // 0: the input file's rate
    int block = 512;
};

// Being noreturn, it lets number end in a call to it with no return value behind.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The whole text as a number, or a failure that names the option.
template <typename Number> Number number(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    try {
        Number value{};
        if constexpr (std::is_same_v<Number, int>) {
            value = std::stoi(text, &used);
        } else if constexpr (std::is_same_v<Number, float>) {
            value = std::stof(text, &used);
        } else {
            value = std::stod(text, &used);
        }
        // The conversions stop at the first character they cannot use: "12x" gives 12 with used at
        // 2 of 3 and falls through to the failure. Text without a number, or one out of range,
        // throws a logic_error and ends there too.
        if (used == text.size()) {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    fail(option + " wants a number, got \"" + text + "\"");
}

RenderOptions parse(int argc, char** argv) {
    RenderOptions options;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail("missing value after " + arg);
            }
            // Moves the loop's own i on, so that the value is not read again as an argument of its
            // own.
            return argv[++i];
        };
        if (arg == "--plugin") {
            options.plugin = value();
        } else if (arg == "--program") {
            options.program = number<int>(arg, value());
        } else if (arg == "--param") {
            const std::string assignment = value();
            const auto eq = assignment.find('=');
            if (eq == std::string::npos) {
                fail("--param wants INDEX=VALUE, got " + assignment);
            }
            // "2=0.5" becomes index 2 and value 0.5. The command-line order is kept, so a later
            // value for the same index is applied last.
            options.params.emplace_back(number<int>(arg, assignment.substr(0, eq)),
                                        number<float>(arg, assignment.substr(eq + 1)));
        } else if (arg == "--rate") {
            options.rate = number<double>(arg, value());
        } else if (arg == "--block") {
            options.block = number<int>(arg, value());
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1) {
            // A lone "-" does not come here; it counts as a file name.
            fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        fail("render wants IN.wav and OUT.wav");
    }
    if (options.block < 1) {
        fail("--block must be at least 1");
    }
    options.input = positional[0];
    options.output = positional[1];
    if (options.plugin.empty()) {
        options.plugin = host::builtPluginPath();
    }
    return options;
}

struct Levels {
    double peak = 0.0;
    double sumSquares = 0.0;
    long long count = 0;

    void add(float sample) {
        const double s = sample;
        peak = std::max(peak, std::fabs(s));
        sumSquares += s * s;
        ++count;
    }
    // Amplitude 1 is 0 dB and 0.5 is -6.02 dB; silence answers minus infinity.
    static double dB(double amplitude) {
        return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -INFINITY;
    }
    double peakdB() const { return dB(peak); }
    // The samples of both channels count together: 1.0 on the left and 0.0 on the right give
    // sqrt(1 / 2), or -3.01 dB.
    double rmsdB() const {
        return dB(count ? std::sqrt(sumSquares / static_cast<double>(count)) : 0.0);
    }
};

} // namespace

int renderCommand(int argc, char** argv) {
    const RenderOptions options = parse(argc, argv);

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(options.input.c_str(), SFM_READ, &inInfo);
    if (in == nullptr) {
        fail("cannot read " + options.input + ": " + sf_strerror(nullptr));
    }
    if (inInfo.channels < 1 || inInfo.channels > 2) {
        sf_close(in);
        fail(options.input + " must have one or two channels");
    }
    const int channels = inInfo.channels;
    // A rate given by option does not resample. It is told to the effect and written to the output
    // header, so 44100 frames rendered with 88200 make a file of half a second.
    const double rate = options.rate > 0.0 ? options.rate : inInfo.samplerate;

    host::PluginLibrary library(options.plugin);
    host::Effect effect(library);
    // The program comes before the single parameters, so that their values land in the chosen
    // program and not in the one it replaces.
    if (options.program >= 0) {
        effect.dispatch(effSetProgram, 0, options.program);
    }
    for (const auto& [index, value] : options.params) {
        effect.setParameter(index, value);
    }
    effect.start(static_cast<float>(rate), options.block);

    SF_INFO outInfo{};
    // The header holds whole numbers only; a rate with a fraction is rounded to the nearest.
    outInfo.samplerate = static_cast<int>(std::lround(rate));
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(options.output.c_str(), SFM_WRITE, &outInfo);
    if (out == nullptr) {
        sf_close(in);
        fail("cannot write " + options.output + ": " + sf_strerror(nullptr));
    }

    const auto block = static_cast<std::size_t>(options.block);
    std::vector<float> interleaved(block * static_cast<std::size_t>(channels));
    std::vector<float> inL(block), inR(block), outL(block), outR(block), outInterleaved(block * 2);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    Levels levelIn, levelOut;
    long long frames = 0;
    long long blocks = 0;
    // The reader answers whole frames, fewer at the end of the file: 1000 frames in blocks of 512
    // arrive as 512, 488 and then 0, which ends the loop.
    for (;;) {
        const sf_count_t got =
            sf_readf_float(in, interleaved.data(), static_cast<sf_count_t>(block));
        if (got <= 0) {
            break;
        }
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = interleaved[i * channels];
            // With one channel the added offset is 0, so the right side gets the same sample as
            // the left; with two it is 1.
            inR[i] = interleaved[i * channels + (channels - 1)];
            levelIn.add(inL[i]);
            levelIn.add(inR[i]);
        }
        effect.processReplacing(inputs, outputs, static_cast<VstInt32>(n));
        for (std::size_t i = 0; i < n; ++i) {
            outInterleaved[2 * i] = outL[i];
            outInterleaved[2 * i + 1] = outR[i];
            levelOut.add(outL[i]);
            levelOut.add(outR[i]);
        }
        if (sf_writef_float(out, outInterleaved.data(), got) != got) {
            // The message is copied while the handle it is asked from is still open.
            const std::string error = sf_strerror(out);
            sf_close(out);
            sf_close(in);
            fail("cannot write " + options.output + ": " + error);
        }
        frames += got;
        ++blocks;
    }
    // Value 0 suspends the effect once the last block is through. The requests for names and
    // displays further down still reach it.
    effect.dispatch(effMainsChanged, 0, 0);
    sf_close(out);
    sf_close(in);

    std::printf("rendered %lld frames (%.2f s) in %lld blocks of up to %d at %g Hz through %s\n",
                frames, rate > 0 ? static_cast<double>(frames) / rate : 0.0, blocks, options.block,
                rate, effect.text(effGetEffectName).c_str());
    std::printf("program %ld \"%s\":", static_cast<long>(effect.dispatch(effGetProgram)),
                effect.text(effGetProgramName).c_str());
    for (VstInt32 i = 0; i < effect.record()->numParams; ++i) {
        std::printf(" %s %s%s", effect.text(effGetParamName, i).c_str(),
                    effect.text(effGetParamDisplay, i).c_str(),
                    i + 1 < effect.record()->numParams ? "," : "");
    }
    std::printf("\n");
    std::printf("input   peak %7.2f dBFS   rms %7.2f dBFS   %s\n", levelIn.peakdB(),
                levelIn.rmsdB(), options.input.c_str());
    std::printf("output  peak %7.2f dBFS   rms %7.2f dBFS   %s\n", levelOut.peakdB(),
                levelOut.rmsdB(), options.output.c_str());
    return 0;
}
