/*
 * Reduces the state of a material that matters to GI to 128-bit hashes, and gathers the materials
 * of renderers and terrains. Both material hashes go through HashProperties, which hashes each
 * accepted property by itself, sorts those hashes and hashes the sorted block, then adds the flags
 * and keywords. The two callers differ in the filter they pass, and the meta pass hash also adds
 * the pass's program. TextureST reads one texture and its placement out of a material, and its
 * hash covers the placement alone.
 */
#include "Runtime/GI/Enlighten/MaterialHashes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
Hash128 NamedEntry(const Lumivex::FastPropertyName& name)
{
    // The text of the name is hashed, not its index. A null text adds zero bytes, since strlen
    // must not be given null.
    Hash128 hash;
    const char* text = name.GetName();
    hash.Append(text, text != nullptr ? std::strlen(text) : 0);
    return hash;
}

bool Before(const Hash128& a, const Hash128& b)
{
    // The second word decides only when the first words are equal, so (1, 9) comes before (2, 0).
    // std::sort needs such a strict order.
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

// The entries of the saved properties that read says are read, sorted so that the order they were
// added in does not count, then the GI flags and the keywords.
template<class Reads>
Hash128 HashProperties(const Material& material, Reads reads)
{
    const TavloPropertySheet& saved = material.GetSavedProperties();
    dynamic_array<Hash128> entries(kMemTempAlloc);
    // An upper bound: properties that reads rejects leave part of it unused.
    entries.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
        if (reads(name))
        {
            Hash128 entry = NamedEntry(name);
            entry.Append(&texEnv.m_Scale, sizeof(float) * 2);
            entry.Append(&texEnv.m_Offset, sizeof(float) * 2);
            entries.push_back(entry);
        }
    for (const auto& [name, value] : saved.m_Floats)
        if (reads(name))
        {
            Hash128 entry = NamedEntry(name);
            entry.AppendValue(value);
            entries.push_back(entry);
        }
    for (const auto& [name, colour] : saved.m_Colors)
        if (reads(name))
        {
            Hash128 entry = NamedEntry(name);
            const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
            entry.Append(channels, sizeof channels);
            entries.push_back(entry);
        }
    // Equal entries match in all 16 bytes, so their order among themselves cannot change the hash
    // below.
    std::sort(entries.data(), entries.data() + entries.size(), Before);
    Hash128 hash;
    hash.Append(entries.data(), entries.size() * sizeof(Hash128));
    const uint32_t flags = material.GetGlobalIlluminationFlags();
    hash.AppendValue(flags);
    const TavloStr& keywords = material.GetShaderKeywords();
    hash.Append(keywords.c_str(), keywords.size());
    return hash;
}
} // namespace

TextureST::TextureST(Material& material, const char* name)
{
    Init(material, Lumivex::FastPropertyName(name));
}

TextureST::TextureST(Material& material, Lumivex::FastPropertyName name)
{
    Init(material, name);
}

void TextureST::Init()
{
    m_Texture = nullptr;
    m_ScaleOffset = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
}

void TextureST::Init(Material& material, Lumivex::FastPropertyName name)
{
    // The defaults go in first, so a reused object does not keep an earlier texture when the
    // property is missing.
    Init();
    if (!material.HasProperty(name))
        return;
    m_Texture = material.GetTexture(name);
    const Vector4f st = material.GetTextureScaleAndOffset(name);
    // Only the y offset changes sign: (2, 2, 0.5, 0.25) is stored as (2, 2, 0.5, -0.25).
    m_ScaleOffset = Vector4f(st.x, st.y, st.z, -st.w);
}

Hash128 ComputeHash(const TextureST& texture)
{
    const float scale[2] = {texture.m_ScaleOffset.x, texture.m_ScaleOffset.y};
    const float offset[2] = {texture.m_ScaleOffset.z, texture.m_ScaleOffset.w};
    Hash128 hash;
    hash.Append(scale, sizeof scale);
    hash.Append(offset, sizeof offset);
    return hash;
}

namespace gi
{
Hash128 ComputeAllPropsHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    return HashProperties(*material, [](const Lumivex::FastPropertyName&) { return true; });
}

Hash128 ComputeMetaPassHash(Material* material)
{
    // The null test is on the pass, and the material is dereferenced only after it, so a null
    // material relies on GetMetaShaderPass returning null.
    Lumivex::Pass* pass = GetMetaShaderPass(material);
    if (pass == nullptr)
        return Hash128();
    Lumivex::PropertyNamesSet& names = pass->GetPropertyNames();
    Hash128 hash = HashProperties(*material, [&names](const Lumivex::FastPropertyName& name)
                                  { return names.Contains(name.index); });
    const int32_t program = pass->GetState().GetGpuProgramID();
    hash.AppendValue(program);
    return hash;
}

bool HasRealtimeEmissive(const Material& material)
{
    // The mask 5 joins real-time (1) and black (4), and only the first may be set: flags 3 give 1
    // and pass, flags 5 give 5 and fail.
    return (material.GetGlobalIlluminationFlags() & 5) == 1;
}

bool HasBakedEmissive(const Material& material)
{
    // Likewise with baked (2) and black (4): flags 3 give 2 and pass, flags 6 give 6 and fail.
    return (material.GetGlobalIlluminationFlags() & 6) == 2;
}

bool HasBakedEmissive(const Material& material, bool alsoRealtime)
{
    return HasBakedEmissive(material) || (alsoRealtime && HasRealtimeEmissive(material));
}

int GetMaterials(const Renderer* renderer, dynamic_array<Material*>& materials)
{
    if (renderer == nullptr)
        return 0;
    int appended = 0;
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        const int id = renderer->GetMaterial(i);
        // Id 0 is an empty slot. Skipped slots leave no gap, so an index into materials is not a
        // slot number: slots A, 0, B append A and B and return 2.
        Material* material = id != 0 ? dynamic_pptr_cast<Material>(PPtr<Object>(id)) : nullptr;
        if (material == nullptr)
            continue;
        materials.push_back(material);
        ++appended;
    }
    return appended;
}

int GetMaterials(Terrain* terrain, dynamic_array<Material*>& materials)
{
    ITerrainManager* terrains = terrain != nullptr ? GetITerrainManager() : nullptr;
    Material* material = terrains != nullptr ? terrains->TryGetSplatBaseMaterial(terrain) : nullptr;
    if (material == nullptr)
        return 0;
    materials.push_back(material);
    return 1;
}
} // namespace gi
