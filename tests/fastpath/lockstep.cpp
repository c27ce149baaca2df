/*
 * Runs two effects side by side on identical random input, one through the exact sample loop and
 * one through the fast path, and compares them bit for bit. run() builds scenes: a fresh pair of
 * effects, a sample rate and a signal generator, then blocks with random parameter changes,
 * restarts, sizes and buffer layouts. After each block the internal state is compared first and
 * the output buffers second. One random generator drives all of this, and its values are drawn
 * once and given to both effects, so a difference can only come from the processing. The same
 * seed, side and frame count repeat the same run.
 */
#include "lockstep.h"

#include "bit_pattern.h"
#include "fast_path.h"
#include "uPlugin.h"
#include "vst_host.h"
#include "xorshift.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace lockstep {

namespace {

// Upper bound of a block and the length of each channel buffer; the comparison covers this whole
// length, not just the frames processed.
constexpr int kMaxBlock = 2048;

// The scenes' generator, seeded so that every seed gives a non-zero state.
class Random : public host::Xorshift64Star {
public:
    explicit Random(std::uint64_t seed) : Xorshift64Star(seed * 0x9E3779B97F4A7C15ull + 1) {}
};

using host::bitsOf;

// A parameter value: often an end of the range, otherwise anywhere.
float parameterValue(Random& random) {
    // Two of the eight picks give the exact ends 0 and 1, which a uniform draw would almost never
    // hit.
    const int pick = random.below(8);
    if (pick == 0) {
        return 0.0f;
    }
    if (pick == 1) {
        return 1.0f;
    }
    return static_cast<float>(random.uniform());
}

// The kinds of signal a scene is made of.
enum class Kind { Silence, Denormal, Dc, Tone, Clicks, Noise, Count };

// Settings of the current test signal. They last across blocks until the next pick, and phase is
// not reset even then, so a tone runs on through block boundaries without a jump.
struct Generator {
    Kind kind = Kind::Noise;
    double amplitude = 0.1;
    double frequency = 0.01;
    double phase = 0.0;
    double spread = 1.0;
    double badRate = 0.0; // share of samples that are NaN or infinite

    void pick(Random& random) {
        // Count stands last in the enum, so its value is the number of real kinds and bounds the
        // draw.
        kind = static_cast<Kind>(random.below(static_cast<int>(Kind::Count)));
        // -80 to +60 dBFS
        amplitude = std::pow(10.0, (random.uniform() * 140.0 - 80.0) / 20.0);
        // In cycles per sample: the top, 0.45, stays below the Nyquist limit of 0.5.
        frequency = random.uniform() * 0.45;
        // Gain of the right channel relative to the left. Zero leaves the right one silent, and a
        // negative value inverts it.
        spread = random.chance(0.2) ? 0.0 : random.uniform() * 2.0 - 1.0;
        badRate = random.chance(0.05) ? 1e-3 : 0.0;
    }

    float bad(Random& random) const {
        switch (random.below(3)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        default:
            return -std::numeric_limits<float>::infinity();
        }
    }

