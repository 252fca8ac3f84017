/*
 * Creates a tiled texture on the device and passes tile uploads to it, keeping only the
 * description and the tile size on the CPU. InitTexture must succeed first: it sets m_IsCreated,
 * which the upload check and the deletion both depend on. UploadTile and UploadTileColor32 run the
 * same check of state, mip and tile index before they work out the tile's size. Colours for a
 * texture in another format are converted into a temporary buffer and then go through UploadTile.
 */
#include "Runtime/Textures/SparseTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"

TAVLO_IMPLEMENT_CLASS(SparseTexture, "SparseTexture", "", 171, kClassNone);

namespace
{
const int kMaxSparseTextureSize = 16384;

// Rounds up, for positive values: a 300 wide texture with 128 wide tiles has (300 + 127) / 128 = 3
// columns.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}
} // namespace

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

SparseTexture::~SparseTexture()
{
    DeleteGfxTexture();
}

// Reached from the destructor, the cleanup and the unload, so m_IsCreated keeps a second call from
// deleting again. The flag is cleared even when no device is left.
void SparseTexture::DeleteGfxTexture()
{
    if (!m_IsCreated)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice(); device != nullptr)
        device->DeleteTexture(m_TexID);
    m_IsCreated = false;
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (caps.sparseTextures == 0)
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    // One unsigned test covers both ends: 0 wraps to a huge number, and since the limit is a power
    // of two the OR reaches it only if one side does. 16384 gives 16383 and passes, 16385 gives
    // 16384 and fails.
    if ((unsigned(width - 1) | unsigned(height - 1)) >= unsigned(kMaxSparseTextureSize))
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    if (!IsTextureFormatSupportedOnDevice(format))
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    const int full = CalculateMipMapCount3D(width, height, 1);
    // For 256x256 the full chain has 9 levels: -1 gives 9, 0 gives 1 and 20 is cut to 9.
    const int mips = mipCount == -1 ? full : (mipCount <= 0 ? 1 : std::min(mipCount, full));
    GfxDevice& device = GetGfxDevice();
    // The wish is kept in m_ColorSpace either way, but the device is told of it only while the
    // active colour space is 1.
    const int colorSpace = linear ? 0 : 1;
    const SparseTextureInfo tiles = device.CreateSparseTexture(m_TexID, width, height, int(format), mips,
                                                               GetActiveColorSpace() == 1 ? colorSpace : 0);
    // The tile checks divide by the tile size: a device that reports none cannot take tiles.
    if (tiles.tileWidth <= 0 || tiles.tileHeight <= 0)
    {
        ErrorString("SparseTexture tile size reported by the device is invalid");
        // m_IsCreated is still false here, so DeleteGfxTexture would skip the texture the device
        // has just made.
        device.DeleteTexture(m_TexID);
        return false;
    }
    m_ColorSpace = colorSpace;
    m_Width = width;
    m_Height = height;
    m_MipCount = mips;
    m_Format = format;
    m_IsCreated = true;
    Texture::AddToTextureIDMap(m_TexID, this);
    ApplySettings();
    m_TileWidth = tiles.tileWidth;
    m_TileHeight = tiles.tileHeight;
    return true;
}

// A level smaller than a tile gives its own size: 1024 wide with 256 wide tiles asks for 256 at
// mip 0 and 128 at mip 3. A tile that hangs over the edge of a larger level still counts as full
// size.
void SparseTexture::GetUploadTileSize(int mip, int& width, int& height) const
{
    width = std::min(std::max(1, m_Width >> mip), m_TileWidth);
    height = std::min(std::max(1, m_Height >> mip), m_TileHeight);
}

// Lack of device support is answered without a message; the other refusals are logged against this
// object. The created test comes before the grid tests because the tile size is known only after
// InitTexture.
bool SparseTexture::TileUploadErrorCheck(int tileX, int tileY, int mip) const
{
    if (GetGraphicsCaps().sparseTextures == 0)
        return false;
    const int id = GetInstanceID();
    if (!m_IsCreated)
    {
        ErrorStringObject("Uploading sparse texture tile before the texture is initialized!", id);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level for sparse texture tile upload", id);
        return false;
    }
    // The grid of level 0 at every mip, as the device addresses tiles.
    if (tileX < 0 || tileX >= CeilDiv(m_Width, m_TileWidth))
    {
        ErrorStringObject("Invalid tile X index for sparse texture tile upload", id);
        return false;
    }
    if (tileY < 0 || tileY >= CeilDiv(m_Height, m_TileHeight))
    {
        ErrorStringObject("Invalid tile Y index for sparse texture tile upload", id);
        return false;
    }
    return true;
}

void SparseTexture::UploadTile(int tileX, int tileY, int mip, const uint8_t* data, size_t size)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    int w, h;
    GetUploadTileSize(mip, w, h);
    const int64_t tileBytes = CalculateImageSize(w, h, m_Format);
    if (data != nullptr && uint64_t(tileBytes) > size)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    // The last argument is the tile's bytes per pixel row: 128x128 in RGBA32 is 65536 / 128 = 512.
    GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, int(std::min<size_t>(size, INT32_MAX)),
                                           int(tileBytes / h));
}

void SparseTexture::UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* pixels, size_t count)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    int w, h;
    GetUploadTileSize(mip, w, h);
    if (pixels == nullptr)
    {
        if (TileUploadErrorCheck(tileX, tileY, mip))
            GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, nullptr, 0,
                                                   int(CalculateImageSize(w, h, m_Format) / h));
        return;
    }
    if (count < size_t(w) * size_t(h))
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    // ColorRGBA32 already has this layout, so the pixels go out without a conversion buffer.
    if (m_Format == kTexFormatRGBA32)
    {
        UploadTile(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(pixels), count * 4);
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(w, m_Format);
    const size_t bytes = size_t(rowBytes) * size_t(h);
    uint8_t* buffer = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 1));
    if (buffer == nullptr)
        return;
    ImageReference source(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(pixels));
    ImageReference destination(w, h, rowBytes, m_Format, buffer);
    destination.BlitImage(source, ImageReference::kBlitModeCopy);
    UploadTile(tileX, tileY, mip, buffer, bytes);
    TAVLO_FREE(kMemTempAlloc, buffer);
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    // The enum travels as an int. Neither the device texture nor the tile size is stored, so a
    // loaded object takes tiles only after InitTexture.
    int format = int(m_Format);
    transfer.Transfer(format, "m_Format");
    m_Format = TextureFormat(format);
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)
