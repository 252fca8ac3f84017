#pragma once
// The property declarations of a stored shader: name, description, kind, attribute flags, default
// values and, for textures, the default texture and accepted dimension. The runtime shader makes
// its default property sheet from them. Plain values; the stored form has no version.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Textures/Texture.h"

namespace Lumivex
{
struct SerializedTextureProperty
{
    TavloStr m_DefaultName;
    int32_t m_TexDim = kTexDimAny;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
    }
};

// The attribute flags, by bit; an attribute equal to a name or synonym (letter case ignored) sets it.
enum ShaderPropertyFlags : uint32_t
{
    kShaderPropertyHideInInspector = 1 << 0,
    kShaderPropertyPerRendererData = 1 << 1,
    kShaderPropertyNoScaleOffset = 1 << 2,
    kShaderPropertyNormal = 1 << 3,
    kShaderPropertyHDR = 1 << 4,
    kShaderPropertyGamma = 1 << 5
};
constexpr int kShaderPropertyFlagCount = 6;
extern const char* const kShaderPropertyFlagNames[kShaderPropertyFlagCount];
extern const char* const kShaderPropertyFlagSynonyms[kShaderPropertyFlagCount]; // null: none

struct SerializedProperty
{
    enum SerializedPropertyType
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4
    };

    TavloStr m_Name;
    TavloStr m_Description;
    std::vector<TavloStr> m_Attributes;
    int32_t m_Type = kColor; // any other stored kind is kept but makes no sheet entry
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    SerializedProperty() = default;
    // Attributes that name a flag set it (the first matching bit); the others are kept in order.
    SerializedProperty(const TavloStr& name, const TavloStr& description, int type,
                       const std::vector<TavloStr>& attributes);

    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        transfer.Transfer(m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;

    void AddColorProperty(const TavloStr& name, const TavloStr& description, const std::vector<TavloStr>& attributes,
                          const Vector4f& value);
    void AddVectorProperty(const TavloStr& name, const TavloStr& description, const std::vector<TavloStr>& attributes,
                           const Vector4f& value);
    void AddFloatProperty(const TavloStr& name, const TavloStr& description, const std::vector<TavloStr>& attributes,
                          float value);
    void AddRangeProperty(const TavloStr& name, const TavloStr& description, const std::vector<TavloStr>& attributes,
                          float value, float first, float second);
    void AddTextureProperty(const TavloStr& name, const TavloStr& description, const std::vector<TavloStr>& attributes,
                            const SerializedTextureProperty& texture);

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Props, "m_Props");
    }
};
} // namespace Lumivex
