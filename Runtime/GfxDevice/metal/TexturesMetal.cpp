/*
 * Keeps the Metal texture and sampler settings behind each engine texture ID, creates and fills
 * textures from engine pixel data, and binds them to an encoder. Records live in 16-byte cells
 * from a shared allocator, and their addresses are published through TextureIdMap as well as in
 * m_Records. Uploads check size and format first, then reuse or replace the texture, then send
 * each slice, level and depth layer, converting pixels where Metal has no matching layout. Each
 * record holds one reference on its texture. m_Layouts describes textures made by UploadTexture,
 * and samplers are created on first binding and cached until the manager goes away.
 */
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace metal
{
namespace
{
// Min and mag filter, and mip filter, by filter mode (point, bilinear, trilinear).
const uint8_t kMetalFilters[3] = {0, 1, 1};
const uint8_t kMetalFiltersMip[3] = {1, 1, 2};
// Address mode by wrap mode (repeat, clamp).
const uint8_t kMetalWrapModes[2] = {2, 0};

// The compressed formats the engine's decoders expand (crunched data is unpacked before upload).
bool CanDecodeOnCpu(int format)
{
    // Both tests are ranges over the enum, so they depend on the order of the TextureFormat
    // values: a format inserted inside either range would be taken as decodable.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatBC6H && format <= kTexFormatBC5);
}

bool IsPvrtcUpload(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

// What Metal is told a row and an image of the upload format take.
size_t UploadRowBytes(int width, int format)
{
    // Metal expects zero for both the row and image size of PVRTC data, which is not laid out in
    // rows.
    if (IsPvrtcUpload(format))
        return 0;
    // For block formats a row means a row of blocks, so the size of an image four texels high is
    // used. An 8-texel-wide DXT1 image has two 8-byte blocks across, giving 16 bytes.
    if (IsCompressedTextureFormat(TextureFormat(format)))
        return size_t(CalculateImageSize(width, 4, TextureFormat(format)));
    return size_t(GetRowBytesFromWidthAndFormat(width, TextureFormat(format)));
}

size_t UploadImageBytes(int width, int height, int format)
{
    return IsPvrtcUpload(format) ? 0 : size_t(CalculateImageSize(width, height, TextureFormat(format)));
}

uint8_t MetalTextureTypeOf(int dimension)
{
    switch (dimension)
    {
    case kTexDim3D:
        return kTextureType3D;
    case kTexDimCUBE:
        return kTextureTypeCube;
    case kTexDim2DArray:
        return kTextureType2DArray;
    case kTexDimCubeArray:
        return kTextureTypeCubeArray;
    default:
        return kTextureType2D;
    }
}
// Compares the descriptor fields that UploadTexture varies. Storage mode and usage are left out
// because it sets them to the same values for each texture; if they ever vary, they must be
// compared here too.
bool SameTextureLayout(const TextureDescriptor& a, const TextureDescriptor& b)
{
    return a.textureType == b.textureType && a.pixelFormat == b.pixelFormat && a.width == b.width &&
           a.height == b.height && a.depth == b.depth && a.mipmapLevelCount == b.mipmapLevelCount &&
           a.arrayLength == b.arrayLength;
}
} // namespace

// Returns the Metal pixel format number, or 0 when there is none, and sets upload to the engine
// format the pixels must be in when handed to Metal. When upload differs from textureFormat, the
// caller has to convert first: RGB24, for example, comes back with upload set to RGBA32.
int PixelFormat(int textureFormat, bool sRGB, int& upload)
{
    upload = textureFormat;
    switch (textureFormat)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
        upload = kTexFormatRGBA32;
        return 70;
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
        upload = kTexFormatRGBA32;
        return sRGB ? 71 : 70;
    case kTexFormatRGBA32:
        return sRGB ? 71 : 70;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 125;
    case kTexFormatAlpha16:
        return 20;
    case kTexFormatDXT1:
        return sRGB ? 131 : 130;
    case kTexFormatDXT3:
        return sRGB ? 133 : 132;
    case kTexFormatDXT5:
        return sRGB ? 135 : 134;
    case kTexFormatBGRA32:
        return sRGB ? 81 : 80;
    case kTexFormatRHalf:
        return 25;
    case kTexFormatRGHalf:
        return 65;
    case kTexFormatRGBAHalf:
        return 115;
    case kTexFormatRFloat:
        return 55;
    case kTexFormatRGFloat:
        return 105;
    case kTexFormatBC6H:
        return 151;
    case kTexFormatBC7:
        return sRGB ? 153 : 152;
    case kTexFormatBC4:
        return 140;
    case kTexFormatBC5:
        return 142;
    default:
        return 0;
    }
}

namespace
{
FixedSizeAllocator<16>* _TextureAlloc = nullptr;
// The clean-up ran while a device still held records: the last record freed destroys it.
bool s_TextureAllocOrphaned = false;

void InitializeTextureAlloc(void*)
{
    if (_TextureAlloc == nullptr)
        _TextureAlloc = TAVLO_NEW(FixedSizeAllocator<16>, kMemGfxDevice)(kMemGfxDevice);
    // An allocator that is in use again must outlive a moment with no records, so a pending
    // destruction is cancelled.
    s_TextureAllocOrphaned = false;
}

void CleanupTextureAlloc(void*)
{
    if (_TextureAlloc == nullptr)
        return;
    // Destroying the allocator frees its blocks even if cells are in use, which would leave live
    // records dangling. With cells outstanding, destruction is put off to FreeTextureRecord.
    if (_TextureAlloc->GetLiveCellCount() != 0)
    {
        s_TextureAllocOrphaned = true;
        return;
    }
    TAVLO_DELETE(_TextureAlloc, kMemGfxDevice);
    _TextureAlloc = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TextureAllocCallbacks(InitializeTextureAlloc, CleanupTextureAlloc, 0);

void FreeTextureRecord(TexturesMetal::Record* record)
{
    if (_TextureAlloc == nullptr)
        return;
    _TextureAlloc->Free(record);
    if (s_TextureAllocOrphaned && _TextureAlloc->GetLiveCellCount() == 0)
    {
        // The flag is cleared before the clean-up call, which now finds no live cells and
        // therefore deletes the allocator and nulls the pointer.
        s_TextureAllocOrphaned = false;
        CleanupTextureAlloc(nullptr);
    }
}
} // namespace

template<size_t kCellSize>
FixedSizeAllocator<kCellSize>::~FixedSizeAllocator()
{
    // The next pointer is read before the block holding it is freed.
    while (m_First != nullptr)
    {
        Block* next = m_First->next;
        TAVLO_FREE(m_Label, m_First);
        m_First = next;
    }
}

// True only for the start address of a cell in this block. With 16-byte cells, offset 48 is cell
// 3, while offset 50 leaves a remainder and is refused.
template<size_t kCellSize>
bool FixedSizeAllocator<kCellSize>::Contains(const Block* block, const void* cell)
{
    const uint8_t* at = static_cast<const uint8_t*>(cell);
    return block != nullptr && at >= block->cells && at < block->cells + sizeof(block->cells) &&
           size_t(at - block->cells) % kCellSize == 0;
}

// Hands out a cell from the block used last, else from the first block in the list with room, else
// from a new block appended at the end. Returns null only when a new block cannot be allocated.
// The cell still carries its free-list byte, so the caller must construct an object in it.
template<size_t kCellSize>
void* FixedSizeAllocator<kCellSize>::Alloc()
{
    Block* block = m_LastAllocated != nullptr && m_LastAllocated->freeCount != 0 ? m_LastAllocated : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (b->freeCount != 0)
            block = b;
    if (block == nullptr)
    {
        block = static_cast<Block*>(TAVLO_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
        if (block == nullptr)
            return nullptr;
        // A free cell stores the index of the next free one in its first byte, so the list costs
        // no extra memory but cell indices must fit in a byte. The last cell points one past the
        // end; that value is never followed, because freeCount reaches zero first.
        for (int i = 0; i < kCellsPerBlock; ++i)
            block->cells[size_t(i) * kCellSize] = uint8_t(i + 1);
        block->next = nullptr;
        block->firstFree = 0;
        block->freeCount = kCellsPerBlock;
        Block** tail = &m_First;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = block;
    }
    m_LastAllocated = block;
    uint8_t* cell = block->cells + size_t(block->firstFree) * kCellSize;
    // Unlinks the head of the list. In a fresh block firstFree goes from 0 to 1, so successive
    // calls return offsets 0, 16, 32 and so on for 16-byte cells.
    block->firstFree = cell[0];
    --block->freeCount;
    ++m_Live;
    return cell;
}

// Finds the owning block by address, trying the one freed into last before walking the list. A
// null pointer, or one that is not the start of a cell here, is ignored and leaves the counts
// alone. Emptied blocks stay allocated for reuse until the destructor runs.
template<size_t kCellSize>
void FixedSizeAllocator<kCellSize>::Free(void* cell)
{
    if (cell == nullptr)
        return;
    Block* block = Contains(m_LastFreed, cell) ? m_LastFreed : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (Contains(b, cell))
            block = b;
    if (block == nullptr)
        return;
    uint8_t* at = static_cast<uint8_t*>(cell);
    // Pushes the cell on the front of the free list, overwriting its first byte, so the object
    // must no longer be read. Freeing cell 3 while firstFree is 7 stores 7 in the cell and makes 3
    // the head, so the next allocation from this block returns cell 3.
    at[0] = block->firstFree;
    block->firstFree = uint8_t(size_t(at - block->cells) / kCellSize);
    ++block->freeCount;
    --m_Live;
    m_LastFreed = block;
}

template<size_t kCellSize>
size_t FixedSizeAllocator<kCellSize>::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* b = m_First; b != nullptr; b = b->next)
        ++count;
    return count;
}

// The member definitions are in this source file, so each cell size used elsewhere needs an
// explicit instantiation here to link.
template class FixedSizeAllocator<16>;

// Creates the allocator on demand, so a record can be entered before the start-up callback has run
// or after the clean-up has destroyed it.
FixedSizeAllocator<16>* GetTextureRecordAllocator()
{
    if (_TextureAlloc == nullptr)
        InitializeTextureAlloc(nullptr);
    return _TextureAlloc;
}

TexturesMetal::~TexturesMetal()
{
    // The records are this manager's whether or not the engine's map is still there.
    while (!m_Records.empty())
        RemoveCreatedTexture(TextureID(m_Records.begin()->first));
    // Drops the manager's own reference; those held for registered IDs went with their records
    // above.
    if (m_DummyTexture2D != nullptr)
        m_Api.ReleaseTexture(m_DummyTexture2D);
    ClearTextureResources();
}

// Points an ID at one shared 4x4 texture, made on the first call. The manager keeps the creation
// reference and AddCreatedTexture takes another for each ID, so removing one ID does not destroy
// the texture for the rest.
void TexturesMetal::RegisterDummyTexture2D(TextureID id)
{
    if (m_DummyTexture2D == nullptr)
    {
        TextureDescriptor descriptor;
        descriptor.textureType = kTextureType2D;
        descriptor.pixelFormat = 70;
        descriptor.width = 4;
        descriptor.height = 4;
        descriptor.resourceOptions = kResourceStorageModeManaged;
        descriptor.usage = kTextureUsageShaderRead;
        m_DummyTexture2D = m_Api.NewTexture(descriptor);
        if (m_DummyTexture2D == nullptr)
        {
            ErrorString(Format("Metal: no dummy texture for texture %u", id.m_ID).c_str());
            return;
        }
    }
    AddCreatedTexture(id, m_DummyTexture2D, false);
    // The lookup can fail when no record could be entered. The sampler is reset in full because an
    // ID that already had a record keeps its old settings through AddCreatedTexture.
    if (Record* record = Find(id))
    {
        record->sampler = MetalSampler();
        record->sampler.filter = 1;
        record->sampler.wrap = 1;
        record->sampler.aniso = 1;
    }
}

TexturesMetal::Record* TexturesMetal::Find(TextureID id) const
{
    auto found = m_Records.find(id.m_ID);
    return found != m_Records.end() ? found->second : nullptr;
}

const TexturesMetal::Record* TexturesMetal::GetRecord(TextureID id) const
{
    return Find(id);
}

// Creates the record for an ID that has none; callers must check with Find first, since an
// existing entry would be overwritten and its record lost. The texture's reference count is not
// touched: on success the record takes over a reference the caller holds, and on null the caller
// must release it.
TexturesMetal::Record* TexturesMetal::Enter(TextureID id, TextureHandle texture)
{
    void* cell = GetTextureRecordAllocator()->Alloc();
    if (cell == nullptr)
        return nullptr;
    Record* record = new (cell) Record();
    record->texture = texture;
    // m_Records is written only after the engine's map has accepted the ID, so a refusal needs
    // nothing undone but the cell.
    if (!TextureIdMap::Update(id, reinterpret_cast<intptr_t>(record)))
    {
        FreeTextureRecord(record);
        return nullptr;
    }
    m_Records[id.m_ID] = record;
    return record;
}

void TexturesMetal::AddCreatedTexture(TextureID id, TextureHandle texture, bool surface)
{
    // The new texture is retained before the old one is released. If both are the same object, the
    // opposite order could drop its last reference and destroy it.
    if (texture != nullptr)
        m_Api.RetainTexture(texture);
    if (Record* record = Find(id))
    {
        if (record->texture != nullptr)
            m_Api.ReleaseTexture(record->texture);
        record->texture = texture;
        // The recorded layout described the replaced texture. Without it, the next UploadTexture
        // for this ID makes its own texture instead of writing into the one supplied here.
        m_Layouts.erase(id.m_ID);
        return;
    }
    Record* record = Enter(id, texture);
    if (record == nullptr)
    {
        if (texture != nullptr)
            m_Api.ReleaseTexture(texture);
        return;
    }
    if (surface)
        record->sampler.flags = 2;
}

// Releases the record's reference, takes the ID out of the three maps, and only then frees the
// cell, so no lookup can return a freed record. An unknown ID does nothing, which lets
// UploadTexture call this on failure without checking.
void TexturesMetal::RemoveCreatedTexture(TextureID id)
{
    Record* record = Find(id);
    if (record == nullptr)
        return;
    if (record->texture != nullptr)
        m_Api.ReleaseTexture(record->texture);
    TextureIdMap::Remove(id);
    m_Records.erase(id.m_ID);
    m_Layouts.erase(id.m_ID);
    FreeTextureRecord(record);
}

TextureHandle TexturesMetal::GetNativeTexture(TextureID id) const
{
    const Record* record = Find(id);
    return record != nullptr ? record->texture : nullptr;
}

void TexturesMetal::UploadTexture(TextureID id, int dimension, int format, const uint8_t* data, size_t dataSize,
                                  size_t sliceSize, int width, int height, int depthOrSlices, int mipCount,
                                  int colorSpace)
{
    if (width < 1 || height < 1 || depthOrSlices < 1)
        return;
    // The format indexes supportsTextureFormat below, so its range has to be checked first.
    if (format < 0 || format >= kTexFormatCount)
        return;
    // A compressed format the device cannot sample goes up as plain pixels, decoded here.
    const bool decompress = NeedToDecompressTextureFormat(TextureFormat(format));
    if ((decompress && !CanDecodeOnCpu(format)) || (!decompress && !GetGraphicsCaps().supportsTextureFormat[format]))
    {
        ErrorString(
            Format("Metal: texture format %d cannot be sampled; texture %u not uploaded", format, id.m_ID).c_str());
        return;
    }
    int upload = format;
    int pixelFormat = 0;
    if (decompress)
    {
        PrintWarningAboutDecompressingTexture(TextureFormat(format));
        // BC6H holds high-range values, so it is decoded to half floats where the device samples
        // them. Otherwise it goes to RGBA32 like the other decoded formats, which cannot keep
        // values above one.
        upload = format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf]
                     ? kTexFormatRGBAHalf
                     : kTexFormatRGBA32;
        // The chosen upload format already has a Metal layout, so PixelFormat asks for no further
        // conversion and its output is discarded.
        int unused = 0;
        pixelFormat = PixelFormat(upload, colorSpace == kTexColorSpaceSRGB, unused);
    }
    else
        pixelFormat = PixelFormat(format, colorSpace == kTexColorSpaceSRGB, upload);
    // The capabilities mark some formats sampleable that have no Metal layout here (16-bit RGBA):
    // Metal makes no texture of the invalid format.
    if (pixelFormat == 0)
    {
        ErrorString(
            Format("Metal: texture format %d has no Metal pixel format; texture %u not uploaded", format, id.m_ID)
                .c_str());
        return;
    }
    // A count of zero or less still uploads the base level.
    const int mips = std::max(mipCount, 1);
    const bool array = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    const int depth = array ? 1 : depthOrSlices;
    // The third size means depth for a volume and slices for an array. A cube always has six
    // slices, and a cube array counts faces, so two cubes arrive as 12.
    const int slices = array ? depthOrSlices : dimension == kTexDimCUBE ? 6 : 1;

    // Stored sizes and level counts come from the data folder: Metal makes no texture past its
    // largest side, with more levels than the size has, or a cube array of part of a cube.
    const int largest = std::max(GetGraphicsCaps().maxTextureSize, 1);
    const int fullChain = CalculateMipMapCount3D(width, height, depth);
    if (width > largest || height > largest || depth > largest || mipCount > fullChain ||
        (dimension == kTexDimCubeArray && depthOrSlices % 6 != 0))
    {
        ErrorString(Format("Metal: texture %u of %dx%dx%d in %d slices with %d levels cannot be made (at most %d a "
                           "side and %d levels)",
                           id.m_ID, width, height, depth, depthOrSlices, mipCount, largest, fullChain)
                        .c_str());
        return;
    }

    // Each slice is a packed chain of the source format; the data must hold all of them.
    size_t chain = 0;
    for (int mip = 0; mip < mips; ++mip)
    {
        // Only volumes lose depth from level to level: a depth of 4 gives 4, 2, 1 and 1 layers
        // over four levels.
        const int layers = dimension == kTexDim3D ? std::max(depth >> mip, 1) : 1;
        chain +=
            size_t(CalculateImageSize(std::max(width >> mip, 1), std::max(height >> mip, 1), TextureFormat(format))) *
            size_t(layers);
    }
    // Slices start sliceSize bytes apart, and the last needs only its chain, not the padding after
    // it. With a chain of 80, a sliceSize of 100 and 3 slices, 2 * 100 + 80 = 280 bytes are
    // enough. For a single slice sliceSize is not consulted.
    const bool fits =
        slices == 1 ? chain <= dataSize : chain <= sliceSize && sliceSize * size_t(slices - 1) + chain <= dataSize;
    if (data == nullptr || chain == 0 || !fits)
    {
        ErrorString(Format("Metal: %zu bytes of texture %u do not hold its %dx%dx%d texels in %d levels and %d slices",
                           data == nullptr ? size_t(0) : dataSize, id.m_ID, width, height, depth, mips, slices)
                        .c_str());
        return;
    }

    TextureDescriptor descriptor;
    descriptor.textureType = MetalTextureTypeOf(dimension);
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.depth = depth;
    descriptor.mipmapLevelCount = mips;
    // Metal counts a cube array in whole cubes, so 12 faces become 2. The upload loop still
    // addresses the 12 faces one by one as slices.
    descriptor.arrayLength = dimension == kTexDim2DArray     ? depthOrSlices
                             : dimension == kTexDimCubeArray ? std::max(depthOrSlices / 6, 1)
                                                             : 1;
    descriptor.resourceOptions = kResourceStorageModeManaged;
    descriptor.usage = kTextureUsageShaderRead;
    // Uploads of the same layout reuse the texture; another size, format or level count would write
    // outside the old one, so it gets a texture of its own.
    Record* record = Find(id);
    auto layout = m_Layouts.find(id.m_ID);
    if (record == nullptr || record->texture == nullptr || layout == m_Layouts.end() ||
        !SameTextureLayout(layout->second, descriptor))
    {
        TextureHandle texture = m_Api.NewTexture(descriptor);
        if (texture == nullptr)
        {
            // The ID is dropped along with any older texture, so it has no texture afterwards
            // instead of showing the previous contents.
            RemoveCreatedTexture(id);
            return;
        }
        if (record != nullptr)
        {
            if (record->texture != nullptr)
                m_Api.ReleaseTexture(record->texture);
            // The creation reference passes straight to the record, so there is no retain here,
            // unlike in AddCreatedTexture.
            record->texture = texture;
        }
        else if ((record = Enter(id, texture)) == nullptr)
        {
            m_Api.ReleaseTexture(texture);
            return;
        }
        m_Layouts[id.m_ID] = descriptor;
    }

    // Converted layers go through two scratch buffers sized for level 0: the source copied with
    // padding (a blitter may read a whole pixel past the last one) and the converted pixels.
    uint8_t* scratch = nullptr;
    uint8_t* padded = nullptr;
    const size_t scratchSize = UploadImageBytes(width, height, upload);
    const size_t paddedSize = size_t(CalculateImageSize(width, height, TextureFormat(format))) + 16;
    for (int slice = 0; slice < slices; ++slice)
    {
        const uint8_t* source = data + size_t(slice) * sliceSize;
        // The buffers are allocated once, on the first slice, and reused for every later layer.
        // Level 0 is the largest image, so smaller levels fit in them.
        if (upload != format && scratch == nullptr)
        {
            scratch = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, scratchSize, 16));
            padded = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, paddedSize, 16));
            if (scratch == nullptr || padded == nullptr)
            {
                ErrorString(Format("Metal: no memory to convert texture %u", id.m_ID).c_str());
                // Leaves the slice loop without returning, so that whichever of the two buffers
                // was obtained is still freed below. The texture and its record stay in place.
                break;
            }
        }
        for (int mip = 0; mip < mips; ++mip)
        {
            const int w = std::max(width >> mip, 1);
            const int h = std::max(height >> mip, 1);
            const int layers = dimension == kTexDim3D ? std::max(depth >> mip, 1) : 1;
            const size_t sourceImage = size_t(CalculateImageSize(w, h, TextureFormat(format)));
            for (int z = 0; z < layers; ++z)
            {
                const uint8_t* bytes = source;
                if (decompress)
                {
                    DecompressNativeTextureFormatExactly(TextureFormat(format), TextureFormat(upload), w, h,
                                                         reinterpret_cast<const uint32_t*>(source), scratch);
                    bytes = scratch;
                }
                else if (upload != format)
                {
                    // The tail is cleared for each layer, so a read past the last pixel finds
                    // zeros and not bytes left by a larger level.
                    memcpy(padded, source, sourceImage);
                    memset(padded + sourceImage, 0, paddedSize - sourceImage);
                    ImageReference from(w, h, GetRowBytesFromWidthAndFormat(w, TextureFormat(format)),
                                        TextureFormat(format), padded);
                    ImageReference to(w, h, GetRowBytesFromWidthAndFormat(w, TextureFormat(upload)),
                                      TextureFormat(upload), scratch);
                    to.BlitImage(from);
                    bytes = scratch;
                }
                Region region;
                region.z = z;
                region.width = w;
                region.height = h;
                // The scratch buffer is overwritten by the next layer, so the call must have
                // finished with these bytes when it returns, as Metal's replaceRegion does.
                m_Api.ReplaceRegion(record->texture, region, mip, slice, bytes, UploadRowBytes(w, upload),
                                    UploadImageBytes(w, h, upload));
                // Advances by the size in the source format, not the upload format: the input is
                // packed by level, and within a level by depth layer.
                source += sourceImage;
            }
        }
    }
    if (scratch != nullptr)
        TAVLO_FREE(kMemTempAlloc, scratch);
    if (padded != nullptr)
        TAVLO_FREE(kMemTempAlloc, padded);
}

