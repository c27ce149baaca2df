/*
 * Puts a plug-in through a list of named checks and prints PASS or FAIL for each one run.
 * validateCommand reads the options and calls runCheck per name; that finds the function in
 * kChecks, loads the library and hands over a Context. The checks mostly drive host::Effect
 * objects with signals from programme, move audio through processBlock or render, and judge it
 * with expectFinite and expectSame. Failures go through a Report into the Outcome that is printed
 * at the end. Random choices start from options.seed, so that a failing run can be repeated with
 * the same seed.
 */
#include "validate.h"

#include "bit_pattern.h"
#include "vst_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
// Guards the code that touches the SSE control word; without it checkHostFpu only notes that there
// is nothing to test.
#define VALIDATE_HAS_MXCSR 1
#endif

namespace validate {
namespace {

// ---------------------------------------------------------------------------
// Limits the checks hold the effect to. The VST 2 interface passes no buffer
// sizes; these are what hosts provide and what this effect promises to write,
// counting the terminating zero.
constexpr std::size_t kEffectNameBytes = 32;  // hosts' effect-name buffer
constexpr std::size_t kVendorBytes = 64;      // hosts' vendor and product buffers
// Like the other limits this counts the zero, so 24 bytes leave room for 23 characters.
constexpr std::size_t kProgramNameBytes = 24; // hosts' program-name buffer
constexpr std::size_t kStoredNameBytes = 52;  // a name the host set, cut to 51 characters
constexpr std::size_t kParamNameBytes = 10;   // longest name "Threshold"
constexpr std::size_t kParamLabelBytes = 2;   // "%"
// At most 13 characters and the zero.
constexpr std::size_t kParamDisplayBytes = 14;
constexpr std::size_t kPinLabelBytes = 64; // VstPinProperties.label
constexpr std::size_t kAnyTextBytes = 256; // any other text request

// Neither zero nor an ASCII character, so an untouched byte cannot pass for text or for its end. A
// byte the effect itself writes as 0xA5 goes unnoticed.
constexpr unsigned char kFill = 0xA5; // what host buffers hold before a request
// Together with the closing note an Outcome holds at most 13 lines.
constexpr std::size_t kMaxFailures = 12;
// Counted from the last change of the step number, not from the start of the work.
constexpr int kHangSeconds = 30;

// Shared by checkRatesAndBlocks, which walks through it twice, and the fuzzer, which picks from it
// at random.
const float kRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                        88200, 96000, 176400, 192000, 352800, 384000};

// ---------------------------------------------------------------------------
// Failures of one check.

std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 1023 characters and still ends with a zero, so long failure messages
    // lose their tail rather than overrun.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Writes into an Outcome owned by the caller, which must outlive it. It takes no lock, so a check
// that reports from several threads needs one Report for each.
class Report {
public:
    explicit Report(Outcome& outcome) : outcome_(outcome) {}

    // Notes a failure and returns; the check goes on unless it asks failed itself. Loops whose
    // later rounds build on earlier ones do so, since one wrong state would fail again and again.
    void fail(const std::string& what) {
        outcome_.passed = false;
        if (outcome_.failures.size() < kMaxFailures) {
            outcome_.failures.push_back(what);
        } else if (outcome_.failures.size() == kMaxFailures) {
            outcome_.failures.push_back("(further failures not shown)");
        }
    }
    bool failed() const { return !outcome_.passed; }
    // Replaces the summary, so a check calls it once at its end.
    void figures(const std::string& text) { outcome_.figures = text; }

private:
    Outcome& outcome_;
};

// ---------------------------------------------------------------------------
// Reproducible random numbers (splitmix64), the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The state moves by an odd constant and so passes through all 2^64 values before it repeats.
    // The wraparound of the unsigned arithmetic belongs to the algorithm.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Answers 0 to n - 1; n must not be 0, as it divides.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // Both ends are included: range(-3, 40) is -3 plus one of 44 values, 0 to 43. low must not be
    // above high.
    int range(int low, int high) {
        return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
    }
    // The top 24 bits over 2^24. A float holds each such value exactly, so the result runs from 0
    // to just below 1 and never rounds up to 1.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // From -1 up to, but not including, 1.
    float bipolar() { return unit() * 2.0f - 1.0f; }
    // Uses up one random number whatever the answer. Adding or removing a call therefore shifts
    // all later choices made from the same generator.
    bool oneIn(std::uint32_t n) { return below(n) == 0; }

private:
    std::uint64_t state_;
};

using host::bitsOf;

bool sameBits(float a, float b) {
    // Unlike ==, this tells +0 from -0 and finds a NaN equal to another with the same bits.
    return bitsOf(a) == bitsOf(b);
}

// The effect's rule for a value given to setParameter.
float clamped(float v) {
    if (v > 1.0f) {
        return 1.0f;
    }
    // Written as a negation so that NaN, which fails every comparison, comes out as 0. Negative
    // zero passes the test and keeps its sign, which matters because the fuzzer compares bits.
    if (!(v >= 0.0f)) {
        return 0.0f;
    }
    return v;
}

// ---------------------------------------------------------------------------
// Audio buffers with guard regions on both sides, so that a write outside
// the frames handed over shows.

constexpr std::size_t kGuard = 32;
constexpr std::uint32_t kGuardBits = 0x7FA5A5A5u; // a NaN the effect never makes

// One audio buffer laid out as 32 guard samples, the frames, and 32 more guard samples. With 16
// frames the storage holds 80 floats, data points at number 32, and the rear guard runs from 48 to
// 79. Writes further away than the guards are not seen.
class Channel {
public:
    // Fills the frames with the guard pattern as well, so the caller has to set their contents
    // before use.
    explicit Channel(std::size_t frames) : frames_(frames), storage_(frames + 2 * kGuard) {
        float guard;
        // Copying the bytes keeps the exact pattern; assigning the number would convert its value.
        std::memcpy(&guard, &kGuardBits, sizeof guard);
        std::fill(storage_.begin(), storage_.end(), guard);
    }
    float* data() { return storage_.data() + kGuard; }
    const float* data() const { return storage_.data() + kGuard; }
    std::size_t frames() const { return frames_; }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            // The bits are compared, because the guard is a NaN and would differ from itself as a
            // float.
            if (bitsOf(storage_[i]) != kGuardBits ||
                bitsOf(storage_[kGuard + frames_ + i]) != kGuardBits) {
                return false;
            }
        }
        return true;
    }

private:
    std::size_t frames_;
    std::vector<float> storage_;
};

// A stereo signal as plain sample lists.
struct Signal {
    std::vector<float> left, right;
    // Makes both sides equally long and zero. Code that appends must lengthen both alike, as
    // frames looks at the left side only.
    explicit Signal(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

// The first frame where the two differ in any bit, or npos.
std::size_t firstDifference(const Signal& a, const Signal& b) {
    // Different lengths count as a difference at frame 0; expectSame looks at the lengths again to
    // word its message.
    if (a.frames() != b.frames()) {
        return 0;
    }
    for (std::size_t i = 0; i < a.frames(); ++i) {
        if (!sameBits(a.left[i], b.left[i]) || !sameBits(a.right[i], b.right[i])) {
            return i;
        }
    }
    return std::string::npos;
}

// A frame counts as bad when either channel holds a NaN or an infinity.
std::size_t firstNonFinite(const Signal& s, std::size_t from = 0) {
    for (std::size_t i = from; i < s.frames(); ++i) {
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) {
            return i;
        }
    }
    return std::string::npos;
}

// A test signal that a compressor has something to do with: noise whose
// level steps between quiet, loud, medium and silent every few thousand
// frames, the channels different. Frame i is a pure function of i and seed.
float programmeSample(std::uint64_t seed, std::uint64_t frame, int channel) {
    static constexpr float kLevels[] = {0.05f, 0.9f, 0.3f, 0.0f, 1.0f, 0.01f};
    // A new generator for each sample, seeded by a number that differs for each frame and channel:
    // frame 5 uses 10 and 11, frame 6 uses 12 and 13. That is what makes a sample independent of
    // where its block begins.
    Rng rng(seed * 0x100000001B3ull + frame * 2 + static_cast<std::uint64_t>(channel));
    // Frame 9000 gives 9000 / 2999 = 3, the silent level, which holds from frame 8997 to 11995.
    // After six levels the pattern starts over.
    const float level = kLevels[(frame / 2999) % (sizeof kLevels / sizeof kLevels[0])];
    return rng.bipolar() * level;
}

// start continues a stream: frame 0 of a signal started at 50 equals frame 50 of one started at 0.
// Checks that feed an effect block by block move start on by the frames already sent.
Signal programme(std::uint64_t seed, std::size_t frames, std::uint64_t start = 0) {
    Signal s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = programmeSample(seed, start + i, 0);
        s.right[i] = programmeSample(seed, start + i, 1);
    }
    return s;
}

// Selects the entry point: replacing calls processReplacing, which overwrites the outputs, and
// adding calls process, which adds to them.
enum class Entry { replacing, adding };

// Processes one block through fresh guarded buffers: the inputs must come
// back unchanged and nothing may be written outside the block. Adding mode
// starts from the given output contents (zero when none).
Signal processBlock(const host::Effect& effect, const Signal& in, Report& report, const char* what,
                    Entry entry = Entry::replacing, const Signal* initial = nullptr) {
    const std::size_t n = in.frames();
    // New buffers for each call, sized to the block exactly, so that even one frame too many lands
    // in a guard.
    Channel inL(n), inR(n), outL(n), outR(n);
    std::copy(in.left.begin(), in.left.end(), inL.data());
    std::copy(in.right.begin(), in.right.end(), inR.data());
    for (std::size_t i = 0; i < n; ++i) {
        // In replacing mode the outputs begin at 1234.5, a value far from the test signals. A
        // frame that the effect fails to write keeps it and shows up in a later comparison.
        const float start = initial ? initial->left[i] : (entry == Entry::adding ? 0.0f : 1234.5f);
        const float startR = initial ? initial->right[i] : start;
        outL.data()[i] = start;
        outR.data()[i] = startR;
    }
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    if (entry == Entry::replacing) {
        effect.processReplacing(inputs, outputs, static_cast<VstInt32>(n));
    } else {
        effect.process(inputs, outputs, static_cast<VstInt32>(n));
    }
    // Tested after the call for inputs and outputs alike; the block's result is still returned, so
    // the caller's own tests run as well.
    if (!inL.guardsIntact() || !inR.guardsIntact() || !outL.guardsIntact() ||
        !outR.guardsIntact()) {
        report.fail(format("%s: a block of %zu frames wrote outside its buffers", what, n));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Compared by bits, because test signals contain NaN and negative zero, which == would
        // judge wrongly.
        if (!sameBits(inL.data()[i], in.left[i]) || !sameBits(inR.data()[i], in.right[i])) {
            report.fail(format("%s: input frame %zu of a %zu-frame block changed out of place",
                               what, i, n));
            // One message per block is enough; the rest of the frames would mostly repeat it.
            break;
        }
    }
    // The result leaves the guarded buffers as a plain Signal, which the caller may keep after
    // they are gone.
    Signal out(n);
    std::copy(outL.data(), outL.data() + n, out.left.begin());
    std::copy(outR.data(), outR.data() + n, out.right.begin());
    return out;
}

// The whole signal in blocks of the given size.
Signal render(const host::Effect& effect, const Signal& in, std::size_t block, Report& report,
              const char* what, Entry entry = Entry::replacing) {
    Signal out;
    // The last block takes what is left: 8192 frames in blocks of 61 make 134 full blocks and one
    // of 18. block must not be 0, or the loop would not move on. The effect keeps its state from
    // block to block and from one call to the next.
    for (std::size_t at = 0; at < in.frames(); at += block) {
        const std::size_t n = std::min(block, in.frames() - at);
        Signal part(n);
        std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(at), n, part.left.begin());
        std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(at), n, part.right.begin());
        // No initial contents are passed, so in adding mode the outputs start at zero and the sum
        // is the effect's result.
        const Signal result = processBlock(effect, part, report, what, entry);
        out.left.insert(out.left.end(), result.left.begin(), result.left.end());
        out.right.insert(out.right.end(), result.right.begin(), result.right.end());
    }
    return out;
}

// Reports the first bad frame only. The input must be finite for the message to hold; checkSignals
// has its own loop for inputs that are not.
void expectFinite(Report& report, const Signal& out, const char* what) {
    const std::size_t bad = firstNonFinite(out);
    if (bad != std::string::npos) {
        report.fail(format("%s: frame %zu is not finite (%g, %g) from finite input", what, bad,
                           static_cast<double>(out.left[bad]),
                           static_cast<double>(out.right[bad])));
    }
}

// Requires equality bit for bit, without any tolerance: an error in the last digit fails, and so
// does +0 in place of -0.
void expectSame(Report& report, const Signal& got, const Signal& want, const char* what) {
    const std::size_t at = firstDifference(got, want);
    if (at != std::string::npos) {
        if (got.frames() != want.frames()) {
            report.fail(format("%s: %zu frames instead of %zu", what, got.frames(), want.frames()));
        } else {
            // Nine significant digits are enough to tell any two different finite floats apart, so
            // a difference of one bit is visible in the message.
            report.fail(
                format("%s: frame %zu differs (%.9g, %.9g instead of %.9g, %.9g)", what, at,
                       static_cast<double>(got.left[at]), static_cast<double>(got.right[at]),
                       static_cast<double>(want.left[at]), static_cast<double>(want.right[at])));
        }
    }
}

// ---------------------------------------------------------------------------
// Text requests into a host buffer filled with a known byte.

