/*
 * Keeps the pixels of cubemap arrays, 2D arrays and volume textures in one CPU buffer per texture
 * and hands that buffer to the graphics device whole. InitTexture checks the sizes, allocates the
 * buffer and sets the members; the pixel calls and RebuildMipMap then change the buffer alone, and
 * the device sees the result at the next UploadTexture, which UpdateImageData, AwakeFromLoad and
 * UploadToGfxDevice call. The three classes share their life cycle through
 * TEXTURE_STACK_LIFECYCLE, built around m_Stack, whose uploaded flag tells whether a device
 * texture has to be deleted. Transfer checks a stored record before it allocates and leaves an
 * empty texture when the record does not add up. An array holds image after image, each with its
 * own mip chain, while a volume holds level after level.
 */
#include "Runtime/Textures/ArrayTextures.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageSize.h"

TAVLO_IMPLEMENT_CLASS(CubemapArray, "CubemapArray", "", 188, kClassNone);
TAVLO_IMPLEMENT_CLASS(Texture2DArray, "Texture2DArray", "", 187, kClassNone);
TAVLO_IMPLEMENT_CLASS(Texture3D, "Texture3D", "", 117, kClassNone);

namespace
{
// Totals are compared with >=, so 2147483648 bytes is already refused and 2147483647 is the
// largest size that passes. It still fits the int that UploadTexture3D is given.
constexpr uint64_t kMaxStackBytes = 0x80000000ull; // every size and offset stays in signed 32 bits
// Stored records are held to these whatever the device: the loading thread may run before one exists.
constexpr int kMaxStoredArraySlices = 2048;

// Zero passes as well, so a caller that must refuse an empty size needs its own check for sizes
// below 1.
bool IsPowerOfTwoOrZero(int x)
{
    // x - 1 flips the lowest set bit and the zeros under it, so the AND is zero when no other bit
    // was set: 64 & 63 is 0, but 48 & 47 is 32.
    return (x & (x - 1)) == 0;
}

// Gives a block that FreeStack must release, under the same kMemTexture label. Without fill the
// bytes are undefined, which suits a caller that reads a record over them straight away.
uint8_t* AllocateStack(size_t size, bool fill, uint8_t fillByte)
{
    // At least one byte is asked for, so a null result means that the allocation failed and never
    // that the size was zero. The may-fail option leaves that failure to the caller, who has to
    // test for it.
    uint8_t* data = static_cast<uint8_t*>(
        malloc_internal(std::max<size_t>(size, 1), 32, kMemTexture, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (data != nullptr && fill)
        memset(data, fillByte, size);
    return data;
}

// Clears the sizes together with the pointer, so no caller sees a size without data, and a second
// call does nothing. The uploaded flag stays as it is, because the device texture lives on without
// the CPU copy.
void FreeStack(TextureStackData& stack)
{
    if (stack.m_Data != nullptr)
        TAVLO_FREE(kMemTexture, stack.m_Data);
    stack.m_Data = nullptr;
    stack.m_DataSize = 0;
    stack.m_ImageSize = 0;
}

// Acts only on a texture that UploadTexture has marked as uploaded, so it may be called repeatedly
// or before the first upload.
void DeleteStackGfxTexture(TextureStackData& stack, TextureID id)
{
    if (!stack.m_TextureUploaded)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(id);
    // Cleared even when there is no device to ask, so that a later call does not try to delete an
    // id that a new device knows nothing about.
    stack.m_TextureUploaded = false;
}

// Declared apart from its definition to carry the attribute: argument 2 is the format and the
// values start at argument 3, so the compiler checks each call's values against its format string.
void LogObjectError(int instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogObjectError(int instanceID, const char* format, ...)
{
    // vsnprintf cuts a longer message at 255 characters and still ends it with a null, so a long
    // text loses its tail but cannot overrun the buffer.
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ErrorStringObject(message, instanceID);
}

// Gives the three classes one wording, for example "Texture3D record is corrupt (invalid format):
// its pixel data is dropped". The callers then reset the texture to an empty one.
void LogCorruptRecord(const char* className, const char* fault, int instanceID)
{
    LogObjectError(instanceID, "%s record is corrupt (%s): its pixel data is dropped", className, fault);
}

// Checks a stored array record: the sizes within what InitTexture accepts and the byte count n equal
// to what the sizes, format, mips and count imply. Gives the bytes of one image.
const char* CheckStoredArray(int width, int height, int count, int countLimit, int imagesPerElement,
                             TextureFormat format, int mipCount, uint32_t n, uint32_t& imageSize)
{
    // The sizes come first because the mip count and byte counts below are computed from them. The
    // explicit test for values below 1 is needed since zero counts as a power of two here.
    if (width < 1 || height < 1 || width > Texture2D::kMaxTextureSize || height > Texture2D::kMaxTextureSize ||
        !IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height))
        return "width or height out of range";
    if (count < 1 || count > countLimit)
        return "slice count out of range";
    if (!IsValidTextureFormat(format))
        return "invalid format";
    if (mipCount < 1 || mipCount > CalculateMipMapCount3D(width, height, 1))
        return "mip count does not fit the size";
    // The offset of the level after the last one equals the bytes of all levels before it, which
    // is the size of one whole image with its mips.
    const int64_t image = CalculateMipMapOffset(width, height, format, mipCount);
    // A negative image size is raised to 0 before the conversion, since as an unsigned number it
    // would turn into a huge one. The test on the next line still sees the original value and
    // refuses it.
    const uint64_t total = uint64_t(std::max<int64_t>(image, 0)) * uint64_t(count) * uint64_t(imagesPerElement);
    if (image <= 0 || total >= kMaxStackBytes)
        return "size above 2 GB";
    // Equality matters in both directions: the buffer is allocated with n bytes, while the pixel
    // calls work out their offsets from the sizes. A smaller n would let them run past the end of
    // the buffer.
    if (uint64_t(n) != total)
        return "image data size differs from the size of its images";
    // The cast loses nothing: count and imagesPerElement are at least 1, so one image is no larger
    // than the total, which is below 2 GB. On a fault imageSize is left untouched.
    imageSize = uint32_t(image);
    return nullptr;
}

// Passes the texture's own colour space on only while the active one is 1; otherwise the device
// gets 0 whatever is stored. The member keeps its value, so a later upload can come out
// differently.
int ActiveColorSpaceOf(int stored)
{
    return GetActiveColorSpace() == 1 ? stored : 0;
}

// Writes a tightly packed RGBA32 level into a level of format.
void WriteLevel32(uint8_t* level, TextureFormat format, const ColorRGBA32* colors, size_t count)
{
    // Converts count pixels in one run, without row padding, so the caller must have made sure
    // that both the source and the level hold that many.
    ConvertPixels(reinterpret_cast<const uint8_t*>(colors), kTexFormatRGBA32, level, format, count);
}

// What differs between the 2D and the cube array paths: the name their size messages give, the
// word for the element count, the images an element holds and the capability that allows them.
struct ArrayKind
{
    const char* name;
    const char* countName;
    int imagesPerElement;
    // A pointer to a member of GraphicsCaps, not a value: it is looked up in the current
    // capabilities at the time of the call, which lets both kinds be compile-time constants.
    bool GraphicsCaps::*supported;
};
constexpr ArrayKind k2DArrayKind{"Texture2DArray", "depth", 1, &GraphicsCaps::has2DArrayTexture};
constexpr ArrayKind kCubeArrayKind{"TextureCubeArray", "cubemap count", 6, &GraphicsCaps::hasCubeArrayTexture};

// The images of a new array (filled with 0xFF) once its sizes fit the device; null, with the reason
// logged, when they do not (or memory is short). imageHeight is the height of one image.
uint8_t* AllocateArrayImages(const ArrayKind& kind, int id, int width, int height, int imageHeight, int count,
                             TextureFormat format, bool mipChain, int& mipCount, int64_t& imageSize, uint64_t& total)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // LogObjectError returns nothing, so the comma operator is used here and in the checks below
    // to log first and then return null in a single statement.
    if (!(caps.*kind.supported))
        return LogObjectError(id, "%s is not supported on this platform/GPU", kind.name), nullptr;
    // A size of zero gets through this test and is caught by the range checks further down, which
    // report it as an out of range width or height.
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height))
        return LogObjectError(id, "%s has non-power of two size", kind.name), nullptr;
    if (!IsValidTextureFormat(format))
        return LogObjectError(id, "Invalid texture format (%i) for %s", int(format), kind.name), nullptr;
    if (width < 1 || width > caps.maxTextureSize)
        return LogObjectError(id, "%s has out of range width (got %i max supported %i)", kind.name, width,
                              caps.maxTextureSize),
               nullptr;
    if (height < 1 || height > caps.maxTextureSize)
        return LogObjectError(id, "%s has out of range height (got %i max supported %i)", kind.name, height,
                              caps.maxTextureSize),
               nullptr;
    // The product is taken in 64 bits so that a huge count cannot wrap around and pass. With a
    // device limit of 2048 slices, 341 cubemaps need 2046 and fit, while 342 need 2052 and fail;
    // the message then names 2048 / 6 = 341 as the maximum.
    if (count < 1 || int64_t(count) * kind.imagesPerElement > caps.maxTextureArraySlices)
        return LogObjectError(id, "%s has out of range %s (got %i max supported %i)", kind.name, kind.countName, count,
                              caps.maxTextureArraySlices / kind.imagesPerElement),
               nullptr;
    // From here on imageHeight is used in place of height. For cubemaps the caller passes the
    // width, so the mip count and the size are those of a square face.
    mipCount = mipChain ? CalculateMipMapCount3D(width, imageHeight, 1) : 1;
    imageSize = CalculateMipMapOffset(width, imageHeight, format, mipCount);
    // One image times elements times images per element: ten RGBA32 cubemaps of 64x64 without mips
    // take 16384 * 10 * 6 = 983040 bytes.
    total = uint64_t(std::max<int64_t>(imageSize, 0)) * uint64_t(count) * uint64_t(kind.imagesPerElement);
    if (total >= kMaxStackBytes)
        return LogObjectError(id, "%s is too large; only support up to 2GB sizes", kind.name), nullptr;
    return AllocateStack(size_t(total), true, 0xFF);
}

