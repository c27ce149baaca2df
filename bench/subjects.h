// What the benchmark measures: plug-in libraries loaded through the host
// loader, and the effect's exact reference path driven directly.
#pragma once

#include <memory>
#include <string>

namespace bench {

class Subject {
public:
    virtual ~Subject() = default;
    const std::string& name() const { return name_; }
    bool isPeer() const { return peer_; }
    // A fresh start at this rate and block size, with the subject's settings.
    virtual void start(float sampleRate, int blockSize) = 0;
    virtual void processReplacing(float** inputs, float** outputs, int frames) = 0;
    // The parameters as the subject displays them, one per line.
    virtual std::string settings() const { return {}; }

protected:
    Subject(std::string name, bool peer) : name_(std::move(name)), peer_(peer) {}

private:
    std::string name_;
    bool peer_;
};

// The plug-in this build produced, through its AEffect record.
std::unique_ptr<Subject> makeOwnPlugin(const std::string& path);
// The same effect's exact reference path: the per-block coefficients and the
// per-frame computation called directly, as the reference implementation of
// processReplacing does.
std::unique_ptr<Subject> makeExactPath();
// Its fast path, driven the same way (where the thread's settings allow it).
std::unique_ptr<Subject> makeFastPath();
// The peers, each set to a comparable compression: threshold -20 dB,
// ratio 3:1, hard knee, attack 10 ms, release 100 ms, no make-up gain.
// Null when the library is not installed.
std::unique_ptr<Subject> makeZamCompX2(const std::string& path);
std::unique_ptr<Subject> makeLspCompressorStereo(const std::string& path);

} // namespace bench