struct Text {
    VstIntPtr answer = 0;
    bool untouched = true;   // not a byte written
    bool terminated = false; // a zero within the buffer
    bool tailIntact = true;  // nothing written after the zero
    std::size_t bytes = 0;   // bytes written, the zero included
    std::string value;
};

// Far more than any limit above, so that a text that is too long still ends inside the buffer and
// can be measured.
constexpr std::size_t kTextBuffer = 1024;

// Sends one request and describes what it did to the buffer without judging it; expectText does
// that. value is passed on for requests that read it, such as the category of an indexed program
// name.
Text askText(const host::Effect& effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
    unsigned char buffer[kTextBuffer];
    std::memset(buffer, kFill, sizeof buffer);
    Text t;
    t.answer = effect.dispatch(opcode, index, value, buffer, 0.0f);
    // One byte that differs from the fill is enough to count the buffer as written.
    for (unsigned char b : buffer) {
        if (b != kFill) {
            t.untouched = false;
            break;
        }
    }
    // Without a zero, terminated stays false, bytes stays 0 and value stays empty.
    const void* zero = std::memchr(buffer, 0, sizeof buffer);
    if (zero != nullptr) {
        t.terminated = true;
        // The offset of the zero plus one: "Threshold" has its zero at offset 9 and so counts 10
        // bytes.
        t.bytes = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - buffer) + 1;
        t.value.assign(reinterpret_cast<const char*>(buffer), t.bytes - 1);
        // Finds a write behind the end of the text, such as padding up to a fixed length.
        for (std::size_t i = t.bytes; i < sizeof buffer; ++i) {
            if (buffer[i] != kFill) {
                t.tailIntact = false;
                break;
            }
        }
    }
    return t;
}

// A written text must end with a zero within limit bytes, write nothing
// after it, and hold printable characters. An untouched buffer passes when
// allowed.
bool expectText(Report& report, const Text& t, std::size_t limit, const std::string& what,
                bool mayStayUntouched = false) {
    // Comes first, because an untouched buffer has no zero either and would otherwise be reported
    // as unterminated.
    if (t.untouched) {
        if (!mayStayUntouched) {
            report.fail(what + ": nothing written");
            return false;
        }
        return true;
    }
    // Ends here, as without a zero there is neither a length nor a text to test.
    if (!t.terminated) {
        report.fail(what + ": no terminating zero within the buffer");
        return false;
    }
    // From here on the faults are independent of one another, so they are gathered and one call
    // may report several.
    bool good = true;
    if (t.bytes > limit) {
        report.fail(format("%s: %zu bytes written (\"%s\"), more than %zu", what.c_str(), t.bytes,
                           t.value.c_str(), limit));
        good = false;
    }
    if (!t.tailIntact) {
        report.fail(what + ": bytes written after the terminating zero");
        good = false;
    }
    for (char c : t.value) {
        // The casts matter where char is signed: a byte of 128 or more would be negative and fall
        // under 32. As it stands, such bytes pass and only control characters and 127 fail.
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127) {
            report.fail(
                format("%s: control character %d in \"%s\"", what.c_str(), c, t.value.c_str()));
            good = false;
            break;
        }
    }
    return good;
}

// ---------------------------------------------------------------------------
// The AEffect record must not change once main has handed it out.

struct RecordSnapshot {
    AEffect copy;
    // Copies the whole record, so the snapshot stays valid after the effect is closed; same needs
    // a live record.
    explicit RecordSnapshot(const AEffect* e) : copy(*e) {}
    bool same(const AEffect* e) const {
        AEffect now = *e;
        // Taking over the saved value makes this member drop out of the comparison. The others,
        // function pointers included, must match byte for byte.
        now.user = copy.user; // the host's own member
        return std::memcmp(&now, &copy, sizeof copy) == 0;
    }
};

// Hang detection: a thread that ends the process when the work it watches
// makes no progress for kHangSeconds.
class Watchdog {
public:
    // The thread starts inside this constructor and reads step_ and done_ at once. thread_ must
    // therefore stay the last member, so that the others are set up before it.
    explicit Watchdog(const char* what) : what_(what), thread_([this] { watch(); }) {}
    // Joining can wait for one sleep of the loop, about 50 ms, before the owner goes on.
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }
    // Relaxed order is enough: the number stands for itself and announces no other data. Any
    // change counts as progress, whether up or down.
    void beat(long long step) { step_.store(step, std::memory_order_relaxed); }

private:
    void watch() {
        // Differs from the first step number, 0, so the first round takes the branch that starts
        // the clock.
        long long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const long long now = step_.load(std::memory_order_relaxed);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >
                       std::chrono::seconds(kHangSeconds)) {
                std::fprintf(stderr, "validate: %s hangs at step %lld (no progress for %d s)\n",
                             what_, now, kHangSeconds);
                // Needed because _Exit leaves without writing out buffered streams.
                std::fflush(stderr);
                // A thread stuck in the effect cannot be unwound or joined, so the process ends on
                // the spot, without destructors. Code 3 differs from the 1 and 2 that
                // validateCommand returns.
                std::_Exit(3);
            }
        }
    }
    const char* what_;
    std::atomic<long long> step_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Host callbacks.

std::atomic<int> versionRequests{0};

VstIntPtr VSTCALLBACK answerVersion0(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Counts requests for the version alone; a plug-in may ask the host other things while it is
    // made, and those do not matter here.
    if (opcode == audioMasterVersion) {
        versionRequests.fetch_add(1);
    }
    return 0;
}
// With the next callback this covers answers other than 0, one on either side of it: main has to
// make an effect for both.
VstIntPtr VSTCALLBACK answerVersionMinus1(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                          float) {
    return opcode == audioMasterVersion ? -1 : 0;
}
VstIntPtr VSTCALLBACK answerVersion1(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 1 : 0;
}

// Holds references only. runCheck owns the three objects, and they live until the check returns.
struct Context {
    const Options& options;
    const host::PluginLibrary& library;
    Report& report;
};

using EffectPtr = std::unique_ptr<host::Effect>;
// Makes an effect of its own for the caller. It must be gone before the library is unloaded, which
// holds as long as a check keeps its effects in local objects.
EffectPtr make(const Context& c) {
    return std::make_unique<host::Effect>(c.library);
}

// Sets parameters 0, 1, 2 and so on. An empty list changes nothing, which checkHostFpu uses to
// keep a program's own values.
void setParams(const host::Effect& effect, const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        effect.setParameter(static_cast<VstInt32>(i), values[i]);
    }
}

// Reads as many parameters as the record announces, so that two such lists can be compared as a
// whole.
std::vector<float> getParams(const host::Effect& effect) {
    std::vector<float> values(static_cast<std::size_t>(effect.record()->numParams));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = effect.getParameter(static_cast<VstInt32>(i));
    }
    return values;
}

// ---------------------------------------------------------------------------
// identity: what main and the record give a host that scans the plug-in.

void checkIdentity(const Context& c) {
    Report& r = c.report;
    // The counter is global, because a callback has nowhere else to keep it; a second run in the
    // same process has to start from 0.
    versionRequests.store(0);
    // Calls main directly, without a host::Effect, because the callback and the bare pointer are
    // what is being tested.
    if (c.library.entry()(answerVersion0) != nullptr) {
        r.fail("main made an effect for a host that answers version 0");
    }
    // The count also shows that main asked at all: a plug-in that refuses without a request for
    // the version fails here.
    if (versionRequests.load() != 1) {
        r.fail(format("main asked a version-0 host %d times, not once", versionRequests.load()));
    }
    for (audioMasterCallback cb : {answerVersionMinus1, answerVersion1}) {
        AEffect* e = c.library.entry()(cb);
        // The null test must come first, as the second half reads the record.
        if (e == nullptr || e->magic != kEffectMagic) {
            // effClose ends the effect, so e is not used again after this request.
            r.fail("main made no effect for a host answering version -1 or 1");
        } else if (e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f) != 1) {
            r.fail("effClose did not answer 1");
        }
    }

    const EffectPtr effect = make(c);
    const AEffect* e = effect->record();
    // Taken before the first request below and compared at the end, so that a request that alters
    // the record is noticed.
    const RecordSnapshot snapshot(e);
    if (e->numInputs != 2 || e->numOutputs != 2) {
        r.fail(format("%d inputs and %d outputs, not 2 and 2", e->numInputs, e->numOutputs));
    }
    if (e->numParams < 1 || e->numPrograms < 1) {
        r.fail(format("%d parameters and %d programs", e->numParams, e->numPrograms));
    }
    if (!(e->flags & effFlagsCanReplacing) || e->processReplacing == nullptr) {
        r.fail("no processReplacing");
    }
    if (e->process == nullptr || e->setParameter == nullptr || e->getParameter == nullptr ||
        e->dispatcher == nullptr) {
        r.fail("an entry point of the record is null");
    }
    // The pointer is required only when the flag promises it; a pointer without the flag is
    // accepted.
    if ((e->flags & effFlagsCanDoubleReplacing) && e->processDoubleReplacing == nullptr) {
        r.fail("can-double-replacing without processDoubleReplacing");
    }
    if (e->flags & effFlagsIsSynth) {
        r.fail("an effect flagged as instrument");
    }
    if (e->flags & effFlagsProgramChunks) {
        r.fail("program chunks flagged without chunk support");
    }
    // A host tells plug-ins apart by the id and delays other tracks by initialDelay, so neither 0
    // nor a negative number is usable.
    if (e->uniqueID == 0 || e->initialDelay < 0 || e->object == nullptr) {
        r.fail("unique id 0, a negative delay or no object");
    }
    const VstIntPtr version = effect->dispatch(effGetVstVersion);
    if (version < 2000) {
        r.fail(format("VST version %ld", static_cast<long>(version)));
    }
    if (effect->dispatch(effGetPlugCategory) != kPlugCategEffect) {
        r.fail("category is not effect");
    }
    // Known questions, and two odd ones at the end that a plug-in has to survive.
    const char* capabilities[] = {"sendVstEvents",
                                  "receiveVstMidiEvent",
                                  "bypass",
                                  "offline",
                                  "plugAsChannelInsert",
                                  "2in2out",
                                  "",
                                  "x"};
    for (const char* capability : capabilities) {
        char text[64];
        // The request takes a plain void pointer, so the effect gets a writable copy and not the
        // string literal.
        std::snprintf(text, sizeof text, "%s", capability);
        const VstIntPtr answer = effect->dispatch(effCanDo, 0, 0, text);
        // The interface knows three answers: 1 for yes, -1 for no and 0 for not known.
        if (answer < -1 || answer > 1) {
            r.fail(format("canDo \"%s\" answered %ld", capability, static_cast<long>(answer)));
        }
    }
    if (!snapshot.same(e)) {
        r.fail("the AEffect record changed during the identity requests");
    }
    r.figures(format("unique id 0x%08X, %d in, %d out, %d parameters, %d programs, flags 0x%X",
                     static_cast<unsigned>(e->uniqueID), e->numInputs, e->numOutputs, e->numParams,
                     e->numPrograms, static_cast<unsigned>(e->flags)));
}

// ---------------------------------------------------------------------------
// open-sequences: the orders in which real hosts open and start an effect.

