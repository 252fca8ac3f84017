#pragma once
// The compact sort entries the shadow map jobs draw casters from: one 64-bit key per caster part,
// so that sorting groups draws by two-sidedness, material values, mesh and sub-mesh and orders the
// rest front to back. Plain functions; thread-safe.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

struct CompactCasterSortData
{
    uint64_t key;
    int32_t casterIndex;
    int32_t partIndex;
};

// Bit 63 two-sided, 40-62 the material's pass-values hash, 24-39 the mesh, 16-23 the sub-mesh (0 in
// a static batch), 0-15 low16.
uint64_t CalculateShadowCasterSortKey(bool twoSided, uint32_t passValuesHash, uint32_t meshID, int subMeshIndex,
                                      bool staticBatched, uint16_t low16);
// A caster's camera depth in 0 ... 16383: z / w of its bounds centre under the cull matrix, 0 below
// 0 (and for an undefined ratio), 16383 from 1 on.
uint16_t CalculateShadowCasterDepthBits(const Matrix4x4f& cullWorldToClip, const Vector3f& centre);
// Ascending by key; equal keys in no particular order. Takes temporary memory of the entries' size.
void SortShadowCasterEntries(CompactCasterSortData* entries, size_t count);
// Particle, trail and line renderers (types 4 to 7) draw without the normal bias.
bool ShadowCasterSkipsNormalBias(uint32_t rendererFlags);
