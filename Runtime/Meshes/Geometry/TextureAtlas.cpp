/*
 * Packs several 2D textures into one atlas. Each source gets a packed size and a place in a tree
 * of canvas regions, largest area first; a failed attempt rebuilds the tree on a larger canvas or
 * with smaller textures. Once all fit, the leaves give the output rectangles and then steer the
 * pixel copies, as whole DXT blocks or as scaled images. The leaves are pointers into the tree, so
 * it has to live, without a reset, until the last copy is done. Null and repeated sources are
 * folded away in front of the packer, and the upload is a separate last step.
 */
#include "Runtime/Meshes/Geometry/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace TextureAtlas
{
namespace
{
// Rounds a cut up to the next multiple of 4 so that regions start on DXT block borders: 10 becomes
// (10 + 3) & ~3 = 12, and 12 stays 12. Without align4 the cut passes through unchanged.
float AlignCut(float cut, bool align4)
{
    return align4 ? float((int(cut) + 3) & ~3) : cut;
}
} // namespace

void Node::Reset()
{
    // Deleting a child runs its destructor, which resets it in turn, so the whole subtree goes.
    // The pointers are nulled afterwards because the packer uses the same root again for its next
    // attempt.
    delete first;
    delete second;
    first = second = nullptr;
    taken = false;
}

Node* Node::Insert(float w, float h, float padX, float padY, bool align4)
{
    // The first child is searched by recursion, the second by moving this pointer on, so the call
    // depth grows only along first children.
    Node* node = this;
    for (;;)
    {
        // Children are made in pairs, so a node with a first child has a second one too.
        if (node->first != nullptr)
        {
            if (Node* found = node->first->Insert(w, h, padX, padY, align4))
                return found;
            node = node->second;
            continue;
        }
        if (node->taken)
            return nullptr;
        // The padding has to fit beside the texture, with half a pixel of tolerance for rounding:
        // a leaf 64 wide with padX 2 takes widths up to 62.5.
        if (w > node->width - padX + 0.5f || h > node->height - padY + 0.5f)
            return nullptr;
        const float dw = node->width - w, dh = node->height - h;
        // A leaf is taken whole when what is left over is too little to be worth a cut: with
        // padding 2, up to 4 pixels on both axes. In the aligned case less than 4 left on both
        // axes ends it as well. A 61 x 61 texture in a 64 x 64 leaf would otherwise be cut at 64,
        // giving a first child as large as its parent, and the loop would not end.
        if ((dw <= std::max(1e-5f, 2.0f * padX) && dh <= std::max(1e-5f, 2.0f * padY)) ||
            (align4 && dw < 4.0f && dh < 4.0f))
        {
            node->taken = true;
            return node;
        }
        // Sides are differences of absolute coordinates, so neighbours share one edge value.
        const float x0 = node->x, y0 = node->y, x1 = node->x + node->width, y1 = node->y + node->height;
        // The cut goes across the axis with more room left, which keeps the larger remainder in
        // one piece. A 16 x 32 texture in a 64 x 64 node without padding leaves 48 and 32, so the
        // node is cut at x = 16. The next pass finds 0 and 32 left in the 16 x 64 child, cuts it
        // at y = 32, and the pass after that takes the 16 x 32 leaf.
        if (dw > dh)
        {
            const float cut = x0 + AlignCut(w + padX, align4);
            node->first = new Node(x0, y0, cut - x0, y1 - y0);
            node->second = new Node(cut, y0, x1 - cut, y1 - y0);
        }
        else
        {
            const float cut = y0 + AlignCut(h + padY, align4);
            node->first = new Node(x0, y0, x1 - x0, cut - y0);
            node->second = new Node(x0, cut, x1 - x0, y1 - cut);
        }
        node = node->first;
    }
}
} // namespace TextureAtlas

