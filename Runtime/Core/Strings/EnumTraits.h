#pragma once
// Reflection records of native enumerations, which the scripting layer mirrors: names, values and
// annotations are index-aligned.
#include <cstddef>
#include <cstdint>

namespace EnumTraits
{
struct ReflectionInfo
{
    uint64_t count;
    const char* const* names;
    const int32_t* values;
    // The annotation of each value, null where a value has none; null when none has one.
    const char* const* annotations = nullptr;
    // The values combine as bit flags.
    bool isFlags = false;

    // The name of the first entry with that value, or null.
    const char* GetNameForValue(int32_t value) const
    {
        for (uint64_t i = 0; i < count; ++i)
        {
            if (values[i] == value)
                return names[i];
        }
        return nullptr;
    }
};
} // namespace EnumTraits
