#pragma once
// Drawing a light's shadow casters into the current shadow map target: the casters of a
// shadow-caster render node queue with their drawable material slots (parts), sorted by compact
// keys (ShadowCasterSort.h) so that a shadow-caster pass is applied only when the material, the
// LOD-fade sign or two-sidedness changes; a frame that gathers statistics counts the caster draws.
// Casters whose pass has an instancing variant and whose nodes allow it draw instanced, a run
// continuing while the nodes' per-renderer values fit it. Runs on the thread that records the map.
#include <cstddef>

#include "Runtime/Cameras/ShadowCasterCulling.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class Material;
class RenderNodeQueue;
class Shader;
struct ShaderPassContext;

struct ShadowCasterPartData
{
    int subMeshIndex = 0;
    int subShaderIndex = 0;
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// One caster per node with at least one part: a material slot whose shader's active sub-shader has
// a shadow-caster pass. visibleCascades starts at 1.
void BuildShadowCasters(const RenderNodeQueue& queue, dynamic_array<ShadowCasterData>& casters,
                        dynamic_array<ShadowCasterPartData>& parts);

// Draws every caster whose visibleCascades has bit index set. cullWorldToClip orders the casters
// front to back; the device's view and world matrices are kept.
void RenderCasters(int index, const Matrix4x4f& cullWorldToClip, ShaderPassContext& context,
                   const ShadowCasterData* casters, size_t casterCount, const ShadowCasterPartData* parts,
                   RenderNodeQueue& queue, bool dynamicBatching);
