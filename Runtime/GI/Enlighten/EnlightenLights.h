#pragma once
// The scene's lights as the GI kit takes them: which lights are sent, the content hash that is a
// light's kit identity (a changed light is a new light), and the conversion of one light into the
// kit's input light. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hashing/Hash128.h"

class Light;
class LightProbeGroup;
class Matrix4x4f;
struct Quaternionf;
struct Vector3f;
namespace Geo
{
struct v128;
}
namespace Enlighten
{
class MultithreadCpuUpdateManager;
struct InputLightFalloffTable;
} // namespace Enlighten

// Which lightmapping modes a light may have to be taken (bits of Light's m_Lightmapping).
enum LightmappingMask
{
    kLightmappingMaskNone = 0,
    kLightmappingMaskRealtimeAndBaked = 1,
    kLightmappingMaskBakedOnly = 2,
    kLightmappingMaskRealtimeOnly = 4,
    kLightmappingMaskAll = 7
};

// h0, then each further hash chained onto it in order (so the order counts).
Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2);
Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3);
Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4);
Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4,
                      const Hash128& h5);
// Each element chained from zero in array order; zero for an empty array.
Hash128 CombineHashesOrderDependent(const dynamic_array<Hash128>& hashes);
// Word 0 then word 1, both unsigned: the key order of the GI runtime's sorted sets.
bool SortByHash(const Hash128& a, const Hash128& b);
// The hash with the text's bytes (no terminator) chained onto it.
Hash128 CreateHashVariant(const char* text, const Hash128& hash);

// trunc(x × 1000 + 0.5) of the 16 elements in memory order, hashed from zero.
Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix);
// The same of x, y and z.
Hash128 QuantisedVectorHash(const Vector3f& vector);
Hash128 ComputeHashForLight(const Light& light);
// out[i] = ComputeHashForLight(*lights[i]) for the count lights (none null); out holds count.
void ComputeHashesForLights(const Light* const* lights, size_t count, Hash128* out);
// Appends, in the light manager's order, the enabled lights of active game objects that are no
// assets; unless all is set only those whose mode (2 for an area light, else m_Lightmapping) lies
// inside the mask (mode 0 always does). Never clears; the number appended.
int ExtractLights(std::vector<Light*>& lights, int lightmappingMask, bool all);
int ExtractLights(std::vector<Light*>& lights, int lightmappingMask);
// Every light, whatever its mode.
int ExtractLights(std::vector<Light*>& lights);

namespace gi
{
// The light probe groups on active game objects, in the global list's order (the array is emptied
// first).
void ExtractLightProbeGroupsRuntime(dynamic_array<LightProbeGroup*>& groups);
} // namespace gi
// Queues the light in the kit under the guid of its hash, a point or spot light fading by the table
// (which must outlive the light in the kit); false (nothing queued) without a kit, for a bounce
// intensity of 0 or for an area light.
bool SetEnlightenLight(const Hash128& hash, const Light& light, Enlighten::MultithreadCpuUpdateManager* manager,
                       const Enlighten::InputLightFalloffTable* falloffTable = nullptr);
// A light in the kit's terms. Directions come from the rotation of the light's transform (none
// without a game object): forward is +z, up is +y.
// 0 baked (area lights, and modes with bit 1 or 2), 1 dynamic (bit 4), -1 invalid.
int GetEnlightenLightUsage(const Light& light);
// "baked", "dynamic" or "invalid".
const char* GetEnlightenLightUsageString(const Light& light);
// (world position, 1).
Geo::v128 GetEnlightenLightPosition(const Light& light);
// (forward, 0) and (up, 0); all zero for a point light.
Geo::v128 GetEnlightenLightDirection(const Light& light);
Geo::v128 GetEnlightenLightUp(const Light& light);
// The rotation (the identity for a point light) with its y axis forward and its z axis up, at the
// light's world position.
Matrix4x4f GetLightTransformationMatrix(const Light& light);
// The rotation that looks along the light's up with its forward as up; false for a null rotation
// or when the two do not make one.
bool GetRectangleLightRotation(const Light& light, Quaternionf* rotation);
float GetNear(const Light& light);
// An area light's computed range, else the range.
float GetFar(const Light& light);
float GetShadowBias(const Light& light);
bool GetShadows(const Light& light);
float GetPointRadius(const Light& light);
float GetDirectionalSpread(const Light& light);
// A realtime-only light that bounces nothing is not; otherwise a light with intensity above 0 is.
bool IsValidLightForBaking(const Light& light);

// Fills the table with the engine's light attenuation at the kit's sample distances.
void ComputeFalloffTable(Enlighten::InputLightFalloffTable& table);