// Replaces a rectangle in one level of slice 0. The pixels are passed to Metal unconverted, with
// rows packed at the width of the rectangle, and dataSize must cover all of them.
void TexturesMetal::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format)
{
    Record* record = Find(id);
    if (record == nullptr || record->texture == nullptr || data == nullptr || width < 1 || height < 1)
        return;
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, TextureFormat(format)));
    if (rowBytes == 0 || rowBytes * size_t(height) > dataSize)
        return;
    // The region comes from scripts: it must lie inside the level of a texture uploaded here (one
    // made elsewhere, a surface's or a plug-in's, has no layout recorded and is trusted).
    const auto layout = m_Layouts.find(id.m_ID);
    if (layout != m_Layouts.end())
    {
        const TextureDescriptor& made = layout->second;
        // Shifting an int by 31 or more, or by a negative count, is not usable here, so such
        // levels get size 0; the test below rejects them.
        const int levelWidth = mipLevel >= 0 && mipLevel < 31 ? std::max(made.width >> mipLevel, 1) : 0;
        const int levelHeight = mipLevel >= 0 && mipLevel < 31 ? std::max(made.height >> mipLevel, 1) : 0;
        // The size is compared with the room left, because x + width could overflow for large
        // arguments. On a level 64 texels wide with x at 60, 4 remain, so a width of 8 is refused.
        if (mipLevel < 0 || mipLevel >= made.mipmapLevelCount || x < 0 || y < 0 || width > levelWidth - x ||
            height > levelHeight - y)
        {
            ErrorString(Format("Metal: region %d,%d %dx%d of level %d lies outside texture %u", x, y, width, height,
                               mipLevel, id.m_ID)
                            .c_str());
            return;
        }
    }
    Region region;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    m_Api.ReplaceRegion(record->texture, region, mipLevel, 0, data, rowBytes, 0);
}

