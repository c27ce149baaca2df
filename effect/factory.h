// The sixteen factory programs the effect starts with.
#pragma once

constexpr int kNumParams = 6;
constexpr int kNumPrograms = 16;

// Parameter indices, in the order of the programs and the editor's knobs.
enum ParameterIndex : int {
    kThreshold = 0,
    kRatio,
    kKnee,
    kAttack,
    kRelease,
    kLevel,
};

// Columns in parameter order: Threshold, Ratio, Knee, Attack, Release, Level.
constexpr float FactoryValues[kNumPrograms][kNumParams] = {
    {0.5f, 0.6f, 1.0f, 0.0f, 0.2f, 0.2f},   {0.0f, 0.96f, 1.0f, 0.2f, 0.1f, 0.5f},
    {0.5f, 0.7f, 1.0f, 0.6f, 0.2f, 0.15f},  {0.0f, 0.8f, 1.0f, 0.0f, 0.8f, 0.3f},
    {0.5f, 0.7f, 0.5f, 0.3f, 0.3f, 0.15f},  {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.1f},
    {0.7f, 0.6f, 1.0f, 0.0f, 0.3f, 0.1f},   {0.85f, 1.0f, 1.0f, 0.2f, 0.2f, 0.0f},
    {0.75f, 0.5f, 1.0f, 0.0f, 0.2f, 0.0f},  {1.0f, 0.75f, 0.5f, 0.3f, 0.5f, 0.0f},
    {1.0f, 0.98f, 0.5f, 0.0f, 0.1f, 0.0f},  {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
    {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},   {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
    {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},   {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
};

constexpr const char* FactoryNames[kNumPrograms] = {
    "Vocal",           "Vocal definition", "Acoustic Guitar",  "Sustained Guitar",
    "Bass Guitar",     "Bass Attack",      "Mix Down",         "Hard Compression",
    "Premastering",    "Drums",            "Kick & Snare",     "Your Sound Here",
    "Your Sound Here", "Your Sound Here",  "Your Sound Here",  "Your Sound Here",
};
