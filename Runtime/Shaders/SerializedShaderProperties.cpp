/*
 * Builds the property declarations of a shader. The Add methods share one pattern: the constructor
 * sets the kind and sorts the attributes, the method fills the defaults that kind uses, and the
 * result is appended. Unused default slots stay 0, and names are not checked for duplicates.
 */
#include "Runtime/Shaders/SerializedShaderProperties.h"

#include "Runtime/Core/Strings/StringUtility.h"

namespace Lumivex
{
// Position i belongs to bit i of ShaderPropertyFlags, so the order must follow the enum: "HDR" at
// 4 sets 0x10.
const char* const kShaderPropertyFlagNames[kShaderPropertyFlagCount] = {
    "HideInInspector", "PerRendererData", "NoScaleOffset", "Normal", "HDR", "Gamma"};
// Indexed like the names above, so "sRGB" at 5 sets the same bit as "Gamma".
const char* const kShaderPropertyFlagSynonyms[kShaderPropertyFlagCount] = {nullptr, nullptr, nullptr,
                                                                           nullptr, nullptr, "sRGB"};

// Splits the attributes into flag bits and remaining text. For "hdr", "Foo", "sRGB" the flags
// become 0x10 | 0x20 = 0x30 and only "Foo" is kept.
SerializedProperty::SerializedProperty(const TavloStr& name, const TavloStr& description, int type,
                                       const std::vector<TavloStr>& attributes)
    : m_Name(name), m_Description(description), m_Type(type)
{
    for (const TavloStr& attribute : attributes)
    {
        int bit = -1;
        for (int i = 0; i < kShaderPropertyFlagCount && bit < 0; ++i)
        {
            // Most flags have no synonym, so the null test must come before the comparison.
            if (StrICmp(attribute.c_str(), kShaderPropertyFlagNames[i]) == 0 ||
                (kShaderPropertyFlagSynonyms[i] != nullptr &&
                 StrICmp(attribute.c_str(), kShaderPropertyFlagSynonyms[i]) == 0))
                bit = i;
        }
        // A recognised attribute survives only as its bit, and repeating it changes nothing; an
        // unrecognised one is kept each time it occurs.
        if (bit >= 0)
            m_Flags |= 1u << bit;
        else
            m_Attributes.push_back(attribute);
    }
}

void SerializedProperties::AddColorProperty(const TavloStr& name, const TavloStr& description,
                                            const std::vector<TavloStr>& attributes, const Vector4f& value)
{
    SerializedProperty property(name, description, SerializedProperty::kColor, attributes);
    for (int i = 0; i < 4; ++i)
        property.m_DefValue[i] = value[i];
    m_Props.push_back(property);
}

// Stored just like a colour; only the kind tells the two apart.
void SerializedProperties::AddVectorProperty(const TavloStr& name, const TavloStr& description,
                                             const std::vector<TavloStr>& attributes, const Vector4f& value)
{
    SerializedProperty property(name, description, SerializedProperty::kVector, attributes);
    for (int i = 0; i < 4; ++i)
        property.m_DefValue[i] = value[i];
    m_Props.push_back(property);
}

void SerializedProperties::AddFloatProperty(const TavloStr& name, const TavloStr& description,
                                            const std::vector<TavloStr>& attributes, float value)
{
    SerializedProperty property(name, description, SerializedProperty::kFloat, attributes);
    property.m_DefValue[0] = value;
    m_Props.push_back(property);
}

// Slot 0 holds the default, slots 1 and 2 the two limits as given, with no clamping or reordering:
// 0.5 with limits 0 and 1 is stored as 0.5, 0, 1, 0.
void SerializedProperties::AddRangeProperty(const TavloStr& name, const TavloStr& description,
                                            const std::vector<TavloStr>& attributes, float value, float first,
                                            float second)
{
    SerializedProperty property(name, description, SerializedProperty::kRange, attributes);
    property.m_DefValue[0] = value;
    property.m_DefValue[1] = first;
    property.m_DefValue[2] = second;
    m_Props.push_back(property);
}

// The default goes into m_DefTexture, and the four numbers stay 0.
void SerializedProperties::AddTextureProperty(const TavloStr& name, const TavloStr& description,
                                              const std::vector<TavloStr>& attributes,
                                              const SerializedTextureProperty& texture)
{
    SerializedProperty property(name, description, SerializedProperty::kTexture, attributes);
    property.m_DefTexture = texture;
    m_Props.push_back(property);
}
} // namespace Lumivex
