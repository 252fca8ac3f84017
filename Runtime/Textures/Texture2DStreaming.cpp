// The 2D texture's side of the streaming upload: the instruction it queues on the loading thread,
// and the wait for it when the texture is integrated.
#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"

using namespace TextureUploadFlags;

// The base class goes first, then the upload is queued. The result is ignored because a texture
// without a stream path has nothing to queue.
void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    CreateFileTextureUploadInstruction();
}

// Fills one instruction from the texture's fields, lets UpdateFileTextureUploadInstruction settle
// the sizes, and hands it to the upload manager. The returned fence is kept for
// CompleteStreamedUpload. False means that nothing was queued.
bool Texture2D::CreateFileTextureUploadInstruction()
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (m_StreamData.path.empty() || manager == nullptr)
        return false;
    FileTextureUploadInstruction* instruction = manager->CreateInstruction();
    instruction->scaled.Reset();
    instruction->padded.Reset();
    // When m_PixelData exists, its description of the data takes precedence over the texture's own
    // fields, here and in the sizes and counts below.
    const TextureFormat format = m_PixelData != nullptr ? m_PixelData->GetFormat() : GetTextureFormat();
    instruction->format = format;
    instruction->padded.format = format;
    instruction->path = GetFileSystem().ToAbsolute(m_StreamData.path.c_str()).c_str();
    instruction->name = GetName();
    instruction->fileOffset = m_StreamData.offset;
    instruction->readBuffer = nullptr;
    instruction->decrunchedData = nullptr;
    instruction->dataWidth = GetDataWidth();
    instruction->dataHeight = GetDataHeight();
    const int dataMips = m_PixelData != nullptr ? m_PixelData->GetMipCount() : m_MipCount;
    // The mip count sits in the low bits and is held to 255 so that it cannot spill into its
    // neighbours. UpdateFileTextureUploadInstruction later replaces it with a count taken from the
    // GPU size.
    uint32_t flags = uint32_t(std::clamp(GetMipmapCount(), 0, 255));
    flags = WithField(flags, kUsageModeMask, kUsageModeShift, uint32_t(m_UsageMode));
    flags =
        WithField(flags, kColorSpaceMask, kColorSpaceShift, GetActiveColorSpace() == 1 ? uint32_t(m_ColorSpace) : 0);
    flags = WithField(flags, kDimensionMask, kDimensionShift, uint32_t(GetDimension()));
    // Has to be set before the update call below, which reads this bit to decide whether the
    // scaled and padded sizes include mips.
    if (dataMips > 1)
        flags |= kHasMips;
    instruction->flags = flags;
    instruction->uploadFlags = 1;
    instruction->texture = this;
    instruction->jobState = 0;
    UpdateFileTextureUploadInstruction(instruction);
    // From here on the instruction's flags are changed, not the local ones: the update call has
    // rewritten them, and storing the local value again would lose its bits.
    instruction->flags = WithField(instruction->flags, kFilterMask, kFilterShift,
                                   uint32_t(std::clamp(m_TextureSettings.m_FilterMode, 0, 7)));
    instruction->flags =
        WithField(instruction->flags, kAnisoMask, kAnisoShift, uint32_t(std::clamp(m_TextureSettings.m_Aniso, 0, 63)));
    instruction->mipBias = m_TextureSettings.m_MipBias;
    m_MainTextureOnDevice = true;
    instruction->textureID = m_TexID;
    // Must stay last, since the manager takes over the filled instruction here.
    m_AsyncFence = manager->UploadStreamingTexture(instruction);
    return true;
}

