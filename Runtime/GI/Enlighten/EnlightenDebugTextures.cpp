// The GI manager's debug views of its systems: the input images, the output and the lit input
// points, as textures.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// These numbers share one range with the kGITextureType constants, since both are cases of the
// same switch in GetRuntimeTextureSize; a new type needs a value that neither uses.
const int kTypeAlbedo = 1;
const int kTypeEmission = 2;
const int kTypeLitPoints = 7;

// Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, and 2.0 becomes
// 255.
uint8_t ToByte(float c)
{
    return uint8_t(int(std::clamp(c, 0.0F, 1.0F) * 255.0F + 0.5F));
}
} // namespace

// The result is -1 when no workspace is found, which keeps 0 for a workspace without points.
// GetRuntimeTextureSize treats both as no image.
int EnlightenRuntimeManager::GetNumLitDusterPoints(const Hash128& inputSystemHash) const
{
    const Enlighten::InputWorkspace* workspace = nullptr;
    if (!GetInputWorkspace(GetSystemHash(Hash128ToGuid(inputSystemHash)), &workspace))
        return -1;
    return Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
}

// Pairs each input point's position and cluster with its lit colour, in workspace order. The
// caller's list is cleared only once the lighting data is found. If a point cannot be read the
// result is false, and the points read before it stay in the list.
bool EnlightenRuntimeManager::GetLitDusterPoints(const Hash128& inputSystemHash,
                                                 std::vector<EnlightenDebugPoint>& points)
{
    const Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::InputLightingBuffer* lighting = nullptr;
    if (!GetInputLightingData(GetSystemHash(Hash128ToGuid(inputSystemHash)), &workspace, &lighting))
        return false;
    const int count = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
    points.clear();
    bool all = true;
    for (int i = 0; i < count && all; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        Enlighten::InputWorkspaceLitDebugPoint lit;
        all = Enlighten::GetInputWorkspaceDebugPoint(workspace, &point, i) &&
              Enlighten::GetInputWorkspaceLitDebugPoint(workspace, &lit, i, lighting);
        if (!all)
            break;
        EnlightenDebugPoint& out = points.emplace_back();
        // The low 24 bits carry the point's index and bit 24 is set on top, so index 5 becomes
        // 0x01000005. Indices that differ only above bit 23 get the same id.
        out.m_Id = (point.m_PointIndex & 0xFFFFFFU) | (1U << 24);
        out.m_Colour[0] = lit.m_Colour[0];
        out.m_Colour[1] = lit.m_Colour[1];
        out.m_Colour[2] = lit.m_Colour[2];
        out.m_Colour[3] = 1.0F;
        std::copy(point.m_Position, point.m_Position + 4, out.m_Position);
        out.m_Extra[0] = point.m_ClusterIndex;
        out.m_Extra[1] = point.m_Reserved;
    }
    // The buffer from GetInputLightingData is this function's to free, whether or not every point
    // could be read. That is why a failure leaves the loop by break: a return there would leak the
    // buffer.
    Geo::AlignedFree(lighting, "InputLightingBuffer");
    return all;
}

// Bytes in one row of the system's atlas at four bytes a texel: an atlas 512 wide gives 2048. The
// result is 0 without lightmap settings, without an atlas for the system, or for an atlas size
// that is not positive.
int EnlightenRuntimeManager::GetSystemTexturePitch(const Geo::GeoGuid& guid) const
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSystemAtlasInformation* atlas =
        settings != nullptr ? settings->GetEnlightenSceneMapping().GetSystemAtlasForInputSystemHash(GuidToHash128(guid))
                            : nullptr;
    return atlas != nullptr && atlas->atlasSize > 0 ? atlas->atlasSize * 4 : 0;
}

// Gives the size of one system's image, before any terrain chunks are joined. Emission shares the
// albedo's size, so both input images go through GetAlbedoSize once the wanted one is known to
// hold data. Width and height mean something only when the result is true.
bool EnlightenRuntimeManager::GetRuntimeTextureSize(const Hash128& inputSystemHash, int type, int& width,
                                                    int& height) const
{
    const SystemCoreData* data = m_DataManager.GetSystemData(GetSystemHash(Hash128ToGuid(inputSystemHash)));
    switch (type)
    {
    case kTypeAlbedo:
    case kTypeEmission:
        if (data == nullptr || (type == kTypeAlbedo ? data->m_AlbedoTextureData : data->m_EmissiveTextureData).empty())
            return false;
        return data->GetAlbedoSize(width, height);
    // Type 0 is given the output's size here, but GetRuntimeTextureData has no pixels for it, so
    // CreateRuntimeTexture returns null for that type.
    case 0:
    case kGITextureTypeIrradiance:
    case kGITextureTypeDirectionality:
        if (data == nullptr || data->m_RadSystemCore == nullptr)
            return false;
        width = int(data->m_RadSystemCore->m_OutputWidth);
        height = int(data->m_RadSystemCore->m_OutputHeight);
        return true;
    case kTypeLitPoints:
    {
        const int n = GetNumLitDusterPoints(inputSystemHash);
        if (n < 1)
            return false;
        // Lays the points out in a nearly square image with room for all of them: 10 points give
        // width 3 and height int(3.33 + 1) = 4, so 12 texels. A square number gets a spare row: 9
        // points also give 3 by 4.
        width = std::max(1, int(std::sqrt(float(n))));
        height = int(float(n) / float(width) + 1.0F);
        return true;
    }
    default:
        return false;
    }
}

