/*
 * Keeps a terrain's layer weights in alpha maps, four layers to a map, and bakes the layers into a
 * square base map and a smaller specular/metallic map. Changes to layers or resolutions rebuild
 * the baked maps at once, while painted weights and material switches only set a dirty flag that
 * RecalculateBasemapIfDirty acts on. RecalculateBasemap also runs on the loading thread, where the
 * maps stay without an instance ID; AwakeFromLoad takes ID 0 as the sign that they only need
 * UploadBasemap. Uploaded maps can be destroyed from outside, so main-thread code calls
 * ForgetDestroyedMaps before it reuses, returns or destroys them.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Hidden, not saved, not editable, kept through the unloading of unused assets.
constexpr int kBasemapHideFlags = 61;
// With repeat wrapping, filtering at a terrain border would mix in texels from the opposite
// border.
constexpr int kWrapClamp = 1;
// The largest alpha map and base map side the script API lets a terrain have; a stored record
// naming more is not trusted to size textures.
constexpr int kMaxSplatMapResolution = 2048;
// The splat passes draw at most 32 layers: a record lacking alpha maps is repaired up to those.
constexpr size_t kMaxRepairedAlphaMaps = 8;

// A 16.16 fixed-point value of v, held inside the int range (a degenerate tile size gives infinities).
int ToFixed(double v)
{
    // NaN differs from itself; std::clamp would let it through, and converting NaN to int is
    // undefined. It arises for instance from 0 / 0 when the terrain size is zero.
    if (!(v == v))
        return 0;
    // Both bounds are exact as doubles, so the cast stays in range. It truncates toward zero: 12.8
    // gives 12.
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// One layer's nearest sampling over the base map, positions in 16.16 fixed point.
struct LayerSampler
{
    // A mask is side * 65536 - 1: for 256 texels 0xFFFFFF, that is 8 bits of texel index above 16
    // bits of fraction. The default 0 pins the position to texel 0, so an untouched sampler reads
    // its single pixel everywhere.
    int xMask = 0;
    int yMask = 0;
    int xStep = 0;
    int yStep = 0;
    int xPosition = 0;
    int yPosition = 0;
    // The column position restarts from xStart on each output row, whereas yPosition carries on
    // from row to row.
    int xStart = 0;
    // Index of the current source row's first texel, worked out once per output row.
    int rowOffset = 0;
    int width = 1;
    std::vector<uint32_t> pixels{0xFFFFFFFFu}; // a missing texture blends as opaque white
    // Four floats in 0..1 per pixel, in the byte order of the packed pixel; filled only when the
    // blend is done in linear space.
    std::vector<float> linearPixels;
};

// (a + b) AND mask, wrapping as 32-bit positions do: a large step from a degenerate tile size must not
// overflow a signed sum.
int StepFixed(int a, int b, int mask)
{
    // Negative steps wrap too: 0 plus -65536 under mask 0xFFFFFF gives 0xFF0000, which is texel
    // 255.
    return int((uint32_t(a) + uint32_t(b)) & uint32_t(mask));
}

// Scales four channels with two multiplications, each handling two bytes held in 16-bit lanes. For
// w up to 255 a product is at most 65025, so no lane carries into the next. The division is by
// 256: 200 at weight 128 gives 100, and 255 at weight 255 gives 254.
uint32_t WeightTexel8(uint32_t t, uint32_t w)
{
    return (((t & 0x00FF00FFu) * w >> 8) & 0x00FF00FFu) | ((((t >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u);
}

uint32_t PackRGBA(ColorRGBA32 c)
{
    uint32_t v;
    // Copies the bytes in memory order, so the value written back to RGBA32 image data lands as r,
    // g, b, a whatever the byte order of the machine.
    std::memcpy(&v, &c, sizeof(v));
    return v;
}

uint8_t UnitToByte(float c)
{
    // NaN fails c == c and becomes 0; other values are clamped, then rounded, so 0.5 gives 128.
    return c == c ? uint8_t(int(std::min(std::max(c, 0.0F), 1.0F) * 255.0F + 0.5F)) : 0;
}

// Gives map RGBA32 storage of size x size. An existing object is resized in place, so its
// identifier and the references to it outlive a change of resolution.
bool MakeMap(Texture2D*& map, int size)
{
    // Tested before anything is touched: a refused size leaves the current map and its pixels
    // alone.
    if (size < 1 || size > kMaxSplatMapResolution)
        return false;
    // A map that already fits is kept with its old contents, which is fine because the caller
    // overwrites every texel of the first level and rebuilds the mips.
    if (map != nullptr && map->GetDataWidth() == size && map->GetDataHeight() == size &&
        map->GetDataFormat() == kTexFormatRGBA32 && map->HasPixelData())
        return true;
    if (map == nullptr)
    {
        // Made without an identifier (safe on the loading thread); UploadBasemap gives it one.
        const Tavlo::Type* type = TypeOf<Texture2D>();
        map = static_cast<Texture2D*>(type->factory != nullptr ? type->factory(kMemTerrain, kCreateObjectFromNonMainThread)
                                                               : nullptr);
        if (map == nullptr)
            return false;
        // The object comes straight from the type's factory and not through Object::Produce, so
        // its cached type index is set here.
        Object::CalculateCachedTypeIndex(map);
        map->Reset();
        map->SetIsReadable(true); // refilled in place
    }
    return map->InitTexture(size, size, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1);
}

// The identifier is cleared along with the pointer: a stale one would make ForgetIfDestroyed drop
// the next map, which starts out without an identifier.
void DestroyMap(Texture2D*& map, int& id)
{
    DestroySingleObject(map);
    map = nullptr;
    id = 0;
}

// A map with an identifier that the table no longer maps to it was destroyed by someone else.
void ForgetIfDestroyed(Texture2D*& map, int& id)
{
    // An id of 0 marks a map not uploaded yet; it is not in the table and must be kept. The
    // pointer is only compared, never followed, since its object may be gone.
    if (map != nullptr && id != 0 && Object::IDToPointer(id) != map)
    {
        map = nullptr;
        id = 0;
    }
}
} // namespace

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return ResolveTexture(m_AlphaTextures[size_t(index)]);
}

Texture2D* SplatDatabase::ResolveTexture(const PPtr<Texture2D>& texture) const
{
    // The plain conversion is for the main thread. While m_OnLoadingThread is set, the lookup goes
    // by identifier, and an object that is not a Texture2D gives null.
    if (!m_OnLoadingThread)
        return texture;
    const int id = texture.GetInstanceID();
    return id != 0 ? dynamic_pptr_cast<Texture2D>(InstanceIDToObjectPartiallyLoadedThreadSafe(id, true)) : nullptr;
}

void ClearAlphaMap(Texture2D* texture, const ColorRGBAf& colour)
{
    ImageReference image;
    if (texture == nullptr || !texture->GetWriteImageReference(&image, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", texture != nullptr ? texture->GetInstanceID() : 0);
        return;
    }
    // The order matches ARGB32 in memory. ColorRGBAf(1, 0, 0, 0) becomes 0, 255, 0, 0: red, the
    // first of the map's four layers, at full weight.
    const uint8_t argb[4] = {UnitToByte(colour.a), UnitToByte(colour.r), UnitToByte(colour.g), UnitToByte(colour.b)};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        // The address is fetched per row, so the loop does not depend on rows being packed without
        // gaps.
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * 4, argb, 4);
    }
    texture->UpdateImageData();
}

Texture2D* SplatDatabase::AllocateAlphamap(const ColorRGBAf& colour)
{
    if (m_AlphamapResolution < 1 || m_AlphamapResolution > kMaxSplatMapResolution)
    {
        ErrorStringObject(Format("Alphamap resolution %d is outside 1 ... %d: no alpha map is made",
                                 m_AlphamapResolution, kMaxSplatMapResolution)
                              .c_str(),
                          GetOwnerID());
        return nullptr;
    }
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemTerrain, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetIsReadable(true); // weights are read back and painted
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!texture->InitTexture(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32,
                              Texture2D::kInitWithMipMaps, 1, -1))
    {
        // Nobody else refers to the texture yet, so it has to be destroyed here or it would be
        // left behind.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(kWrapClamp);
    ClearAlphaMap(texture, colour);
    // The number is the list's present length, so a caller appends the map only after this
    // returns.
    texture->SetName(Format("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes)
{
    // Rounds up: 4 layers need 1 map, 5 need 2, none needs 0.
    const size_t needed = (prototypes.size() + 3) / 4;
    while (m_AlphaTextures.size() < needed)
    {
        const bool first = m_AlphaTextures.empty();
        Texture2D* map = AllocateAlphamap(first ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
        // The list then stays shorter than needed; GetAlphamaps gives the layers beyond it no
        // weight.
        if (map == nullptr)
            break;
        m_AlphaTextures.push_back(PPtr<Texture2D>(map));
    }
    // The surplus objects are destroyed while the list still refers to them; shrinking it first
    // would lose them.
    for (size_t i = needed; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* map = GetAlphaTexture(int(i)))
            DestroySingleObject(map);
    if (m_AlphaTextures.size() > needed)
        m_AlphaTextures.resize(needed);
    m_Splats = prototypes;
    // Has to come before the base map is computed, which turns these values into integers.
    KeepPrototypesFinite();
    RecalculateBasemap(false);
}

void SplatDatabase::KeepPrototypesFinite()
{
    // Reads n floats in a row starting at v, so the vectors passed by keep must store their
    // components one after another from x.
    const auto finite = [](const float* v, int n)
    { return std::all_of(v, v + n, [](float f) { return std::isfinite(f); }); };
    int first = -1;
    for (size_t i = 0; i < m_Splats.size(); ++i)
    {
        SplatPrototype& p = m_Splats[i];
        const SplatPrototype defaults;
        bool replaced = false;
        // Replaces the whole field when one of its n components is bad: a tileSize of (NaN, 4)
        // becomes (15, 15). n must be the field's number of components.
        const auto keep = [&](auto& field, const auto& fallback, int n)
        {
            if (finite(&field.x, n))
                return;
            field = fallback;
            replaced = true;
        };
        keep(p.tileSize, defaults.tileSize, 2);
        keep(p.tileOffset, defaults.tileOffset, 2);
        keep(p.specularMetallic, defaults.specularMetallic, 4);
        if (!std::isfinite(p.smoothness))
        {
            p.smoothness = defaults.smoothness;
            replaced = true;
        }
        // Remembers the lowest index only, for the single error below.
        if (replaced && first < 0)
            first = int(i);
    }
    if (first >= 0)
        ErrorStringObject(
            Format("TerrainData splat prototype %d holds values that are not finite: their defaults are used", first)
                .c_str(),
            GetOwnerID());
}

void SplatDatabase::SetAlphamapResolution(int r)
{
    m_AlphamapResolution = r;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* map = GetAlphaTexture(int(i));
        if (map == nullptr)
            continue;
        if (!map->InitTexture(r, r, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1))
            continue;
        // Map 0 in red and the others at zero make layer 0's weight one and the rest nothing at
        // each texel.
        ClearAlphaMap(map, i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
    }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int r)
{
    // The value is stored even when MakeMap then refuses it; in that case the previous maps stay
    // in use.
    m_BaseMapResolution = r;
    RecalculateBasemap(false);
}

// The switch decides which part of specularMetallic is baked: w as grey when set, x, y and z as a
// colour otherwise. Setting the same value again costs no recomputation.
void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    if (value != m_MaterialRequiresMetallic)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = value;
}

// When set, textures without an alpha channel get their layer's smoothness in the base map's
// alpha.
void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (value != m_MaterialRequiresSmoothness)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

void SplatDatabase::CheckConsistency()
{
    // 6 layers ask for 2 maps; a record claiming 40 layers asks for 10 and gets at most 8.
    const size_t needed = std::min((m_Splats.size() + 3) / 4, kMaxRepairedAlphaMaps);
    for (size_t i = 0; i < needed; ++i)
    {
        if (i < m_AlphaTextures.size() && GetAlphaTexture(int(i)) != nullptr)
            continue;
        Texture2D* map = AllocateAlphamap(i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
        // The remaining maps would be asked for at the same resolution, so the repair stops at the
        // first failure.
        if (map == nullptr)
            return;
        // A hole is filled in place: map i must go on standing for layers 4i to 4i + 3.
        if (i < m_AlphaTextures.size())
            m_AlphaTextures[i] = PPtr<Texture2D>(map);
        else
            m_AlphaTextures.push_back(PPtr<Texture2D>(map));
        m_BaseMapDirty = true;
    }
}

void SplatDatabase::AwakeFromLoadThreaded()
{
    // ResolveTexture reads this flag; it must be cleared again before the main thread looks up
    // textures.
    m_OnLoadingThread = true;
    RecalculateBasemap(true);
    m_OnLoadingThread = false;
}

void SplatDatabase::AwakeFromLoad()
{
    CheckConsistency();
    // A map without an identifier was just computed by AwakeFromLoadThreaded and only needs
    // uploading. No map means the loading thread lacked a texture; one with an identifier dates
    // from an earlier upload and is recomputed.
    if (m_BaseMap == nullptr || m_BaseMap->GetInstanceID() != 0)
        RecalculateBasemap(false);
    else
        UploadBasemap();
}

int SplatDatabase::GetOwnerID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Works in three passes: settle the resolution, find the last usable map, then interleave the
// channels. The resolution may change in the first pass, so it is read only afterwards.
int SplatDatabase::GetAlphamaps(std::vector<uint8_t>& bytes, int* layerStride)
{
    const int layers = int(m_Splats.size());
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const Texture2D* texture = GetAlphaTexture(int(i));
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", int(i)).c_str(), GetOwnerID());
            continue;
        }
        if (texture->GetDataWidth() == m_AlphamapResolution)
            continue;
        // Only the first map can redefine the resolution; a later one that differs is reported,
        // and its layers weigh nothing.
        if (i == 0)
        {
            WarningStringObject(Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution "
                                       "setting: please resave the terrain asset.",
                                       int(i))
                                    .c_str(),
                                GetOwnerID());
            m_AlphamapResolution = texture->GetDataWidth();
        }
        else
            ErrorStringObject(
                Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(i))
                    .c_str(),
                GetOwnerID());
    }
    const int r = m_AlphamapResolution;
    int lastSound = -1;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const Texture2D* texture = GetAlphaTexture(int(i));
        if (texture != nullptr && texture->GetDataWidth() == r && texture->GetDataHeight() == r)
            lastSound = int(i);
    }
    // Layers past the last readable alpha map weigh nothing, and without one every weight is zero
    // whatever the stored resolution says: neither a lying resolution nor a lying layer count makes
    // more weights than the alpha maps themselves hold.
    const bool anySound = lastSound >= 0 && r > 0;
    const size_t side = anySound ? size_t(r) : 1;
    // With 6 layers and two usable maps this is min(6, 8) = 6; if the second map is unusable it is
    // 4, and with no usable map 0.
    const int stride = std::min(layers, 4 * (lastSound + 1));
    *layerStride = stride;
    // The zeros are the final weights of any map skipped below.
    bytes.assign(side * side * size_t(stride), 0);
    std::vector<ColorRGBA32> pixels(anySound ? side * side : 0);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const Texture2D* texture = GetAlphaTexture(int(i));
        // The size is compared before GetPixels32 runs, since the buffer holds exactly side * side
        // pixels.
        const bool sound = anySound && texture != nullptr && texture->GetDataWidth() == r &&
                           texture->GetDataHeight() == r && texture->GetPixels32(0, pixels.data(), int(pixels.size()));
        if (!sound)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", int(i)).c_str(), GetOwnerID());
            continue;
        }
        // For 6 layers map 1 supplies 2 channels. A map past the stride gives zero or less, and
        // the inner loop does not run.
        const int channels = std::min(4, stride - 4 * int(i));
        for (size_t p = 0; p < pixels.size(); ++p)
        {
            const uint8_t rgba[4] = {pixels[p].r, pixels[p].g, pixels[p].b, pixels[p].a};
            for (int c = 0; c < channels; ++c)
                bytes[p * size_t(stride) + size_t(4 * int(i) + c)] = rgba[c];
        }
    }
    return int(side);
}

// A layer with no texture assigned counts as unavailable as well, so the loading thread then
// leaves the computation to AwakeFromLoad.
bool SplatDatabase::CheckResourcesAvailable() const
{
    for (const SplatPrototype& layer : m_Splats)
        if (ResolveTexture(layer.texture) == nullptr)
            return false;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        if (GetAlphaTexture(int(i)) == nullptr)
            return false;
    return true;
}

bool SplatDatabase::CheckAlphamapRect(int x, int y, int width, int height) const
{
    const long long r = m_AlphamapResolution;
    // The sums are taken in 64 bits, so a large x plus a large width cannot wrap round and pass.
    // Empty rectangles are refused too.
    if (x >= 0 && y >= 0 && width > 0 && height > 0 && x + (long long)width <= r && y + (long long)height <= r)
        return true;
    ErrorStringObject(Format("Alphamap rectangle (%d, %d, %d, %d) is outside the %d x %d alpha maps", x, y, width,
                             height, m_AlphamapResolution, m_AlphamapResolution)
                          .c_str(),
                      GetOwnerID());
    return false;
}

// Shared walk of the rectangle reader and writer. A missing map is still visited, as null, so the
// reader can put zeros in its place.
template<class Visit>
bool SplatDatabase::ForEachAlphaMapInRect(int x, int y, int width, int height, Visit visit)
{
    if (!CheckAlphamapRect(x, y, width, height))
        return false;
    const size_t layers = m_Splats.size();
    // One buffer serves all maps: visit must overwrite it before reading, or it sees the previous
    // map's values.
    std::vector<ColorRGBAf> pixels(size_t(width) * size_t(height));
    // Maps beyond the last layer are not visited, which also keeps layers - 4 * i from going below
    // zero. 6 layers give 4 channels, then 2.
    for (size_t i = 0; i < m_AlphaTextures.size() && 4 * i < layers; ++i)
    {
        Texture2D* map = GetAlphaTexture(int(i));
        if (map == nullptr)
            ErrorStringObject(Format("splatdatabase alphamap %d is null", int(i)).c_str(), GetOwnerID());
        // Weight index of texel t, channel c: t * layers + 4i + c, for c below the map's channels.
        visit(map, pixels, 4 * i, std::min<size_t>(4, layers - 4 * i), layers);
    }
    return true;
}

void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* out)
{
    ForEachAlphaMapInRect(x, y, width, height,
                          [&](Texture2D* map, std::vector<ColorRGBAf>& pixels, size_t first, size_t channels, size_t layers) {
                              // Besides covering a failed read, the fill wipes what the previous
                              // map left in the shared buffer.
                              if (map == nullptr || !map->GetPixels(x, y, width, height, 0, pixels.data(), 0))
                                  std::fill(pixels.begin(), pixels.end(), ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F));
                              // out must have room for width * height * layers floats. With 6
                              // layers, texel 3, second map, channel 1 lands at 3 * 6 + 4 + 1 =
                              // 23.
                              for (size_t t = 0; t < pixels.size(); ++t)
                                  for (size_t c = 0; c < channels; ++c)
                                      out[t * layers + first + c] = pixels[t].GetPtr()[c];
                          });
}

void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* values)
{
    const bool inside = ForEachAlphaMapInRect(
        x, y, width, height,
        [&](Texture2D* map, std::vector<ColorRGBAf>& pixels, size_t first, size_t channels, size_t layers) {
            if (map == nullptr)
                return;
            for (size_t t = 0; t < pixels.size(); ++t)
            {
                pixels[t] = ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F);
                for (size_t c = 0; c < channels; ++c)
                    pixels[t].GetPtr()[c] = values[t * layers + first + c];
            }
            map->SetPixels(x, y, width, height, int(pixels.size()), pixels.data(), 0, 0);
            map->UpdateImageData();
        });
    // Only marked, not recomputed, so that many edits cost a single computation.
    if (inside)
        m_BaseMapDirty = true;
}

void SplatDatabase::ForgetDestroyedMaps()
{
    ForgetIfDestroyed(m_BaseMap, m_BaseMapID);
    ForgetIfDestroyed(m_SpecularMetallicMap, m_SpecularMetallicMapID);
}

// Runs in order: size the maps, read the weights, prepare a sampler per weighted layer, blend the
// base map, blend the specular/metallic map, rebuild mips, upload.
void SplatDatabase::RecalculateBasemap(bool loadingThread)
{
    if (!loadingThread)
        ForgetDestroyedMaps();
    // Returns before a map is made, so that AwakeFromLoad finds none and does the whole
    // computation.
    if (loadingThread && !CheckResourcesAvailable())
        return;
    const int b = m_BaseMapResolution;
    // A quarter of the base map's side, but no finer than the weights: 512 gives 128. A base map
    // below 4 would give 0, hence the minimum of 1 in the next step.
    const int s = std::min(b / 4, m_AlphamapResolution);
    if (!MakeMap(m_BaseMap, b) || !MakeMap(m_SpecularMetallicMap, std::max(s, 1)))
    {
        // The maps stay as they were. A size that cannot be had now cannot be had at the next frame
        // either: the attempt counts as made, so that the error is not repeated every frame; a new
        // resolution tries again.
        ErrorStringObject("Unable to create base map", GetOwnerID());
        m_ColorSpace = GetActiveColorSpace();
        m_BaseMapDirty = false;
        return;
    }
    const Vector3f size = m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(0.0F, 0.0F, 0.0F);
    const int layerCount = int(m_Splats.size());
    // The weights first: only the layers they cover take part (the others would add nothing), so
    // only those layers' texels are read.
    std::vector<uint8_t> weights;
    int weighted = 0;
    // r is the side the weights really cover, which can differ from m_AlphamapResolution (1 when
    // no map is usable); the stepping below must use r.
    const int64_t r = GetAlphamaps(weights, &weighted);
    std::vector<LayerSampler> samplers(static_cast<size_t>(weighted));
    bool anySRGB = false;
    for (int i = 0; i < layerCount; ++i)
    {
        const SplatPrototype& layer = m_Splats[size_t(i)];
        const Texture2D* texture = ResolveTexture(layer.texture);
        if (texture == nullptr)
        {
            // The layer's sampler keeps its defaults, so its share of the blend is white.
            ErrorStringObject(Format("TerrainData is missing splat texture %d.", i).c_str(), GetOwnerID());
            continue;
        }
        // Placed before the weighted test, so layers without weights also count toward the base
        // map's colour space.
        anySRGB = anySRGB || texture->GetStoredColorSpace() != 0;
        if (i >= weighted)
            continue;
        LayerSampler& sampler = samplers[size_t(i)];
        // Repeats of the texture across the terrain: 600 units with a tile of 15 give 40. The
        // offset comes out in repeats too, so 7.5 units are 0.5.
        const double tilesX = double(size.x) / double(layer.tileSize.x);
        const double tilesZ = double(size.z) / double(layer.tileSize.y);
        const double offX = double(layer.tileOffset.x) / double(size.x) * tilesX;
        const double offZ = double(layer.tileOffset.y) / double(size.z) * tilesZ;
        // Base-map texels per repeat; ToFixed only truncates and clamps here. With b = 512 and 40
        // repeats this is 12. Infinities become INT_MAX, and the product of two of those still
        // fits 64 bits.
        const int64_t ex = std::max(1, ToFixed(double(b) / tilesX));
        const int64_t ez = std::max(1, ToFixed(double(b) / tilesZ));
        const int w = texture->GetDataWidth();
        const int h = texture->GetDataHeight();
        const int64_t ratio = (int64_t(w) * int64_t(h)) / (ex * ez);
        // Picks the mip whose texels are about as large as the base map's. A 256 x 256 texture
        // over 12 x 12 gives 65536 / 144 = 455, half its log2 is 4.4, so mip 4 with 16 x 16
        // texels. A texture smaller than its footprint gives ratio 0 and ends at mip 0.
        int mip = ratio > 0 ? int(0.5 * std::log2(float(ratio))) : -1;
        mip = std::max(std::min(mip, texture->GetMipCount() - 1), 0);
        const TextureFormat format =
            texture->GetDataFormat() == kTexFormatNone ? kTexFormatARGB32 : texture->GetDataFormat();
        const int minimum = GetMinimumTextureMipSizeForFormat(format);
        const int mw = std::max(w >> mip, minimum);
        const int mh = std::max(h >> mip, minimum);
        std::vector<ColorRGBA32> texels(size_t(mw) * size_t(mh));
        if (!texture->GetPixels32(mip, texels.data(), int(texels.size())))
        {
            // Transparent black makes the unreadable layer add nothing to the blend.
            std::fill(texels.begin(), texels.end(), ColorRGBA32(0, 0, 0, 0));
            ErrorStringObject("Failed to get pixels of splat texture", GetOwnerID());
        }
        else if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(format))
            for (ColorRGBA32& t : texels)
                t.a = uint8_t(ToFixed(double(layer.smoothness * 255.0F)));
        sampler.pixels.resize(texels.size());
        for (size_t t = 0; t < texels.size(); ++t)
            sampler.pixels[t] = PackRGBA(texels[t]);
        sampler.width = mw;
        sampler.xMask = mw * 65536 - 1;
        sampler.yMask = mh * 65536 - 1;
        // Source texels per base-map texel: 40 repeats of 16 texels over 512 give 1.25, stored as
        // 81920.
        sampler.xStep = ToFixed(tilesX * mw / b * 65536.0);
        sampler.yStep = ToFixed(tilesZ * mh / b * 65536.0);
        sampler.xStart = ToFixed(offX * mw * 65536.0);
        // Starting half a step in samples at the centre of each output texel; the columns do the
        // same at the start of each row.
        sampler.yPosition = StepFixed(ToFixed(offZ * mh * 65536.0), sampler.yStep / 2, sampler.yMask);
    }
    // With no sRGB texture or another active colour space, the stored bytes are blended directly
    // with the cheaper integer path.
    const bool linear = anySRGB && GetActiveColorSpace() == 1;
    m_BaseMap->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? 1 : 0);
    if (linear)
        for (LayerSampler& sampler : samplers)
        {
            sampler.linearPixels.resize(sampler.pixels.size() * 4);
            for (size_t t = 0; t < sampler.pixels.size(); ++t)
                for (int c = 0; c < 4; ++c)
                    sampler.linearPixels[t * 4 + size_t(c)] = float((sampler.pixels[t] >> (8 * c)) & 0xFFu) / 255.0F;
        }

    const size_t layers = size_t(weighted);
    // Weight texels per base texel in 16.16. With r = 512 and b = 1024 it is 32768, so x = 3 reads
    // weight column 1. Rounding down keeps the last index below r.
    const int64_t alphaStep = r * 65536 / b;
    uint32_t* base = reinterpret_cast<uint32_t*>(m_BaseMap->GetRawImageData());
    // Without layers the base map is plain opaque white.
    if (layerCount == 0)
        std::memset(base, 0xFF, size_t(b) * size_t(b) * 4);
    else
        for (int y = 0; y < b; ++y)
        {
            for (LayerSampler& sampler : samplers)
            {
                sampler.xPosition = StepFixed(sampler.xStart, sampler.xStep / 2, sampler.xMask);
                sampler.rowOffset = (sampler.yPosition >> 16) * sampler.width;
            }
            // Counted in weight texels; the multiplication by layers below turns it into a byte
            // index.
            const size_t weightRow = size_t(r * ((int64_t(y) * alphaStep) >> 16));
            for (int x = 0; x < b; ++x)
            {
                // No weighted layer leaves the weights empty (and the pointer unused).
                const uint8_t* w = weights.data() + (weightRow + size_t((int64_t(x) * alphaStep) >> 16)) * layers;
                uint32_t texel = 0;
                float sums[4] = {0.0F, 0.0F, 0.0F, 0.0F};
                for (size_t i = 0; i < layers; ++i)
                {
                    LayerSampler& sampler = samplers[i];
                    const size_t at = size_t((sampler.xPosition >> 16) + sampler.rowOffset);
                    sampler.xPosition = StepFixed(sampler.xPosition, sampler.xStep, sampler.xMask);
                    // Whole packed texels are added without saturation, which relies on a texel's
                    // weights totalling no more than 256: only then does each channel stay within
                    // its byte.
                    if (!linear)
                        texel += WeightTexel8(sampler.pixels[at], w[i]);
                    else
                        for (int c = 0; c < 4; ++c)
                        {
                            const float channel = sampler.linearPixels[at * 4 + size_t(c)];
                            // Squaring stands in for decoding sRGB and the square root below for
                            // encoding it. White and black at about half weight each give 180 this
                            // way, against 127 in the integer path.
                            sums[c] += float(w[i]) / 255.0F * channel * channel;
                        }
                }
                if (linear)
                    for (int c = 0; c < 4; ++c)
                        texel |= uint32_t(std::min(int(std::sqrt(sums[c]) * 255.0F), 255)) << (8 * c);
                base[size_t(y) * size_t(b) + size_t(x)] = texel;
            }
            // The row position moves only after all columns are done, since rowOffset was taken
            // from it for the whole row.
            for (LayerSampler& sampler : samplers)
                sampler.yPosition = StepFixed(sampler.yPosition, sampler.yStep, sampler.yMask);
        }

    std::vector<uint32_t> colours(layers);
    for (size_t i = 0; i < layers; ++i)
    {
        const Vector4f& sm = m_Splats[i].specularMetallic;
        const ColorRGBA32 c = m_MaterialRequiresMetallic
                                  ? ColorRGBA32(UnitToByte(sm.w), UnitToByte(sm.w), UnitToByte(sm.w), 255)
                                  : ColorRGBA32(UnitToByte(sm.x), UnitToByte(sm.y), UnitToByte(sm.z), 255);
        colours[i] = PackRGBA(c);
    }
    const int sm = m_SpecularMetallicMap->GetDataWidth();
    // Takes the nearest weight without averaging: with r = 512 and a side of 128 the step is 4
    // texels, so x = 10 reads column 40.
    const int64_t smStep = r * 65536 / sm;
    uint32_t* specular = reinterpret_cast<uint32_t*>(m_SpecularMetallicMap->GetRawImageData());
    for (int y = 0; y < sm; ++y)
        for (int x = 0; x < sm; ++x)
        {
            uint32_t texel = 0;
            // With no weighted layer the weights are empty and must not be indexed; the texel is
            // then 0.
            if (layers > 0)
            {
                const uint8_t* w = &weights[size_t(r * ((int64_t(y) * smStep) >> 16) + ((int64_t(x) * smStep) >> 16)) *
                                            layers];
                for (size_t i = 0; i < layers; ++i)
                    texel += WeightTexel8(colours[i], w[i]);
            }
            specular[size_t(y) * size_t(sm) + size_t(x)] = texel;
        }

    // Only the first levels were written above, so the smaller ones are rebuilt before the upload.
    m_BaseMap->RebuildMipMap();
    m_SpecularMetallicMap->RebuildMipMap();
    // On the loading thread this waits for AwakeFromLoad, because uploading assigns identifiers.
    if (!loadingThread)
        UploadBasemap();
    m_ColorSpace = GetActiveColorSpace();
    m_BaseMapDirty = false;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        RecalculateBasemap(false);
}

void SplatDatabase::UploadBasemap()
{
    ForgetDestroyedMaps();
    Texture2D* maps[2] = {m_BaseMap, m_SpecularMetallicMap};
    int* ids[2] = {&m_BaseMapID, &m_SpecularMetallicMapID};
    for (int i = 0; i < 2; ++i)
    {
        Texture2D* map = maps[i];
        if (map == nullptr)
            continue;
        // Done once per map; later uploads keep the identifier, so references to the map remain
        // valid.
        if (map->GetInstanceID() == 0)
        {
            Object::AllocateAndAssignInstanceID(map);
            map->SetHideFlags(kBasemapHideFlags);
            map->SetWrapMode(kWrapClamp);
        }
        *ids[i] = map->GetInstanceID();
        map->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

Texture* SplatDatabase::GetBasemap()
{
    ForgetDestroyedMaps();
    // The blend depends on the colour space, so a map baked under another one would show wrong
    // colours.
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

// Does not check the colour space itself: after a change, GetBasemap is what refreshes both maps.
Texture* SplatDatabase::GetSpecularMetallicMap()
{
    ForgetDestroyedMaps();
    return m_SpecularMetallicMap != nullptr && m_SpecularMetallicMap->GetInstanceID() != 0 ? m_SpecularMetallicMap
                                                                                           : nullptr;
}

void SplatDatabase::MainThreadCleanup()
{
    // Drops maps already destroyed elsewhere, so that they are not destroyed a second time.
    ForgetDestroyedMaps();
    DestroyMap(m_BaseMap, m_BaseMapID);
    DestroyMap(m_SpecularMetallicMap, m_SpecularMetallicMapID);
}
