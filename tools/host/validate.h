// The validate command: a suite of checks that drives a plug-in through the
// host loader the way real hosts do, and the odd ways some of them do it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

struct Options {
    std::string plugin;           // empty: the library the build produced
    std::uint64_t seed = 1;       // for the random request sequences and signals
    long long requests = 1000000; // dispatcher requests in the random sequences
    double seconds = 1.0;         // how long the three threads run
    int instances = 1000;         // effects created and closed one after another
};

struct Outcome {
    bool passed = true;
    std::string figures;               // what was covered, for the summary line
    std::vector<std::string> failures; // the first few, each with its detail
};

// The checks in the order the command runs them.
const std::vector<std::string>& checkNames();

// Runs one check by name; an unknown name fails.
Outcome runCheck(const std::string& name, const Options& options);

// Arguments after "validate"; answers the process exit code.
int validateCommand(int argc, char** argv);

} // namespace validate
