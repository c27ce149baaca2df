// dorvalis-bench: ns per stereo frame of processReplacing for our plug-in,
// its exact reference path and the peer compressors, over the same signal.
//   dorvalis-bench [--seconds S] [--rounds N] [--rate HZ] [--block N]
//                  [--plugin PATH] [--no-peers] [--settings]
//   dorvalis-bench --lockstep FRAMES [--seed N] [--narrow]
//     compares the fast path with the exact one bit for bit over at least
//     FRAMES frames (the test does a million; ask for 1e8 here); --narrow
//     takes the two-frame lanes whatever the processor offers.
#include "lockstep.h"
#include "subjects.h"
#include "test_signal.h"
#include "vst_host.h"

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* kZamCompX2Path = "/usr/lib/vst/ZamCompX2-vst.so";
constexpr const char* kLspCompressorPath = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

struct Options {
    double seconds = 10.0;
    int rounds = 7;
    float rate = 44100.0f;
    int block = 512;
    std::string plugin;
    bool peers = true;
    bool settings = false;
    double lockstepFrames = 0.0;
    unsigned long long seed = 1;
    bool narrow = false;
};

int usage() {
    std::fprintf(stderr, "usage: dorvalis-bench [--seconds S] [--rounds N] [--rate HZ] "
                         "[--block N] [--plugin PATH] [--no-peers] [--settings]\n"
                         "       dorvalis-bench --lockstep FRAMES [--seed N] [--narrow]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-peers") {
            options.peers = false;
        } else if (arg == "--settings") {
            options.settings = true;
        } else if (arg == "--lockstep" && hasValue) {
            options.lockstepFrames = std::atof(argv[++i]);
        } else if (arg == "--narrow") {
            options.narrow = true;
        } else if (arg == "--seed" && hasValue) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--rounds" && hasValue) {
            options.rounds = std::atoi(argv[++i]);
        } else if (arg == "--rate" && hasValue) {
            options.rate = static_cast<float>(std::atof(argv[++i]));
        } else if (arg == "--block" && hasValue) {
            options.block = std::atoi(argv[++i]);
        } else if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else {
            return false;
        }
    }
    return options.seconds > 0.0 && options.rounds > 0 && options.rate > 0.0f && options.block > 0;
}

// One pass over the whole signal in blocks; the time per stereo frame.
// The thread's SSE control and status word as the program started, before
// any plug-in library was loaded; every pass runs under it.
unsigned hostMxcsr = 0;
constexpr unsigned kMxcsrControlBits = 0xFFC0u; // all but the sticky flags

double timePass(bench::Subject& subject, const bench::StereoSignal& signal, const Options& options,
                std::vector<float>& outLeft, std::vector<float>& outRight) {
    _mm_setcsr(hostMxcsr);
    subject.start(options.rate, options.block);
    const std::size_t frames = signal.frames();
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(options.block)) {
        const auto n = static_cast<int>(std::min<std::size_t>(options.block, frames - at));
        float* inputs[2] = {const_cast<float*>(signal.left.data() + at),
                            const_cast<float*>(signal.right.data() + at)};
        float* outputs[2] = {outLeft.data() + at, outRight.data() + at};
        subject.processReplacing(inputs, outputs, n);
    }
    const auto end = std::chrono::steady_clock::now();
    // A plug-in that leaves the thread's SSE settings changed (flush to zero,
    // say) would change what the next one is measured under: report it; the
    // next pass starts from the program's own settings again.
    if ((_mm_getcsr() & kMxcsrControlBits) != (hostMxcsr & kMxcsrControlBits)) {
        std::printf("note: %s left MXCSR at 0x%04X\n", subject.name().c_str(), _mm_getcsr());
    }
    return std::chrono::duration<double, std::nano>(end - begin).count() /
           static_cast<double>(frames);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace

