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
const int kTypeAlbedo = 1;
const int kTypeEmission = 2;
const int kTypeLitPoints = 7;

uint8_t ToByte(float c)
{
    return uint8_t(int(std::clamp(c, 0.0F, 1.0F) * 255.0F + 0.5F));
}
} // namespace

int EnlightenRuntimeManager::GetNumLitDusterPoints(const Hash128& inputSystemHash) const
{
    const Enlighten::InputWorkspace* workspace = nullptr;
    if (!GetInputWorkspace(GetSystemHash(Hash128ToGuid(inputSystemHash)), &workspace))
        return -1;
    return Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
}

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
        out.m_Id = (point.m_PointIndex & 0xFFFFFFU) | (1U << 24);
        out.m_Colour[0] = lit.m_Colour[0];
        out.m_Colour[1] = lit.m_Colour[1];
        out.m_Colour[2] = lit.m_Colour[2];
        out.m_Colour[3] = 1.0F;
        std::copy(point.m_Position, point.m_Position + 4, out.m_Position);
        out.m_Extra[0] = point.m_ClusterIndex;
        out.m_Extra[1] = point.m_Reserved;
    }
    Geo::AlignedFree(lighting, "InputLightingBuffer");
    return all;
}

int EnlightenRuntimeManager::GetSystemTexturePitch(const Geo::GeoGuid& guid) const
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSystemAtlasInformation* atlas =
        settings != nullptr ? settings->GetEnlightenSceneMapping().GetSystemAtlasForInputSystemHash(GuidToHash128(guid))
                            : nullptr;
    return atlas != nullptr && atlas->atlasSize > 0 ? atlas->atlasSize * 4 : 0;
}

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
        width = std::max(1, int(std::sqrt(float(n))));
        height = int(float(n) / float(width) + 1.0F);
        return true;
    }
    default:
        return false;
    }
}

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
    const size_t texels = std::min(size_t(width) * size_t(height), size_t(count));
    if (image.size() < texels * 4)
        return false;
    for (size_t t = 0; t < texels; ++t)
        pixels[t] = ColorRGBA32(image[t * 4], image[t * 4 + 1], image[t * 4 + 2], image[t * 4 + 3]);
    return true;
}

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

Texture2D* EnlightenRuntimeManager::CreateRuntimeTexture(const Hash128& inputSystemHash, int type)
{
    int width = 0, height = 0;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSystemInformation* info =
        settings != nullptr ? settings->GetEnlightenSceneMapping().GetEnlightenSystemForInputSystemHash(inputSystemHash)
                            : nullptr;
    if (info == nullptr || !GetRuntimeTextureSize(inputSystemHash, type, width, height))
        return nullptr;
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    if (type == kGITextureTypeIrradiance || type == kGITextureTypeDirectionality)
    {
        const Texture2D* output = GetSystemTexture(
            info->radiositySystemHash, type == kGITextureTypeIrradiance ? kDynamicIrradiance : kDynamicDirectional);
        if (output == nullptr ||
            !output->GetPixels(info->atlasOffsetX, info->atlasOffsetY, width, height, 0, pixels.data(), 0))
            return nullptr;
    }
    else if (!GetRuntimeTextureData(inputSystemHash, type, pixels.data(), int(pixels.size())))
        return nullptr;
    Texture2D* texture =
        BuildSystemTexture(width, height, type, Format("Tavlo GI textype:%d (%dx%d)", type, width, height).c_str());
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