void checkOpenSequences(const Context& c) {
    Report& r = c.report;
    // The same signal goes through each order, which makes the outputs comparable.
    const Signal in = programme(c.options.seed, 8192);
    // A name for messages and the calls that bring a new effect to the point where it takes audio.
    struct Sequence {
        const char* name;
        std::function<void(const host::Effect&)> start;
    };
    // The first entry supplies the reference that the others are compared with, so moving it
    // changes what is being compared.
    const std::vector<Sequence> sequences = {
        {"open, rate, block size, resume", [](const host::Effect& e) { e.start(44100.0f, 512); }},
        {"rate and block size before open",
         [](const host::Effect& e) {
             e.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             e.dispatch(effSetBlockSize, 0, 512);
             e.dispatch(effOpen);
             e.dispatch(effMainsChanged, 0, 1);
         }},
        {"no open at all",
         [](const host::Effect& e) {
             e.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             e.dispatch(effSetBlockSize, 0, 512);
             e.dispatch(effMainsChanged, 0, 1);
         }},
        {"suspend before the first resume",
         [](const host::Effect& e) {
             e.dispatch(effOpen);
             e.dispatch(effMainsChanged, 0, 0);
             e.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             e.dispatch(effSetBlockSize, 0, 512);
             e.dispatch(effMainsChanged, 0, 1);
         }},
        {"a scanning host's questions first",
         [](const host::Effect& e) {
             e.dispatch(effOpen);
             e.dispatch(effGetVstVersion);
             e.dispatch(effGetPlugCategory);
             // One buffer serves all three questions; it is refilled before each, as the effect
             // may write into it.
             char text[256];
             for (const char* capability : {"receiveVstTimeInfo", "bypass", "offline"}) {
                 std::snprintf(text, sizeof text, "%s", capability);
                 e.dispatch(effCanDo, 0, 0, text);
             }
             for (VstInt32 i = 0; i < e.record()->numParams; ++i) {
                 e.text(effGetParamName, i);
                 e.text(effGetParamLabel, i);
                 e.text(effGetParamDisplay, i);
                 e.dispatch(effCanBeAutomated, i);
             }
             for (VstInt32 p = 0; p < e.record()->numPrograms; ++p) {
                 e.text(effGetProgramNameIndexed, p);
             }
             VstPinProperties pin{};
             e.dispatch(effGetInputProperties, 0, 0, &pin);
             e.dispatch(effGetOutputProperties, 1, 0, &pin);
             e.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             // Announces 1024 although the blocks that follow have 512 frames. The output must
             // still equal the reference, so the announced size may not show in the sound.
             e.dispatch(effSetBlockSize, 0, 1024);
             // Sets the program that is already current, which must not alter the output either.
             e.dispatch(effSetProgram, 0, e.dispatch(effGetProgram));
             e.dispatch(effMainsChanged, 0, 1);
             e.dispatch(effStartProcess);
         }},
        {"resume twice",
         [](const host::Effect& e) {
             e.start(44100.0f, 512);
             // The second resume comes without a suspend between.
             e.dispatch(effMainsChanged, 0, 1);
         }},
        {"combined block size and rate as well",
         [](const host::Effect& e) {
             e.dispatch(effOpen);
             e.dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, 44100.0f);
             e.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             e.dispatch(effSetBlockSize, 0, 512);
             e.dispatch(effMainsChanged, 0, 1);
         }},
    };
    Signal reference;
    for (const Sequence& sequence : sequences) {
        // A new effect for each order, so that no state passes from one to the next.
        const EffectPtr effect = make(c);
        sequence.start(*effect);
        const Signal out = render(*effect, in, 512, r, sequence.name);
        effect->dispatch(effStopProcess);
        effect->dispatch(effMainsChanged, 0, 0);
        expectFinite(r, out, sequence.name);
        // An empty reference marks the first round.
        if (reference.frames() == 0) {
            reference = out;
        } else {
            expectSame(r, out, reference, sequence.name);
        }
    }

    // Hosts that close early: right after main, after open, while resumed.
    make(c)->close();
    {
        const EffectPtr effect = make(c);
        // Nothing follows; the end of the scope is the close.
        effect->dispatch(effOpen);
    }
    {
        const EffectPtr effect = make(c);
        effect->start(48000.0f, 256);
        // The output is dropped, but processBlock still tests guards and inputs, and the effect is
        // then destroyed without a suspend.
        render(*effect, programme(c.options.seed, 256), 256, r, "close while resumed");
    }
    // A host that forgets to resume: what comes out is the effect's choice,
    // but it must not be NaN or infinite.
    {
        const EffectPtr effect = make(c);
        effect->dispatch(effOpen);
        effect->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatch(effSetBlockSize, 0, 512);
        // Only finiteness is asked here, not equality with the reference.
        expectFinite(r, render(*effect, in, 512, r, "before the first resume"),
                     "blocks before the first resume");
    }
    // Blocks while suspended, as some hosts send them.
    {
        const EffectPtr effect = make(c);
        effect->start(44100.0f, 512);
        // Gives the effect a history first, so the suspended blocks meet state left over from real
        // audio.
        render(*effect, in, 512, r, "resumed");
        effect->dispatch(effMainsChanged, 0, 0);
        expectFinite(r, render(*effect, in, 512, r, "suspended"), "blocks while suspended");
    }
    r.figures(format("%zu opening orders, 3 early closes, blocks before resume and while suspended",
                     sequences.size()));
}

// ---------------------------------------------------------------------------
// suspend-resume: toggles in every order, and two effects given the same
// history come out the same.

void checkSuspendResume(const Context& c) {
    Report& r = c.report;
    const EffectPtr a = make(c);
    const EffectPtr b = make(c);
    a->start(44100.0f, 512);
    b->start(44100.0f, 512);
    // Mixing a constant of its own into the seed gives this check a different sequence from the
    // others, while one seed still fixes them all.
    Rng rng(c.options.seed ^ 0x5u);
    int toggles = 0;
    std::uint64_t at = 0;
    for (int round = 0; round < 300; ++round) {
        // Drawn once per round, outside the inner loop, so that both twins get the same toggle.
        const int kind = rng.range(0, 4);
        for (const host::Effect* e : {a.get(), b.get()}) {
            switch (kind) {
            case 0:
                e->dispatch(effMainsChanged, 0, 0);
                break;
            case 1:
                e->dispatch(effMainsChanged, 0, 1);
                break;
            case 2:
                e->dispatch(effMainsChanged, 0, 0);
                // A suspend and a resume at once, with no block between them.
                e->dispatch(effMainsChanged, 0, 1);
                break;
            case 3:
                e->dispatch(effMainsChanged, 0, 1);
                e->dispatch(effMainsChanged, 0, 1);
                break;
            default:
                e->dispatch(effMainsChanged, 0, 0);
                e->dispatch(effMainsChanged, 0, 0);
                break;
            }
        }
        ++toggles;
        // Sizes up to 700 go past the 512 frames announced, on purpose.
        const std::size_t n = static_cast<std::size_t>(rng.range(1, 700));
        const Signal in = programme(c.options.seed, n, at);
        // The stream runs on across toggles, so the two effects build up a long common history.
        at += n;
        const Signal outA = processBlock(*a, in, r, "toggled effect");
        const Signal outB = processBlock(*b, in, r, "its twin");
        expectFinite(r, outA, "after a suspend or resume");
        expectSame(r, outB, outA, "two effects with the same history");
        // Once the twins have parted, each later round would fail as well.
        if (r.failed()) {
            break;
        }
    }
    // A suspend, a new rate and a resume start the effect afresh at that rate.
    const Signal in = programme(c.options.seed, 6000, 1000000);
    for (float rate : {48000.0f, 96000.0f, 22050.0f}) {
        // By now this effect has up to 300 rounds behind it. Any trace of them that outlives the
        // suspend, the new rate and the resume shows as a difference from the fresh effect.
        a->dispatch(effMainsChanged, 0, 0);
        a->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        a->dispatch(effMainsChanged, 0, 1);
        const EffectPtr fresh = make(c);
        // Uses the same block size that was announced to the older effect at the start.
        fresh->start(rate, 512);
        expectSame(
            r, render(*a, in, 512, r, "restarted"), render(*fresh, in, 512, r, "fresh"),
            format("suspend, rate %g, resume against a fresh effect", static_cast<double>(rate))
                .c_str());
    }
    r.figures(format("%d random toggle rounds on twin effects, 3 restarts at new rates", toggles));
}

// ---------------------------------------------------------------------------
// rates-and-blocks: sample-rate and block-size changes with and without a
// suspend around them.

void checkRatesAndBlocks(const Context& c) {
    Report& r = c.report;
    Rng rng(c.options.seed ^ 0x7u);
    const EffectPtr effect = make(c);
    effect->start(44100.0f, 512);
    std::uint64_t at = 0;
    int changes = 0;
    // The first pass puts a suspend and a resume around each change; the second makes the same
    // changes while the effect runs.
    for (int pass = 0; pass < 2; ++pass) {
        for (float rate : kRates) {
            // A power of two from 2^4 = 16 to 2^12 = 4096.
            const VstInt32 block = 1 << rng.range(4, 12);
            const bool suspend = pass == 0;
            if (suspend) {
                effect->dispatch(effMainsChanged, 0, 0);
            }
            effect->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            effect->dispatch(effSetBlockSize, 0, block);
            // About half the time the same values are sent again through the combined request,
            // which must make no difference.
            if (rng.oneIn(2)) {
                effect->dispatch(effSetBlockSizeAndSampleRate, 0, block, nullptr, rate);
            }
            if (suspend) {
                effect->dispatch(effMainsChanged, 0, 1);
            }
            ++changes;
            // A tenth of a second at the new rate: 4410 frames at 44100 Hz, 1102 at 11025 Hz.
            const Signal in = programme(c.options.seed, static_cast<std::size_t>(rate / 10), at);
            at += in.frames();
            const std::string what =
                format("rate %g, block %d, %s suspend", static_cast<double>(rate), block,
                       suspend ? "with" : "without");
            const Signal out =
                render(*effect, in, static_cast<std::size_t>(block), r, what.c_str());
            expectFinite(r, out, what.c_str());
            // Only after a suspend can the output be compared with that of a fresh effect. Without
            // one the effect may carry its state over the change, so finiteness is all that is
            // asked.
            if (suspend) {
                const EffectPtr fresh = make(c);
                fresh->start(rate, block);
                expectSame(r, out, render(*fresh, in, static_cast<std::size_t>(block), r, "fresh"),
                           (what + " against a fresh effect").c_str());
            }
        }
    }
    // The combined request alone, while running.
    for (float rate : {96000.0f, 8000.0f, 44100.0f}) {
        // 333 is not a power of two, unlike the sizes above.
        effect->dispatch(effSetBlockSizeAndSampleRate, 0, 333, nullptr, rate);
        const Signal in = programme(c.options.seed, 3000, at);
        at += in.frames();
        expectFinite(r, render(*effect, in, 333, r, "combined request"),
                     "after the combined request");
        ++changes;
    }
    // Rates no host should send, which the effect's design does not cover:
    // whatever it makes of them, finite input must still give finite output.
    const float unusual[] = {0.0f,
                             -44100.0f,
                             1.0f,
                             100.0f,
                             1000.0f,
                             1299.0f,
                             1e7f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    // Each rate gets a new effect, so that one odd rate cannot spoil the result for the next. No
    // comparison is made, as there is no agreed output for them.
    for (float rate : unusual) {
        const EffectPtr odd = make(c);
        odd->start(rate, 512);
        const std::string what = format("unusual rate %g", static_cast<double>(rate));
        expectFinite(r, render(*odd, programme(c.options.seed, 20000), 512, r, what.c_str()),
                     what.c_str());
    }
    r.figures(format("%d changes over %zu rates from 8 kHz to 384 kHz, blocks 16 to 4096; %zu "
                     "unusual rates",
                     changes, sizeof kRates / sizeof kRates[0],
                     sizeof unusual / sizeof unusual[0]));
}

// ---------------------------------------------------------------------------
// block-sizes: every size from 0 to 4096, twice the announced size, and
// negative counts. With the parameters held, how the stream is cut into
// blocks must not change a bit of the output: a second effect processes the
// same stream in blocks of 61 frames, and the two are compared.

void checkBlockSizes(const Context& c) {
    Report& r = c.report;
    // Both effects get the same stream and the same announcements; they differ in how the stream
    // is cut.
    const EffectPtr effect = make(c);
    const EffectPtr reference = make(c);
    effect->start(44100.0f, 512);
    reference->start(44100.0f, 512);
    const std::uint64_t seed = c.options.seed;
    std::uint64_t at = 0;
    // Watches this whole function. The last beat comes from the loop over all sizes, so what
    // follows it has to finish within the watchdog's time.
    Watchdog watchdog("block-sizes");

    // Runs n frames from the stream through both and compares.
    auto step = [&](std::size_t n, const char* what, Entry entry) {
        // Built from at, which moves on at the end of the step. Consecutive steps therefore form
        // one stream, and state that went wrong in one block shows in those after it.
        const Signal in = programme(seed, n, at);
        Signal out = processBlock(*effect, in, r, what, entry);
        if (entry == Entry::adding) {
            // Added to outputs of zero; a sum of zeros is +0 where the
            // replacing reference may hold -0.
            for (std::size_t i = 0; i < n; ++i) {
                // Looks like no change, but -0 equals 0 and is replaced by +0, while other values,
                // NaN included, pass through.
                out.left[i] = out.left[i] == 0.0f ? 0.0f : out.left[i];
                out.right[i] = out.right[i] == 0.0f ? 0.0f : out.right[i];
            }
        }
        // 4096 frames become 67 blocks of 61 and one of 9. The reference uses processReplacing
        // even when the other effect adds, so both take in the same number of frames.
        const Signal want = render(*reference, in, 61, r, "reference");
        at += n;
        expectFinite(r, out, what);
        Signal compared = want;
        if (entry == Entry::adding) {
            // The same treatment of zero for the reference, or the comparison by bits would fail
            // on the sign alone.
            for (std::size_t i = 0; i < n; ++i) {
                compared.left[i] = compared.left[i] == 0.0f ? 0.0f : compared.left[i];
                compared.right[i] = compared.right[i] == 0.0f ? 0.0f : compared.right[i];
            }
        }
        expectSame(r, out, compared, format("%s, %zu frames", what, n).c_str());
    };

    long long frames = 0;
    // Starts at 0, so an empty block is covered too. The sizes from 0 to 4096 add up to 8390656
    // frames.
    for (std::size_t n = 0; n <= 4096 && !r.failed(); ++n) {
        step(n, "block of every size", Entry::replacing);
        frames += static_cast<long long>(n);
        watchdog.beat(static_cast<long long>(n));
    }
    // Sizes next to 64 and at the upper end; repeating every size in this mode is not attempted.
    for (std::size_t n : {1u, 2u, 3u, 63u, 64u, 65u, 4095u, 4096u}) {
        step(n, "adding block", Entry::adding);
        frames += static_cast<long long>(n);
    }
    // Hosts that go past the size they announced.
    for (VstInt32 announced : {1, 64, 512, 4096}) {
        // Sent to both, so that the twins have the same history of requests and differ only in
        // their blocks.
        effect->dispatch(effSetBlockSize, 0, announced);
        reference->dispatch(effSetBlockSize, 0, announced);
        // An effect that keeps buffers of the announced size must split the block: after 4096
        // comes one of 8192 frames.
        step(static_cast<std::size_t>(announced) * 2, "twice the announced size", Entry::replacing);
        frames += announced * 2;
    }
    // A count of zero or below processes nothing and leaves every buffer as
    // it was; the stream then goes on as if the call had not been made.
    for (VstInt32 count : {0, -1, -64, -4096, INT_MIN}) {
        // The buffers hold 16 frames although none may be touched, so a write at their start shows
        // in the contents and one before it in the guard. INT_MIN is in the list because it has no
        // positive counterpart: an effect that negates the count gets no usable number.
        Channel inL(16), inR(16), outL(16), outR(16);
        for (std::size_t i = 0; i < 16; ++i) {
            inL.data()[i] = inR.data()[i] = 0.5f;
            outL.data()[i] = outR.data()[i] = 7.0f;
        }
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        // The reference gets no such calls. If they moved the state of this effect, the step after
        // the loop would find the two apart.
        effect->processReplacing(inputs, outputs, count);
        effect->process(inputs, outputs, count);
        bool untouched =
            inL.guardsIntact() && inR.guardsIntact() && outL.guardsIntact() && outR.guardsIntact();
        for (std::size_t i = 0; i < 16; ++i) {
            // Equality by value is enough here, as 0.5 and 7 have one representation each.
            untouched = untouched && inL.data()[i] == 0.5f && inR.data()[i] == 0.5f &&
                        outL.data()[i] == 7.0f && outR.data()[i] == 7.0f;
        }
        if (!untouched) {
            r.fail(format("a block of %d frames changed a buffer", count));
        }
    }
    step(4096, "after blocks of zero and negative counts", Entry::replacing);
    frames += 4096;
    r.figures(
        format("every block size 0 to 4096, adding blocks, twice the announced 1, 64, 512 and "
               "4096, counts 0 to INT_MIN: %lld frames compared bit for bit",
               frames));
}

// ---------------------------------------------------------------------------
// host-fpu: hosts run their audio threads with the SSE unit set to flush
// denormal results to zero and to read denormal operands as zero (Ardour
// does by default). The effect computes in x87 extended precision and must
// give the same bits whatever the SSE settings of the calling thread.

#ifdef VALIDATE_HAS_MXCSR
constexpr unsigned kFlushToZero = 0x8000u;
// Bit 6 of the control word; flush-to-zero is bit 15.
constexpr unsigned kDenormalsAreZero = 0x0040u;

// Sets the calling thread's SSE control word for as long as it lives.
class SseSettings {
public:
    // Adds bits to the present settings and leaves rounding and exception masks alone; with 0 the
    // word stays as it was.
    explicit SseSettings(unsigned bits) : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | bits); }
    // Puts back the saved word, so nested or later work on this thread is not affected.
    ~SseSettings() { _mm_setcsr(saved_); }
    // A copy would restore the saved word a second time, at a moment of its own.
    SseSettings(const SseSettings&) = delete;
    SseSettings& operator=(const SseSettings&) = delete;

