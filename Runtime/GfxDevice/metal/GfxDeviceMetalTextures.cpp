/*
 * Passes the engine's texture calls on to m_Textures and remembers which texture each stage and
 * slot holds. That table lets SetTextures skip repeated bindings and lets ApplyPendingTextures
 * bind everything again on an encoder. While m_TexturesDirty is set, nothing is skipped; only
 * ApplyPendingTextures clears it here. The upload methods reduce each texture shape to one common
 * call that takes the total bytes, the bytes of one slice or face, and a depth or layer count.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/Textures/Texture.h"

void GfxDeviceMetal::ApplyPendingTextures()
{
    if (!m_TexturesDirty)
        return;
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    // Returning before the flag is cleared keeps the rebinding pending until an encoder is open.
    if (encoder == nullptr)
        return;
    // Stage 0 is left out because target 0 is compute and this is a render encoder. An entry of
    // uint32_t(-1) marks a slot with no recorded texture and is passed over.
    for (int stage = 1; stage < kShaderStages; ++stage)
        for (int slot = 0; slot < kTextureSlots; ++slot)
            if (m_PendingTextures[stage][slot] != uint32_t(-1))
                m_Textures.SetTexture(stage, slot, slot, TextureID(m_PendingTextures[stage][slot]), encoder);
    m_TexturesDirty = false;
}

// Binds a list of textures for one stage. An invalid stage or a null list drops the whole call,
// while an entry with a bad unit is skipped alone and the rest are still bound.
void GfxDeviceMetal::SetTextures(int stage, int count, const GfxTextureParam* textures)
{
    if (stage < 0 || stage >= kShaderStages || textures == nullptr)
        return;
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& param = textures[i];
        if (param.textureUnit < 0 || param.textureUnit >= kTextureSlots)
            continue;
        // A reference into the table, so the assignment below records the binding. It is written
        // only when SetTexture reports success; a refused texture is therefore tried again on the
        // next call.
        uint32_t& pending = m_PendingTextures[stage][param.textureUnit];
        // With a clean table, asking for texture 7 in a slot that already records 7 costs no call.
        // While the table is dirty the same request goes through, since the record may not match
        // what the encoder holds.
        if ((m_TexturesDirty || param.textureID != pending) &&
            m_Textures.SetTexture(stage, param.textureUnit, param.samplerUnit, TextureID(param.textureID), encoder))
            pending = param.textureID;
    }
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float,
                                      bool hasMipMap, int, int)
{
    m_Textures.SetTextureParams(texture, filter, wrap, anisoLevel, hasMipMap);
}

// The data is a single slice, so its size is passed both as the total and as the slice size, with
// a depth of 1.
void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                     int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    // A negative size must stop here, as the cast to size_t would turn it into a huge length. A
    // size of 0 is still passed on.
    if (width == 0 || height == 0 || dataSize < 0)
        return;
    m_Textures.UploadTexture(texture, dimension, format, data, size_t(dataSize), size_t(dataSize), width, height, 1,
                             mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, int format, int)
{
    // Stricter than the full upload: a size of 0 is dropped too.
    if (dataSize > 0)
        m_Textures.UploadTextureSubData2D(texture, data, size_t(dataSize), mipLevel, x, y, width, height, format);
}

// Total size and face size are separate arguments here, and both are checked before the unsigned
// casts. The single edge length serves as width and height.
void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       int format, int mipCount, uint32_t, int colorSpace)
{
    if (dataSize < 0 || faceDataSize < 0)
        return;
    m_Textures.UploadTexture(texture, kTexDimCUBE, format, data, size_t(dataSize), size_t(faceDataSize), size, size, 1,
                             mipCount, colorSpace);
}

// The whole volume counts as one slice, so both sizes are equal and depth carries the third
// dimension. The call has no colour space argument, so linear is always used.
void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    if (dataSize < 0)
        return;
    m_Textures.UploadTexture(texture, kTexDim3D, format, data, size_t(dataSize), size_t(dataSize), width, height, depth,
                             mipCount, kTexColorSpaceLinear);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width,
                                          int height, int sliceCount, int format, int mipCount, uint32_t,
                                          int colorSpace)
{
    // Also keeps a negative count out of the size_t product below. Four slices of 1024 bytes give
    // a total of 4096.
    if (sliceCount < 1)
        return;
    m_Textures.UploadTexture(texture, kTexDim2DArray, format, data, sliceSize * size_t(sliceCount), sliceSize, width,
                             height, sliceCount, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t sliceSize, int size,
                                            int faceCount, int format, int mipCount, uint32_t, int colorSpace)
{
    // The count is in faces, not cubes: 12 means two cubes, and fewer than 6 cannot form one. The
    // slice size is likewise that of a single face.
    if (faceCount < 6)
        return;
    m_Textures.UploadTexture(texture, kTexDimCubeArray, format, data, sliceSize * size_t(faceCount), sliceSize, size,
                             size, faceCount, mipCount, colorSpace);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    m_Textures.RemoveCreatedTexture(texture);
}

// The integer carries an opaque texture handle, and GetNativeTexturePointer does the reverse
// conversion. No reference is taken in this method itself.
void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int)
{
    m_Textures.AddCreatedTexture(texture, reinterpret_cast<metal::TextureHandle>(nativeTexture), false);
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    m_Textures.RemoveCreatedTexture(texture);
}

intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return reinterpret_cast<intptr_t>(m_Textures.GetNativeTexture(texture));
}
