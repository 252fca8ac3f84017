/*
 * Converts a tag map between numeric IDs and names, for both tags and their values, through the
 * shadertag lookups.
 */
#include "Runtime/Shaders/SerializedShaderState.h"

#include <string>

#include "Runtime/Shaders/ShaderTags.h"

namespace Lumivex
{
const char* const kRTBlendFieldNames[kMaxRenderTargets] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
                                                           "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};

// Adds to what names already holds; the caller clears it first if only these tags are wanted.
void SerializedTagMap::ToNames(NameMap& names) const
{
    for (const auto& entry : tags)
    {
        const std::string tag = shadertag::GetShaderTagName(entry.first);
        const std::string value = shadertag::GetShaderTagName(entry.second);
        names[TavloStr(tag.c_str(), tag.size())] = TavloStr(value.c_str(), value.size());
    }
}

void SerializedTagMap::FromNames(const NameMap& names)
{
    // Existing tags are kept, and one that occurs again takes the new value.
    for (const auto& entry : names)
    {
        const int value = shadertag::GetShaderTagID(std::string(entry.second.c_str(), entry.second.size()));
        const int tag = shadertag::GetShaderTagID(std::string(entry.first.c_str(), entry.first.size()));
        tags[tag] = value;
    }
}
} // namespace Lumivex
