#include "Runtime/GI/Enlighten/MaterialHashes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
Hash128 NamedEntry(const Lumivex::FastPropertyName& name)
{
    Hash128 hash;
    const char* text = name.GetName();
    hash.Append(text, text != nullptr ? std::strlen(text) : 0);
    return hash;
}

bool Before(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

// The entries of the saved properties that read says are read, sorted so that the order they were
// added in does not count, then the GI flags and the keywords.
template<class Reads>
Hash128 HashProperties(const Material& material, Reads reads)
{
    const TavloPropertySheet& saved = material.GetSavedProperties();
    std::vector<Hash128> entries;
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
    std::sort(entries.begin(), entries.end(), Before);
    Hash128 hash;
    hash.Append(entries.data(), entries.size() * sizeof(Hash128));
    const uint32_t flags = material.GetGlobalIlluminationFlags();
    hash.AppendValue(flags);
    const TavloStr& keywords = material.GetShaderKeywords();
    hash.Append(keywords.c_str(), keywords.size());
    return hash;
}
} // namespace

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
    return (material.GetGlobalIlluminationFlags() & 5) == 1;
}

bool HasBakedEmissive(const Material& material)
{
    return (material.GetGlobalIlluminationFlags() & 6) == 2;
}
} // namespace gi
