// A fresh effect of the built plug-in for each test, driven only through its
// AEffect record, as a host drives it.
#pragma once

#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

class EffectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = std::make_unique<host::PluginLibrary>(host::builtPluginPath());
    }
    static void TearDownTestSuite() { library_.reset(); }
    void SetUp() override { effect_ = std::make_unique<host::Effect>(*library_); }
    void TearDown() override { effect_.reset(); }

    static const host::PluginLibrary& library() { return *library_; }
    host::Effect& effect() { return *effect_; }

    // The display text of a parameter after the host has set it.
    std::string display(VstInt32 index, float value) {
        effect_->setParameter(index, value);
        return effect_->text(effGetParamDisplay, index);
    }

    // What a text request leaves in a host buffer that was filled with a
    // pattern beforehand: the text, and how many bytes now differ from the
    // pattern (0: the buffer is untouched).
    struct Written {
        std::string text;
        std::size_t bytes;
    };
    static constexpr unsigned char kPattern = 0xA5;
    Written written(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
        unsigned char buffer[128];
        std::memset(buffer, kPattern, sizeof buffer);
        effect_->dispatch(opcode, index, value, buffer);
        std::size_t bytes = sizeof buffer;
        while (bytes > 0 && buffer[bytes - 1] == kPattern) {
            --bytes;
        }
        if (bytes == 0) {
            return {"", 0};
        }
        EXPECT_EQ(buffer[bytes - 1], 0) << "the last byte written is not the terminating zero";
        const char* text = reinterpret_cast<const char*>(buffer);
        return {std::string(text, strnlen(text, bytes)), bytes};
    }

private:
    static inline std::unique_ptr<host::PluginLibrary> library_;
    std::unique_ptr<host::Effect> effect_;
};
