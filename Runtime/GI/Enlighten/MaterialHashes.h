#pragma once
// Content hashes of a material as the GI runtime sees it. Main thread.
#include "Runtime/Core/Hashing/Hash128.h"

class Material;

namespace gi
{
// Changes exactly when a saved property (by name and value; a texture by its scale and offset, not
// which texture it is), the GI flags or the keywords change, whatever order the properties were added
// in. Zero for a null material.
Hash128 ComputeAllPropsHash(const Material* material);
// From the material's GI flags (1 real-time, 2 baked, 4 black): black emission is neither.
bool HasRealtimeEmissive(const Material& material);
bool HasBakedEmissive(const Material& material);
} // namespace gi
