#pragma once
// Cubemap: a 2D texture whose pixel data holds six square images, one per face in CubemapFace
// order (+X, -X, +Y, -Y, +Z, -Z), each with its whole mip chain. It differs from Texture2D only in
// initialisation, the one cube upload of all faces, mip rebuilding per face, the seam smoothing and
// the list of 2D textures the faces were made from. Main thread, except UploadCubemapData.
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

// -1: no particular face; 0 to 5 the faces.
enum CubemapFace : int
{
    kCubeFaceUnknown = -1,
    kCubeFacePX = 0,
    kCubeFaceNX = 1,
    kCubeFacePY = 2,
    kCubeFaceNY = 3,
    kCubeFacePZ = 4,
    kCubeFaceNZ = 5,
};

class Cubemap : public Texture2D
{
    TAVLO_DECLARE_OBJECT(Cubemap, Texture2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kFaceCount = 6;

    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetTextureLayerCount() const override { return kFaceCount; }
    int GetDimension() const override { return kTexDimCUBE; }

    using Texture2D::InitTexture;
    // Faces must be square and a power of two (logged, nothing changed otherwise); always six images.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                     intptr_t nativeTexture = 0) override;
    // One cube upload of all six faces, clamped; a texture that is not readable drops its CPU copy.
    // Data that is not six square faces filling the buffer is logged and not uploaded.
    void UploadTexture() override;
    // Every face's mips from its level 0; an error for compressed data or other than six faces.
    void RebuildMipMap() override;
    // One read of all six faces at the GPU size, clamped, never scaled or padded.
    void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction) override;
    // Smooths the seams between faces on every mip level, blending fixupWidth texels into each face.
    // Nothing without mips or with a width of 0. Does not upload.
    void FixupEdges(int fixupWidth);

    // face 0 to 5; others are ignored (set) or give a null reference (get).
    void SetSourceTexture(CubemapFace face, PPtr<Texture2D> texture);
    PPtr<Texture2D> GetSourceTexture(CubemapFace face) const;
    size_t GetSourceTextureCount() const { return m_SourceTextures.size(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

// The upload step alone, for cubemaps streamed from resource files: crunched data is unpacked
// first. dataSize must cover six faces of faceDataSize bytes. False, without a message, when the
// data cannot be unpacked or does not hold six faces. Any thread; it touches no texture object.
bool UploadCubemapData(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int width,
                       int height, int mipCount, TextureFormat format, uint32_t uploadFlags, int colorSpace,
                       GfxDevice& device);