// Writes at most count pixels, for the albedo, emission and lit point types only; the output types
// are read from the atlas texture in CreateRuntimeTexture instead.
bool EnlightenRuntimeManager::GetRuntimeTextureData(const Hash128& inputSystemHash, int type, ColorRGBA32* pixels,
                                                    int count)
{
    if (pixels == nullptr || count < 0)
        return false;
    if (type == kTypeLitPoints)
    {
        std::vector<EnlightenDebugPoint> points;
        if (!GetLitDusterPoints(inputSystemHash, points))
            return false;
        // Clearing first leaves the texels past the last point with alpha 0, while a lit point has
        // alpha 255, so a black point can still be told from an unused texel.
        std::fill(pixels, pixels + count, ColorRGBA32(0, 0, 0, 0));
        for (size_t k = 0; k < points.size() && k < size_t(count); ++k)
            pixels[k] = ColorRGBA32(ToByte(points[k].m_Colour[0]), ToByte(points[k].m_Colour[1]),
                                    ToByte(points[k].m_Colour[2]), ToByte(points[k].m_Colour[3]));
        return true;
    }
    if (type != kTypeAlbedo && type != kTypeEmission)
        return false;
    const SystemCoreData* data = m_DataManager.GetSystemData(GetSystemHash(Hash128ToGuid(inputSystemHash)));
    int width = 0, height = 0;
    if (data == nullptr || !data->GetAlbedoSize(width, height))
        return false;
    const std::vector<uint8_t>& image = type == kTypeAlbedo ? data->m_AlbedoTextureData : data->m_EmissiveTextureData;
    // The smaller of image and buffer decides how much is copied. The stored bytes are then
    // checked against that number at four a texel, so a short image fails before any pixel is
    // written.
    const size_t texels = std::min(size_t(width) * size_t(height), size_t(count));
    if (image.size() < texels * 4)
        return false;
    for (size_t t = 0; t < texels; ++t)
        pixels[t] = ColorRGBA32(image[t * 4], image[t * 4 + 1], image[t * 4 + 2], image[t * 4 + 3]);
    return true;
}

// A key that changes when the image may have changed. Input images follow the albedo update
// counter and outputs and lit points the output update counter, so new lighting does not make the
// albedo view stale. Both counters belong to the manager, so an update of one system changes the
// keys of the others too.
Hash128 EnlightenRuntimeManager::GetRuntimeTextureHash(const Hash128& inputSystemHash, int type) const
{
    Hash128 hash = inputSystemHash;
    const int32_t typeValue = type;
    hash.AppendValue(typeValue);
    if (type == kTypeAlbedo || type == kTypeEmission)
        hash.AppendValue(m_AlbedoUpdateCount);
    else if (type == kGITextureTypeIrradiance || type == kGITextureTypeDirectionality || type == kTypeLitPoints)
        hash.AppendValue(m_OutputUpdateCount);
    return hash;
}

namespace
{
// A terrain is cut into at most this many chunks a side; a stored count beyond it is damage.
constexpr int kMaxTerrainChunksPerSide = 64;
// The largest debug texture made of a chunked terrain's images.
constexpr size_t kMaxRuntimeTexturePixels = size_t(4096) * 4096;
} // namespace

