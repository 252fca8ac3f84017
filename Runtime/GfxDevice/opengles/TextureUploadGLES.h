#pragma once
// Texture data on its way to GL: each TextureFormat goes up in a format this device samples,
// converted or decompressed on the CPU when GL cannot take it, face by face and level by level.
// Thread of the GL device only.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

class ApiGLES;
struct DeviceStateGLES;
struct GLESTexture;

// Set once the frame's upload finish ran (see requireTextureUploadFinish); cleared by EndFrame.
struct AdrenoTextureUploadWorkaround
{
    static bool s_FinishCalledThisFrame;
};

namespace gles
{
// The format the source goes to GL in on the running device.
TextureFormat GetUploadFormat(TextureFormat source);

// Uploads every face or layer and every level; the data holds bytesPerFace (or per layer) for each
// face. Returns the bytes uploaded in the upload format; 0, with an error, when the data is shorter
// than the levels it claims.
size_t UploadTexture(ApiGLES& api, DeviceStateGLES& state, GLESTexture& texture, TextureFormat format,
                     const uint8_t* data, size_t dataSize, size_t bytesPerFace, int width, int height, int depth,
                     int mipCount, int colorSpace);
void UploadTexture2DSubData(ApiGLES& api, DeviceStateGLES& state, uint32_t name, TextureFormat format,
                            const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width, int height,
                            int colorSpace);
} // namespace gles

// Converts slices images of width x height from the source format into the target format.
void ConvertUncompressedMipLevel(TextureFormat source, TextureFormat target, int width, int height, int slices,
                                 const uint8_t* sourceData, uint8_t* targetData);

// The record of the identifier, made (with its GL name for the dimension) when missing.
GLESTexture* TextureIdMapGLES_QueryOrCreate(ApiGLES& api, int dimension, TextureID texture);
