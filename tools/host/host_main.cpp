// dorvalis-host: a command-line VST 2 host.
//   dorvalis-host info [PLUGIN]
//   dorvalis-host validate [PLUGIN] [--seed N] [--requests N] ...
//   dorvalis-host render IN.wav OUT.wav [--plugin PATH] [--program N]
//                 [--param I=V]... [--rate HZ] [--block N]
#include "validate.h"
#include "vst_host.h"

#ifdef DORVALIS_HOST_HAS_SNDFILE
#include "render.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Returns 2, which main passes on as the exit status, so a wrong command line can be told from the
// 1 of a caught exception.
int usage() {
    std::fprintf(stderr,
                 "usage: dorvalis-host info [PLUGIN]\n"
                 "       dorvalis-host validate [PLUGIN] [--seed N] [--requests N] [--seconds S]\n"
                 "                     [--instances N] [--only CHECK,...] [--list]\n"
#ifdef DORVALIS_HOST_HAS_SNDFILE
                 "       dorvalis-host render IN.wav OUT.wav [--plugin PATH] [--program N]\n"
                 "                     [--param I=V]... [--rate HZ] [--block N]\n"
#endif
    );
    return 2;
}

// Reads the id from its highest byte down, so 0x41424344 gives "ABCD". Bytes outside printable
// ASCII become '?', which keeps the result at four characters and the terminal free of control
// codes.
std::string fourChars(VstInt32 id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

int info(const std::string& path) {
    // The library is declared before the effect so that it is destroyed after it: the effect's
    // code must still be loaded while the effect closes.
    host::PluginLibrary library(path);
    host::Effect effect(library);
    const AEffect* e = effect.record();
    std::printf("library        %s\n", path.c_str());
    std::printf("effect name    %s\n", effect.text(effGetEffectName).c_str());
    std::printf("vendor         %s\n", effect.text(effGetVendorString).c_str());
    std::printf("product        %s\n", effect.text(effGetProductString).c_str());
    std::printf("unique id      '%s' (0x%08X)\n", fourChars(e->uniqueID).c_str(),
                static_cast<unsigned>(e->uniqueID));
    std::printf("version        %d, VST %ld\n", e->version,
                static_cast<long>(effect.dispatch(effGetVstVersion)));
    std::printf("category       %ld\n", static_cast<long>(effect.dispatch(effGetPlugCategory)));
    std::printf("flags          0x%X\n", static_cast<unsigned>(e->flags));
    std::printf("initial delay  %d\n", e->initialDelay);
    std::printf("inputs         %d\n", e->numInputs);
    for (VstInt32 i = 0; i < e->numInputs; ++i) {
        // Cleared for each pin, so nothing from the previous pin can show up in this one. A pin
        // for which the effect answers 0 gets no line.
        VstPinProperties pin{};
        if (effect.dispatch(effGetInputProperties, i, 0, &pin) != 0) {
            std::printf("  %-14s flags %d\n", pin.label, pin.flags);
        }
    }
    std::printf("outputs        %d\n", e->numOutputs);
    for (VstInt32 i = 0; i < e->numOutputs; ++i) {
        VstPinProperties pin{};
        if (effect.dispatch(effGetOutputProperties, i, 0, &pin) != 0) {
            std::printf("  %-14s flags %d\n", pin.label, pin.flags);
        }
    }
    std::printf("parameters     %d\n", e->numParams);
    for (VstInt32 i = 0; i < e->numParams; ++i) {
        // Nine significant digits are enough to tell any two singles apart, so the last column
        // shows the exact stored value where the display text may round it.
        std::printf("  %d %-10s %-14s %-2s %.9g\n", i, effect.text(effGetParamName, i).c_str(),
                    effect.text(effGetParamDisplay, i).c_str(),
                    effect.text(effGetParamLabel, i).c_str(),
                    static_cast<double>(effect.getParameter(i)));
    }
    // Every program with its six display texts; choosing a program writes
    // its own values back into it, so the listing changes nothing.
    const VstIntPtr current = effect.dispatch(effGetProgram);
    std::printf("programs       %d (current %ld)\n", e->numPrograms, static_cast<long>(current));
    std::printf("  %2s %-17s", "#", "name");
    for (VstInt32 i = 0; i < e->numParams; ++i) {
        // The columns are padded to line up, except the last, which ends the line instead. With
        // six parameters, i = 0 to 4 take the padded format and i = 5 the one with the newline.
        std::printf(i + 1 < e->numParams ? " %-13s" : " %s\n",
                    effect.text(effGetParamName, i).c_str());
    }
    for (VstInt32 p = 0; p < e->numPrograms; ++p) {
        // The display request takes a parameter index but no program, so each program has to be
        // made current before its texts are read. The name is asked for by index.
        effect.dispatch(effSetProgram, 0, p);
        std::printf("  %2d %-17s", p, effect.text(effGetProgramNameIndexed, p).c_str());
        for (VstInt32 i = 0; i < e->numParams; ++i) {
            std::printf(i + 1 < e->numParams ? " %-13s" : " %s\n",
                        effect.text(effGetParamDisplay, i).c_str());
        }
    }
    // The loop leaves the last program selected, so the one read before it is put back.
    effect.dispatch(effSetProgram, 0, current);
    return 0;
}

} // namespace

// Picks the command by its first argument and hands on the rest without the program name and the
// command, hence argc - 2 and argv + 2. The command's return value becomes the exit status.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    try {
        if (command == "validate") {
            return validate::validateCommand(argc - 2, argv + 2);
        }
        if (command == "info") {
            // Without a path, info describes the plug-in that the build produced.
            return info(argc > 2 ? argv[2] : host::builtPluginPath());
        }
#ifdef DORVALIS_HOST_HAS_SNDFILE
        // In a build without the sound file library this branch is absent, so render falls through
        // to the usage text like any unknown command.
        if (command == "render") {
            return renderCommand(argc - 2, argv + 2);
        }
#endif
    } catch (const std::exception& error) {
        // Exceptions thrown by any of the commands end here as one line on stderr, which keeps the
        // message apart from a listing already partly written to stdout.
        std::fprintf(stderr, "dorvalis-host: %s\n", error.what());
        return 1;
    }
    return usage();
}