// Rebuilds the mips of each image of an array of uncompressed images.
void RebuildArrayMips(TextureStackData& stack, int images, int width, int height, TextureFormat format, int mipCount,
                      const char* compressedMessage, int id)
{
    // With one level there is nothing to derive, and without data nothing to derive it from; both
    // cases end without a message.
    if (mipCount == 1 || stack.m_Data == nullptr)
        return;
    // Mips are made by averaging pixels, which the blocks of a compressed format do not offer
    // directly. The message comes from the caller because each class words it differently.
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject(compressedMessage, id);
        return;
    }
    // Each image is reduced on its own with a depth of 1, so neighbouring slices or faces are not
    // blended. m_ImageSize covers an image with its mips and is therefore the step to the next
    // one; the size_t cast keeps the product out of 32-bit arithmetic.
    for (int image = 0; image < images; ++image)
        CreateMipMap(stack.m_Data + size_t(image) * stack.m_ImageSize, width, height, 1, format);
}

// The checks of a pixel call on an array: a buffer, data, the face (where hasFace), the element and the
// mip; false, with the reason logged (except for no buffer), when one fails.
bool CheckArrayPixelArgs(const char* name, int id, int pixelCount, const void* buffer, const TextureStackData& stack,
                         bool hasFace, int face, int arrayElement, int elements, int mip, int mips)
{
    // An empty or missing buffer is treated as nothing to do and stays silent, unlike the faults
    // below.
    if (pixelCount == 0 || buffer == nullptr)
        return false;
    if (stack.m_Data == nullptr)
        return LogObjectError(id, "%s has no data", name), false;
    // As an unsigned number a negative face becomes very large, so one comparison refuses both -1
    // and 6. Callers without faces pass hasFace as false and their face value is ignored.
    if (hasFace && unsigned(face) > 5u)
        return LogObjectError(id, "Invalid %s face %i", name, face), false;
    // LevelStart turns the element and the mip into an address without testing them, so these two
    // checks are what keeps the pixel calls inside the buffer.
    if (arrayElement < 0 || arrayElement >= elements)
        return LogObjectError(id, "Invalid %s array element (has %i elements, got index %i)", name, elements,
                              arrayElement),
               false;
    if (mip < 0 || mip >= mips)
        return LogObjectError(id, "Invalid %s mip level (has %i mips, got mip %i)", name, mips, mip), false;
    return true;
}

