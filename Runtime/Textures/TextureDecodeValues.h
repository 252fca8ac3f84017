#pragma once
// The reference to a texture that render code passes instead of the texture object, and the HDR
// decode values that shaders read beside a texture.
#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Textures/Texture.h"

struct TextureRef
{
    TextureID textureID;
    int32_t dimension = kTexDimNone;
    int32_t vrUsage = 0;
    Vector4f texelSize = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    Vector4f hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
};

// No texture usage mode encodes HDR yet, so every texture decodes as plain LDR: (1, 1, 0, 0).
inline Vector4f GetTextureDecodeValues(int /*usageMode*/, int /*colorSpace*/)
{
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}