// Decides whether the data can go up at its own size or needs a scaled or padded copy, and sets
// the texture's texel size to match. It reads the flags already in the instruction and writes them
// back at the end.
void Texture2D::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    const bool has = m_PixelData != nullptr;
    instruction->faceDataSize = 0;
    // A negative size is raised to 0 first, as the unsigned cast would turn it into a huge one.
    instruction->dataSize = has ? uint64_t(std::max<int64_t>(m_PixelData->GetImageSize(), 0)) : uint64_t(m_ImageSize);
    instruction->imageCount = has ? m_PixelData->GetImageCount() : m_ImageCount;
    instruction->width = has ? m_PixelData->GetWidth() : m_Width;
    instruction->height = has ? m_PixelData->GetHeight() : m_Height;
    uint32_t flags =
        WithField(instruction->flags, kWrapMask, kWrapShift, uint32_t(std::clamp(m_TextureSettings.m_WrapMode, 0, 3)));

    const TextureFormat format = has ? m_PixelData->GetFormat() : GetTextureFormat();
    // At least 1, so that the remainders below never divide by zero.
    const int multiple = std::max(GetTextureSizeAllowedMultiple(format), 1);
    const int width = instruction->width, height = instruction->height;
    // With a multiple of 4, 64 x 32 passes this part of the test, while 30 x 32 leaves a remainder
    // of 2 and takes the other branch.
    if (width % multiple == 0 && height % multiple == 0 && (m_IsPowerOfTwo || IsNPOTAllowed()))
    {
        flags &= ~kScaledPadded;
        m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
        m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    }
    else
    {
        flags |= kScaledPadded;
        const bool mips = (flags & kHasMips) != 0;
        // Describes one copy: both sides raised to a size allowed for its format, and the bytes
        // for that size, with mips if the data has them.
        auto describe = [&](TextureData& copy, TextureFormat copyFormat)
        {
            copy.width = GetNextAllowedTextureSize(width, mips, copyFormat);
            copy.height = GetNextAllowedTextureSize(height, mips, copyFormat);
            copy.format = copyFormat;
            copy.imageSize =
                uint64_t(std::max<int64_t>(mips ? CalculateImageMipMapSize(copy.width, copy.height, copyFormat)
                                                : CalculateImageSize(copy.width, copy.height, copyFormat),
                                           0));
            copy.imageCount = instruction->imageCount;
        };
        // The scaled copy of a compressed texture is RGBA32, because blocks cannot be resampled
        // directly. The padded copy keeps the data's format.
        describe(instruction->scaled, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        describe(instruction->padded, format);
        // The GPU size has to be changed before the mip count below, which is computed from it.
        if (m_UsageMode == 6)
        {
            m_GPUWidth = instruction->scaled.width;
            m_GPUHeight = instruction->scaled.height;
        }
    }
    const int mips = HasMipMap() ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    instruction->scaled.mipCount = mips;
    instruction->padded.mipCount = mips;
    flags = (flags & ~kMipCountMask) | uint32_t(std::clamp(mips, 0, 255));

    const auto gpuTexelSize = [this]()
    {
        m_TexelSizeX = 1.0f / float(std::max(m_GPUWidth, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_GPUHeight, 1));
    };
    // Equal sizes need no second texture. If they differ, usage mode 6 still does without one and
    // takes its texel size from the GPU size, while the other modes ask for an unscaled texture
    // and give its ID to the instruction.
    if (m_Width == m_GPUWidth && m_Height == m_GPUHeight)
    {
        flags &= ~kUnscaledCopy;
        if (m_UsageMode == 6)
            gpuTexelSize();
    }
    else if (m_UsageMode == 6)
    {
        flags &= ~kUnscaledCopy;
        gpuTexelSize();
    }
    else
    {
        flags |= kUnscaledCopy;
        m_UnscaledTextureOnDevice = true;
        instruction->unscaledTextureID = GetUnscaledTextureID();
    }
    instruction->flags = flags;
}

// Waits for the upload queued by CreateFileTextureUploadInstruction. An empty fence means that
// none was queued, which is logged; a finished one returns at once.
void Texture2D::CompleteStreamedUpload()
{
    if (m_AsyncFence.instruction == nullptr)
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.",
                          GetInstanceID());
        return;
    }
    if (AsyncUploadManager::HasCompleted(m_AsyncFence))
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings a buffer size of 4 is used.
    const int bufferSize = quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : 4;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SyncAsyncResourceUpload(m_TexID, m_AsyncFence, bufferSize);
    else if (AsyncUploadManager* manager = GetAsyncUploadManager())
        // Without a device nothing is uploaded, but the texture must not wait for ever.
        manager->SyncAsyncResourceUpload(nullptr, m_TexID, m_AsyncFence, bufferSize);
}
