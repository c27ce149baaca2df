// The render command: a WAV file through the plug-in's processReplacing.
#pragma once

// Arguments after "render"; answers the process exit code.
int renderCommand(int argc, char** argv);