void TexturesMetal::SetTextureParams(TextureID id, int filter, int wrap, int anisoLevel, bool hasMipMap)
{
    Record* record = Find(id);
    if (record == nullptr)
        return;
    // The clamps keep the values within the filter and wrap tables that GetSampler indexes. No
    // sampler is made here; the new settings take effect the next time SetTexture binds the
    // texture.
    record->sampler.filter = uint8_t(std::clamp(filter, 0, 2));
    record->sampler.wrap = uint8_t(std::clamp(wrap, 0, 1));
    record->sampler.aniso = uint8_t(std::clamp(anisoLevel, 0, 255));
    // Replaces bit 0 and keeps the others, so a record with flags 2 becomes 3 with mipmaps and
    // returns to 2 without.
    record->sampler.flags = uint8_t((record->sampler.flags & ~1u) | (hasMipMap ? 1u : 0u));
}

// Returns the cached sampler for these settings, creating it on first use. The cache owns it, so
// callers must not release it. A null result is cached as well, and is returned again until
// ClearTextureResources empties the cache.
SamplerHandle TexturesMetal::GetSampler(const MetalSampler& key)
{
    auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second;
    SamplerDescriptor descriptor;
    const int filter = std::min<int>(key.filter, 2);
    const int wrap = std::min<int>(key.wrap, 1);
    descriptor.minFilter = descriptor.magFilter = kMetalFilters[filter];
    descriptor.mipFilter = kMetalFiltersMip[filter];
    // Zero leaves the descriptor's default in place, and larger values are capped at 16, the most
    // Metal accepts.
    if (key.aniso != 0)
        descriptor.maxAnisotropy = std::min<int>(key.aniso, 16);
    descriptor.sAddressMode = descriptor.tAddressMode = descriptor.rAddressMode = kMetalWrapModes[wrap];
    descriptor.label = Format("Sampler_flt%i_wrap%i", filter, wrap).c_str();
    SamplerHandle sampler = m_Api.NewSamplerState(descriptor);
    m_Samplers.emplace(key, sampler);
    return sampler;
}

