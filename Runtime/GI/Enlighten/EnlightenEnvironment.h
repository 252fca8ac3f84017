#pragma once
// The scene's ambient environment as the GI kit takes it: six small cube faces of linear RGBA
// floats (+X, -X, +Y, -Y, +Z, -Z, rows inside a face) and the hash that says when it changed. Main
// thread.
#include "Runtime/Core/Hashing/Hash128.h"

// Zero for no environment (flat ambient with a black sky); otherwise it changes with the ambient
// mode and the colours that mode uses.
Hash128 ComputeEnvironmentLightingHash();
// Fills 6 × resolution² RGBA texels from the three ambient colours (gradient mode) or the flat sky
// colour (other modes); false without an output, a resolution or render settings.
bool GenerateEnvironmentData(int resolution, float* out);