private:
    unsigned saved_;
};
#endif

void checkHostFpu(const Context& c) {
    // Renders one long signal under several settings with the default control word and again under
    // three others, and compares the results bit for bit. The signal has 30000 + 60000 + 44100 =
    // 134100 frames.
    Report& r = c.report;
#ifdef VALIDATE_HAS_MXCSR
    Rng rng(c.options.seed ^ 0x31u);
    // The programme, then a tone with noise whose level sweeps from -60 dB
    // to +6 dB, so that every level meets every threshold.
    Signal in = programme(c.options.seed, 30000, 120000);
    for (std::size_t i = 0; i < 60000; ++i) {
        // The level in dB rises evenly with i: 0.001 at the start, -27 dB at frame 30000 and just
        // under +6 dB, about 2.0, at the end.
        const double level =
            std::pow(10.0, (-60.0 + 66.0 * static_cast<double>(i) / 60000.0) / 20.0);
        for (int ch = 0; ch < 2; ++ch) {
            // The two channels get tones of 0.031 and 0.048 radians per frame, so they differ.
            const double tone = std::sin(static_cast<double>(i) * (0.031 + 0.017 * ch));
            const double v = level * (0.6 * tone + 0.4 * rng.bipolar());
            (ch == 0 ? in.left : in.right).push_back(static_cast<float>(v));
        }
    }
    // Then the Ardour check's test signal, its levels changing ten times a second.
    static constexpr double kLevels[] = {0.05, 0.8, 0.3, 1.0, 0.01, 0.5, 0.0};
    for (long long t = 0; t < 44100; ++t) {
        for (int ch = 1; ch <= 2; ++ch) {
            // 4410 frames are a tenth of a second at 44100 Hz. Ten such steps go through the seven
            // levels once and then through the first three again.
            const double level = kLevels[(t / 4410) % 7];
            // An integer formula instead of Rng. The product stays below 5e13 and so fits 64 bits;
            // the remainder, 0 to 65535, is scaled to the range from -1 up to just below 1.
            const double noise =
                static_cast<double>((t * 1103515245 + 12345 + ch * 7919) % 65536) / 32768.0 - 1.0;
            const double tone = std::sin(static_cast<double>(t) * (0.031 + 0.017 * ch));
            (ch == 1 ? in.left : in.right)
                .push_back(static_cast<float>(level * (0.6 * tone + 0.4 * noise)));
        }
    }
    // Made only to learn how many programs and parameters there are.
    const EffectPtr probe = make(c);
    const VstInt32 programs = probe->record()->numPrograms;
    const VstInt32 params = probe->record()->numParams;
    struct Setting {
        VstInt32 program;
        std::vector<float> values; // empty: the program's own
    };
    std::vector<Setting> settings;
    for (VstInt32 p = 0; p < programs; ++p) {
        settings.push_back({p, {}});
    }
    // Hard knee, full ratio: the settings Ardour's render check uses.
    if (params == 6) {
        // The six values belong to one particular parameter layout, hence the test of the count.
        settings.push_back({0, {0.25f, 1.0f, 0.0f, 0.5f, 0.75f, 0.125f}});
    }
    for (int k = 0; k < 16; ++k) {
        std::vector<float> values(static_cast<std::size_t>(params));
        for (float& v : values) {
            // A quarter of the values sit exactly at 0 or 1, the ends where special cases are
            // likely.
            v = rng.oneIn(4) ? static_cast<float>(rng.range(0, 1)) : rng.unit();
        }
        settings.push_back({0, values});
    }
    const struct {
        const char* name;
        unsigned bits;
    } modes[] = {{"flush to zero", kFlushToZero},
                 {"denormals are zero", kDenormalsAreZero},
                 {"both", kFlushToZero | kDenormalsAreZero}};
    // One complete render with a new effect, so that runs differ in the control word alone.
    auto run = [&](const Setting& setting, unsigned bits) {
        const EffectPtr e = make(c);
        // The program is chosen first; setParams then overrides its values, or leaves them when
        // the list is empty.
        e->dispatch(effSetProgram, 0, setting.program);
        setParams(*e, setting.values);
        e->start(44100.0f, 1024);
        // Made after start and gone when the lambda returns. The changed word covers the render
        // and does not leak into the comparison.
        const SseSettings sse(bits);
        return render(*e, in, 1024, r, "host SSE settings");
    };
    int renders = 0;
    for (const Setting& setting : settings) {
        // Computed once per setting and compared with all three modes. Bits of 0 leave the
        // thread's settings as they are.
        const Signal plain = run(setting, 0);
        for (const auto& mode : modes) {
            std::string what = format("program %d", setting.program);
            for (float v : setting.values) {
                // Nine digits per value, so that a failing setting can be entered again exactly.
                what += format(" %.9g", static_cast<double>(v));
            }
            what += format(", SSE %s against the default settings", mode.name);
            expectSame(r, run(setting, mode.bits), plain, what.c_str());
            ++renders;
        }
        // Stops between settings; the three modes of a failing one are still all reported.
        if (r.failed()) {
            break;
        }
    }
    r.figures(format("%d renders of %zu frames under flush-to-zero, denormals-are-zero and both",
                     renders, in.frames()));
#else
    r.figures("no SSE unit on this target");
#endif
}

// ---------------------------------------------------------------------------
// in-place: the same buffers as inputs and outputs, crossed channels, a
// mono input, and process adding to what the outputs held.

void checkInPlace(const Context& c) {
    Report& r = c.report;
    const std::size_t n = 4096;
    const Signal in = programme(c.options.seed, n, 20000);
    // Each variant starts from a new effect, because want was also made from the initial state. A
    // reused effect would carry its history in and differ for that reason alone.
    auto fresh = [&] {
        EffectPtr e = make(c);
        e->start(44100.0f, static_cast<VstInt32>(n));
        return e;
    };
    // The yardstick for most cases below: separate buffers and one block of 4096 frames.
    const Signal want = processBlock(*fresh(), in, r, "out of place");

    {
        Signal buffer = in;
        // One pointer array serves as inputs and as outputs, so each result is written over the
        // sample it came from.
        float* io[2] = {buffer.left.data(), buffer.right.data()};
        fresh()->processReplacing(io, io, static_cast<VstInt32>(n));
        expectSame(r, buffer, want, "in place");
    }
    {
        Signal buffer = in;
        float* inputs[2] = {buffer.left.data(), buffer.right.data()};
        // The left result goes where the right input lies. An effect that writes left before it
        // has read right for the same frame would take its own output for input.
        float* outputs[2] = {buffer.right.data(), buffer.left.data()};
        fresh()->processReplacing(inputs, outputs, static_cast<VstInt32>(n));
        Signal got(n);
        // Swaps the sides back, since the left result was written into the right buffer.
        got.left = buffer.right;
        got.right = buffer.left;
        expectSame(r, got, want, "in place with crossed channels");
    }
    {
        Signal mono = in;
        mono.right = mono.left;
        // A reference of its own, as the right channel differs from the one behind want. Here the
        // two inputs are equal in content but separate in memory.
        const Signal monoWant = processBlock(*fresh(), mono, r, "mono out of place");
        Channel shared(n), outL(n), outR(n);
        std::copy(mono.left.begin(), mono.left.end(), shared.data());
        // Both pointers name the same samples, the way a host may feed a mono track.
        float* inputs[2] = {shared.data(), shared.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        fresh()->processReplacing(inputs, outputs, static_cast<VstInt32>(n));
        Signal got(n);
        std::copy(outL.data(), outL.data() + n, got.left.begin());
        std::copy(outR.data(), outR.data() + n, got.right.begin());
        expectSame(r, got, monoWant, "one input buffer for both channels");
    }
    {
        // process adds its result to the outputs; one single-precision sum.
        Rng rng(c.options.seed ^ 0x11u);
        Signal initial(n), sum(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Between 0 and 2, so the outputs hold something to add to; results written over them
            // would not match the sum.
            initial.left[i] = 1.0f + rng.bipolar();
            initial.right[i] = 1.0f + rng.bipolar();
            // 1.25 held in the output and a result of 0.5 must leave 1.75. The sum is stored as a
            // float, so it is rounded as one addition in single precision would be.
            sum.left[i] = initial.left[i] + want.left[i];
            sum.right[i] = initial.right[i] + want.right[i];
        }
        expectSame(r, processBlock(*fresh(), in, r, "adding", Entry::adding, &initial), sum,
                   "process adding to the outputs");
        Signal buffer = in;
        float* io[2] = {buffer.left.data(), buffer.right.data()};
        // The outputs hold the input when the call begins, so the result is added to it: an input
        // of 0.5 with a result of 0.25 ends as 0.75.
        fresh()->process(io, io, static_cast<VstInt32>(n));
        Signal inPlaceSum(n);
        for (std::size_t i = 0; i < n; ++i) {
            inPlaceSum.left[i] = in.left[i] + want.left[i];
            inPlaceSum.right[i] = in.right[i] + want.right[i];
        }
        expectSame(r, buffer, inPlaceSum, "process in place");
    }
    r.figures("in place, crossed, mono input, adding out of place and in place: 4096 frames each");
}

// ---------------------------------------------------------------------------
// signals: silence, DC, full scale, hot, denormal and tiny inputs under
// every program, and NaN and infinities in the middle of a signal.

void checkSignals(const Context& c) {
    Report& r = c.report;
    const std::size_t n = 8192;
    // sample gets the frame, the channel and a generator, and answers one sample. A kind without
    // chance in it ignores the generator.
    struct Kind {
        const char* name;
        std::function<float(std::size_t, int, Rng&)> sample;
    };
    // The smallest positive normal float; the next constant is the smallest float above zero.
    const float tinyNormal = std::numeric_limits<float>::min();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<Kind> kinds = {
        {"silence", [](std::size_t, int, Rng&) { return 0.0f; }},
        {"negative zero", [](std::size_t, int, Rng&) { return -0.0f; }},
        {"DC +0.5", [](std::size_t, int, Rng&) { return 0.5f; }},
        {"DC -1", [](std::size_t, int, Rng&) { return -1.0f; }},
        {"full-scale square", [](std::size_t i, int, Rng&) { return (i / 50) % 2 ? 1.0f : -1.0f; }},
        {"full-scale sine",
         [](std::size_t i, int ch, Rng&) {
             // 0.142 radians per frame is about 997 Hz at 44100 Hz. The channel number shifts the
             // phase, so the right side runs one radian ahead.
             return static_cast<float>(std::sin(0.142 * static_cast<double>(i) + ch));
         }},
        {"full-scale noise", [](std::size_t, int, Rng& rng) { return rng.bipolar(); }},
        {"+60 dB noise", [](std::size_t, int, Rng& rng) { return 1000.0f * rng.bipolar(); }},
        {"left only", [](std::size_t, int ch, Rng& rng) { return ch == 0 ? rng.bipolar() : 0.0f; }},
        {"denormals",
         [denormal](std::size_t, int, Rng& rng) {
             // Up to 1000 times the smallest step in either direction, still far inside the
             // denormal range.
             return denormal * static_cast<float>(rng.range(-1000, 1000));
         }},
        {"smallest normals",
         [tinyNormal](std::size_t i, int, Rng&) { return i % 2 ? tinyNormal : -tinyNormal; }},
        {"loud then denormal decay",
         [denormal](std::size_t i, int, Rng& rng) { return i < 2000 ? rng.bipolar() : denormal; }},
    };
    int runs = 0;
    const EffectPtr probe = make(c);
    const VstInt32 programs = probe->record()->numPrograms;
    for (VstInt32 p = 0; p < programs; ++p) {
        for (const Kind& kind : kinds) {
            // Seeded by program, not by kind: a failure does not depend on which kinds ran before
            // it.
            Rng rng(c.options.seed + static_cast<std::uint64_t>(p));
            Signal in(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Left is drawn before right from one generator; changing the order changes the
                // noise.
                in.left[i] = kind.sample(i, 0, rng);
                in.right[i] = kind.sample(i, 1, rng);
            }
            const EffectPtr effect = make(c);
            // The program is set before start, so the effect begins to run with it.
            effect->dispatch(effSetProgram, 0, p);
            effect->start(44100.0f, 512);
            const std::string what = format("%s, program %d", kind.name, p);
            const Signal out = render(*effect, in, 512, r, what.c_str());
            expectFinite(r, out, what.c_str());
            // Compares the name given in the table; a kind renamed there has to be renamed here,
            // or its test for silence no longer runs.
            if (std::string(kind.name) == "silence" || std::string(kind.name) == "negative zero") {
                for (std::size_t i = 0; i < n; ++i) {
                    // Both signs of zero pass.
                    if (out.left[i] != 0.0f || out.right[i] != 0.0f) {
                        r.fail(what + format(": frame %zu is not silent", i));
                        break;
                    }
                }
            }
            ++runs;
        }
    }

    // Single bad samples: only their own frame may carry them; every frame
    // with finite input is finite again.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One channel alone, both together, and two bad frames in a row, 5000 and 5001. The frame
    // numbers have to stay below n.
    const struct {
        std::size_t frame;
        float left, right;
    } bad[] = {{1000, nan, 0.25f}, {2000, 0.25f, inf}, {3000, -inf, -inf},
               {4000, nan, nan},   {5000, nan, inf},   {5001, -inf, nan}};
    for (VstInt32 p = 0; p < programs; ++p) {
        Signal in = programme(c.options.seed, n, 40000);
        // Marks the frames whose output is not examined.
        std::vector<bool> poisoned(n, false);
        for (const auto& b : bad) {
            in.left[b.frame] = b.left;
            in.right[b.frame] = b.right;
            poisoned[b.frame] = true;
        }
        const EffectPtr effect = make(c);
        effect->dispatch(effSetProgram, 0, p);
        effect->start(44100.0f, 512);
        const Signal out = render(*effect, in, 512, r, "NaN and infinities");
        // A filter or envelope that took in a NaN would pass it on for good, so the first frame
        // after a bad one is the telling place.
        for (std::size_t i = 0; i < n; ++i) {
            if (!poisoned[i] && (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i]))) {
                r.fail(format("program %d: frame %zu with finite input is not finite after a NaN "
                              "or infinite input",
                              p, i));
                break;
            }
        }
        ++runs;
    }
    r.figures(format("%zu kinds of input under each of %d programs and NaN/infinity injection: "
                     "%d runs of %zu frames",
                     kinds.size(), programs, runs, n));
}