// The result tells whether the ID has a texture, not whether anything was bound: an out-of-range
// stage or index, or a null encoder, binds nothing and still returns true.
bool TexturesMetal::SetTexture(int stage, int textureIndex, int samplerIndex, TextureID id, EncoderHandle encoder)
{
    Record* record = Find(id);
    if (record == nullptr || record->texture == nullptr)
        return false;
    // Stage 0 is the compute encoder's, which takes the sampler at the texture's index; stages above
    // 2 have no Metal side.
    if (stage < 0 || stage > 2 || encoder == nullptr || textureIndex < 0 || textureIndex > 30)
        return true;
    if (stage == 0)
        samplerIndex = textureIndex;
    SamplerHandle sampler = GetSampler(record->sampler);
    m_Api.SetTexture(encoder, stage, record->texture, textureIndex);
    // Metal has 16 sampler slots per stage but more texture slots. A compute texture at index 20
    // is therefore bound without a sampler.
    if (sampler != nullptr && samplerIndex >= 0 && samplerIndex < 16)
        m_Api.SetSamplerState(encoder, stage, sampler, samplerIndex);
    return true;
}

// Releases the cached samplers and empties the map, so later bindings create them afresh. Textures
// and records are not affected.
void TexturesMetal::ClearTextureResources()
{
    for (const auto& entry : m_Samplers)
        if (entry.second != nullptr)
            m_Api.ReleaseSamplerState(entry.second);
    m_Samplers.clear();
}
} // namespace metal