namespace
{
using TextureAtlas::Node;

// The kind of atlas the sources allow. Packing starts at DXT1 and may move to DXT5 or to
// uncompressed; nothing leads back from uncompressed.
enum
{
    kAtlasUncompressed = 0,
    kAtlasDXT1 = 1,
    kAtlasDXT5 = 2,
};

// The count is tested right after a reduction, so the sizes made by the hundredth one are not
// packed any more.
const int kMaxReductions = 100;

// Halves a side until it fits maxSize: 1000 with a limit of 300 goes to 500 and then 250. A side
// that has to shrink also turns mode to uncompressed, because compressed blocks are copied as they
// are and cannot be scaled. A side that fits leaves mode alone.
int ReduceSide(int side, int maxSize, int& mode)
{
    if (side <= maxSize || side <= 4)
        return side;
    mode = kAtlasUncompressed;
    for (;;)
    {
        const int previous = side;
        side /= 2;
        if (side <= maxSize || previous <= 9)
            return side;
    }
}

// Smallest power of two not below value, so 100 gives 128 and 0 gives 1. It counts in 64 bits and
// is capped at 2^30, which keeps the result inside an int.
int NextPowerOfTwo(int64_t value)
{
    int64_t result = 1;
    while (result < value)
        result *= 2;
    return int(std::min<int64_t>(result, 1 << 30));
}

void CopyCompressed(Texture2D& atlas, Texture2D& source, const Node& leaf, int sourceWidth, int sourceHeight,
                    int atlasWidth, int atlasHeight, int levels)
{
    // Without pixel data there is nothing to copy from. The error is logged against the atlas and
    // the remaining sources are still packed; this one's region keeps the zeros written before the
    // copies.
    if (!source.HasPixelData())
    {
        char message[512];
        snprintf(message, sizeof(message),
                 "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the "
                 "texture importer advanced settings\n",
                 source.GetName());
        ErrorStringObject(message, atlas.GetInstanceID());
        return;
    }
    const TextureFormat atlasFormat = atlas.GetTextureFormat(), sourceFormat = source.GetTextureFormat();
    // A DXT1 block of 4 x 4 pixels takes 8 bytes, a DXT5 block 16.
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    int x = int(leaf.x), y = int(leaf.y);
    int leafWidth = int(leaf.width), leafHeight = int(leaf.height);
    int atlasLevelWidth = atlasWidth, atlasLevelHeight = atlasHeight;
    const uint8_t* from = source.GetRawImageData();
    uint8_t* to = atlas.GetRawImageData();
    for (int level = 0;;)
    {
        // Address of the block at (x, y): blocks along the row plus whole rows of blocks. For x =
        // 8, y = 16 in a DXT1 level 256 wide it is (2 + 256 * 4 / 4) * 8 = 2064 bytes in.
        uint8_t* target = to + (size_t(x / 4) + size_t(atlasLevelWidth) * size_t(y / 4) / 4) * size_t(blockBytes);
        if (sourceFormat == atlasFormat)
            BlitCopyCompressedImage(atlasFormat, from, sourceWidth, sourceHeight, target, atlasLevelWidth,
                                    atlasLevelHeight, false);
        else if (atlasFormat == kTexFormatDXT5 && sourceFormat == kTexFormatDXT1)
            BlitCopyCompressedDXT1ToDXT5(from, sourceWidth, sourceHeight, target, atlasLevelWidth, atlasLevelHeight);
        x /= 2;
        y /= 2;
        // The next level can be copied only while the halved corner is still on a block border and
        // the halved leaf still holds a full block. A corner at x = 16 lasts through 8 and 4 and
        // stops at 2; one at x = 12 stops at once, since 6 is not a multiple of 4.
        if (x % 4 != 0 || y % 4 != 0 || leafWidth < 8 || leafHeight < 8 || ++level >= levels)
            return;
        leafWidth /= 2;
        leafHeight /= 2;
        // Both pointers step over the level just copied, so they have to move before the level
        // sides are halved.
        from += CalculateImageSize(sourceWidth, sourceHeight, sourceFormat);
        to += CalculateImageSize(atlasLevelWidth, atlasLevelHeight, atlasFormat);
        sourceWidth = std::max(sourceWidth / 2, 4);
        sourceHeight = std::max(sourceHeight / 2, 4);
        atlasLevelWidth = std::max(atlasLevelWidth / 2, 4);
        atlasLevelHeight = std::max(atlasLevelHeight / 2, 4);
    }
}

void CopyUncompressed(Texture2D& atlas, Texture2D& source, const Node& leaf, int packedWidth, int packedHeight,
                      int padding, int levels, Image& scratch)
{
    int x = int(leaf.x), y = int(leaf.y);
    // The leaf includes the padding and perhaps some slack, so the copied area is the leaf less
    // the padding, held between 1 pixel and the packed size. A 64 wide leaf with padding 2 and a
    // texture packed at 60 gives min(62, 60) = 60.
    int w = int(leaf.width) - padding, h = int(leaf.height) - padding;
    w = std::min(w <= 0 ? 1 : w, packedWidth);
    h = std::min(h <= 0 ? 1 : h, packedHeight);
    int levelWidth = packedWidth, levelHeight = packedHeight;
    for (int level = 0; level < levels; ++level)
    {
        ImageReference atlasLevel;
        if (atlas.GetWriteImageReference(&atlasLevel, 0, level))
        {
            ImageReference target = atlasLevel.ClipImage(x, y, w, h);
            ImageReference sourceLevel;
            const bool exact = w == levelWidth && h == levelHeight;
            const ImageReference::BlitMode mode =
                exact ? ImageReference::kBlitModeCopy : ImageReference::kBlitModeBilinear;
            if (source.GetWriteImageReference(&sourceLevel, 0, level))
                target.BlitImage(sourceLevel, mode);
            else
            {
                // A source that hands out no direct image reference is extracted into the scratch
                // image at this level's packed size and blitted from there. If that yields
                // nothing, the level is left as it is.
                scratch.SetImage(levelWidth, levelHeight, kTexFormatRGBA32, false);
                if (!scratch.IsEmpty() && source.ExtractImageInternal(&scratch, ImageReference::kBlitModeBilinear, 0))
                    target.BlitImage(scratch, mode);
            }
        }
        x /= 2;
        y /= 2;
        w /= 2;
        h /= 2;
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
}
} // namespace

bool PackTextureAtlas(Texture2D* atlas, int maxSize, int count, Texture2D** sources, Rectf* rects, int padding,
                      int initFlags)
{
    if (atlas == nullptr || count <= 0 || sources == nullptr || rects == nullptr)
        return false;
    // Keeps the size limit at 8 or more, whatever the caller passed.
    maxSize = std::max(maxSize, 8);
    int mode = kAtlasDXT1;
    bool all16Bit = true;
    const size_t n = size_t(count);
    std::vector<int> widths(n), heights(n), order(n);
    int withMips = 0;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& source = *sources[i];
        widths[size_t(i)] = ReduceSide(source.GetDataWidth(), maxSize, mode);
        heights[size_t(i)] = ReduceSide(source.GetDataHeight(), maxSize, mode);
        const TextureFormat format = source.GetTextureFormat();
        // One source in another format is enough to rule out a 16-bit atlas.
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            all16Bit = false;
        // A DXT5 source lifts a DXT1 atlas to DXT5, since DXT1 blocks can be widened to DXT5
        // during the copy. Once mode is uncompressed, neither branch changes that.
        if (format == kTexFormatDXT5 && mode == kAtlasDXT1)
            mode = kAtlasDXT5;
        else if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            mode = kAtlasUncompressed;
        if (source.HasMipMap())
            ++withMips;
        order[size_t(i)] = i;
    }
    if (withMips != 0 && withMips != count)
        mode = kAtlasUncompressed;
    // Areas are counted in 64 bits because the product of two sides can pass the range of an int.
    const auto area = [&](int i) { return int64_t(widths[size_t(i)]) * heights[size_t(i)]; };
    // Large textures go first, while the free regions are still large. The sort is stable, so
    // sources of equal area keep their order and the same input gives the same layout.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });

