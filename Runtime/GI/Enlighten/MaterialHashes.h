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
// The same over the properties the material's meta pass reads, with the pass's program: what can
// change the material's albedo and emission. Zero for a null material or one without a meta pass.
Hash128 ComputeMetaPassHash(Material* material);
// From the material's GI flags (1 real-time, 2 baked, 4 black): black emission is neither.
bool HasRealtimeEmissive(const Material& material);
bool HasBakedEmissive(const Material& material);
} // namespace gi
