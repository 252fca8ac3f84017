#pragma once
// Content hashes of a material as the GI runtime sees it. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Material;
class Renderer;
class Terrain;
class Texture;

// One texture property of a material: the texture (not owned) and its placement as scale (x, y),
// offset x (z) and offset y negated (w). No texture and (1, 1, 0, 0) by default.
struct TextureST
{
    Texture* m_Texture = nullptr;
    Vector4f m_ScaleOffset = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);

    TextureST() = default;
    explicit TextureST(Texture* texture) : m_Texture(texture) {}
    TextureST(Material& material, const char* name);
    TextureST(Material& material, Lumivex::FastPropertyName name);
    void Init();
    // The defaults when the material has no such property.
    void Init(Material& material, Lumivex::FastPropertyName name);
};
// The placement only: another texture in the same place hashes alike.
Hash128 ComputeHash(const TextureST& texture);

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
// Baked, or real-time when alsoRealtime.
bool HasBakedEmissive(const Material& material, bool alsoRealtime);
// Appends the renderer's resolvable materials in slot order; the number appended (0 for null).
int GetMaterials(const Renderer* renderer, dynamic_array<Material*>& materials);
// Appends the terrain's splat base material; 1, or 0 without a terrain or a material.
int GetMaterials(Terrain* terrain, dynamic_array<Material*>& materials);
} // namespace gi