// ---------------------------------------------------------------------------
// parameters: every parameter at 0, 1 and random values, values outside
// 0..1, indices outside the range, and audio at every corner.

void checkParameters(const Context& c) {
    Report& r = c.report;
    Rng rng(c.options.seed ^ 0x13u);
    const EffectPtr effect = make(c);
    const VstInt32 count = effect->record()->numParams;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    int settings = 0;

    for (VstInt32 i = 0; i < count; ++i) {
        // Values within the range, which must read back with the same bits: negative zero, the
        // smallest denormal and the last float before 1 are among them.
        std::vector<float> values = {0.0f,
                                     1.0f,
                                     0.5f,
                                     -0.0f,
                                     std::numeric_limits<float>::denorm_min(),
                                     std::nextafter(1.0f, 0.0f)};
        for (int k = 0; k < 16; ++k) {
            values.push_back(rng.unit());
        }
        for (float v : values) {
            // The state before and after each call is compared, so that a change to a neighbouring
            // parameter is found too.
            const std::vector<float> before = getParams(*effect);
            effect->setParameter(i, v);
            ++settings;
            const std::vector<float> after = getParams(*effect);
            // By bits, so -0 may not turn into +0 here.
            if (!sameBits(after[static_cast<std::size_t>(i)], v)) {
                r.fail(format("parameter %d set to %.9g reads %.9g", i, static_cast<double>(v),
                              static_cast<double>(after[static_cast<std::size_t>(i)])));
            }
            for (VstInt32 j = 0; j < count; ++j) {
                if (j != i && !sameBits(after[static_cast<std::size_t>(j)],
                                        before[static_cast<std::size_t>(j)])) {
                    r.fail(format("setting parameter %d changed parameter %d", i, j));
                }
            }
        }
        // Values outside the range, where the stored value has to be brought inside.
        for (float v : {-1.0f, 2.0f, 1e30f, -1e30f, nan, inf, -inf,
                        -std::numeric_limits<float>::denorm_min()}) {
            effect->setParameter(i, v);
            ++settings;
            const float got = effect->getParameter(i);
            // Above 1 must read exactly 1, below 0 must read 0 of either sign. For NaN both later
            // tests are false, so any value within 0..1 is accepted; the negated first test also
            // catches an answer that is NaN itself.
            if (!(got >= 0.0f && got <= 1.0f) || (v > 1.0f && got != 1.0f) ||
                (v < 0.0f && got != 0.0f)) {
                r.fail(format("parameter %d given %g reads %g, not within 0..1", i,
                              static_cast<double>(v), static_cast<double>(got)));
            }
        }
    }

    // Indices outside the range change nothing and answer sensibly.
    const VstInt32 outside[] = {-1, -2, count, count + 1, 1000, INT_MIN, INT_MAX};
    // All parameters hold 0.25, so a stray write of 0.75 is certain to show.
    setParams(*effect, std::vector<float>(static_cast<std::size_t>(count), 0.25f));
    for (VstInt32 index : outside) {
        const std::vector<float> before = getParams(*effect);
        effect->setParameter(index, 0.75f);
        if (getParams(*effect) != before) {
            r.fail(format("setParameter with index %d changed a parameter", index));
        }
        // There is no agreed answer for such an index, but it must lie within 0..1, as a host may
        // show it or feed it back.
        const float got = effect->getParameter(index);
        if (!(got >= 0.0f && got <= 1.0f)) {
            r.fail(
                format("getParameter with index %d answers %g", index, static_cast<double>(got)));
        }
        effect->dispatch(effCanBeAutomated, index);
        char text[] = "0.5";
        effect->dispatch(effString2Parameter, index, 0, text);
        if (getParams(*effect) != before && index >= 0 && index < count) {
            r.fail("string-to-parameter changed a parameter outside the range");
        }
    }

    // Audio at each corner of the parameter space and at random points, with
    // automation between blocks.
    int corners = 0;
    const Signal in = programme(c.options.seed, 4096, 60000);
    // Bit i of the mask puts parameter i at 1. Six parameters give 64 corners; beyond twelve
    // parameters the rest stay at 0, which caps the loop at 4096 effects.
    for (std::uint32_t mask = 0; mask < (1u << std::min<VstInt32>(count, 12)); ++mask) {
        const EffectPtr e = make(c);
        std::vector<float> values(static_cast<std::size_t>(count));
        for (VstInt32 i = 0; i < count; ++i) {
            // Mask 5, binary 101, sets parameters 0 and 2 to 1 and the others to 0.
            values[static_cast<std::size_t>(i)] = (mask >> i) & 1u ? 1.0f : 0.0f;
        }
        setParams(*e, values);
        e->start(44100.0f, 512);
        expectFinite(r, render(*e, in, 512, r, "corner"), format("corner 0x%X", mask).c_str());
        ++corners;
    }
    // One effect for all 2000 blocks, so that changes pile up on a state that is never reset.
    const EffectPtr automated = make(c);
    automated->start(44100.0f, 32);
    for (int block = 0; block < 2000; ++block) {
        for (VstInt32 i = 0; i < count; ++i) {
            // Each parameter has one chance in three per block; one change in eight jumps to an
            // end of the range.
            if (rng.oneIn(3)) {
                automated->setParameter(i, rng.oneIn(8) ? static_cast<float>(rng.range(0, 1))
                                                        : rng.unit());
                ++settings;
            }
        }
        const Signal out = processBlock(
            *automated, programme(c.options.seed, 32, 70000 + 32u * static_cast<unsigned>(block)),
            r, "automated");
        expectFinite(r, out, "automation between blocks");
        if (r.failed()) {
            break;
        }
    }
    r.figures(format("%d settings, %zu outside indices, %d corners, 2000 automated blocks",
                     settings, sizeof outside / sizeof outside[0], corners));
}

// ---------------------------------------------------------------------------
// texts: every text request within its length, zero-terminated, nothing
// written beyond, at every parameter value the editor's knobs can take and
// at the awkward ones in between.

void checkTexts(const Context& c) {
    Report& r = c.report;
    const EffectPtr effect = make(c);
    int texts = 0;
    // Asks, judges and counts in one step. The limit counts the zero.
    auto expect = [&](VstInt32 opcode, VstInt32 index, std::size_t limit, const std::string& what,
                      bool mayStayUntouched = false) {
        ++texts;
        return expectText(r, askText(*effect, opcode, index), limit, what, mayStayUntouched);
    };
    expect(effGetEffectName, 0, kEffectNameBytes, "effect name");
    expect(effGetVendorString, 0, kVendorBytes, "vendor");
    expect(effGetProductString, 0, kVendorBytes, "product");
    // An effect without an error text or a shell may leave the buffer alone, hence the last
    // argument.
    expect(effGetErrorText, 0, kAnyTextBytes, "error text", true);
    expect(effShellGetNextPlugin, 0, kAnyTextBytes, "shell plug-in name", true);

    const VstInt32 count = effect->record()->numParams;
    Rng rng(c.options.seed ^ 0x17u);
    std::vector<float> values;
    // Every whole percent, 0 to 100.
    for (int k = 0; k <= 100; ++k) {
        values.push_back(static_cast<float>(k) / 100.0f);
    }
    for (int k = 0; k < 200; ++k) {
        values.push_back(rng.unit());
    }
    // Numbers that tempt a display to switch to exponents or to round into one more digit, such as
    // 0.995 and 0.999999. With the two loops above this makes 312 values.
    for (float v : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                    std::nextafter(1.0f, 0.0f), 1e-7f, 2.5e-6f, 0.999999f, 0.99999f, 0.990001f,
                    0.005f, 0.995f, 0.985f}) {
        values.push_back(v);
    }
    for (VstInt32 i = 0; i < count; ++i) {
        expect(effGetParamName, i, kParamNameBytes, format("name of parameter %d", i));
        expect(effGetParamLabel, i, kParamLabelBytes, format("label of parameter %d", i));
        for (float v : values) {
            effect->setParameter(i, v);
            // One bad display ends the loop for this parameter, so that the short list of failures
            // has room for the others.
            if (!expect(effGetParamDisplay, i, kParamDisplayBytes,
                        format("display of parameter %d at %.9g", i, static_cast<double>(v)))) {
                break;
            }
        }
    }
    // An index outside the range may be ignored, but if something is written it is held to the
    // same limits.
    for (VstInt32 index : {-1, -1000, INT_MIN, count, count + 1, 1000, INT_MAX}) {
        const std::string at = format(" at index %d", index);
        expect(effGetParamName, index, kParamNameBytes, "parameter name" + at, true);
        expect(effGetParamLabel, index, kParamLabelBytes, "parameter label" + at, true);
        expect(effGetParamDisplay, index, kParamDisplayBytes, "parameter display" + at, true);
    }
    for (VstInt32 p = 0; p < effect->record()->numPrograms; ++p) {
        expect(effGetProgramNameIndexed, p, kProgramNameBytes, format("name of program %d", p));
    }
    expect(effGetProgramName, 0, kProgramNameBytes, "current program name");

    // Pins: the label within its member, and nothing written outside the record.
    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        // Inputs and outputs have counts of their own in the record.
        const VstInt32 pins = opcode == effGetInputProperties ? effect->record()->numInputs
                                                              : effect->record()->numOutputs;
        for (VstInt32 index : {0, 1, 2, 1000, -1, INT_MIN, INT_MAX}) {
            // The record and 64 bytes behind it, filled with a known byte, so that an overrun
            // lands in memory owned here.
            unsigned char block[sizeof(VstPinProperties) + 64];
            std::memset(block, kFill, sizeof block);
            const VstIntPtr answer = effect->dispatch(opcode, index, 0, block);
            ++texts;
            const std::string what = format("pin %d of opcode %d", index, opcode);
            // Looks only behind the record and applies to every index, valid or not.
            for (std::size_t i = sizeof(VstPinProperties); i < sizeof block; ++i) {
                if (block[i] != kFill) {
                    r.fail(what + ": written beyond the record");
                    break;
                }
            }
            if (index >= 0 && index < pins) {
                VstPinProperties pin;
                // Copied into a real record, as the byte array need not be aligned for one.
                std::memcpy(&pin, block, sizeof pin);
                // The search for a zero stays within the label's 64 bytes, so an unterminated
                // label is not read past its end.
                if (answer != 1 || std::memchr(pin.label, 0, kPinLabelBytes) == nullptr ||
                    !(pin.flags & kVstPinIsActive)) {
                    r.fail(what + ": no active pin with a terminated label");
                }
            } else if (index >= pins && answer != 0) {
                r.fail(what + ": a pin beyond the count answered");
            }
        }
    }
    r.figures(format("%d text requests, %zu values per parameter", texts, values.size()));
}

