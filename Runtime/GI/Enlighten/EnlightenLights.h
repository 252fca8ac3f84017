#pragma once
// The scene's lights as the GI kit takes them: which lights are sent, the content hash that is a
// light's kit identity (a changed light is a new light), and the conversion of one light into the
// kit's input light. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"

class Light;
class Matrix4x4f;
struct Vector3f;
namespace Enlighten
{
class MultithreadCpuUpdateManager;
struct InputLightFalloffTable;
} // namespace Enlighten

// trunc(x × 1000 + 0.5) of the 16 elements in memory order, hashed from zero.
Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix);
// The same of x, y and z.
Hash128 QuantisedVectorHash(const Vector3f& vector);
Hash128 ComputeHashForLight(const Light& light);
// Appends the enabled lights whose lightmapping mode lies inside the mask; the number appended.
int ExtractLights(std::vector<Light*>& lights, int lightmappingMask);
// Queues the light in the kit under the guid of its hash, a point or spot light fading by the table
// (which must outlive the light in the kit); false (nothing queued) without a kit, for a bounce
// intensity of 0 or for an area light.
bool SetEnlightenLight(const Hash128& hash, const Light& light, Enlighten::MultithreadCpuUpdateManager* manager,
                       const Enlighten::InputLightFalloffTable* falloffTable = nullptr);
// Fills the table with the engine's light attenuation at the kit's sample distances.
void ComputeFalloffTable(Enlighten::InputLightFalloffTable& table);
