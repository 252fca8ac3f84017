#pragma once
// A texture a procedural material generates (persistent class 186): its output type, stored alpha
// format (0 to 3), generation state (4 once generated), the stored texture parameters, the format
// of the uploaded image, and the generated image itself. Main thread.
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

class ImageReference;
class SharedTextureData;
class ProceduralMaterial;
struct ProceduralTextureData;
struct SubstanceTexture;

class ProceduralTexture : public Texture
{
    TAVLO_DECLARE_OBJECT(ProceduralTexture, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // What the device shows: nothing, the placeholder, the stored (baked) pixels or a generation.
    enum
    {
        kNothing = 0,
        kWaiting = 1,
        kBaked = 3,
        kGenerated = 4
    };
    struct TextureParameters
    {
        int width = 0;
        int height = 0;
        int mipLevels = 0;
        int textureFormat = 0;

        static const char* GetTypeString() { return "TextureParameters"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(width, "width");
            transfer.Transfer(height, "height");
            transfer.Transfer(mipLevels, "mipLevels");
            transfer.Transfer(textureFormat, "textureFormat");
        }
    };

    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

    // The stored form after the texture's: its material, output UIDs, type, alpha source, mipmap
    // count, output format (a value above 3 reads as 0), sampling settings, baked pixels with their
    // parameters, the device image's parameters, usage mode and colour space.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The texture format a generation is expected in: DXT5 for format 0, DXT1 for 2, else RGBA32.
    int GetExpectedTextureFormat() const;
    // m_TextureFormat from the output format, a DXT1 output of a normal map asked as DXT5 (its
    // layouts keep a channel in alpha); the usage mode seen then is remembered for the next fix.
    void FixNormalUsageAndFormatAtRuntime();
    // What the last fix chose; the expected format before any.
    int GetUploadFormat() const { return m_TextureFormat >= 0 ? m_TextureFormat : GetExpectedTextureFormat(); }
    ~ProceduralTexture() override = default;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    // Its material regenerates it: texture reloads leave it to the material.
    bool IsProceduralTexture() const override { return true; }

    // Copies that block of the image last put on the device (decoded); pixels outside it read as
    // clear black. For the engine's own checks of what a generation gave.
    void ReadGeneratedPixels(int x, int y, int width, int height, ColorRGBA32* destination) const;
    // A script's read: the whole CPU copy (baked data, RGBA32 or ARGB32) as RGBA32 into destination,
    // which holds GetDataWidth() x GetDataHeight() colours; the block asked for is not used. Only a RAW
    // output of a readable material has such a copy: otherwise a warning (once per texture and
    // reason) and false, nothing written.
    bool GetPixels32(int x, int y, int width, int height, ColorRGBA32* destination) const;
    // Fills target (scaled with blitMode when its size or format differs) from what GetPixels32
    // gives; false, said once with the texture, when that gives nothing. Main thread.
    using Texture::ExtractImageImpl;
    bool ExtractImageImpl(ImageReference* target, int blitMode, bool flag, int image) const;
    // Takes a generated image (width x height colours) and marks the texture generated.
    void SetGeneratedImage(int width, int height, const std::vector<ColorRGBA32>& pixels, int format);
    // The pixels of this output as 32-bit RGBA, made by a readable export copy of its material that is
    // generated, waited for and destroyed again; one reference for the caller (who releases it). Null
    // without a material, when the copy has no output of this graph UID, or made no pixels. Main
    // thread; waits for the procedural system.
    SharedTextureData* AcquireSharedTextureData();
    // Takes a kit image (RGBA8, DXT1 or DXT5, rows top first) as the generated image and puts it on
    // the graphics device in its own format with its mip chain (every level's rows bottom first). An image of width or
    // height 0, or without pixels (a fetch that failed), changes nothing and leaves the texture not generated: false.
    // The 32-bit outputs of a readable material are kept as the texture's baked data.
    bool UploadSubstanceTexture(const SubstanceTexture& image);

    // A loaded texture shows its stored pixels (RGBA32, ARGB32, DXT1 or DXT5 with bytes for their
    // size) until its first generation, else a 1 x 1 placeholder.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A threaded load only fixes the upload format (FixNormalUsageAndFormatAtRuntime).
    void AwakeFromLoadThreaded() override;
    bool UploadBakedTexture();
    void UploadWaitingTexture();
    bool IsBaked() const;
    // Takes a packed or generated output's state (its UIDs, alpha source and mipmap count; its usage
    // mode as the one the next format fix compares with).
    void OnSyncMaterial(const ProceduralTextureData& record);

    // The device texture goes; the material makes it again with its next generation.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // The stored pixels again: nothing without them, the asset read again from its file when its copy
    // was let go (its awake uploads them), else UploadBakedTexture.
    void UploadToGfxDevice() override;
    void MainThreadCleanup() override;
    bool IsOnDevice() const { return m_OnDevice; }
    // It shows a generated image of a size (a failed generation leaves none).
    bool HasValidOutput() const { return m_Generated && m_TextureParameters.width != 0; }
    // What it shows no longer counts as generated (the device is about to lose it): the next
    // generation makes it again.
    void Invalidate() { m_Generated = false; }
    bool IsGenerated() const { return m_Generated; }

    // The alpha channel comes from the output of that type and graph UID (its first channel when
    // grayscale, inverted when asked).
    void SetAlphaSource(int outputType, uint32_t outputUID, bool grayscale, bool inverted);
    // The alpha channel comes from the texture's own output, grayscale as its material marks that
    // output, not inverted.
    void ResetAlphaSource();
    // Its material's grayscale mark of its output (false, and marked so, when it has none or
    // without a material).
    bool IsGrayscale() const;

    ProceduralMaterial* GetProceduralMaterial() const;
    void SetProceduralMaterial(ProceduralMaterial* material);

    // A texture of its own for a cloned material: the source's output, alpha source, format,
    // sampling, usage mode, colour space and name, nothing generated yet (a null source gives the
    // defaults). Until its first generated upload the material's properties keep showing the source;
    // that upload puts the clone in its place (AwakeClone).
    static ProceduralTexture* Clone(const ProceduralTexture* source, ProceduralMaterial& material);
    // The owner's texture properties that show the source show this texture from now on.
    void AwakeClone();
    bool IsWaitingForAwakeClone() const { return m_CloneSource != 0; }

    int m_Type = 0;
    int m_AlphaSource = 0;     // the stored "Format"
    int m_AlphaSourceType = 0; // the stored "AlphaSource": the output type taken as alpha, 0 for none
    uint64_t m_SubstanceTextureUID = 0;
    uint64_t m_AlphaSourceUID = 0;
    bool m_AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int m_Mipmaps = 0;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    int m_GenerationState = 0;
    TextureParameters m_TextureParameters;
    int m_RuntimeFormat = 0;
    // The format the material asks the kit for (FixNormalUsageAndFormatAtRuntime), and the usage mode
    // that fix saw.
    int m_TextureFormat = -1;
    int m_PreviousUsageMode = 0;
    uint32_t m_SourceUID = 0; // the output's UID before its shuffled output was made

private:
    void UploadGeneratedImage();
    // Replaces the device texture by these levels (sampled with mipmaps when there are several).
    void UploadToDevice(const uint8_t* data, size_t size, int width, int height, int format, int mipCount);

    int m_Width = 0;
    int m_Height = 0;
    std::vector<ColorRGBA32> m_Pixels;
    bool m_OnDevice = false;
    // A generation (not the stored pixels) gave what it shows; until Invalidate.
    bool m_Generated = false;
    PPtr<ProceduralMaterial> m_Material;
    // The instance id of the texture this one was cloned from, until AwakeClone; 0 otherwise.
    int32_t m_CloneSource = 0;
    bool m_ReportedKitFormat = false;
    // GetPixels32's warnings, said once each: a script may ask every frame.
    mutable bool m_WarnedNotRaw = false;
    mutable bool m_WarnedNotReadable = false;
    mutable bool m_ReportedNotAccessible = false;
};
