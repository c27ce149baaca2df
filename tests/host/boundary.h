// Shared pieces of the host-level tests: the built plug-in, loaded once per
// test process, and what a host can observe of an effect without changing it.
#pragma once

#include "vst_host.h"

#include <array>
#include <string>
#include <vector>

namespace boundary {

// The plug-in library of this build, loaded on first use and kept for the
// rest of the process.
const host::PluginLibrary& plugin();

// Everything that the getters show: the record byte for byte, the current
// program, the six values and texts, the sixteen program names.
struct View {
    std::vector<unsigned char> record;
    VstIntPtr program = 0;
    std::array<float, 6> values{};
    std::array<std::string, 6> displays;
    std::array<std::string, 16> programNames;
    std::string programName;
};
View observe(const host::Effect& effect);

// Reports every difference between two views as a test failure.
void expectSameView(const View& expected, const View& actual);

// Resumes the effect (no rate request of its own, so that an earlier one
// counts) and sends a fixed stereo test signal with loud and quiet passages
// through processReplacing in blocks of 128; answers both output channels.
std::vector<float> renderTestSignal(const host::Effect& effect);

// A byte pattern that no request writes by accident.
constexpr unsigned char kPattern = 0xA5;

} // namespace boundary