// ---------------------------------------------------------------------------
// programs: all of them set, renamed and read back, their values kept
// apart, and numbers outside the range ignored.

void checkPrograms(const Context& c) {
    Report& r = c.report;
    const EffectPtr effect = make(c);
    const VstInt32 programs = effect->record()->numPrograms;
    const VstInt32 params = effect->record()->numParams;
    if (effect->dispatch(effGetProgram) != 0) {
        r.fail("a new effect's program is not 0");
    }
    // What was set in each program, for the second pass to compare with.
    std::vector<std::vector<float>> chosen(static_cast<std::size_t>(programs));
    Rng rng(c.options.seed ^ 0x19u);
    // The first pass gives each program a name and values of its own and tests them at once.
    // Whether they last is tested further down, when all the others have been written.
    for (VstInt32 p = 0; p < programs; ++p) {
        // The begin and end requests frame the change, as a host may send them; the new program
        // must be current afterwards.
        effect->dispatch(effBeginSetProgram);
        effect->dispatch(effSetProgram, 0, p);
        effect->dispatch(effEndSetProgram);
        if (effect->dispatch(effGetProgram) != p) {
            r.fail(format("program %d set, %ld read", p,
                          static_cast<long>(effect->dispatch(effGetProgram))));
        }
        const Text current = askText(*effect, effGetProgramName);
        const Text indexed = askText(*effect, effGetProgramNameIndexed, p);
        // Read before the renaming, so this compares two ways to get the name the program came
        // with.
        if (current.value != indexed.value || indexed.answer != 1) {
            r.fail(format("program %d: name \"%s\" against indexed \"%s\"", p,
                          current.value.c_str(), indexed.value.c_str()));
        }
        char name[64];
        // "Validated program 07" has 20 characters and fits the usual 24 bytes with its zero.
        std::snprintf(name, sizeof name, "Validated program %02d", p);
        effect->dispatch(effSetProgramName, 0, 0, name);
        std::vector<float> values(static_cast<std::size_t>(params));
        for (float& v : values) {
            v = rng.unit();
        }
        setParams(*effect, values);
        chosen[static_cast<std::size_t>(p)] = values;
        if (askText(*effect, effGetProgramName).value != name) {
            r.fail(format("program %d renamed, reads \"%s\"", p,
                          askText(*effect, effGetProgramName).value.c_str()));
        }
    }
    for (VstInt32 category : {0, 1, -1, 7}) {
        for (VstInt32 p = 0; p < programs; ++p) {
            // Builds the same names as the first pass; the two formats have to stay alike.
            char name[64];
            std::snprintf(name, sizeof name, "Validated program %02d", p);
            // The category travels as the value of the request. The names must not depend on it.
            const Text t = askText(*effect, effGetProgramNameIndexed, p, category);
            if (t.value != name || t.answer != 1) {
                r.fail(format("program %d, category %d: indexed name \"%s\"", p, category,
                              t.value.c_str()));
            }
        }
    }
    // Backwards, so the programs are visited in another order than they were written. Comparing
    // with == is enough, as the values are plain numbers from 0 to just below 1.
    for (VstInt32 p = programs - 1; p >= 0; --p) {
        effect->dispatch(effSetProgram, 0, p);
        if (getParams(*effect) != chosen[static_cast<std::size_t>(p)]) {
            r.fail(format("program %d did not keep its values", p));
        }
    }
    // Numbers outside the range: nothing changes, nothing is written.
    std::vector<VstIntPtr> outside = {-1, programs, programs + 1, 1000, INT_MIN, INT_MAX};
    if (sizeof(VstIntPtr) == 8) {
        // 2^32 has 32 zero bits at the bottom. An effect that cuts the number to 32 bits would
        // take it for program 0, a valid one, and change.
        outside.push_back(static_cast<VstIntPtr>(static_cast<long long>(1) << 32));
        outside.push_back(-static_cast<VstIntPtr>(static_cast<long long>(1) << 32));
    }
    // Needs at least four programs. Being on 3 and not on 0 is what makes a number cut down to 0
    // visible.
    effect->dispatch(effSetProgram, 0, 3);
    const std::vector<float> held = getParams(*effect);
    for (VstIntPtr value : outside) {
        effect->dispatch(effSetProgram, 0, value);
        if (effect->dispatch(effGetProgram) != 3 || getParams(*effect) != held) {
            r.fail(
                format("program number %lld changed the program", static_cast<long long>(value)));
        }
        if (value < INT_MIN || value > INT_MAX) {
            continue; // the index of a request is 32 bits wide
        }
        // The indexed request must refuse as well: answer 0 and leave the buffer as it was.
        const Text t = askText(*effect, effGetProgramNameIndexed, static_cast<VstInt32>(value));
        if (t.answer != 0 || !t.untouched) {
            r.fail(format("indexed name of program %lld: answered %ld, %s",
                          static_cast<long long>(value), static_cast<long>(t.answer),
                          t.untouched ? "buffer untouched" : "buffer written"));
        }
    }
    // Names: empty, exactly the host's 23 characters, longer than any buffer.
    const std::string names[] = {"", std::string(23, 'n'), std::string(51, 'x'),
                                 std::string(60, 'y') + "tail", std::string(300, 'z')};
    for (const std::string& name : names) {
        // A writable copy with its own zero at the end, since the request takes a pointer that is
        // not const.
        std::vector<char> text(name.begin(), name.end());
        text.push_back('\0');
        effect->dispatch(effSetProgramName, 0, 0, text.data());
        const Text t = askText(*effect, effGetProgramName);
        // Names of up to 23 characters must fit 24 bytes; longer ones may come back with up to 51
        // characters, as the host chose them itself.
        const std::size_t limit =
            name.size() < kProgramNameBytes ? kProgramNameBytes : kStoredNameBytes;
        expectText(r, t, limit, format("program name set with %zu characters", name.size()));
        // What comes back must be the beginning of what was set: 300 characters may return as
        // their first 51. A name that fits the usual buffer has to return whole.
        if (name.compare(0, t.value.size(), t.value) != 0 ||
            (name.size() < kProgramNameBytes && t.value != name)) {
            r.fail(format("program named with %zu characters reads \"%s\"", name.size(),
                          t.value.c_str()));
        }
    }
    r.figures(
        format("%d programs set, renamed and read back under 4 categories, %zu numbers outside",
               programs, outside.size()));
}

// ---------------------------------------------------------------------------
// instances: many effects at once keep apart, also on threads of their own,
// and a long run of effects created and closed.

void checkInstances(const Context& c) {
    Report& r = c.report;
    // 64 effects, each given 16 blocks of 256 frames, 4096 in all.
    constexpr int kAtOnce = 64;
    constexpr std::size_t kBlock = 256;
    constexpr int kBlocks = 16;
    const Signal in = programme(c.options.seed, kBlock * kBlocks, 80000);

    // What a lone effect with program p and Threshold t makes of the signal.
    auto setUp = [](const host::Effect& e, int k) {
        // Gives effect k its own mix: number 40 gets parameter 0 at 40 / 64 = 0.625, and its
        // program is the remainder of k by the number of programs. State shared between effects
        // would thus change the sound.
        e.dispatch(effSetProgram, 0, k % e.record()->numPrograms);
        e.setParameter(0, static_cast<float>(k) / kAtOnce);
        e.start(44100.0f, static_cast<VstInt32>(kBlock));
    };
    // Renders the same settings with no other processing between its blocks, as the yardstick for
    // the crowded and the threaded runs.
    auto lone = [&](int k) {
        const EffectPtr e = make(c);
        setUp(*e, k);
        return render(*e, in, kBlock, r, "lone effect");
    };

    std::vector<EffectPtr> effects;
    for (int k = 0; k < kAtOnce; ++k) {
        effects.push_back(make(c));
        setUp(*effects.back(), k);
    }
    std::vector<Signal> outs(kAtOnce);
    // Blocks outside, effects inside: each effect is interrupted by the 63 others between two of
    // its blocks, where shared state would be overwritten.
    for (int b = 0; b < kBlocks; ++b) {
        Signal part(kBlock);
        std::copy_n(in.left.begin() + b * static_cast<std::ptrdiff_t>(kBlock), kBlock,
                    part.left.begin());
        std::copy_n(in.right.begin() + b * static_cast<std::ptrdiff_t>(kBlock), kBlock,
                    part.right.begin());
        for (int k = 0; k < kAtOnce; ++k) {
            const Signal o =
                processBlock(*effects[static_cast<std::size_t>(k)], part, r, "one of many");
            // Collects the blocks of each effect separately, to be compared as one signal.
            outs[static_cast<std::size_t>(k)].left.insert(
                outs[static_cast<std::size_t>(k)].left.end(), o.left.begin(), o.left.end());
            outs[static_cast<std::size_t>(k)].right.insert(
                outs[static_cast<std::size_t>(k)].right.end(), o.right.begin(), o.right.end());
        }
    }
    for (int k = 0; k < kAtOnce; ++k) {
        expectSame(r, outs[static_cast<std::size_t>(k)], lone(k),
                   format("effect %d of %d at once", k, kAtOnce).c_str());
    }
    // Closed in an order other than that of their making.
    for (std::size_t k = 0; k < effects.size(); k += 2) {
        // The even ones go first; the clear after the loop closes the rest.
        effects[k].reset();
    }
    effects.clear();

    // Effects share nothing, so each may run on a thread of its own.
    constexpr int kThreads = 8;
    // Sized before the threads start and not resized after. Each thread writes to its own element,
    // so no lock is needed.
    std::vector<Signal> threaded(kThreads);
    std::vector<std::string> errors(kThreads);
    {
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k) {
            threads.emplace_back([&, k] {
                // An exception that leaves a thread's function would end the process, so it is
                // turned into text here.
                try {
                    // A local Outcome and Report, because the shared one may not be used from
                    // several threads at once.
                    Outcome local;
                    Report localReport(local);
                    const EffectPtr e = make(c);
                    // Numbers 0, 5, 10 up to 35, which the comparison below has to repeat.
                    setUp(*e, k * 5);
                    threaded[static_cast<std::size_t>(k)] =
                        render(*e, in, kBlock, localReport, "threaded");
                    if (!local.passed) {
                        // Keeps the first failure only; it is reported after the join.
                        errors[static_cast<std::size_t>(k)] = local.failures.front();
                    }
                } catch (const std::exception& error) {
                    errors[static_cast<std::size_t>(k)] = error.what();
                }
            });
        }
        // After the joins the results may be read without further synchronisation.
        for (std::thread& t : threads) {
            t.join();
        }
    }
    for (int k = 0; k < kThreads; ++k) {
        if (!errors[static_cast<std::size_t>(k)].empty()) {
            r.fail(format("thread %d: %s", k, errors[static_cast<std::size_t>(k)].c_str()));
        }
        expectSame(r, threaded[static_cast<std::size_t>(k)], lone(k * 5),
                   format("effect on thread %d", k).c_str());
    }

    // A long life of a host: effects made and closed one after another.
    const Signal block = programme(c.options.seed, kBlock);
    for (int k = 0; k < c.options.instances; ++k) {
        const EffectPtr e = make(c);
        e->start(44100.0f, static_cast<VstInt32>(kBlock));
        // The output is not compared, but the guards and the inputs are still tested for each
        // short life.
        processBlock(*e, block, r, "short-lived effect");
        e->dispatch(effMainsChanged, 0, 0);
    }
    r.figures(format("%d effects at once, %d on threads of their own, %d created and closed",
                     kAtOnce, kThreads, c.options.instances));
}

// ---------------------------------------------------------------------------
// threads: one effect, three host threads at once for a few seconds: one
// sets parameters and programs, one processes audio, one reads parameters
// and their texts.

