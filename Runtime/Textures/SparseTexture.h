#pragma once
// A large 2D texture whose storage the device commits tile by tile: InitTexture creates it on the
// device with nothing committed, and each tile of each mip level is then uploaded (committed) or
// unloaded (decommitted) on its own. No CPU copy of the pixels is kept; the device chooses the tile
// size. Tile indices are checked against level 0's tile grid at every mip, and a tile is never
// clipped to its level. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"

class SparseTexture : public Texture
{
    TAVLO_DECLARE_OBJECT(SparseTexture, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override {}
    bool ExtractImageImpl() const override { return false; }
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // mipCount -1: the full chain; 0 or below otherwise: 1. False (logged without an object) for
    // a bad format or size, or a device without sparse textures, without a tile size, or without
    // the format.
    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    void GetUploadTileSize(int mip, int& width, int& height) const;
    bool TileUploadErrorCheck(int tileX, int tileY, int mip) const;
    // Null data decommits the tile.
    void UploadTile(int tileX, int tileY, int mip, const uint8_t* data, size_t size);
    void UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* pixels, size_t count);
    void DeleteGfxTexture();

    bool IsCreated() const { return m_IsCreated; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }

private:
    int m_Width = 0;
    int m_Height = 0;
    int m_TileWidth = 1;
    int m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    bool m_IsCreated = false;
};