    int64_t totalArea = 0;
    for (int i = 0; i < count; ++i)
        totalArea += area(i);
    // An empty total (every source 0 x 0) still makes a canvas of at least 1 x 1.
    int canvasWidth = std::max(std::min(NextPowerOfTwo(int64_t(std::sqrt(double(totalArea)))), maxSize), 1);
    // The first guess is a canvas of about the total area. Two 64 x 64 textures make 8192, whose
    // root is 90, so the width is 128 and the height 8192 / 128 = 64.
    int canvasHeight = std::max(std::min(NextPowerOfTwo(totalArea / canvasWidth), maxSize), 1);

    std::vector<Node*> leaves(n);
    Node root;
    int reductions = 0;
    for (;;)
    {
        // Each attempt starts from an empty tree. Leaves found by the attempt before are gone with
        // it, and a full success overwrites every pointer to them.
        root.Reset();
        root.x = root.y = 0;
        root.width = float(canvasWidth);
        root.height = float(canvasHeight);
        bool fits = true;
        for (int i : order)
        {
            leaves[size_t(i)] = root.Insert(float(widths[size_t(i)]), float(heights[size_t(i)]), float(padding),
                                            float(padding), mode != kAtlasUncompressed);
            if (leaves[size_t(i)] == nullptr)
            {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // Only when both sides are at maxSize do the textures shrink. Until then one side doubles
        // per failed attempt, the smaller one first and the height on a tie: below the limit, 128
        // x 64 goes to 128 x 128, 128 x 256 and 256 x 256.
        if (canvasWidth == maxSize && canvasHeight == maxSize)
        {
            for (int i = 0; i < count; ++i)
            {
                // Both sides shrink by a quarter together to keep the proportions: 100 x 40
                // becomes 75 x 30, then 56 x 22. A texture with a side below 5 keeps its size.
                if (widths[size_t(i)] >= 5 && heights[size_t(i)] >= 5)
                {
                    widths[size_t(i)] = 3 * widths[size_t(i)] / 4;
                    heights[size_t(i)] = 3 * heights[size_t(i)] / 4;
                }
            }
            // Scaled textures cannot be copied as blocks, so the next attempts also pack without
            // alignment to 4.
            mode = kAtlasUncompressed;
            if (++reductions == kMaxReductions)
                return false;
        }
        else if (canvasWidth == maxSize)
            canvasHeight *= 2;
        else if (canvasHeight == maxSize)
            canvasWidth *= 2;
        else if (canvasWidth < canvasHeight)
            canvasWidth *= 2;
        else
            canvasHeight *= 2;
    }

    const float fw = float(canvasWidth), fh = float(canvasHeight);
    for (int i = 0; i < count; ++i)
    {
        const Node& leaf = *leaves[size_t(i)];
        const float x0 = leaf.x / fw, y0 = leaf.y / fh;
        // The rectangle covers the packed texture without its padding. A texture 64 wide at x =
        // 128 on a canvas of 256 starts at 0.5 and has width 192 / 256 - 0.5 = 0.25.
        rects[i] = Rectf(x0, y0, (leaf.x + float(widths[size_t(i)])) / fw - x0,
                         (leaf.y + float(heights[size_t(i)])) / fh - y0);
    }

    TextureFormat format = kTexFormatARGB32;
    if (mode == kAtlasDXT1)
        format = kTexFormatDXT1;
    else if (mode == kAtlasDXT5)
        format = kTexFormatDXT5;
    else if (all16Bit)
    {
        // When every source is a 4444 format, the atlas takes whichever of the two the device
        // supports, and 32 bits per pixel if it supports neither.
        const GraphicsCaps& caps = GetGraphicsCaps();
        format = caps.supportsTextureFormat[kTexFormatARGB4444]   ? kTexFormatARGB4444
                 : caps.supportsTextureFormat[kTexFormatRGBA4444] ? kTexFormatRGBA4444
                                                                  : kTexFormatARGB32;
    }
    const int flags = initFlags | (withMips != 0 ? Texture2D::kInitWithMipMaps : 0);
    if (!atlas->InitTexture(canvasWidth, canvasHeight, format, flags, 1, -1))
    {
        ErrorStringObject("Unable to init atlas texture", atlas->GetInstanceID());
        return false;
    }
    atlas->UnshareTextureData();
    // Padding and free space are not reached by the copies, so they are zeroed here first.
    if (atlas->HasPixelData())
        memset(atlas->GetRawImageData(), 0, atlas->GetImageDataSize());

    Image scratch;
    for (int i : order)
    {
        Texture2D& source = *sources[i];
        // Copies only mip levels that both the source and the atlas have.
        const int levels = std::min(source.CountDataMipmaps(), atlas->CountDataMipmaps());
        if (mode != kAtlasUncompressed)
            CopyCompressed(*atlas, source, *leaves[size_t(i)], widths[size_t(i)], heights[size_t(i)], canvasWidth,
                           canvasHeight, levels);
        else
            CopyUncompressed(*atlas, source, *leaves[size_t(i)], widths[size_t(i)], heights[size_t(i)], padding, levels,
                             scratch);
    }
    return true;
}

bool PackTextureAtlasSimple(Texture2D* atlas, int maxSize, int count, Texture2D** sources, Rectf* rects, int padding,
                            bool upload, bool makeNoLongerReadable)
{
    // An empty list is accepted, even with null arrays; the arrays are needed only when count is
    // above 0.
    if (atlas == nullptr || count < 0 || (count > 0 && (sources == nullptr || rects == nullptr)))
        return false;
    maxSize = std::min(maxSize, GetGraphicsCaps().maxTextureSize);
    std::vector<Texture2D*> distinct;
    // For each source its place in the distinct list, or -1 for a null. Sources A, null, B, A give
    // the list A, B and the indices 0, -1, 1, 0, so both uses of A get the same rectangle.
    std::vector<int> index(size_t(count) + 0, -1);
    for (int i = 0; i < count; ++i)
    {
        // Cleared up front, so that nulls, and every entry if packing fails, come out as zero
        // rectangles.
        rects[i] = Rectf(0, 0, 0, 0);
        if (sources[i] == nullptr)
            continue;
        const auto found = std::find(distinct.begin(), distinct.end(), sources[i]);
        // For a source not seen before, found is the end of the list, which is the place it is
        // about to get. The index has to be taken before push_back, which may invalidate the
        // iterator.
        index[size_t(i)] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(sources[i]);
    }
    if (!distinct.empty())
    {
        std::vector<Rectf> packed(distinct.size());
        if (!PackTextureAtlas(atlas, maxSize, int(distinct.size()), distinct.data(), packed.data(), padding, 0))
            return false;
        for (int i = 0; i < count; ++i)
            if (index[size_t(i)] >= 0)
                rects[i] = packed[size_t(index[size_t(i)])];
    }
    if (upload)
        UploadTextureAtlas(atlas, makeNoLongerReadable);
    return true;
}

void UploadTextureAtlas(Texture2D* atlas, bool makeNoLongerReadable)
{
    if (atlas == nullptr)
        return;
    // A compressed atlas keeps the levels copied from its sources.
    if (!IsCompressedTextureFormat(atlas->GetTextureFormat()))
        atlas->RebuildMipMap();
    if (makeNoLongerReadable)
    {
        // Like every other path that drops readability: the CPU copy is gone for good, so the
        // device copy must never be unloaded by a reload.
        atlas->SetIsReadable(false);
        atlas->SetCannotReupload(true);
    }
    // Comes last, so that the readability flags are already set when the atlas awakes.
    atlas->AwakeFromLoad(kDefaultAwakeFromLoad);
}