// Draws each chunk's own image into its tile of one large picture. The caller must have sized
// pixels to width × chunksX by height × chunksY, and width and height are those of a single chunk.
// A false may come after some tiles have been written.
bool EnlightenRuntimeManager::GetChunkedTerrainTextureData(const EnlightenSceneMapping& mapping,
                                                           const Hash128& inputSystemHash, int type, int width,
                                                           int height, int chunksX, int chunksY,
                                                           std::vector<ColorRGBA32>& pixels)
{
    const int first = mapping.GetSystemIdFromInputSystemHash(inputSystemHash);
    const std::vector<EnlightenSystemInformation>& systems = mapping.GetSystems();
    const size_t chunks = size_t(chunksX) * size_t(chunksY);
    // A terrain's chunks are taken as consecutive entries of the system list from the first one
    // on. With first = 10 and 2 × 3 chunks, entries 10 to 15 are read, so the list needs at least
    // 16.
    if (first < 0 || size_t(first) + chunks > systems.size())
        return false;
    const size_t rowWidth = size_t(width) * size_t(chunksX);
    std::vector<ColorRGBA32> chunk(size_t(width) * size_t(height));
    for (size_t j = 0; j < chunks; ++j)
    {
        const EnlightenSystemInformation& system = systems[size_t(first) + j];
        if (system.rendererIndex >= mapping.GetRenderers().size())
            return false;
        const int32_t terrainID = mapping.GetRenderers()[system.rendererIndex].renderer.GetInstanceID();
        // The buffer is reused for every chunk. Without this clearing, a chunk that fills fewer
        // texels would show the rest of the one before it.
        std::fill(chunk.begin(), chunk.end(), ColorRGBA32(0, 0, 0, 0));
        Vector4f uvST;
        if (!GetRuntimeTextureData(system.inputSystemHash, type, chunk.data(), int(chunk.size())) ||
            !mapping.GetTerrainChunkUVST(uvST, terrainID, system.inputSystemHash) || !(uvST.x > 0.0F) ||
            !(uvST.y > 0.0F))
            return false;
        // The offset divided by the scale gives the tile's index, and the added half absorbs
        // rounding error: scale 0.25 with offset 0.5 gives column 2. The scales were checked to be
        // above zero, so the division is defined.
        const float column = std::floor(uvST.z / uvST.x + 0.5F);
        const float row = std::floor(uvST.w / uvST.y + 0.5F);
        // The test is written so that NaN fails it too. It must come before the casts below, which
        // turn column and row into positions in pixels.
        if (!(column >= 0.0F && column < float(chunksX) && row >= 0.0F && row < float(chunksY)))
            return false;
        // Copies one row of the tile at a time, because the tile's rows lie rowWidth apart in the
        // picture. With 8 × 8 chunks, two across, the tile at row 1, column 1 starts at (8 + 0) ×
        // 16 + 8 = 136.
        for (int y = 0; y < height; ++y)
            std::copy_n(chunk.begin() + std::ptrdiff_t(y) * width, width,
                        pixels.begin() + std::ptrdiff_t((size_t(row) * size_t(height) + size_t(y)) * rowWidth +
                                                        size_t(column) * size_t(width)));
    }
    return true;
}

// Collects all pixels before the texture is made, so a failed read has no texture to clean up.
// Outputs are cut out of the atlas, and input images and lit points come from
// GetRuntimeTextureData. Null means that the system is unknown or that its image could not be read
// or built.
Texture2D* EnlightenRuntimeManager::CreateRuntimeTexture(const Hash128& inputSystemHash, int type)
{
    int width = 0, height = 0;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSceneMapping* mapping = settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    const EnlightenSystemInformation* info =
        mapping != nullptr ? mapping->GetEnlightenSystemForInputSystemHash(inputSystemHash) : nullptr;
    if (info == nullptr || !GetRuntimeTextureSize(inputSystemHash, type, width, height))
        return nullptr;
    int chunksX = 1, chunksY = 1;
    const bool chunked = mapping->GetTerrainNumChunks(chunksX, chunksY, inputSystemHash);
    // The chunk counts are stored data, so they are bounded before they multiply any size below.
    if (chunked &&
        (chunksX < 1 || chunksY < 1 || chunksX > kMaxTerrainChunksPerSide || chunksY > kMaxTerrainChunksPerSide))
        return nullptr;
    std::vector<ColorRGBA32> pixels;
    if (type == kGITextureTypeIrradiance || type == kGITextureTypeDirectionality)
    {
        // A chunked terrain's systems lie side by side in its atlas, each sharing its edge texels
        // with the next.
        if (chunked)
        {
            // A shared edge column is counted once: three chunks of 32 texels span 31 × 3 + 1 =
            // 94, not 96.
            width = (width - 1) * chunksX + 1;
            height = (height - 1) * chunksY + 1;
        }
        const Texture2D* output = GetSystemTexture(
            info->radiositySystemHash, type == kGITextureTypeIrradiance ? kDynamicIrradiance : kDynamicDirectional);
        // The block must lie inside the atlas before anything is sized by it.
        if (output == nullptr || info->atlasOffsetX < 0 || info->atlasOffsetY < 0 ||
            width > output->GetDataWidth() - info->atlasOffsetX ||
            height > output->GetDataHeight() - info->atlasOffsetY)
            return nullptr;
        pixels.resize(size_t(width) * size_t(height));
        if (!output->GetPixels(info->atlasOffsetX, info->atlasOffsetY, width, height, 0, pixels.data(), 0))
            return nullptr;
    }
    else if (chunked)
    {
        // Each chunk's image in its tile, placed by the chunk's part of the terrain.
        if (size_t(width) * size_t(chunksX) * size_t(height) * size_t(chunksY) > kMaxRuntimeTexturePixels)
            return nullptr;
        pixels.resize(size_t(width) * size_t(chunksX) * size_t(height) * size_t(chunksY));
        if (!GetChunkedTerrainTextureData(*mapping, inputSystemHash, type, width, height, chunksX, chunksY, pixels))
            return nullptr;
        // From here on width and height describe the joined picture, which the texture's size and
        // name are taken from.
        width *= chunksX;
        height *= chunksY;
    }
    else
    {
        pixels.resize(size_t(width) * size_t(height));
        if (!GetRuntimeTextureData(inputSystemHash, type, pixels.data(), int(pixels.size())))
            return nullptr;
    }
    Texture2D* texture =
        BuildSystemTexture(width, height, type, Format("Tavlo GI textype:%d (%dx%d)", type, width, height).c_str());
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