    void fill(Random& random, float* left, float* right, int n) {
        for (int i = 0; i < n; ++i) {
            double l = 0.0;
            switch (kind) {
            case Kind::Silence:
                // Zeros of both signs, because the comparison looks at bits, where 0.0 and -0.0
                // differ.
                l = random.chance(0.5) ? 0.0 : -0.0;
                break;
            case Kind::Denormal:
                // A float is subnormal below 2^23 times the smallest one. The multiplier stays
                // under 2^20, so these samples are subnormal or zero.
                l = static_cast<double>(std::numeric_limits<float>::denorm_min()) *
                    static_cast<double>(random.below(1 << 20)) * (random.chance(0.5) ? 1 : -1);
                break;
            case Kind::Dc:
                l = amplitude;
                break;
            case Kind::Tone:
                // The phase moves on before the sample is taken, by 2 pi times the frequency; 0.25
                // gives a quarter turn per sample.
                phase += 6.283185307179586 * frequency;
                l = amplitude * std::sin(phase);
                break;
            case Kind::Clicks:
                l = random.chance(0.01) ? amplitude * (random.chance(0.5) ? 1 : -1) : 0.0;
                break;
            case Kind::Noise:
            case Kind::Count:
                l = amplitude * (random.uniform() * 2.0 - 1.0);
                break;
            }
            left[i] = static_cast<float>(l);
            // Silence and denormals go to both channels unscaled. A spread of 0 would turn the
            // denormals into zeros, and a negative one would flip the signs of the zeros.
            right[i] = static_cast<float>(
                kind == Kind::Denormal || kind == Kind::Silence ? l : l * spread);
            // The first test keeps a signal without bad samples from using up random numbers here.
            // A hit replaces the sample in one channel only, so the other still carries the
            // ordinary signal.
            if (badRate > 0.0 && random.chance(badRate)) {
                (random.chance(0.5) ? left : right)[i] = bad(random);
            }
        }
    }
};

// The exact path's frame loop, as the reference implementation of process
// and processReplacing runs it.
void exactBlock(APlugin& p, float** inputs, float** outputs, int n, bool adding) {
    // Coefficients are computed once for the block, ahead of its first sample, and hold for all
    // its frames.
    p.CalculateCoefficients();
    for (int i = 0; i < n; ++i) {
        if (adding) {
            // The sample lands in locals first, because the old output values are still needed for
            // the sum.
            float left;
            float right;
            p.ProcessSample(inputs[0][i], inputs[1][i], left, right);
            // The sum is formed in long double and narrowed to float on storing. A bitwise match
            // depends on such details, so this must not be simplified to a float addition.
            outputs[0][i] = static_cast<float>(static_cast<long double>(outputs[0][i]) + left);
            outputs[1][i] = static_cast<float>(static_cast<long double>(outputs[1][i]) + right);
        } else {
            p.ProcessSample(inputs[0][i], inputs[1][i], outputs[0][i], outputs[1][i]);
        }
    }
}

// The fast side: the effect's own entry points. True when the fast path
// took the block (its coefficients are those the entry point computes
// first, so computing them here beforehand changes nothing).
bool fastBlock(APlugin& p, float** inputs, float** outputs, int n, bool adding, FastSide side) {
    p.CalculateCoefficients();
    // Asked after the coefficients are computed and before the block runs, so the answer belongs
    // to the settings this block uses.
    const bool usable = fast_path::usable(p);
    if (side == FastSide::NarrowLanes) {
        // The narrow lanes are called directly, past the effect's entry points, so the fallback to
        // the exact loop has to be made here.
        if (!usable) {
            exactBlock(p, inputs, outputs, n, adding);
        } else if (adding) {
            fast_path::processFramesNarrow<true>(p, inputs, outputs, n);
        } else {
            fast_path::processFramesNarrow<false>(p, inputs, outputs, n);
        }
        return usable;
    }
    if (adding) {
        p.process(inputs, outputs, n);
    } else {
        p.processReplacing(inputs, outputs, n);
    }
    return usable;
}

// The first field that differs between the two effects, or empty.
std::string compareState(const APlugin& a, const APlugin& b) {
// Returns from compareState at the first field whose bits differ, with the field's name in the
// text. Comparing bits lets a NaN match an identical NaN and tells 0.0 from -0.0, neither of which
// == would do. Nine significant digits are enough to tell any two floats apart.
#define DORVALIS_COMPARE(field)                                                                    \
    if (bitsOf(a.field) != bitsOf(b.field)) {                                                      \
        char text[160];                                                                            \
        std::snprintf(text, sizeof text, #field " %.9g (exact) vs %.9g (fast)",                    \
                      static_cast<double>(a.field), static_cast<double>(b.field));                 \
        return text;                                                                               \
    }
    DORVALIS_COMPARE(FGain)
    DORVALIS_COMPARE(FInputLevel)
    DORVALIS_COMPARE(FOvershoot)
    DORVALIS_COMPARE(FPeakFixed)
    DORVALIS_COMPARE(FPeakAdaptive)
    DORVALIS_COMPARE(FEnvelope)
    DORVALIS_COMPARE(FSmoothed)
    DORVALIS_COMPARE(FInputLeft)
    DORVALIS_COMPARE(FInputRight)
    DORVALIS_COMPARE(FFilterState)
    DORVALIS_COMPARE(FFilterTemp)
    DORVALIS_COMPARE(FAdaptiveCoef)
    DORVALIS_COMPARE(FReleaseCoef)
    DORVALIS_COMPARE(FAttackCoef)
#undef DORVALIS_COMPARE
    const float ma = a.FMeter.load();
    // FMeter has to be read through load(), so it is compared outside the macro.
    const float mb = b.FMeter.load();
    if (bitsOf(ma) != bitsOf(mb)) {
        return "FMeter differs";
    }
    return {};
}

constexpr float kRates[] = {8000.0f,  11025.0f, 16000.0f, 22050.0f,  32000.0f, 44100.0f,
                            48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

} // namespace

Result run(std::uint64_t minFrames, std::uint64_t seed, FastSide side) {
    Result result;
    Random random(seed);
    // Channel buffers: separate inputs and outputs, or the inputs themselves.
    std::vector<float> in0(kMaxBlock), in1(kMaxBlock);
    std::vector<float> exactIn0(kMaxBlock), exactIn1(kMaxBlock);
    std::vector<float> fastOut0(kMaxBlock), fastOut1(kMaxBlock);
    std::vector<float> exactOut0(kMaxBlock), exactOut1(kMaxBlock);

    // Frames are counted per block but tested only between scenes, so a run usually ends somewhat
    // above minFrames. Ten mismatches end it early.
    while (result.frames < minFrames && result.mismatches < 10) {
        // One scene: a fresh pair of effects, a rate, and a few hundred blocks.
        auto exact = std::make_unique<APlugin>(host::defaultHostCallback);
        auto fast = std::make_unique<APlugin>(host::defaultHostCallback);
        // Applies one action to both effects. Random values must be drawn before the call: drawn
        // inside the action, they would differ between the two.
        const auto each = [&](auto&& action) {
            action(*exact);
            action(*fast);
        };
        // Seven scenes in ten use a listed rate; the others take any value from 8000 up to 192000,
        // so rates that are not round numbers are covered too.
        const float rate = random.chance(0.7)
                               ? kRates[random.below(std::size(kRates))]
                               : static_cast<float>(8000.0 + random.uniform() * 184000.0);
        each([&](APlugin& p) {
            p.setSampleRate(rate);
            p.resume();
        });
        Generator generator;
        generator.pick(random);
        // Between 50 and 349 blocks.
        const int blocks = 50 + random.below(300);
        for (int block = 0; block < blocks && result.mismatches < 10; ++block) {
            // About one block in twenty sets all parameters anew. One in ten of the rest changes a
            // single one, so most blocks run on with settled settings.
            if (random.chance(0.05)) {
                for (int i = 0; i < kNumParams; ++i) {
                    const float v = parameterValue(random);
                    each([&](APlugin& p) { p.setParameter(i, v); });
                }
            } else if (random.chance(0.1)) {
                const int i = random.below(kNumParams);
                const float v = parameterValue(random);
                each([&](APlugin& p) { p.setParameter(i, v); });
            }
            // A restart in the middle of a scene, with the parameters and the rate unchanged.
            if (random.chance(0.02)) {
                each([](APlugin& p) {
                    p.suspend();
                    p.resume();
                });
            }
            if (random.chance(0.01)) {
                const float r = kRates[random.below(std::size(kRates))];
                each([&](APlugin& p) {
                    p.suspend();
                    p.setSampleRate(r);
                    p.resume();
                });
            }
            if (random.chance(0.1)) {
                generator.pick(random);
            }

            const int pickSize = random.below(10);
            // One pick in ten gives 0 to 3 frames, which covers the empty block and sizes that do
            // not fill a lane. Three give 0 to 2048, and the other six 1 to 512.
            const int n = pickSize == 0  ? random.below(4)
                          : pickSize < 4 ? random.below(kMaxBlock + 1)
                                         : 1 + random.below(512);
            generator.fill(random, in0.data(), in1.data(), n);
            const bool adding = random.chance(0.2);
            const int layout = random.below(3); // separate, in place, crossed
            // Both sides start from the same old contents over the whole buffer, not just n
            // frames. Adding then has equal values to add to, and a write beyond frame n shows up
            // as a difference.
            for (int i = 0; i < kMaxBlock; ++i) {
                const float old = static_cast<float>(random.uniform() - 0.5);
                fastOut0[i] = exactOut0[i] = old;
                fastOut1[i] = exactOut1[i] = old;
            }
            float* fastIn[2];
            float* fastOut[2];
            float* exactInPtr[2];
            float* exactOut[2];
            if (layout == 0) {
                // Both sides read the same input arrays here, while each writes to outputs of its
                // own.
                fastIn[0] = exactInPtr[0] = in0.data();
                fastIn[1] = exactInPtr[1] = in1.data();
                fastOut[0] = fastOut0.data();
                fastOut[1] = fastOut1.data();
                exactOut[0] = exactOut0.data();
                exactOut[1] = exactOut1.data();
            } else {
                // The inputs are copied into each side's output buffers, which
                // then serve as inputs too.
                std::copy(in0.begin(), in0.begin() + n, fastOut0.begin());
                std::copy(in1.begin(), in1.begin() + n, fastOut1.begin());
                std::copy(in0.begin(), in0.begin() + n, exactOut0.begin());
                std::copy(in1.begin(), in1.begin() + n, exactOut1.begin());
                fastIn[0] = fastOut0.data();
                fastIn[1] = fastOut1.data();
                exactInPtr[0] = exactOut0.data();
                exactInPtr[1] = exactOut1.data();
                // Crossed means that output 0 is written over input 1 and output 1 over input 0. A
                // path that stored a result before reading the other channel's input would give
                // itself away.
                const bool crossed = layout == 2;
                fastOut[0] = crossed ? fastOut1.data() : fastOut0.data();
                fastOut[1] = crossed ? fastOut0.data() : fastOut1.data();
                exactOut[0] = crossed ? exactOut1.data() : exactOut0.data();
                exactOut[1] = crossed ? exactOut0.data() : exactOut1.data();
            }

            exactBlock(*exact, exactInPtr, exactOut, n, adding);
            // Counts blocks the fast path did not take. Such a block compares the exact loop with
            // itself, so the tests demand a count of zero.
            if (!fastBlock(*fast, fastIn, fastOut, n, adding, side)) {
                ++result.exactBlocks;
            }
            ++result.blocks;
            result.frames += static_cast<std::uint64_t>(n > 0 ? n : 0);

            std::string what = compareState(*exact, *fast);
            // Looked at only when the states agree. The loop runs to the end of the buffers, so
            // the frame reported can lie at or beyond n.
            for (int i = 0; i < kMaxBlock && what.empty(); ++i) {
                if (bitsOf(exactOut0[i]) != bitsOf(fastOut0[i]) ||
                    bitsOf(exactOut1[i]) != bitsOf(fastOut1[i])) {
                    char text[200];
                    // in0 and in1 are never processed in place, so the message can show the
                    // original inputs even when the outputs have overwritten the copies.
                    std::snprintf(
                        text, sizeof text,
                        "output at frame %d of %d: %.9g %.9g (exact) vs %.9g %.9g "
                        "(fast), inputs %.9g %.9g",
                        i, n, static_cast<double>(exactOut0[i]), static_cast<double>(exactOut1[i]),
                        static_cast<double>(fastOut0[i]), static_cast<double>(fastOut1[i]),
                        static_cast<double>(in0[i]), static_cast<double>(in1[i]));
                    what = text;
                }
            }
            if (!what.empty()) {
                // Only the first mismatch is described; the seed and block number in the text are
                // what is needed to find it again.
                if (result.mismatches == 0) {
                    char where[96];
                    std::snprintf(where, sizeof where, " (seed %llu, block %d, rate %g)",
                                  static_cast<unsigned long long>(seed), block,
                                  static_cast<double>(rate));
                    result.firstMismatch = what + where;
                }
                // Leaving the block loop drops this pair of effects, and the next scene builds a
                // new one. A scene therefore adds at most one mismatch, and the limit of ten means
                // ten separate scenes.
                ++result.mismatches;
                // Carry on from equal states so that one fault is not counted
                // again in every later block.
                break;
            }
        }
    }
    return result;
}

} // namespace lockstep
