// Nothing on the audio thread allocates: every operator new of this program
// is counted while process and processReplacing run, on the fast path, on
// the exact path (flush-to-zero set for the block) and through the exact
// recomputations that bad samples cause.
#include "uPlugin.h"
#include "vst_host.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

// Off except around the measured loop, so that setting up the effect, the vectors and the test
// framework may allocate freely.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// All four forms of new end here. A size of 0 asks malloc for 1 byte, because malloc(0) may answer
// null and that would look like exhausted memory.
void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The call is counted before malloc runs, so a nothrow request shows up like any other; only the
// exception is turned into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms drop the size and must exist beside the plain ones, since memory from malloc may
// only go back through free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(AudioThread, ProcessingAllocatesNothing) {
    APlugin plugin(host::defaultHostCallback);
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    const float settings[kNumParams] = {0.3f, 0.9f, 0.5f, 0.1f, 0.4f, 0.2f};
    for (int i = 0; i < kNumParams; ++i) {
        plugin.setParameter(i, settings[i]);
    }
    constexpr int kFrames = 2048;
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[i] = static_cast<float>(std::sin(i * 0.01) * 2.0);
        right[i] = static_cast<float>(std::cos(i * 0.013));
    }
    // Only blocks longer than 100, 200 and 300 frames reach these samples, so the 511-frame block
    // is the first to meet them.
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    left[300] = std::numeric_limits<float>::denorm_min();
    std::vector<float> out0(kFrames);
    std::vector<float> out1(kFrames);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const unsigned mxcsr = _mm_getcsr();

    counting = true;
    // The in-place call at the end of each turn overwrites the inputs, so later lengths start on
    // processed samples. The odd lengths leave a remainder for any even number of lanes.
    for (int frames : {0, 1, 7, 511, kFrames}) {
        plugin.processReplacing(inputs, outputs, frames);
        plugin.process(inputs, outputs, frames);
        _mm_setcsr(mxcsr | 0x8000u); // flush to zero: the exact path
        plugin.processReplacing(inputs, outputs, frames);
        _mm_setcsr(mxcsr);
        plugin.processReplacing(inputs, inputs, frames); // in place
    }
    // Switched off before the expectation, whose own reporting may allocate.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
