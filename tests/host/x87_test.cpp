// The x87 control word as the host's threads see it: the library masks all
// six exceptions on the loading thread and again on the thread that makes an
// effect, keeping precision and rounding. Each test needs the library not yet
// loaded in its process: CTest runs every test case in a process of its own.
#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::uint16_t readWord() {
    std::uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void loadWord(std::uint16_t word) {
    __asm__ __volatile__("fnclex");
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

constexpr std::uint16_t kMasks = 0x3F;              // the six exception masks
constexpr std::uint16_t kPrecisionRounding = 0xF00; // precision and rounding control
// All exceptions unmasked, 53-bit precision, rounding toward zero: nothing a
// thread starts with, so that a word taken from elsewhere shows.
constexpr std::uint16_t kHostWord = 0x0E40;
// Unmasked too, 64-bit precision, rounding down.
constexpr std::uint16_t kOtherHostWord = 0x0740;

// Windows tells the library of every thread that starts or ends; Linux does
// not, so there the stored default changes only at load and unload.
#ifdef _WIN32
constexpr bool kThreadNotifications = true;
#else
constexpr bool kThreadNotifications = false;
#endif

bool alreadyLoaded(const std::string& path) {
#ifdef _WIN32
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

// Loads the library for the first time in this process, with the calling
// thread's control word set to word beforehand.
std::unique_ptr<host::PluginLibrary> loadWith(std::uint16_t word) {
    const std::string path = host::builtPluginPath();
    if (alreadyLoaded(path)) {
        ADD_FAILURE() << "the library is loaded already; run each test in a process of its own";
        return nullptr;
    }
    loadWord(word);
    return std::make_unique<host::PluginLibrary>(path);
}

class X87 : public testing::Test {
protected:
    // Whatever a test leaves behind, the rest of the process runs masked.
    void TearDown() override { loadWord(0x037F); }
};

TEST_F(X87, LoadMasksTheLoadingThreadAndKeepsPrecisionAndRounding) {
    const auto library = loadWith(kHostWord);
    ASSERT_NE(library, nullptr);
    const std::uint16_t word = readWord();
    EXPECT_EQ(word & kMasks, kMasks);
    EXPECT_EQ(word & kPrecisionRounding, kHostWord & kPrecisionRounding);
    EXPECT_EQ(word, kHostWord | kMasks);
}

// The constructor masks the creating thread, starting from the library's
// stored word (here the masked word of the load), not from the thread's own.
TEST_F(X87, ConstructionMasksTheCreatingThread) {
    const auto library = loadWith(kHostWord);
    ASSERT_NE(library, nullptr);

    loadWord(kHostWord);
    {
        host::Effect effect(*library);
        EXPECT_EQ(readWord(), kHostWord | kMasks);
    }

    loadWord(kOtherHostWord);
    {
        host::Effect effect(*library);
        const std::uint16_t word = readWord();
        EXPECT_EQ(word & kMasks, kMasks);
        EXPECT_EQ(word & kPrecisionRounding, kHostWord & kPrecisionRounding);
    }
}

// A host thread that ends leaves its word as the stored default on Windows;
// the next construction masks that word. Nothing is masked at the
// notification itself, so the thread's unmasked word arrives as it was.
TEST_F(X87, ConstructionTakesTheWordOfTheLastNotifiedThread) {
    const auto library = loadWith(kHostWord);
    ASSERT_NE(library, nullptr);
    std::thread([] { loadWord(kOtherHostWord); }).join();

    loadWord(kHostWord);
    host::Effect effect(*library);
    const std::uint16_t expected = kThreadNotifications ? kOtherHostWord : kHostWord;
    EXPECT_EQ(readWord(), expected | kMasks);
}

} // namespace