void checkThreads(const Context& c) {
    Report& r = c.report;
    const EffectPtr effect = make(c);
    const VstInt32 params = effect->record()->numParams;
    const VstInt32 programs = effect->record()->numPrograms;
    effect->start(44100.0f, 128);
    std::atomic<bool> stop{false};
    // Each thread counts in a variable of its own and stores the total once, as it ends.
    std::atomic<long long> sets{0}, blocks{0}, reads{0};
    // Each string is written by one thread and read by this one after the join, so neither needs a
    // lock.
    std::string setterError, audioError, readerError;

    std::thread setter([&] {
        Rng rng(c.options.seed ^ 0x23u);
        long long n = 0;
        // Relaxed is enough for the flag: it carries no data, and the joins give the order for the
        // results.
        while (!stop.load(std::memory_order_relaxed)) {
            if (rng.oneIn(64)) {
                effect->dispatch(effSetProgram, 0, rng.range(0, programs - 1));
            } else {
                effect->setParameter(rng.range(0, params - 1),
                                     rng.oneIn(16) ? 2.0f * rng.bipolar() : rng.unit());
            }
            ++n;
        }
        sets.store(n);
    });
    std::thread audio([&] {
        Rng rng(c.options.seed ^ 0x29u);
        // Plain buffers without guards, kept for the whole run.
        std::vector<float> inL(128), inR(128), outL(128), outR(128);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        long long n = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            for (std::size_t i = 0; i < 128; ++i) {
                inL[i] = rng.bipolar();
                inR[i] = rng.bipolar();
            }
            effect->processReplacing(inputs, outputs, 128);
            // Stops looking after the first error, but the thread goes on processing, so the other
            // two still have something to compete with.
            for (std::size_t i = 0; i < 128 && audioError.empty(); ++i) {
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) {
                    audioError = format("block %lld frame %zu not finite", n, i);
                }
            }
            ++n;
        }
        blocks.store(n);
    });
    std::thread reader([&] {
        long long n = 0;
        char text[kTextBuffer];
        while (!stop.load(std::memory_order_relaxed)) {
            for (VstInt32 i = 0; i < params && readerError.empty(); ++i) {
                const float v = effect->getParameter(i);
                // A value caught halfway through a change would show here as a number outside the
                // range.
                if (!(v >= 0.0f && v <= 1.0f)) {
                    readerError = format("parameter %d read %g", i, static_cast<double>(v));
                }
                std::memset(text, kFill, sizeof text);
                effect->dispatch(effGetParamDisplay, i, 0, text);
                const void* zero = std::memchr(text, 0, sizeof text);
                // The zero may stand at offset 13 at the most, which makes 14 bytes with it.
                if (zero == nullptr || static_cast<const char*>(zero) - text >=
                                           static_cast<std::ptrdiff_t>(kParamDisplayBytes)) {
                    readerError = format("display of parameter %d too long or unterminated", i);
                }
                // Name and label are asked for only to add traffic; what they write is not
                // examined.
                effect->dispatch(effGetParamName, i, 0, text);
                effect->dispatch(effGetParamLabel, i, 0, text);
            }
            const VstIntPtr program = effect->dispatch(effGetProgram);
            if ((program < 0 || program >= programs) && readerError.empty()) {
                readerError = format("program %ld read", static_cast<long>(program));
            }
            ++n;
        }
        reads.store(n);
    });
    // The calling thread does nothing but time the run.
    std::this_thread::sleep_for(std::chrono::duration<double>(c.options.seconds));
    stop.store(true);
    setter.join();
    audio.join();
    reader.join();
    for (const std::string* e : {&setterError, &audioError, &readerError}) {
        if (!e->empty()) {
            r.fail(*e);
        }
    }
    r.figures(
        format("3 threads for %.1f s: %lld parameter and program changes, %lld blocks of 128, "
               "%lld rounds of reads",
               c.options.seconds, sets.load(), blocks.load(), reads.load()));
}

// ---------------------------------------------------------------------------
// fuzz: random request sequences with well-formed arguments and generous
// buffers. The effect must not crash, hang, write outside what it was given,
// change its record, or lose track of its parameters, programs and names,
// which a model of what it was told is checked against.

class Fuzzer {
public:
    // Sets up the first effect at once, so that run finds the model filled.
    explicit Fuzzer(const Context& c) : c_(c), rng_(c.options.seed), watchdog_("fuzz") { renew(); }

    void run() {
        Report& r = c_.report;
        long long sinceCheck = 0;
        // Counts dispatcher requests, closes included. Direct parameter calls and audio blocks
        // come on top and do not bring the end nearer.
        while (requests_ < c_.options.requests && !r.failed()) {
            if (rng_.oneIn(100000)) {
                effect_->close(); // effClose: the record is gone
                ++requests_;
                ++renewals_;
                // Nothing may touch the old effect between its close and this call, which makes a
                // new one and reads the model afresh.
                renew();
                continue;
            }
            // Three rounds in sixteen are direct calls, the other thirteen dispatcher requests.
            switch (rng_.below(16)) {
            case 0:
                setParameter();
                break;
            case 1:
                getParameter();
                break;
            case 2:
                processBlock();
                break;
            default:
                request();
                break;
            }
            // The request number rises in most rounds, so a standstill means that a call does not
            // return.
            watchdog_.beat(requests_);
            // Reading every name is costly, so it happens once in 997 rounds and once more after
            // the loop.
            if (++sinceCheck >= 997) {
                sinceCheck = 0;
                checkNames();
            }
        }
        checkNames();
        r.figures(format("%lld dispatcher requests (seed %llu), %lld blocks, %lld parameter calls, "
                         "%d effects closed and renewed",
                         requests_, static_cast<unsigned long long>(c_.options.seed), blocks_,
                         paramCalls_, renewals_));
    }

private:
    // What one program should hold, by what the effect was told.
    struct Program {
        std::vector<float> values;
        std::string name;
    };

    // Starts the model from what the new effect says about itself; from then on the model is led
    // by the requests alone, with the exceptions in update.
    void renew() {
        effect_ = make(c_);
        const AEffect* e = effect_->record();
        snapshot_ = std::make_unique<RecordSnapshot>(e);
        params_ = static_cast<std::size_t>(e->numParams);
        programs_.assign(static_cast<std::size_t>(e->numPrograms), Program{});
        // Counts down, so that the walk through the programs ends on 0, the number current_ gets
        // below.
        for (VstInt32 p = e->numPrograms - 1; p >= 0; --p) {
            effect_->dispatch(effSetProgram, 0, p);
            programs_[static_cast<std::size_t>(p)].values = getParams(*effect_);
            programs_[static_cast<std::size_t>(p)].name =
                effect_->text(effGetProgramNameIndexed, p);
        }
        current_ = 0;
        resumed_ = false;
    }

    // The reference is good until the next renew, which rebuilds the list.
    std::vector<float>& currentValues() {
        return programs_[static_cast<std::size_t>(current_)].values;
    }

    // Mostly -3 to 40, near the limits of real indices on both sides; one in fifty is an extreme
    // of the 32-bit range.
    VstInt32 smallIndex() {
        if (rng_.oneIn(50)) {
            return rng_.oneIn(2) ? INT_MIN : INT_MAX;
        }
        return rng_.range(-3, 40);
    }

    float anyValue() {
        // Five of the ten cases are ordinary values from 0 to 1, the others special ones.
        switch (rng_.below(10)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return rng_.oneIn(2) ? std::numeric_limits<float>::infinity()
                                 : -std::numeric_limits<float>::infinity();
        case 2:
            return rng_.bipolar() * 1e6f;
        case 3:
            return static_cast<float>(rng_.range(0, 1));
        case 4:
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(rng_.range(-5, 5));
        default:
            return rng_.unit();
        }
    }

    void setParameter() {
        const VstInt32 index =
            rng_.oneIn(4) ? smallIndex() : rng_.range(0, static_cast<int>(params_) - 1);
        const float value = anyValue();
        effect_->setParameter(index, value);
        ++paramCalls_;
        // For other indices the model stays as it is, so checkModel finds any parameter the effect
        // changed all the same.
        if (index >= 0 && static_cast<std::size_t>(index) < params_) {
            currentValues()[static_cast<std::size_t>(index)] = clamped(value);
        }
        checkModel("setParameter");
    }

    void getParameter() {
        // The answer must be within 0..1 even for an index that does not exist.
        const VstInt32 index = smallIndex();
        const float v = effect_->getParameter(index);
        ++paramCalls_;
        if (!(v >= 0.0f && v <= 1.0f)) {
            c_.report.fail(format("request %lld: getParameter(%d) answered %g", requests_, index,
                                  static_cast<double>(v)));
        }
    }

    void processBlock() {
        // One block in twenty has a count of zero or below, for which nothing may be written.
        const VstInt32 n = rng_.oneIn(20) ? rng_.range(-8, 0) : rng_.range(1, kMaxBlock);
        const float level = std::array<float, 4>{0.0f, 0.1f, 1.0f, 100.0f}[rng_.below(4)];
        // Always room for 512 frames, whatever n is, so that the unused rest can be examined too.
        Channel inL(kMaxBlock), inR(kMaxBlock), outL(kMaxBlock), outR(kMaxBlock);
        for (int i = 0; i < kMaxBlock; ++i) {
            inL.data()[i] = level * rng_.bipolar();
            inR.data()[i] = level * rng_.bipolar();
        }
        // Kept apart from the buffers given away, to prove afterwards that the inputs did not
        // change.
        std::copy_n(inL.data(), kMaxBlock, inputL_.begin());
        std::copy_n(inR.data(), kMaxBlock, inputR_.begin());
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const bool adding = rng_.oneIn(4);
        for (int i = 0; i < kMaxBlock; ++i) {
            // Known contents, 0 for adding and 9 for replacing, by which untouched frames are
            // recognised.
            outL.data()[i] = outR.data()[i] = adding ? 0.0f : 9.0f;
        }
        if (adding) {
            effect_->process(inputs, outputs, n);
        } else {
            effect_->processReplacing(inputs, outputs, n);
        }
        ++blocks_;
        Report& r = c_.report;
        if (!inL.guardsIntact() || !inR.guardsIntact() || !outL.guardsIntact() ||
            !outR.guardsIntact()) {
            r.fail(format("request %lld: a block of %d frames wrote outside its buffers", requests_,
                          n));
        }
        for (int i = 0; i < kMaxBlock; ++i) {
            if (!sameBits(inL.data()[i], inputL_[static_cast<std::size_t>(i)]) ||
                !sameBits(inR.data()[i], inputR_[static_cast<std::size_t>(i)])) {
                r.fail(format("request %lld: a block changed its input", requests_));
                break;
            }
            // False for every frame when n is zero or negative, so the whole output must then be
            // as it was.
            const bool inside = i < n;
            const float left = outL.data()[i], right = outR.data()[i];
            if (!inside && (left != (adding ? 0.0f : 9.0f) || right != (adding ? 0.0f : 9.0f))) {
                r.fail(
                    format("request %lld: a block of %d frames wrote frame %d", requests_, n, i));
                break;
            }
            // Finite output is demanded only after the effect has been resumed at least once.
            if (inside && resumed_ && (!std::isfinite(left) || !std::isfinite(right))) {
                r.fail(format("request %lld: frame %d of a block of %d is not finite", requests_, i,
                              n));
                break;
            }
        }
    }

