#include "Runtime/GI/Enlighten/MaterialHashes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Shaders/Material.h"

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
} // namespace

namespace gi
{
Hash128 ComputeAllPropsHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const TavloPropertySheet& saved = material->GetSavedProperties();
    std::vector<Hash128> entries;
    entries.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
    {
        Hash128 entry = NamedEntry(name);
        entry.Append(&texEnv.m_Scale, sizeof(float) * 2);
        entry.Append(&texEnv.m_Offset, sizeof(float) * 2);
        entries.push_back(entry);
    }
    for (const auto& [name, value] : saved.m_Floats)
    {
        Hash128 entry = NamedEntry(name);
        entry.AppendValue(value);
        entries.push_back(entry);
    }
    for (const auto& [name, colour] : saved.m_Colors)
    {
        Hash128 entry = NamedEntry(name);
        const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
        entry.Append(channels, sizeof channels);
        entries.push_back(entry);
    }
    // Sorted, so that the order the properties were added in does not count.
    std::sort(entries.begin(), entries.end(), Before);
    Hash128 hash;
    hash.Append(entries.data(), entries.size() * sizeof(Hash128));
    const uint32_t flags = material->GetGlobalIlluminationFlags();
    hash.AppendValue(flags);
    const TavloStr& keywords = material->GetShaderKeywords();
    hash.Append(keywords.c_str(), keywords.size());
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
