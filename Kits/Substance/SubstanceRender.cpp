/*
 * Renders one node of a package graph into a float RGBA image and turns 8-bit RGBA images into mip
 * chains. RenderSubstanceNode marks the nodes the root depends on, estimates the peak memory, then
 * renders them in index order, each split into bands of rows over threads, and drops an image
 * after its last reader. This needs sources to have lower indexes than their readers, as
 * ReadSubstancePackage ensures. The functions at the end convert channels to bytes, size the mip
 * levels and write the chain; the caller joins the two halves.
 */
#include "Kits/Substance/SubstanceRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Textures/BlockCompression.h"

namespace
{
uint32_t HashLattice(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so the same cell and seed give the same hash on any
    // platform. Changing a constant or a shift changes the look of existing noise nodes.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float LatticeValue(uint32_t x, uint32_t y, uint32_t seed)
{
    // Keeps the top 24 bits, which a float holds exactly, and scales them to the range 0 to 1.
    return float(HashLattice(x, y, seed) >> 8) * (1.0f / 16777215.0f);
}

float Smooth(float t)
{
    // Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring cells meet without a
    // crease; 0.25 becomes 0.15625.
    return t * t * (3.0f - 2.0f * t);
}

// Value noise over a lattice of cells x cells that wraps, so the image tiles.
float ValueNoise(float u, float v, int cells, uint32_t seed)
{
    const float fx = u * float(cells), fy = v * float(cells);
    // The minimum keeps the index in the lattice if u or v is 1 or the product rounds up to cells.
    const int ix = std::min(int(fx), cells - 1), iy = std::min(int(fy), cells - 1);
    const float tx = Smooth(fx - float(ix)), ty = Smooth(fy - float(iy));
    const uint32_t x0 = uint32_t(ix), y0 = uint32_t(iy);
    // The right and lower neighbours wrap: with 4 cells, cell 3 borders cell 0. With a single cell
    // all four corners are the same, so the noise is constant.
    const uint32_t x1 = uint32_t((ix + 1) % cells), y1 = uint32_t((iy + 1) % cells);
    const float top = LatticeValue(x0, y0, seed) + (LatticeValue(x1, y0, seed) - LatticeValue(x0, y0, seed)) * tx;
    const float bottom = LatticeValue(x0, y1, seed) + (LatticeValue(x1, y1, seed) - LatticeValue(x0, y1, seed)) * tx;
    return top + (bottom - top) * ty;
}

int ClampedInt(float value, int low, int high)
{
    // Written as a negation so that a NaN, which fails any comparison, returns low. Both limits
    // are tested before the cast because converting an out-of-range float to int is undefined.
    // Values between them lose their fraction: 2.9 gives 2.
    if (!(value >= float(low)))
        return low;
    if (value >= float(high))
        return high;
    return int(value);
}

// Gives the blend at full opacity, where a is the lower layer and b the upper one; the caller
// mixes it with a.
float BlendChannel(int mode, float a, float b)
{
    switch (mode)
    {
    case kSubstanceBlendMultiply:
        return a * b;
    case kSubstanceBlendAdd:
        return std::min(1.0f, a + b);
    case kSubstanceBlendSubtract:
        return std::max(0.0f, a - b);
    case kSubstanceBlendMax:
        return std::max(a, b);
    case kSubstanceBlendMin:
        return std::min(a, b);
    // Covers kSubstanceBlendCopy, which has no case of its own.
    default:
        return b;
    }
}

float Levels(float value, float inLow, float inHigh, float outLow, float outHigh)
{
    const float range = inHigh - inLow;
    // A range close to zero would divide by almost nothing, so it becomes a step: with both limits
    // at 0.5, a value of 0.5 gives 1 and 0.49 gives 0. A reversed range inverts: from 1 to 0, a
    // value of 0.25 gives -0.75 / -1 = 0.75.
    float t = std::fabs(range) < 1e-6f ? (value >= inLow ? 1.0f : 0.0f) : (value - inLow) / range;
    t = std::clamp(t, 0.0f, 1.0f);
    return outLow + t * (outHigh - outLow);
}

// Rows rowBegin to rowEnd (excluded) of the node's image; each pixel depends on the same pixel of
// its sources alone, so bands of rows may be rendered on different threads.
void RenderNode(const SubstancePackageNode& node, const float* params, const SubstanceFloatImage* a,
                const SubstanceFloatImage* b, const SubstanceTextureInput* image, SubstanceFloatImage& out,
                int rowBegin, int rowEnd)
{
    const int w = out.width, h = out.height;
    // Starts at the band's first row and then advances with each pixel, so bands write to separate
    // parts of the image.
    float* p = out.pixels.data() + size_t(rowBegin) * size_t(w) * 4;
    static const float kBlack[4] = {0, 0, 0, 1}, kWhite[4] = {1, 1, 1, 1};
    for (int y = rowBegin; y < rowEnd; ++y)
        for (int x = 0; x < w; ++x, p += 4)
        {
            // The same offset is used in both sources, so they must have the size of the output.
            const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
            const float* pa = a ? &a->pixels[at] : kBlack;
            const float* pb = b ? &b->pixels[at] : kWhite;
            switch (node.kind)
            {
            case kSubstanceNodeUniform:
                std::memcpy(p, params, 16);
                break;
            case kSubstanceNodeLinearGradient:
            {
                // Dividing by w - 1 makes the last column reach exactly 1; at width 5, column 2
                // gives 0.5. A single column would divide by zero, so it takes the left colour.
                const float t = w > 1 ? float(x) / float(w - 1) : 0.0f;
                for (int c = 0; c < 4; ++c)
                    p[c] = params[c] + (params[4 + c] - params[c]) * t;
                break;
            }
            case kSubstanceNodeChecker:
            {
                const int cells = ClampedInt(params[0], 1, 4096);
                // Multiplies before dividing to spread the cells evenly, in 64 bits so the product
                // cannot overflow. At width 256 with 4 cells, column 100 is in cell 1; in the top
                // row the sum is odd and b shows.
                const int cx = int(int64_t(x) * cells / w), cy = int(int64_t(y) * cells / h);
                std::memcpy(p, ((cx + cy) & 1) ? pb : pa, 16);
                break;
            }
            case kSubstanceNodeNoise:
            {
                const uint32_t seed = uint32_t(int32_t(ClampedInt(params[0], -0x7fffffff, 0x7fffffff)));
                const int octaves = ClampedInt(params[1], 1, 8);
                int cells = ClampedInt(params[2], 1, 256);
                float sum = 0.0f, weight = 1.0f, total = 0.0f;
                // Each octave gets its own seed, so octaves do not repeat one another even once
                // the cell count has stopped at 4096.
                for (int o = 0; o < octaves; ++o, cells = std::min(cells * 2, 4096), weight *= 0.5f)
                {
                    sum += weight * ValueNoise(float(x) / float(w), float(y) / float(h), cells, seed + uint32_t(o));
                    total += weight;
                }
                // Dividing by the summed weights keeps the result between 0 and 1 for any number
                // of octaves; three octaves weigh 1 + 0.5 + 0.25 = 1.75.
                p[0] = p[1] = p[2] = sum / total;
                p[3] = 1.0f;
                break;
            }
            case kSubstanceNodeBlend:
            {
                const float opacity = std::clamp(params[0], 0.0f, 1.0f);
                const int mode = ClampedInt(params[1], 0, kSubstanceBlendModeCount - 1);
                // Alpha is blended by the same mode as the colours. Copy at opacity 0.25 takes 0.2
                // towards 0.6 and gives 0.3.
                for (int c = 0; c < 4; ++c)
                    p[c] = pa[c] + (BlendChannel(mode, pa[c], pb[c]) - pa[c]) * opacity;
                break;
            }
            case kSubstanceNodeLevels:
                for (int c = 0; c < 3; ++c)
                    p[c] = Levels(pa[c], params[0], params[1], params[2], params[3]);
                // Levels leave alpha as it was in a.
                p[3] = pa[3];
                break;
            case kSubstanceNodeShuffle:
                for (int c = 0; c < 4; ++c)
                {
                    const int source = ClampedInt(params[c], 0, 7);
                    // Selector 5 reads pb[1], the green channel of b.
                    p[c] = source < 4 ? pa[source] : pb[source - 4];
                }
                break;
            case kSubstanceNodeImage:
            {
                // Null covers a node without an input as well as an image that IsUsableImage
                // refused. Unlike a missing a, the result is transparent.
                if (image == nullptr)
                {
                    p[0] = p[1] = p[2] = p[3] = 0.0f;
                    break;
                }
                const int iw = image->mTexture.level0Width, ih = image->mTexture.level0Height;
                // Rounds down, so the last column stays inside the image: at width 256 over a
                // 64-texel image, column 255 reads texel 63.
                const int sx = int(int64_t(x) * iw / w), sy = int(int64_t(y) * ih / h);
                const uint32_t layout = image->mPixelFormat;
                const size_t bytes = size_t(SubstanceImageLayoutBytes(layout));
                // Rows are taken as tightly packed, with no padding between them.
                const uint8_t* texel = static_cast<const uint8_t*>(image->mTexture.buffer) +
                                       (size_t(sy) * size_t(iw) + size_t(sx)) * bytes;
                // Channels as stored: four, three (opaque) or one grey (opaque), of one or two bytes.
                const bool wide = (layout & 0x10) != 0;
                const int channels = (layout & 0x0C) == 0x0C ? 1 : (layout & 0x0C) == 0x08 ? 3 : 4;
                // Alpha starts at 1, so the layouts with one or three channels read as opaque.
                float read[4] = {0, 0, 0, 1};
                for (int c = 0; c < channels; ++c)
                {
                    uint16_t wideValue = 0;
                    // memcpy is used because the buffer is addressed by bytes and need not be
                    // aligned for uint16_t; the value is read in the host's byte order.
                    if (wide)
                        std::memcpy(&wideValue, texel + 2 * c, 2);
                    read[c] = wide ? float(wideValue) / 65535.0f : float(texel[c]) / 255.0f;
                }
                if (channels == 1)
                    read[1] = read[2] = read[0];
                for (int c = 0; c < 4; ++c)
                    p[c] = read[c];
                break;
            }
            default:
                p[0] = p[1] = p[2] = p[3] = 0.0f;
            }
        }
}

// Number of leading parameters that an input of this kind replaces. An image replaces none, and
// the result is at most 4, which fits the eight parameters of a node.
size_t SubstanceInputComponents(uint32_t kind)
{
    switch (kind)
    {
    case kSubstanceInputFloat2:
    case kSubstanceInputInteger2:
        return 2;
    case kSubstanceInputFloat3:
    case kSubstanceInputInteger3:
        return 3;
    case kSubstanceInputFloat4:
    case kSubstanceInputInteger4:
        return 4;
    case kSubstanceInputImage:
        return 0;
    default:
        return 1;
    }
}

// One band of rows of a node, for a thread of its own.
struct RenderBand
{
    // The pointers are borrowed, so what they refer to must outlive the thread; RenderNodeInBands
    // joins its threads before it returns.
    const SubstancePackageNode* node;
    const float* params;
    const SubstanceFloatImage* a;
    const SubstanceFloatImage* b;
    const SubstanceTextureInput* image;
    SubstanceFloatImage* out;
    int rowBegin, rowEnd;
};

void RenderBandRows(const RenderBand& band)
{
    RenderNode(*band.node, band.params, band.a, band.b, band.image, *band.out, band.rowBegin, band.rowEnd);
}

void* RenderBandEntry(void* band)
{
    RenderBandRows(*static_cast<const RenderBand*>(band));
    return nullptr;
}

// Renders the node in up to `threads` bands of rows, the first on the calling thread; a band whose
// thread the system refuses is rendered on the calling thread too. The bands' threads that ran.
int RenderNodeInBands(const RenderBand& whole, int threads)
{
    const int height = whole.out->height;
    // No more bands than rows, so none is empty. The inner maximum keeps the upper bound from
    // falling below 1, which std::clamp does not allow.
    const int bands = std::clamp(threads, 1, std::max(1, height));
    if (bands == 1)
    {
        RenderBandRows(whole);
        return 1;
    }
    // Sized once and not resized later, because the threads hold pointers to its elements.
    std::vector<RenderBand> parts(size_t(bands), whole);
    for (int k = 0; k < bands; ++k)
    {
        // Each band begins where the previous one ends, so no row is missed or rendered twice: 10
        // rows in 4 bands split at 0, 2, 5, 7 and 10.
        parts[size_t(k)].rowBegin = int(int64_t(height) * k / bands);
        parts[size_t(k)].rowEnd = int(int64_t(height) * (k + 1) / bands);
    }
    std::vector<pthread_t> started;
    std::vector<size_t> refused;
    for (size_t k = 1; k < parts.size(); ++k)
    {
        pthread_t thread{};
        // Zero means the thread was started. A refused band is noted and rendered below, so a lack
        // of threads costs time but no rows.
        if (CreateSystemThread(&thread, nullptr, &RenderBandEntry, &parts[k]) == 0)
            started.push_back(thread);
        else
            refused.push_back(k);
    }
    RenderBandRows(parts[0]);
    for (size_t k : refused)
        RenderBandRows(parts[k]);
    // Must finish before returning: the threads use the local parts, and the next node may read
    // this image as its source.
    for (pthread_t thread : started)
        pthread_join(thread, nullptr);
    return 1 + int(started.size());
}

// An image is read only in the layout the node asked for.
bool IsUsableImage(const SubstanceTextureInput* image, uint32_t layout)
{
    return image != nullptr && image->mTexture.buffer != nullptr && image->mPixelFormat == layout &&
           SubstanceImageLayoutBytes(layout) != 0 && image->mTexture.level0Width > 0 &&
           image->mTexture.level0Height > 0;
}
} // namespace

// Needs root to be a valid node index and inputValues to hold four floats for each input of the
// graph. An empty image means that the size was zero or the memory cap was exceeded; threadsUsed
// then stays 0.
SubstanceFloatImage RenderSubstanceNode(const SubstancePackageGraph& graph, const std::vector<float>& inputValues,
                                        uint32_t root, int width, int height, const SubstanceImageSource& images,
                                        int threads, int* threadsUsed)
{
    if (threadsUsed)
        *threadsUsed = 0;
    const size_t count = graph.nodes.size();
    std::vector<char> needed(count, 0);
    std::vector<uint32_t> lastUse(count, 0);
    needed[root] = 1;
    // Goes from root down to 0. Sources have lower indexes, so a node's readers have all been
    // visited by the time it is reached and one pass is enough.
    for (size_t i = root + 1; i-- > 0;)
    {
        if (!needed[i])
            continue;
        for (uint32_t source : {graph.nodes[i].a, graph.nodes[i].b})
            if (source != kSubstanceNoNode)
            {
                needed[source] = 1;
                // Holds the highest needed node that reads this source: if nodes 2 and 5 both read
                // node 1, its image is kept until 5 is done.
                lastUse[source] = std::max(lastUse[source], uint32_t(i));
            }
    }
    // The most images alive at once bounds the working memory; a graph past the cap is refused.
    size_t live = 0, peak = 0;
    for (uint32_t i = 0; i <= root; ++i)
    {
        if (!needed[i])
            continue;
        // The node's own image is counted before its sources are released, since they exist
        // together while it renders. A chain of three nodes therefore peaks at two images.
        peak = std::max(peak, ++live);
        for (uint32_t source : {graph.nodes[i].a, graph.nodes[i].b})
            if (source != kSubstanceNoNode && lastUse[source] == i && live > 0)
                --live;
    }
    const size_t imageBytes = size_t(width) * size_t(height) * 4 * sizeof(float);
    // Zero is tested first because it is the divisor below it. Dividing the cap avoids overflow in
    // peak * imageBytes; a 2048 x 2048 image takes 64 MiB.
    if (imageBytes == 0 || peak > kSubstanceMaxWorkingBytes / imageBytes)
        return SubstanceFloatImage();
    // Indexed by node number and sized up front, so pointers to source images stay valid while
    // later ones are filled.
    std::vector<SubstanceFloatImage> done(count);
    for (uint32_t i = 0; i <= root; ++i)
    {
        if (!needed[i])
            continue;
        const SubstancePackageNode& node = graph.nodes[i];
        float params[8];
        // Works on a copy because input values may replace the first parameters while the graph
        // stays constant. A two-component input overwrites params[0] and params[1], and the others
        // keep the node's values.
        std::memcpy(params, node.params, sizeof(params));
        const SubstanceTextureInput* image = nullptr;
        if (node.input != kSubstanceNoInput)
        {
            if (node.kind == kSubstanceNodeImage)
            {
                // A layout the kit does not read (or no whole number) asks for the default one.
                const float wanted = node.params[0];
                // The range is tested before the cast, which is undefined for NaN or negative
                // values. Then 8.5 fails the whole-number test and 4 fails because no layout has
                // that number.
                const bool known = wanted >= 0.0f && wanted <= 28.0f && float(uint32_t(wanted)) == wanted &&
                                   SubstanceImageLayoutBytes(uint32_t(wanted)) != 0;
                const uint32_t asked = known ? uint32_t(wanted) : kSubstanceImageRGBA8;
                image = images ? images(node.input, asked) : nullptr;
                // The source may return nothing or another layout; the node then renders as clear
                // black and the rest of the graph still renders.
                if (!IsUsableImage(image, asked))
                    image = nullptr;
            }
            else
                std::memcpy(params, &inputValues[size_t(node.input) * 4],
                            sizeof(float) * SubstanceInputComponents(graph.inputs[node.input].kind));
        }
        SubstanceFloatImage& out = done[i];
        out.width = width;
        out.height = height;
        out.pixels.resize(size_t(width) * size_t(height) * 4);
        const RenderBand whole = {&node,
                                  params,
                                  node.a != kSubstanceNoNode ? &done[node.a] : nullptr,
                                  node.b != kSubstanceNoNode ? &done[node.b] : nullptr,
                                  image,
                                  &out,
                                  0,
                                  height};
        const int ran = RenderNodeInBands(whole, threads);
        if (threadsUsed)
            *threadsUsed = std::max(*threadsUsed, ran);
        // Assigning an empty image frees the pixels as soon as no later needed node reads them,
        // which keeps real use in line with the peak computed above.
        for (uint32_t source : {node.a, node.b})
            if (source != kSubstanceNoNode && lastUse[source] == i)
                done[source] = SubstanceFloatImage();
    }
    // A vector element is not moved on return by itself; without std::move the whole image would
    // be copied.
    return std::move(done[root]);
}

// Bytes per texel, channels times channel size. Zero marks a layout that cannot be read, and the
// checks in RenderSubstanceNode and IsUsableImage depend on it.
int SubstanceImageLayoutBytes(uint32_t layout)
{
    switch (layout)
    {
    case kSubstanceImageRGBA8:
        return 4;
    case kSubstanceImageRGB8:
        return 3;
    case kSubstanceImageGrey8:
        return 1;
    case kSubstanceImageRGBA16:
        return 8;
    case kSubstanceImageRGB16:
        return 6;
    case kSubstanceImageGrey16:
        return 2;
    default:
        return 0;
    }
}

uint8_t SubstanceChannelToByte(float value)
{
    // std::clamp lets a NaN through, and converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5 + 0.5 and gives 128.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

int SubstanceMipCount(int width, int height, uint32_t mipmaps)
{
    int full = 1;
    // Halves the longer side down to 1, so 256 x 64 has 9 levels. A request for 0 takes them all
    // and a larger request is cut to that number.
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++full;
    return mipmaps == 0 ? full : std::min(full, int(mipmaps));
}

size_t SubstanceLevelBytes(uint32_t format, int width, int height)
{
    // Sides round up to whole 4 x 4 blocks: 5 x 5 needs 4 blocks, 32 bytes in DXT1 or 64 in DXT5,
    // and a 1 x 1 level still takes one.
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (format)
    {
    case kSubstancePixelRGBA8:
        return size_t(width) * size_t(height) * 4;
    case kSubstancePixelDXT1:
        return blocks * 8;
    case kSubstancePixelDXT5:
        return blocks * 16;
    default:
        return 0;
    }
}

// level0 must hold width * height RGBA pixels of 8 bits a channel, and destination must have room
// for the sum of SubstanceLevelBytes over mipCount levels, which are written without gaps.
bool WriteSubstanceChain(uint32_t format, int width, int height, int mipCount, const std::vector<uint8_t>& level0,
                         uint8_t* destination)
{
    // Any format that can be written has a non-zero size at 1 x 1, so this refuses the others
    // before destination is touched.
    if (SubstanceLevelBytes(format, 1, 1) == 0)
        return false;
    std::vector<uint8_t> level = level0, next;
    int w = width, h = height;
    for (int m = 0; m < mipCount; ++m)
    {
        if (format == kSubstancePixelRGBA8)
            std::memcpy(destination, level.data(), level.size());
        else
            FastCompressImage(w, h, level.data(), destination, format == kSubstancePixelDXT5, false);
        destination += SubstanceLevelBytes(format, w, h);
        if (m + 1 == mipCount)
            break;
        // A side that has reached 1 stays there while the other goes on halving, so 8 x 1 becomes
        // 4 x 1.
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.assign(size_t(nw) * size_t(nh) * 4, 0);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Clamping makes a side of length 1 sample the same texel twice instead of
                    // reading past the row or the image.
                    const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                    const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                    const unsigned sum = level[(size_t(y0) * w + x0) * 4 + c] + level[(size_t(y0) * w + x1) * 4 + c] +
                                         level[(size_t(y1) * w + x0) * 4 + c] + level[(size_t(y1) * w + x1) * 4 + c];
                    // Adding 2 rounds the average to nearest: 1, 2, 2 and 2 sum to 7 and give 9 /
                    // 4 = 2, where plain division would give 1.
                    next[(size_t(y) * nw + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
        // The smaller level becomes the source of the next one, and the old buffer is reused.
        level.swap(next);
        w = nw;
        h = nh;
    }
    return true;
}