    // One dispatcher request with the arguments its opcode calls for.
    void request() {
        static const VstInt32 strange[] = {-1, -100, 77, 78, 1000, INT_MIN, INT_MAX};
        // One request in forty uses a number from the list above, the rest any opcode from 0 up to
        // the last.
        VstInt32 opcode = rng_.oneIn(40) ? strange[rng_.below(7)] : rng_.range(0, effLastOpcode);
        if (opcode == effClose || opcode == effEditOpen) {
            // effClose ends the effect (handled in run); opening the editor
            // needs a real parent window, which the editor checks give it.
            opcode = effEditIdle;
        }
        // Defaults that the cases below replace where an opcode needs something better formed.
        VstInt32 index = smallIndex();
        VstIntPtr value = smallIndex();
        float opt = rng_.bipolar() * 100.0f;
        void* ptr = nullptr;
        // Refilled before each request, as leftovers of the last one would hide or fake a write.
        std::memset(block_, 0, sizeof block_);
        std::memset(guard_, kFill, sizeof guard_);
        std::memset(text_, kFill, sizeof text_);
        bool textOut = false;
        std::size_t textLimit = kAnyTextBytes;
        ERect* rect = reinterpret_cast<ERect*>(&sentinel_);
        // Starts at a known address, so that an effect which answers a size without setting the
        // pointer is found out below.
        void* chunk = &sentinel_;
        void* arrangementIn = &sentinel_;
        void* arrangementOut = &sentinel_;

        switch (opcode) {
        case effSetProgram:
            // Real programs, numbers near them and now and then an extreme; update decides which
            // of them count.
            value = rng_.oneIn(20) ? (rng_.oneIn(2) ? INT_MIN : INT_MAX) : rng_.range(-20, 40);
            break;
        case effSetProgramName: {
            // Up to 80 characters, well past the 51 that are kept, so that cutting is exercised.
            const int length = rng_.oneIn(10) ? 0 : rng_.range(1, 80);
            for (int i = 0; i < length; ++i) {
                text_[i] = static_cast<char>(rng_.range(32, 126));
            }
            text_[length] = '\0';
            ptr = text_;
            break;
        }
        case effGetProgramName:
        case effGetProgramNameIndexed:
            // The fuzzer sets long names, so the text may take 52 bytes here and not just the
            // usual 24.
            textLimit = kStoredNameBytes;
            textOut = true;
            ptr = text_;
            break;
        case effGetParamLabel:
            textLimit = kParamLabelBytes;
            textOut = true;
            ptr = text_;
            break;
        case effGetParamDisplay:
            textLimit = kParamDisplayBytes;
            textOut = true;
            ptr = text_;
            break;
        case effGetParamName:
            textLimit = kParamNameBytes;
            textOut = true;
            ptr = text_;
            break;
        case effGetEffectName:
        case effGetErrorText:
        case effGetVendorString:
        case effGetProductString:
        case effShellGetNextPlugin:
            textLimit = opcode == effGetEffectName ? kEffectNameBytes : kVendorBytes;
            textOut = true;
            ptr = text_;
            break;
        case effSetSampleRate:
        case effSetBlockSizeAndSampleRate:
            // The rate comes from the table, so it is a plausible one; value holds the block size.
            opt = kRates[rng_.below(sizeof kRates / sizeof kRates[0])];
            value = rng_.range(0, 8192);
            break;
        case effSetBlockSize:
            value = rng_.range(0, 8192);
            break;
        case effMainsChanged:
            value = rng_.oneIn(8) ? smallIndex() : rng_.range(0, 1);
            // Stays true until the effect is renewed. A later suspend does not lift the demand for
            // finite output, which suspended blocks must meet as well.
            if (value != 0) {
                resumed_ = true;
            }
            break;
        case effEditGetRect:
            // The effect is handed the address of a pointer, which it may set to a rectangle of
            // its own.
            ptr = &rect;
            break;
        case effGetChunk:
            ptr = &chunk;
            break;
        case effSetChunk:
            // value is the number of bytes offered, never more than the buffer holds.
            value = rng_.range(0, static_cast<int>(sizeof block_));
            ptr = block_;
            break;
        case effGetSpeakerArrangement:
            // This request carries its first pointer in the value.
            value = reinterpret_cast<VstIntPtr>(&arrangementIn);
            ptr = &arrangementOut;
            break;
        case effSetSpeakerArrangement:
            // Two records of two speakers each.
            block_[4] = 2;
            // The second record begins halfway through the buffer, at byte 4096, which leaves
            // plenty of room for both.
            block_[sizeof block_ / 2 + 4] = 2;
            value = reinterpret_cast<VstIntPtr>(block_);
            ptr = block_ + sizeof block_ / 2;
            break;
        case effCanDo:
        case effString2Parameter: {
            static const char* const words[] = {
                "0.5", "bypass", "", "-12 dB", "receiveVstEvents", "sendVstMidiEvent",
                "1e9", "oo:1"};
            // Numbers, capabilities and nonsense are shared by both requests, so each also gets
            // words meant for the other.
            std::snprintf(text_, sizeof text_, "%s", words[rng_.below(8)]);
            ptr = text_;
            break;
        }
        case effOfflineNotify:
        case effOfflinePrepare:
        case effOfflineRun:
            // value counts the records behind ptr: none or one.
            value = rng_.range(0, 1);
            ptr = block_;
            break;
        case effGetVu:
        case effEditKeyDown:
        case effEditKeyUp:
            index = rng_.range(0, 127);
            value = rng_.range(0, 255);
            opt = static_cast<float>(rng_.range(0, 15));
            break;
        default:
            // Records the effect may fill (events, offline tasks, MIDI names,
            // parameter properties, patch information): zeroed and generous.
            if (opcode >= 0 && opcode <= effLastOpcode) {
                value = rng_.oneIn(2) ? 0 : value;
                ptr = block_;
            }
            break;
        }

        const VstIntPtr answer = effect_->dispatch(opcode, index, value, ptr, opt);
        ++requests_;
        Report& r = c_.report;
        // An overrun of block_ reaches guard_ first, because the two lie next to each other.
        if (!std::all_of(guard_, guard_ + sizeof guard_,
                         [](unsigned char b) { return b == kFill; })) {
            r.fail(format("request %lld: opcode %d wrote beyond its %zu-byte record", requests_,
                          opcode, sizeof block_));
        }
        if (textOut) {
            // Describes the buffer in the way askText does, but for the member text_, which is
            // larger and was filled before the request.
            Text t;
            t.answer = answer;
            const auto* bytes = reinterpret_cast<const unsigned char*>(text_);
            t.untouched = std::all_of(bytes, bytes + sizeof text_,
                                      [](unsigned char b) { return b == kFill; });
            const void* zero = std::memchr(text_, 0, sizeof text_);
            t.terminated = zero != nullptr;
            if (zero != nullptr) {
                t.bytes = static_cast<std::size_t>(static_cast<const char*>(zero) - text_) + 1;
                t.value.assign(text_, t.bytes - 1);
                t.tailIntact = std::all_of(bytes + t.bytes, bytes + sizeof text_,
                                           [](unsigned char b) { return b == kFill; });
            }
            // Untouched passes, as the random index often names nothing.
            expectText(r, t, textLimit,
                       format("request %lld: opcode %d index %d", requests_, opcode, index), true);
        }
        if (opcode == effEditGetRect && answer != 0 && rect == nullptr) {
            r.fail("effEditGetRect answered a rectangle and gave none");
        }
        // The pointer must have been replaced by something other than null or the address it
        // started with.
        if (opcode == effGetChunk && answer > 0 && (chunk == nullptr || chunk == &sentinel_)) {
            r.fail("effGetChunk answered a size and gave no data");
        }
        // The model has to learn of the request before it is compared, or each change of program
        // or value would look like a fault.
        update(opcode, index, value, answer);
        checkModel("request");
    }

    // What the model learns from a request.
    void update(VstInt32 opcode, VstInt32 index, VstIntPtr value, VstIntPtr answer) {
        switch (opcode) {
        case effSetProgram:
            // A number outside the range leaves the model on its program, so the effect must
            // ignore it too.
            if (value >= 0 && value < static_cast<VstIntPtr>(programs_.size())) {
                current_ = static_cast<VstInt32>(value);
                // Applying a program runs its values through setParameter.
                for (float& v : currentValues()) {
                    v = clamped(v);
                }
            }
            break;
        case effSetProgramName:
            // text_ still holds the name that was sent; the model keeps its first 51 characters.
            programs_[static_cast<std::size_t>(current_)].name =
                std::string(text_).substr(0, kStoredNameBytes - 1);
            break;
        case effString2Parameter:
            // The model cannot know how the effect reads a text, so it takes over the value the
            // effect reports. The other parameters are still compared and may not have changed.
            if (answer != 0 && index >= 0 && static_cast<std::size_t>(index) < params_) {
                currentValues()[static_cast<std::size_t>(index)] = effect_->getParameter(index);
            }
            break;
        default:
            break;
        }
    }

    void checkModel(const char* after) {
        Report& r = c_.report;
        if (!snapshot_->same(effect_->record())) {
            r.fail(format("request %lld (%s): the AEffect record changed", requests_, after));
        }
        const VstIntPtr program = effect_->dispatch(effGetProgram);
        if (program != current_) {
            r.fail(format("request %lld (%s): program %ld, the host chose %d", requests_, after,
                          static_cast<long>(program), current_));
            // With the wrong program current, the values below would all belong to another list
            // and only add noise.
            return;
        }
        for (std::size_t i = 0; i < params_; ++i) {
            const float v = effect_->getParameter(static_cast<VstInt32>(i));
            // By bits, since the model stores values after the same clamping, down to the sign of
            // zero.
            if (!sameBits(v, currentValues()[i])) {
                r.fail(format("request %lld (%s): parameter %zu reads %.9g, the host set %.9g",
                              requests_, after, i, static_cast<double>(v),
                              static_cast<double>(currentValues()[i])));
                // The first difference is enough, and run stops after it.
                return;
            }
        }
    }

    void checkNames() {
        for (std::size_t p = 0; p < programs_.size(); ++p) {
            const std::string name =
                effect_->text(effGetProgramNameIndexed, static_cast<VstInt32>(p));
            if (name != programs_[p].name) {
                c_.report.fail(
                    format("request %lld: program %zu is named \"%s\", the host named it \"%s\"",
                           requests_, p, name.c_str(), programs_[p].name.c_str()));
                return;
            }
        }
        // The name can be had in two ways; this one must agree with the model as well.
        if (effect_->text(effGetProgramName) !=
            programs_[static_cast<std::size_t>(current_)].name) {
            c_.report.fail(format("request %lld: the current program's name is wrong", requests_));
        }
    }

    static constexpr int kMaxBlock = 512;

    // Refers to the Context of the caller, which outlives the fuzzer.
    const Context& c_;
    Rng rng_;
    // Stands before effect_ and is therefore destroyed after it, so the last close is still being
    // watched.
    Watchdog watchdog_;
    EffectPtr effect_;
    std::unique_ptr<RecordSnapshot> snapshot_;
    std::size_t params_ = 0;
    std::vector<Program> programs_;
    VstInt32 current_ = 0;
    bool resumed_ = false;
    long long requests_ = 0, blocks_ = 0, paramCalls_ = 0;
    int renewals_ = 0;
    std::array<float, kMaxBlock> inputL_{}, inputR_{};
    // The record buffer and, right behind it, bytes that nothing may touch.
    alignas(16) unsigned char block_[8192];
    // Must stay directly behind block_; a member put between the two would take the overrun and
    // hide it.
    unsigned char guard_[256];
    char text_[4096];
    // Gives pointers something valid to aim at. Its address is what counts, not its contents.
    std::uint64_t sentinel_ = 0x5A5A5A5A5A5A5A5Aull;
};

void checkFuzz(const Context& c) {
    Fuzzer fuzzer(c);
    fuzzer.run();
}

// Pairs the name used on the command line with the function behind it.
struct CheckEntry {
    const char* name;
    void (*run)(const Context&);
};

// The order is that of --list and of a run without --only. A new check needs an entry here and
// nothing else to be found by name.
const CheckEntry kChecks[] = {
    {"identity", checkIdentity},
    {"open-sequences", checkOpenSequences},
    {"suspend-resume", checkSuspendResume},
    {"rates-and-blocks", checkRatesAndBlocks},
    {"block-sizes", checkBlockSizes},
    {"host-fpu", checkHostFpu},
    {"in-place", checkInPlace},
    {"signals", checkSignals},
    {"parameters", checkParameters},
    {"texts", checkTexts},
    {"programs", checkPrograms},
    {"instances", checkInstances},
    {"threads", checkThreads},
    {"fuzz", checkFuzz},
};

int usage() {
    std::fprintf(stderr,
                 "usage: dorvalis-host validate [PLUGIN] [--seed N] [--requests N] [--seconds S]\n"
                 "                     [--instances N] [--only CHECK[,CHECK...]] [--list]\n");
    // Tells wrong usage apart from failed checks, which give 1.
    return 2;
}

} // namespace

const std::vector<std::string>& checkNames() {
    // Built from the table on the first call and kept, so the reference stays valid to the end of
    // the process.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const CheckEntry& entry : kChecks) {
            list.emplace_back(entry.name);
        }
        return list;
    }();
    return names;
}

// Runs one check and answers what came of it. An unknown name, a library that does not load and an
// exception from the check all come back as failures in the Outcome.
Outcome runCheck(const std::string& name, const Options& options) {
    Outcome outcome;
    Report report(outcome);
    const CheckEntry* entry = nullptr;
    for (const CheckEntry& candidate : kChecks) {
        if (name == candidate.name) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        report.fail("no check named " + name);
        return outcome;
    }
    try {
        // Loaded anew for each check and unloaded at the end of the try block, after the check has
        // returned and its effects are gone.
        const host::PluginLibrary library(options.plugin.empty() ? host::builtPluginPath()
                                                                 : options.plugin);
        const Context context{options, library, report};
        entry->run(context);
    } catch (const std::exception& error) {
        // Failures noted before the exception stay in the list; this one is added to them.
        report.fail(std::string("stopped: ") + error.what());
    }
    return outcome;
}

int validateCommand(int argc, char** argv) {
    Options options;
    std::vector<std::string> only;
    try {
        for (int i = 0; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) {
                    throw std::invalid_argument("missing value after " + arg);
                }
                // Moves the outer loop's i on, so the value is not taken for the plug-in's path.
                return argv[++i];
            };
            if (arg == "--seed") {
                options.seed = std::stoull(value());
            } else if (arg == "--requests") {
                // Read as a floating-point number, so that 1e6 can be written for a million; a
                // fraction is cut off.
                options.requests = static_cast<long long>(std::stod(value()));
            } else if (arg == "--seconds") {
                options.seconds = std::stod(value());
            } else if (arg == "--instances") {
                options.instances = std::stoi(value());
            } else if (arg == "--only") {
                std::string list = value();
                // "texts,fuzz" is 10 long: the first comma is at 5 and gives "texts", the search
                // from 6 finds none and takes the end, giving "fuzz", and at becomes 11 and ends
                // the loop. Names are not tested here; runCheck reports one it does not know.
                for (std::size_t at = 0; at <= list.size();) {
                    const std::size_t comma = std::min(list.find(',', at), list.size());
                    only.push_back(list.substr(at, comma - at));
                    at = comma + 1;
                }
            } else if (arg == "--list") {
                for (const std::string& name : checkNames()) {
                    std::printf("%s\n", name.c_str());
                }
                // Leaves at once, so the arguments behind it are not looked at.
                return 0;
            } else if (!arg.empty() && arg[0] == '-') {
                throw std::invalid_argument("unknown option " + arg);
            } else if (options.plugin.empty()) {
                options.plugin = arg;
            } else {
                throw std::invalid_argument("more than one plug-in given");
            }
        }
    } catch (const std::exception& error) {
        // Also catches what the number conversions throw for text that is no number or does not
        // fit.
        std::fprintf(stderr, "dorvalis-host validate: %s\n", error.what());
        return usage();
    }
    if (only.empty()) {
        only = checkNames();
    }
    std::printf("validating %s (seed %llu)\n",
                (options.plugin.empty() ? host::builtPluginPath() : options.plugin).c_str(),
                static_cast<unsigned long long>(options.seed));
    // Flushed here and after each check, because the watchdog may end the process without writing
    // out what is still buffered.
    std::fflush(stdout);
    int failed = 0;
    for (const std::string& name : only) {
        // The steady clock does not jump when the system time is set. The time includes loading
        // the library.
        const auto begun = std::chrono::steady_clock::now();
        const Outcome outcome = runCheck(name, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        std::printf("%s %-16s %6.2f s  %s\n", outcome.passed ? "PASS" : "FAIL", name.c_str(),
                    seconds, outcome.figures.c_str());
        for (const std::string& failure : outcome.failures) {
            std::printf("       %s\n", failure.c_str());
        }
        std::fflush(stdout);
        failed += outcome.passed ? 0 : 1;
    }
    std::printf("%zu checks, %d failed\n", only.size(), failed);
    // 0 only if no check failed, which is what a script calling the command can test.
    return failed == 0 ? 0 : 1;
}

} // namespace validate
