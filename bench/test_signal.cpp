/*
 * Builds the signal segment by segment from one seeded generator, which picks each segment's
 * length, kind and shape and also supplies the noise samples. All draws share that sequence, so
 * adding or reordering one changes the signal from there on. The level carries over between
 * segments, while tone phase and gating start afresh.
 */
#include "test_signal.h"

#include "xorshift.h"

#include <cmath>

namespace bench {

namespace {

enum class Segment { Noise, Tone, Silence };

} // namespace

StereoSignal makeTestSignal(std::size_t frames, double sampleRate, std::uint64_t seed) {
    constexpr double kPi = 3.14159265358979323846;
    StereoSignal signal;
    signal.left.resize(frames);
    signal.right.resize(frames);
    // A xorshift state of zero would stay zero for good, so seed 0 is swapped for a fixed nonzero
    // one.
    host::Xorshift64Star random(seed ? seed : 0x9E3779B97F4A7C15ull);

    std::size_t i = 0;
    double levelDb = -20.0;
    while (i < frames) {
        // Segments of 20 ms to 400 ms; one in six is silence.
        const auto length = static_cast<std::size_t>(random.between(0.02, 0.4) * sampleRate);
        const double pick = random.uniform();
        // Shares are 1/6 silence, 5/12 noise and 5/12 tone: a pick of 0.1 gives silence, 0.5
        // noise, 0.6 tone.
        const Segment kind = pick < 1.0 / 6.0    ? Segment::Silence
                             : pick < 7.0 / 12.0 ? Segment::Noise
                                                 : Segment::Tone;
        const double targetDb = random.between(-60.0, 6.0);
        const double startDb = levelDb;
        const double frequency = random.between(60.0, 4000.0);
        const double spread = random.between(0.5, 1.0); // right channel's share
        double phase = 0.0;
        const std::size_t end = i + length < frames ? i + length : frames;
        for (std::size_t j = i; j < end; ++j) {
            // The level glides from the previous segment's towards this one's.
            const double t = static_cast<double>(j - i) / static_cast<double>(length);
            // Runs in silence too, so the next segment starts from the level reached here, without
            // a jump.
            levelDb = startDb + (targetDb - startDb) * t;
            const double amplitude = std::pow(10.0, levelDb / 20.0);
            double l = 0.0;
            double r = 0.0;
            switch (kind) {
            case Segment::Silence:
                break;
            case Segment::Noise:
                l = amplitude * random.between(-1.0, 1.0);
                r = amplitude * spread * random.between(-1.0, 1.0);
                break;
            case Segment::Tone: {
                // Bursts: the tone gated on and off every 50 ms.
                const bool on = (static_cast<std::size_t>((j - i) / (0.05 * sampleRate)) & 1u) == 0;
                // Advances while the gate is shut as well, so each burst resumes where an ungated
                // tone would be.
                phase += 2.0 * kPi * frequency / sampleRate;
                const double s = on ? amplitude * std::sin(phase) : 0.0;
                l = s;
                r = s * spread;
                break;
            }
            }
            signal.left[j] = static_cast<float>(l);
            signal.right[j] = static_cast<float>(r);
        }
        i = end;
    }
    return signal;
}

} // namespace bench