int lockstepRun(const Options& options) {
    const auto wanted = static_cast<std::uint64_t>(options.lockstepFrames);
    std::printf("lock step, seed %llu: at least %llu frames\n", options.seed,
                static_cast<unsigned long long>(wanted));
    const lockstep::Result result = lockstep::run(wanted, options.seed,
                                                  options.narrow ? lockstep::FastSide::NarrowLanes
                                                                 : lockstep::FastSide::EntryPoints);
    std::printf("%llu frames in %llu blocks (%llu on the exact path), %llu differing blocks\n",
                static_cast<unsigned long long>(result.frames),
                static_cast<unsigned long long>(result.blocks),
                static_cast<unsigned long long>(result.exactBlocks),
                static_cast<unsigned long long>(result.mismatches));
    if (result.mismatches != 0) {
        std::printf("first: %s\n", result.firstMismatch.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    hostMxcsr = _mm_getcsr();
    Options options;
    if (!parse(argc, argv, options)) {
        return usage();
    }
    if (options.lockstepFrames > 0.0) {
        return lockstepRun(options);
    }
    try {
        std::vector<std::unique_ptr<bench::Subject>> subjects;
        subjects.push_back(bench::makeOwnPlugin(options.plugin.empty() ? host::builtPluginPath()
                                                                       : options.plugin));
        subjects.push_back(bench::makeFastPath());
        subjects.push_back(bench::makeExactPath());
        if (options.peers) {
            const std::pair<const char*, std::unique_ptr<bench::Subject> (*)(const std::string&)>
                peers[] = {{kZamCompX2Path, bench::makeZamCompX2},
                           {kLspCompressorPath, bench::makeLspCompressorStereo}};
            for (const auto& [path, make] : peers) {
                if (auto peer = make(path)) {
                    subjects.push_back(std::move(peer));
                } else {
                    std::printf("peer %s is not installed: skipped\n", path);
                }
            }
        }

        // Libraries may change the loading thread's settings in their
        // initialisers; a host's audio thread would not have inherited that.
        if ((_mm_getcsr() & kMxcsrControlBits) != (hostMxcsr & kMxcsrControlBits)) {
            std::printf("note: loading the libraries set MXCSR to 0x%04X; each pass runs under "
                        "0x%04X\n",
                        _mm_getcsr(), hostMxcsr);
        }

        const auto frames = static_cast<std::size_t>(options.seconds * options.rate);
        const bench::StereoSignal signal = bench::makeTestSignal(frames, options.rate);
        std::vector<float> outLeft(frames);
        std::vector<float> outRight(frames);
        std::printf("%zu stereo frames at %g Hz in blocks of %d, %d rounds\n", frames,
                    static_cast<double>(options.rate), options.block, options.rounds);

        // Rounds interleave the subjects, each round in a rotated order, so
        // that a slow spell of the machine falls on all of them alike.
        std::vector<std::vector<double>> times(subjects.size());
        for (int round = 0; round < options.rounds; ++round) {
            for (std::size_t k = 0; k < subjects.size(); ++k) {
                const std::size_t s = (k + static_cast<std::size_t>(round)) % subjects.size();
                times[s].push_back(timePass(*subjects[s], signal, options, outLeft, outRight));
            }
        }

        if (options.settings) {
            for (const auto& subject : subjects) {
                std::printf("%s:\n%s", subject->name().c_str(), subject->settings().c_str());
            }
        }

        std::vector<double> medians;
        double bestPeer = 0.0;
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            medians.push_back(median(times[s]));
            if (subjects[s]->isPeer() && (bestPeer == 0.0 || medians[s] < bestPeer)) {
                bestPeer = medians[s];
            }
        }
        std::printf("%-24s %10s %14s\n", "subject", "ns/frame", "to best peer");
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            if (bestPeer > 0.0) {
                std::printf("%-24s %10.2f %14.3f\n", subjects[s]->name().c_str(), medians[s],
                            medians[s] / bestPeer);
            } else {
                std::printf("%-24s %10.2f %14s\n", subjects[s]->name().c_str(), medians[s], "-");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dorvalis-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
