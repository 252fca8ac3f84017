#pragma once
// The 27 reverb presets shared by the reverb filter and the reverb zone: row 0 is "off", row 1 a new
// zone's default. A preset number of 0 to 26 picks a row; any other number (27, the user-defined
// one, and anything a script stored, negative ones among them) picks none.
#include "Kits/FMOD/FMODSystem.h"

constexpr int kReverbPresetCount = 27;
constexpr int kReverbPresetUser = 27;

extern const FMOD_REVERB_PROPERTIES ReverbPresets[kReverbPresetCount];

// The row of the preset number, or null when the number picks none.
const FMOD_REVERB_PROPERTIES* GetReverbPreset(int preset);