// SetPixels32 of an array's level of width x height pixels.
void SetArrayLevel32(int id, uint8_t* level, int width, int height, TextureFormat format, int pixelCount,
                     const ColorRGBA32* colors)
{
    // The count has to match exactly: a level of 8x4 takes 32 colours, and 31 or 33 are refused
    // without writing anything.
    if (pixelCount != width * height)
        return ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", id);
    WriteLevel32(level, format, colors, size_t(width) * size_t(height));
}

// GetPixels (call names which) of an array's level of width x height pixels.
template<class Color>
bool GetArrayLevel(int id, const char* call, const uint8_t* level, int width, int height, TextureFormat format,
                   int pixelCount, Color* out)
{
    // A larger buffer is accepted here, unlike in SetArrayLevel32, because the block that is read
    // has the size of the level and not that of the buffer.
    if (pixelCount < width * height)
        return LogObjectError(id, "%s called with insufficient pixel buffer size (%d), must be at least %dx%d", call,
                              pixelCount, width, height),
               false;
    GetImagePixelBlock<Color>(level, width, height, format, 0, 0, width, height, out);
    return true;
}

// The part of an array record after its sizes, up to its image data, whose byte count n is read or
// written. Writing, the images follow at once and false comes back; reading, true, with the images
// still to read.
template<class TransferFunction>
bool TransferArraySettings(TransferFunction& transfer, TextureSettings& settings, int& colorSpace,
                           TextureStackData& stack, uint32_t& n)
{
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(colorSpace, "m_ColorSpace");
    transfer.Transfer(stack.m_IsReadable, "m_IsReadable");
    // The bool before this takes less than an aligned unit, so the stream is aligned before the
    // byte count follows. Reading and writing both pass through here, which keeps them in step.
    transfer.Align();
    // Writing, this is the size that goes into the record; reading, the next call replaces it with
    // the stored one, which may be wrong until CheckStoredArray has compared it with the sizes.
    n = stack.m_DataSize;
    transfer.TransferTypeless(&n, "image data", TransferMetaFlags(1));
    // Everything a writer has to do ends here. The callers return on false, which matters because
    // the code after their call destroys the texture's current contents.
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(n, stack.m_Data);
        return false;
    }
    return true;
}

// The images of a stored array record of n bytes, once its sizes hold them; null, with the record's
// fault logged, when they do not (or memory is short).
uint8_t* AllocateStoredArray(const char* className, int id, int width, int height, int count, int countLimit,
                             int imagesPerElement, int format, int mipCount, uint32_t n, uint32_t& imageSize)
{
    // The check runs before the allocation, so a damaged byte count is refused instead of being
    // used as the size of a block.
    const char* fault = CheckStoredArray(width, height, count, countLimit, imagesPerElement, TextureFormat(format),
                                         mipCount, n, imageSize);
    // The buffer is not filled because the caller reads n bytes of image data over it next.
    uint8_t* data = fault == nullptr ? AllocateStack(n, false, 0) : nullptr;
    // Only an allocation that was tried and failed gets this reason; a fault found by the check
    // keeps its own text.
    if (fault == nullptr && data == nullptr)
        fault = "out of memory";
    if (fault != nullptr)
        LogCorruptRecord(className, fault, id);
    return data;
}
} // namespace

