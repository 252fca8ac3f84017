#pragma once
// The reference to a texture that render code passes instead of the texture object, and the HDR
// decode values that shaders read beside a texture.
#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/Texture.h"

struct TextureRef
{
    TextureID textureID;
    int32_t dimension = kTexDimNone;
    int32_t vrUsage = 0;
    Vector4f texelSize = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    Vector4f hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
};

// The decode values of a texture's stored usage mode and colour space, as property sheets hold them.
inline Vector4f GetTextureDecodeValues(int usageMode, int colorSpace)
{
    const TextureDecodeValues values =
        GetTextureDecodeValues(TextureUsageMode(usageMode), TextureColorSpace(colorSpace));
    return Vector4f(values.x, values.y, values.z, values.w);
}
