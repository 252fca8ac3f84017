#pragma once
// The kit's built-in units, made by type (System::createDSPByType): resonant low-pass and
// high-pass biquads, an echo, a distortion, a chorus of three modulated taps and a reverb. Each
// keeps its parameters under the system's lock, which the mixer holds for each block, so a value
// set on the main thread reaches a whole block at once. Internal to the kit.
#include <mutex>

#include "Kits/FMOD/FMODSystem.h"

namespace FMOD
{
// The description of a built-in unit (read, release and the parameter calls, with its parameters'
// ranges and defaults), or null for a type the kit does not make.
const FMOD_DSP_DESCRIPTION* BuiltinUnitDescription(FMOD_DSP_TYPE type);
// The state the description's callbacks work on (the unit state's plugindata), at the output rate;
// null when it could not be had. Freed by the description's release.
void* NewBuiltinUnitState(FMOD_DSP_TYPE type, int sampleRate, std::recursive_mutex* lock);
} // namespace FMOD