// The life of a texture that owns one CPU buffer (m_Stack) and uploads it whole: the same for the
// three classes, each giving its own InitTexture, UploadTexture and RebuildMipMap.
#define TEXTURE_STACK_LIFECYCLE(ClassName)                                                                             \
    ClassName::ClassName(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)                     \
    {                                                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
    ClassName::~ClassName()                                                                                            \
    {                                                                                                                  \
        DestroyTexture();                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
    bool ClassName::CanReuploadDataToGfxDevice() const                                                                 \
    {                                                                                                                  \
        return m_Stack.m_Data != nullptr || QueryPersistentManagerForDataAvailability();                               \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::Reset()                                                                                            \
    {                                                                                                                  \
        Texture::Reset();                                                                                              \
        m_TextureSettings.Reset();                                                                                     \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::MainThreadCleanup()                                                                                \
    {                                                                                                                  \
        DeleteStackGfxTexture(m_Stack, m_TexID);                                                                       \
        Texture::MainThreadCleanup();                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::DestroyTexture()                                                                                   \
    {                                                                                                                  \
        FreeStack(m_Stack);                                                                                            \
        DeleteStackGfxTexture(m_Stack, m_TexID);                                                                       \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::AwakeFromLoad(AwakeFromLoadMode mode)                                                              \
    {                                                                                                                  \
        Super::AwakeFromLoad(mode);                                                                                    \
        if ((int(mode) & ~4) != 0 || m_Stack.m_Data != nullptr)                                                        \
            UploadTexture();                                                                                           \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::UnloadFromGfxDevice(bool forceUnloadAll)                                                           \
    {                                                                                                                  \
        if (!m_Stack.m_CannotReupload || forceUnloadAll)                                                               \
            DeleteStackGfxTexture(m_Stack, m_TexID);                                                                   \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::UploadToGfxDevice()                                                                                \
    {                                                                                                                  \
        if (m_Stack.m_CannotReupload || ReloadFromStorageIfNeeded(nullptr, m_Stack.m_IsReadable))                      \
            return;                                                                                                    \
        UploadTexture();                                                                                               \
    }                                                                                                                  \
                                                                                                                       \
    void ClassName::UpdateImageData(bool rebuildMipMaps)                                                               \
    {                                                                                                                  \
        if (rebuildMipMaps)                                                                                            \
            RebuildMipMap();                                                                                           \
        UploadTexture();                                                                                               \
    }

// Adds up the levels of a volume, or returns -1 when they reach 2 GB. Two levels of a 4x4x2 RGBA32
// volume take 4*4*4*2 = 128 and 2*4*2*1 = 16, so 144 bytes. Given a mip index as mipCount it
// returns the bytes before that level, and 0 for mip 0, which is how LevelStart uses it. It counts
// bytes per pixel, so it does not suit compressed formats, which both InitTexture and Transfer
// refuse.
int64_t CalculateVolumeDataSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    const int64_t pixelBytes = GetBytesFromTextureFormat(format);
    int64_t total = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // Depth is halved along with width and height, and each stops at 1 by itself, so a long
        // thin volume goes on shrinking along its longest side.
        const int64_t w = std::max(1, width >> level), h = std::max(1, height >> level),
                      d = std::max(1, depth >> level);
        total += w * pixelBytes * h * d;
        // Tested after each level, so the sum stops growing as soon as the limit is reached.
        if (total >= int64_t(kMaxStackBytes))
            return -1;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------- CubemapArray

TEXTURE_STACK_LIFECYCLE(CubemapArray)

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipChain)
{
    int mipCount = 1;
    int64_t imageSize = 0;
    uint64_t total = 0;
    // The width is passed again as the image height because faces are square; the height argument
    // is only checked. The new buffer is allocated while the old one still exists, so a refused
    // size leaves the present texture as it was.
    uint8_t* data = AllocateArrayImages(kCubeArrayKind, GetInstanceID(), width, height, width, cubemapCount, format,
                                        mipChain, mipCount, imageSize, total);
    if (data == nullptr)
        return false;
    // Has to come before the members are set, because it clears the pointer and sizes in m_Stack.
    // It also deletes the device texture, so there is none until the next upload.
    DestroyTexture();
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    // Both casts fit since AllocateArrayImages has refused totals of 2 GB and more.
    m_Stack.m_DataSize = uint32_t(total);
    m_Stack.m_ImageSize = uint32_t(imageSize);
    m_TexelSizeX = m_TexelSizeY = 1.0f / float(width);
    return true;
}

void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    // Without support, data or a device the call does nothing and leaves the uploaded flag alone,
    // so it can be made at any time, also right after a failed load.
    if (!GetGraphicsCaps().hasCubeArrayTexture || m_Stack.m_Data == nullptr || m_Stack.m_ImageSize == 0 ||
        device == nullptr)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Stack.m_Data, m_Stack.m_ImageSize, m_Width, m_CubemapCount, int(m_Format),
                                   m_MipCount, 0, ActiveColorSpaceOf(m_ColorSpace));
    // The id is mapped to this object, and its settings and name are applied, after the device has
    // been given the images that the id stands for.
    AddToTextureIDMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // From now on DeleteStackGfxTexture has something to delete. The CPU copy is kept, whether or
    // not the texture is readable.
    m_Stack.m_TextureUploaded = true;
}

void CubemapArray::RebuildMipMap()
{
    // Each face is an image with its own mips, so the loop runs over six times the number of
    // cubemaps.
    RebuildArrayMips(m_Stack, m_CubemapCount * 6, m_Width, m_Width, m_Format, m_MipCount,
                     "Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
}

bool CubemapArray::CheckArgs(int pixelCount, const void* buffer, CubemapFace face, int arrayElement, int mip) const
{
    return CheckArrayPixelArgs("CubemapArray", GetInstanceID(), pixelCount, buffer, m_Stack, true, int(face),
                               arrayElement, GetCubemapCount(), mip, GetMipmapCount());
}

// Makes no checks of its own, so CheckArgs must have passed first. The faces of a cubemap lie next
// to each other: face 2 of element 1 is image 2 + 1 * 6 = 8. With 84 bytes per image and 64 bytes
// before mip 1, that level starts at 8 * 84 + 64 = 736.
uint8_t* CubemapArray::LevelStart(CubemapFace face, int arrayElement, int mip, int& side) const
{
    side = std::max(1, m_Width >> mip);
    return m_Stack.m_Data + size_t(int(face) + arrayElement * 6) * m_Stack.m_ImageSize +
           size_t(CalculateMipMapOffset(m_Width, m_Width, m_Format, mip));
}

// Writes a whole level of one face into the CPU buffer. The other mips are not touched;
// UpdateImageData(true) derives them again and uploads the result.
void CubemapArray::SetPixels(int pixelCount, const ColorRGBAf* colors, CubemapFace face, int arrayElement, int mip)
{
    if (!CheckArgs(pixelCount, colors, face, arrayElement, mip))
        return;
    int s = 0;
    uint8_t* level = LevelStart(face, arrayElement, mip, s);
    SetImagePixelBlock(level, s, s, m_Format, 0, 0, s, s, pixelCount, colors);
}

void CubemapArray::SetPixels32(int pixelCount, const ColorRGBA32* colors, CubemapFace face, int arrayElement, int mip)
{
    if (!CheckArgs(pixelCount, colors, face, arrayElement, mip))
        return;
    int s = 0;
    uint8_t* level = LevelStart(face, arrayElement, mip, s);
    // In contrast to SetPixels, which passes pixelCount on with the block, this path insists on
    // exactly side * side colours.
    SetArrayLevel32(GetInstanceID(), level, s, s, m_Format, pixelCount, colors);
}

// Reads from the CPU buffer, so it returns what was last set there even if that has not been
// uploaded yet.
bool CubemapArray::GetPixels(int pixelCount, ColorRGBAf* out, CubemapFace face, int arrayElement, int mip) const
{
    if (!CheckArgs(pixelCount, out, face, arrayElement, mip))
        return false;
    int s = 0;
    const uint8_t* level = LevelStart(face, arrayElement, mip, s);
    return GetArrayLevel(GetInstanceID(), "GetPixels", level, s, s, m_Format, pixelCount, out);
}

bool CubemapArray::GetPixels32(int pixelCount, ColorRGBA32* out, CubemapFace face, int arrayElement, int mip) const
{
    if (!CheckArgs(pixelCount, out, face, arrayElement, mip))
        return false;
    int s = 0;
    const uint8_t* level = LevelStart(face, arrayElement, mip, s);
    return GetArrayLevel(GetInstanceID(), "GetPixels32", level, s, s, m_Format, pixelCount, out);
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Stored values are read into locals, so unchecked sizes do not reach the members. Writing,
    // the same locals carry the present values out.
    int width = m_Width, count = m_CubemapCount, format = int(m_Format), mipCount = m_MipCount;
    // Keeps the m_DataSize field in the record. When reading, its value is not used further: the
    // byte count that comes with the image data is the one that gets checked.
    uint32_t storedSize = m_Stack.m_DataSize;
    transfer.Transfer(width, "m_Width", TransferMetaFlags(16));
    transfer.Transfer(count, "m_CubemapCount", TransferMetaFlags(16));
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(16));
    transfer.Transfer(storedSize, "m_DataSize", TransferMetaFlags(16));
    uint32_t n = 0;
    if (!TransferArraySettings(transfer, m_TextureSettings, m_ColorSpace, m_Stack, n))
        return;
    // Reached only when reading. The old buffer and device texture go first, since the new
    // contents may differ in size and format.
    DestroyTexture();
    uint32_t imageSize = 0;
    // The width stands for both sides of a face. The limit of 2048 stored slices allows 2048 / 6 =
    // 341 cubemaps, rounded down.
    uint8_t* data = AllocateStoredArray("CubemapArray", GetInstanceID(), width, width, count, kMaxStoredArraySlices / 6,
                                        6, format, mipCount, n, imageSize);
    // A refused record becomes an empty texture with one level. With no sizes and no data, uploads
    // do nothing and pixel calls report that there is no data.
    if (data == nullptr)
    {
        width = count = 0;
        mipCount = 1;
        format = int(kTexFormatARGB32);
    }
    m_Width = width;
    m_CubemapCount = count;
    m_Format = TextureFormat(format);
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    m_Stack.m_DataSize = data != nullptr ? n : 0;
    m_Stack.m_ImageSize = data != nullptr ? imageSize : 0;
    // The width is 0 after a refused record, so the division is avoided and 1 is used instead.
    m_TexelSizeX = m_TexelSizeY = width > 0 ? 1.0f / float(width) : 1.0f;
    // On a good record the buffer has exactly n bytes, so this fills it completely.
    transfer.TransferTypelessData(n, data);
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)

// -------------------------------------------------------------------------------------------- Texture2DArray

TEXTURE_STACK_LIFECYCLE(Texture2DArray)

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    int mipCount = 1;
    int64_t imageSize = 0;
    uint64_t total = 0;
    // The real height serves as the image height here, so slices need not be square. The members
    // are not changed before the result is known to be good.
    uint8_t* data = AllocateArrayImages(k2DArrayKind, GetInstanceID(), width, height, height, depth, format, mipChain,
                                        mipCount, imageSize, total);
    if (data == nullptr)
        return false;
    // Frees the old images and the device texture before m_Stack takes over the new buffer;
    // afterwards it would free the new one.
    DestroyTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    m_Stack.m_DataSize = uint32_t(total);
    m_Stack.m_ImageSize = uint32_t(imageSize);
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    return true;
}

void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    // The zero image size is tested as well because it is the distance from one slice to the next
    // that is handed to the device.
    if (!GetGraphicsCaps().has2DArrayTexture || m_Stack.m_Data == nullptr || m_Stack.m_ImageSize == 0 ||
        device == nullptr)
        return;
    // The whole buffer goes up in one call, so changing a single pixel costs as much as changing
    // every slice.
    device->UploadTexture2DArray(m_TexID, m_Stack.m_Data, m_Stack.m_ImageSize, m_Width, m_Height, m_Depth,
                                 int(m_Format), m_MipCount, 0, ActiveColorSpaceOf(m_ColorSpace));
    AddToTextureIDMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Stack.m_TextureUploaded = true;
}

void Texture2DArray::RebuildMipMap()
{
    // A slice is one image, so the depth is the number of images. It is not reduced from level to
    // level as it is in Texture3D.
    RebuildArrayMips(m_Stack, m_Depth, m_Width, m_Height, m_Format, m_MipCount,
                     "Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
}

bool Texture2DArray::CheckArgs(int pixelCount, const void* buffer, int arrayElement, int mip) const
{
    // The false and the 0 switch off the face check, which applies to cubemaps alone.
    return CheckArrayPixelArgs("Texture2DArray", GetInstanceID(), pixelCount, buffer, m_Stack, false, 0, arrayElement,
                               GetTextureLayerCount(), mip, GetMipmapCount());
}

// Width and height stop at 1 independently: mip 2 of an 8x2 slice is 2x1, because 2 >> 2 would be
// 0. As in CubemapArray, the arguments must have been checked before.
uint8_t* Texture2DArray::LevelStart(int arrayElement, int mip, int& width, int& height) const
{
    width = std::max(1, m_Width >> mip);
    height = std::max(1, m_Height >> mip);
    return m_Stack.m_Data + size_t(arrayElement) * m_Stack.m_ImageSize +
           size_t(CalculateMipMapOffset(m_Width, m_Height, m_Format, mip));
}

// Replaces one level of one slice in the CPU buffer and uploads nothing, so several calls can be
// made before a single UpdateImageData.
void Texture2DArray::SetPixels(int pixelCount, const ColorRGBAf* colors, int arrayElement, int mip)
{
    if (!CheckArgs(pixelCount, colors, arrayElement, mip))
        return;
    int w = 0, h = 0;
    uint8_t* level = LevelStart(arrayElement, mip, w, h);
    SetImagePixelBlock(level, w, h, m_Format, 0, 0, w, h, pixelCount, colors);
}

void Texture2DArray::SetPixels32(int pixelCount, const ColorRGBA32* colors, int arrayElement, int mip)
{
    if (!CheckArgs(pixelCount, colors, arrayElement, mip))
        return;
    int w = 0, h = 0;
    uint8_t* level = LevelStart(arrayElement, mip, w, h);
    SetArrayLevel32(GetInstanceID(), level, w, h, m_Format, pixelCount, colors);
}

bool Texture2DArray::GetPixels(int pixelCount, ColorRGBAf* out, int arrayElement, int mip) const
{
    if (!CheckArgs(pixelCount, out, arrayElement, mip))
        return false;
    int w = 0, h = 0;
    const uint8_t* level = LevelStart(arrayElement, mip, w, h);
    return GetArrayLevel(GetInstanceID(), "GetPixels", level, w, h, m_Format, pixelCount, out);
}

// out needs room for the level at the given mip, not for the full slice: mip 1 of a 16x8 slice
// needs 8 * 4 = 32 entries.
bool Texture2DArray::GetPixels32(int pixelCount, ColorRGBA32* out, int arrayElement, int mip) const
{
    if (!CheckArgs(pixelCount, out, arrayElement, mip))
        return false;
    int w = 0, h = 0;
    const uint8_t* level = LevelStart(arrayElement, mip, w, h);
    return GetArrayLevel(GetInstanceID(), "GetPixels32", level, w, h, m_Format, pixelCount, out);
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    int width = m_Width, height = m_Height, depth = m_Depth, format = int(m_Format), mipCount = m_MipCount;
    uint32_t storedSize = m_Stack.m_DataSize;
    transfer.Transfer(width, "m_Width", TransferMetaFlags(16));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(16));
    transfer.Transfer(depth, "m_Depth", TransferMetaFlags(16));
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(16));
    transfer.Transfer(storedSize, "m_DataSize", TransferMetaFlags(16));
    uint32_t n = 0;
    // The settings, colour space and readable flag are read straight into the members here, so
    // they keep their stored values even if the images are refused below.
    if (!TransferArraySettings(transfer, m_TextureSettings, m_ColorSpace, m_Stack, n))
        return;
    DestroyTexture();
    uint32_t imageSize = 0;
    // A slice is a single image, so the full limit of 2048 stored slices applies. It does not
    // depend on the device, so a record that loads may still be more than the device can take.
    uint8_t* data = AllocateStoredArray("Texture2DArray", GetInstanceID(), width, height, depth, kMaxStoredArraySlices,
                                        1, format, mipCount, n, imageSize);
    if (data == nullptr)
    {
        width = height = depth = 0;
        mipCount = 1;
        format = int(kTexFormatARGB32);
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = TextureFormat(format);
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    // The sizes in m_Stack follow the buffer: without one they are 0, which keeps a later write of
    // this texture consistent with its empty sizes.
    m_Stack.m_DataSize = data != nullptr ? n : 0;
    m_Stack.m_ImageSize = data != nullptr ? imageSize : 0;
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    transfer.TransferTypelessData(n, data);
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)

// ------------------------------------------------------------------------------------------------- Texture3D

TEXTURE_STACK_LIFECYCLE(Texture3D)

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    const int id = GetInstanceID();
    // Zero passes this test and the range test below. CalculateVolumeDataSize then counts such a
    // side as 1, and the texel size falls back to 1 where it would divide by zero.
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
        return LogObjectError(id, "Texture3D has non-power of two size (%dx%dx%d)", width, height, depth), false;
    if (!IsValidTextureFormat(format))
        return LogObjectError(id, "Invalid texture format (%d) for Texture3D", int(format)), false;
    // The sizes and level offsets of a volume are computed from bytes per pixel, which a
    // block-compressed format does not have.
    if (IsCompressedTextureFormat(format))
        return LogObjectError(id, "Texture3D does not support compressed formats (format %d)", int(format)), false;
    // As unsigned numbers, negative sizes lie far above kMaxSize, so one comparison per side
    // covers both ends of the range.
    if (unsigned(width) > unsigned(kMaxSize) || unsigned(height) > unsigned(kMaxSize) ||
        unsigned(depth) > unsigned(kMaxSize))
        return LogObjectError(id, "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width,
                              height, depth, kMaxSize),
               false;
    const int mipCount = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    const int64_t total = CalculateVolumeDataSize(width, height, depth, format, mipCount);
    if (total < 0)
        return LogObjectError(id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height,
                              depth),
               false;
    // The block is one pixel longer than the levels need, while m_DataSize records the levels
    // alone: a 16x16x16 RGBA32 volume without mips gets 16388 bytes and records 16384. Uploads and
    // records therefore leave the extra pixel out.
    uint8_t* data = AllocateStack(size_t(total) + size_t(GetBytesFromTextureFormat(format)), true, 0xCD);
    if (data == nullptr)
        return false;
    DestroyTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    // m_ImageSize is not set, because a volume is one image whose levels are found through
    // CalculateVolumeDataSize.
    m_Stack.m_DataSize = uint32_t(total);
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    return true;
}

void Texture3D::UploadTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (!GetGraphicsCaps().has3DTexture || device == nullptr)
        return;
    device->UploadTexture3D(m_TexID, m_Stack.m_Data, int(m_Stack.m_DataSize), m_Width, m_Height, m_Depth, int(m_Format),
                            GetMipmapCount(), 0);
    AddToTextureIDMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Stack.m_TextureUploaded = true;
    // Unlike the array classes, a volume that is not readable gives up its CPU copy here. Pixel
    // calls then report that there is no data and RebuildMipMap does nothing, so all changes have
    // to be made before this upload. It must follow the upload, which reads from that buffer.
    if (!m_Stack.m_IsReadable)
        FreeStack(m_Stack);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Stack.m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // One call covers the entire volume, because each smaller level is derived across depth as
    // well as across width and height.
    CreateMipMap(m_Stack.m_Data, m_Width, m_Height, m_Depth, m_Format);
}

// Describes a level as one flat image whose slices are stacked below each other, so the 2D block
// functions can handle it. Mip 1 of an 8x8x4 volume is 4 wide with 4 * 2 = 8 rows, 32 pixels in
// all. The mip has to be checked by the caller.
uint8_t* Texture3D::LevelStart(int mip, int& width, int& rows, int& pixels) const
{
    width = std::max(1, m_Width >> mip);
    rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    pixels = width * rows;
    // With mip as the level count, the sum is the bytes of the larger levels in front. It cannot
    // be -1 here, since the full chain has already passed the 2 GB limit.
    return m_Stack.m_Data + size_t(CalculateVolumeDataSize(m_Width, m_Height, m_Depth, m_Format, mip));
}

void Texture3D::SetPixels(int pixelCount, const ColorRGBAf* colors, int mip)
{
    if (pixelCount == 0 || colors == nullptr)
        return;
    if (m_Stack.m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID());
    // Needed before LevelStart, which shifts the sizes by mip and would give an address outside
    // the buffer for a level that does not exist.
    if (mip < 0 || mip >= GetMipmapCount())
        return ErrorStringObject("Invalid mip level", GetInstanceID());
    int w = 0, rows = 0, pixels = 0;
    uint8_t* level = LevelStart(mip, w, rows, pixels);
    SetImagePixelBlock(level, w, rows, m_Format, 0, 0, w, rows, pixelCount, colors);
}

void Texture3D::SetPixels32(int pixelCount, const ColorRGBA32* colors, int mip)
{
    if (pixelCount == 0 || colors == nullptr)
        return;
    if (m_Stack.m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID());
    if (mip < 0 || mip >= GetMipmapCount())
        return ErrorStringObject("Invalid mip level", GetInstanceID());
    int w = 0, rows = 0, pixels = 0;
    uint8_t* level = LevelStart(mip, w, rows, pixels);
    // Compared with the pixels of all slices in the level, so colours for a single slice are
    // refused.
    if (pixelCount != pixels)
        return ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
    WriteLevel32(level, m_Format, colors, size_t(pixels));
}

// Takes no pixel count, so the caller must provide room for the whole level: 8 * 8 * 4 = 256
// colours for mip 0 of an 8x8x4 volume. A smaller buffer would be overrun.
bool Texture3D::GetPixels(ColorRGBAf* out, int mip) const
{
    if (out == nullptr)
        return false;
    if (m_Stack.m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID()), false;
    if (mip < 0 || mip >= GetMipmapCount())
        return ErrorStringObject("Invalid mip level", GetInstanceID()), false;
    int w = 0, rows = 0, pixels = 0;
    const uint8_t* level = LevelStart(mip, w, rows, pixels);
    return GetImagePixelBlock<ColorRGBAf>(level, w, rows, m_Format, 0, 0, w, rows, out);
}

bool Texture3D::GetPixels32(ColorRGBA32* out, int mip) const
{
    if (out == nullptr)
        return false;
    if (m_Stack.m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID()), false;
    if (mip < 0 || mip >= GetMipmapCount())
        return ErrorStringObject("Invalid mip level", GetInstanceID()), false;
    int w = 0, rows = 0, pixels = 0;
    const uint8_t* level = LevelStart(mip, w, rows, pixels);
    // The result of the block read is returned as it is, so false can also mean that the read
    // itself failed.
    return GetImagePixelBlock<ColorRGBA32>(level, w, rows, m_Format, 0, 0, w, rows, out);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int width = m_Width, height = m_Height, depth = m_Depth, format = int(m_Format), mipCount = m_MipCount;
    uint32_t storedSize = m_Stack.m_DataSize;
    transfer.Transfer(width, "m_Width", TransferMetaFlags(16));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(16));
    transfer.Transfer(depth, "m_Depth", TransferMetaFlags(16));
    transfer.Transfer(format, "m_Format");
    // Records of version 1 hold a flag for mipmaps where later ones hold their number, so the
    // number is worked out from the sizes. Writing takes the other branch.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        // Sizes are checked below before they are used; an out-of-range size gives one level here.
        const bool sane = unsigned(width) <= unsigned(kMaxSize) && unsigned(height) <= unsigned(kMaxSize) &&
                          unsigned(depth) <= unsigned(kMaxSize);
        // With the flag set, the volume has its full chain. A size outside the range gives 1 here
        // and is reported by the checks further down.
        mipCount = mipMap && sane ? CalculateMipMapCount3D(width, height, depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(16));
    transfer.Align();
    transfer.Transfer(storedSize, "m_DataSize", TransferMetaFlags(16));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Stack.m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint32_t n = m_Stack.m_DataSize;
    transfer.TransferTypeless(&n, "image data", TransferMetaFlags(1));
    // The rest of the method replaces the contents, so a writer must leave here with its texture
    // unchanged.
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(n, m_Stack.m_Data);
        return;
    }
    DestroyTexture();
    const TextureFormat textureFormat = TextureFormat(format);
    const char* fault = nullptr;
    // The tests are chained so that each one can rely on those before it: the mip count is
    // compared once the sizes are good, and the bytes are added up once the format and mip count
    // are good too.
    if (width < 1 || height < 1 || depth < 1 || width > kMaxSize || height > kMaxSize || depth > kMaxSize ||
        !IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
        fault = "width, height or depth out of range";
    else if (!IsValidTextureFormat(textureFormat) || IsCompressedTextureFormat(textureFormat))
        fault = "invalid format";
    else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(width, height, depth))
        fault = "mip count does not fit the size";
    else
    {
        const int64_t total = CalculateVolumeDataSize(width, height, depth, textureFormat, mipCount);
        // -1 is the answer for too large a volume and has to be sorted out before the conversion
        // to unsigned in the next comparison.
        if (total < 0)
            fault = "size above 2 GB";
        else if (uint64_t(n) != uint64_t(total))
            fault = "image data size differs from the size of its levels";
    }
    // Has the same spare pixel at the end as in InitTexture, and again it is not counted in
    // m_DataSize. Nothing is allocated for a record with a fault.
    uint8_t* data = fault == nullptr
                        ? AllocateStack(size_t(n) + size_t(GetBytesFromTextureFormat(textureFormat)), false, 0)
                        : nullptr;
    if (fault == nullptr && data == nullptr)
        fault = "out of memory";
    if (fault != nullptr)
    {
        LogCorruptRecord("Texture3D", fault, GetInstanceID());
        width = height = depth = 0;
        mipCount = 1;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    // After a fault the stored format may not be a valid one, so a known format takes its place
    // along with the zero sizes.
    m_Format = fault != nullptr ? kTexFormatARGB32 : textureFormat;
    m_MipCount = mipCount;
    m_Stack.m_Data = data;
    m_Stack.m_DataSize = data != nullptr ? n : 0;
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    transfer.TransferTypelessData(n, data);
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
