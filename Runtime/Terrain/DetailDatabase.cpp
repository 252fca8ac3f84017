/*
 * Edits the sample counts of a square grid of detail patches and prepares the geometry and shared
 * texture atlas of the prototypes those counts refer to. Region reads and writes go through one
 * patch walker, which turns a map rectangle into sample ranges local to each patch. A patch stores
 * a list of prototype indices and one block of counts per index, so both vectors must grow and
 * shrink together. The prototype side runs in a fixed order: source geometry with fresh UVs, then
 * an atlas (adopted from the loading thread or packed here), then UVs moved into the atlas
 * rectangles. A dirty flag stays set until that sequence completes.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Geometry/TextureAtlas.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr int kDetailAtlasHideFlags = 61;
constexpr int kMaxDetailAtlasSize = 2048;
// Samples a patch side may hold: a patch's counts are samples² bytes a layer.
constexpr int kMaxPatchSamples = 256;
// Patches a map side may hold (4096² samples at 8 a patch).
constexpr int kMaxPatchCount = 512;

// The upper bound wins if the bounds cross, so callers passing n - 1 must first make sure n is at
// least 1, as the patch walker does.
int ClampDetailInt(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// Identifier 0 means unset and gives null without converting the reference. A set reference may
// still convert to null, so the result needs its own test.
template<class T>
T* LoadedOrLoadable(const PPtr<T>& reference)
{
    return reference.GetInstanceID() != 0 ? static_cast<T*>(reference) : nullptr;
}

// Channel c of the mesh is stored as floats of at least the given dimension.
bool HasFloatChannel(const Mesh& mesh, ShaderChannel channel, int dimension)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    return info.IsValid() && info.format == kChannelFormatFloat && info.dimension >= dimension;
}
} // namespace

// Identifier 0 stands for no owner, so errors can be reported for a database without one.
int DetailDatabase::GetOwnerID() const
{
    return m_OwnerData != nullptr ? m_OwnerData->GetInstanceID() : 0;
}

// Splits a map rectangle into half-open local ranges. With 8 samples a patch, xBase 6 and width 5
// give xEnd 11: patch 0 is visited for samples 6 to 7 and patch 1 for 0 to 2. The visitor may
// change a patch's contents, as SetLayer does, but must not resize m_Patches during the walk.
template<class Visit>
bool DetailDatabase::ForEachPatchInRect(int xBase, int yBase, int width, int height, Visit visit) const
{
    const int n = m_PatchCount;
    const int s = m_PatchSamples;
    // The size test keeps px + py * n inside m_Patches for each visited patch.
    if (n <= 0 || s <= 0 || m_Patches.size() != size_t(n) * size_t(n))
    {
        ErrorStringObject("Terrain has zero detail resolution", GetOwnerID());
        return false;
    }
    // An empty rectangle is a success without visits, so SetLayer still notifies and clears the
    // dirty flags for it.
    if (width <= 0 || height <= 0)
        return true;
    // Sums in 64 bits: a script's rectangle may reach past the int range.
    const long long xEnd = (long long)xBase + width;
    // Both ends are exclusive. When an end falls on a patch border the division names one patch
    // too many: xEnd 16 with 8 samples gives patch 2, whose local end is 0, and the empty-range
    // test below skips it.
    const long long yEnd = (long long)yBase + height;
    const int px0 = ClampDetailInt(xBase / s, 0, n - 1);
    const int px1 = int(std::min<long long>(std::max<long long>(xEnd / s, 0), n - 1));
    const int py0 = ClampDetailInt(yBase / s, 0, n - 1);
    const int py1 = int(std::min<long long>(std::max<long long>(yEnd / s, 0), n - 1));
    for (int py = py0; py <= py1; ++py)
    {
        const long long originY = (long long)py * s;
        const int ly0 = int(std::min<long long>(std::max<long long>(yBase - originY, 0), s - 1));
        const int ly1 = int(std::min<long long>(std::max<long long>(yEnd - originY, 0), s));
        for (int px = px0; px <= px1; ++px)
        {
            const long long originX = (long long)px * s;
            const int lx0 = int(std::min<long long>(std::max<long long>(xBase - originX, 0), s - 1));
            const int lx1 = int(std::min<long long>(std::max<long long>(xEnd - originX, 0), s));
            // A rectangle that starts beyond the patch (clamped to its last sample) visits nothing.
            if (lx0 >= lx1 || ly0 >= ly1 || xBase - originX >= s || yBase - originY >= s)
                continue;
            visit(px + py * n, px, py, lx0, lx1, ly0, ly1);
        }
    }
    return true;
}

// Works on whole patches: a prototype is reported when a touched patch has a layer for it, even if
// its counts inside the rectangle are zero. With a null out only the number is returned, which
// lets a caller size the array first; one entry per prototype is always enough.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const
{
    const size_t prototypes = m_DetailPrototypes.size();
    // One flag per prototype removes duplicates between patches and gives the ascending order
    // without a sort.
    std::vector<uint8_t> used(prototypes, 0);
    const bool ok = ForEachPatchInRect(xBase, yBase, width, height,
                                       [&](int index, int, int, int, int, int, int)
                                       {
                                           // A layer may name an index past the prototype list,
                                           // since replacing the prototypes does not revisit the
                                           // patches; the bound keeps such a layer out of the
                                           // flags.
                                           for (uint8_t layer : m_Patches[size_t(index)].layerIndices)
                                               if (layer < prototypes)
                                                   used[layer] = 1;
                                       });
    if (!ok)
        return 0;
    int count = 0;
    for (size_t i = 0; i < prototypes; ++i)
    {
        if (used[i] == 0)
            continue;
        if (out != nullptr)
            out[count] = int(i);
        ++count;
    }
    return count;
}

// The prototype is not range checked: an index that no layer holds matches nothing and leaves out
// untouched. A caller that wants zeros where the layer is absent must fill out with them
// beforehand.
void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int prototype, int* out) const
{
    const int s = m_PatchSamples;
    ForEachPatchInRect(xBase, yBase, width, height,
                       [&](int index, int px, int py, int lx0, int lx1, int ly0, int ly1)
                       {
                           const DetailPatch& patch = m_Patches[size_t(index)];
                           for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
                           {
                               if (patch.layerIndices[layer] != prototype)
                                   continue;
                               // Counts lie layer after layer, each block row by row. With 8
                               // samples a patch, local layer 2 starts at byte 2 * 64 = 128.
                               const uint8_t* counts = patch.numberOfObjects.data() + layer * size_t(s) * size_t(s);
                               for (int ly = ly0; ly < ly1; ++ly)
                                   for (int lx = lx0; lx < lx1; ++lx)
                                   {
                                       // Converts the local sample back to a map sample, then to
                                       // an offset in the rectangle. With xBase 6 and 8 samples a
                                       // patch, patch 1 and lx 0 give map column 8 and output
                                       // column 2. The walker's ranges keep the result inside
                                       // width × height.
                                       const long long entry =
                                           ((long long)px * s + lx - xBase) + ((long long)py * s + ly - yBase) * width;
                                       out[entry] = counts[ly * s + lx];
                                   }
                           }
                       });
}

// values has the same row-by-row layout that GetLayer fills. The prototype is checked before the
// walk, so a bad index changes no patch and notifies nobody.
void DetailDatabase::SetLayer(int xBase, int yBase, int width, int height, int prototype, const int* values)
{
    if (prototype < 0 || size_t(prototype) >= m_DetailPrototypes.size())
    {
        ErrorStringObject("Detail index out of bounds in DetailDatabase.SetLayers", GetOwnerID());
        return;
    }
    const int s = m_PatchSamples;
    const bool ok =
        ForEachPatchInRect(xBase, yBase, width, height,
                           [&](int index, int px, int py, int lx0, int lx1, int ly0, int ly1)
                           {
                               DetailPatch& patch = m_Patches[size_t(index)];
                               // The layer has to be added before the counts pointer is taken,
                               // because adding one resizes the vector and can move its storage.
                               const int layer = AddLayerIndex(prototype, patch);
                               uint8_t* counts = patch.numberOfObjects.data() + size_t(layer) * size_t(s) * size_t(s);
                               for (int ly = ly0; ly < ly1; ++ly)
                                   for (int lx = lx0; lx < lx1; ++lx)
                                   {
                                       const long long entry =
                                           ((long long)px * s + lx - xBase) + ((long long)py * s + ly - yBase) * width;
                                       // Counts are stored as bytes, so 300 becomes 255 and -4
                                       // becomes 0 instead of wrapping around.
                                       const uint8_t value = uint8_t(ClampDetailInt(values[entry], 0, 255));
                                       if (counts[ly * s + lx] != value)
                                       {
                                           counts[ly * s + lx] = value;
                                           patch.dirty = true;
                                       }
                                   }
                               // The sum covers the whole patch, not just the rectangle, so counts
                               // elsewhere in the patch keep the layer alive. It also takes back a
                               // layer that was added above for a write of nothing but zeros. The
                               // counts pointer must not be used after the removal.
                               long long sum = 0;
                               for (int i = 0; i < s * s; ++i)
                                   sum += counts[i];
                               if (sum == 0)
                                   RemoveLocalLayerIndex(layer, patch);
                           });
    if (!ok)
        return;
    // The users are told while the dirty flags still mark the patches whose counts changed.
    // Clearing the flags first would leave them no way to tell which patches to rebuild.
    if (m_OwnerData != nullptr)
        m_OwnerData->NotifyUsers(TerrainData::kDetailsDirty);
    ResetDirtyDetails();
}

// Limits are checked before any member changes, so a refused call keeps the old map. A patch count
// of 0 is accepted and leaves a map on which the region operations report an error.
void DetailDatabase::SetDetailResolution(int patchCount, int patchSamples)
{
    if (patchCount < 0 || patchCount > kMaxPatchCount || patchSamples < 1 || patchSamples > kMaxPatchSamples)
    {
        ErrorStringObject(
            Format("Detail resolution of %d patches of %d samples is outside 0 ... %d patches of 1 ... %d "
                   "samples: nothing changes",
                   patchCount, patchSamples, kMaxPatchCount, kMaxPatchSamples)
                .c_str(),
            GetOwnerID());
        return;
    }
    m_PatchCount = patchCount;
    m_PatchSamples = patchSamples;
    // Clearing before the resize makes every patch a new, empty one; a resize alone would keep old
    // patches whose blocks were sized for the former sample count.
    m_Patches.clear();
    if (patchCount > 0)
        m_Patches.resize(size_t(patchCount) * size_t(patchCount));
}

// Both coordinates must lie in 0 ... m_PatchCount - 1. A patch without layers has no count bytes,
// and SetLayer drops layers that fall to zero, so no counts need scanning.
bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    return m_Patches[size_t(x + y * m_PatchCount)].numberOfObjects.empty();
}

// Coordinates follow the same range as in IsPatchEmpty. SetLayer raises the flag and lowers it
// again before it returns, so the answer matters mainly during its notification.
bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    return m_Patches[size_t(x + y * m_PatchCount)].dirty;
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// Adds the index and its block of zeros together, which keeps numberOfObjects at layers ×
// samples². Pointers into numberOfObjects taken before the call may no longer be valid.
int DetailDatabase::AddLayerIndex(int prototype, DetailPatch& patch)
{
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
        if (patch.layerIndices[i] == prototype)
            return int(i);
    patch.layerIndices.push_back(uint8_t(prototype));
    patch.numberOfObjects.resize(patch.numberOfObjects.size() + size_t(m_PatchSamples) * size_t(m_PatchSamples), 0);
    return int(patch.layerIndices.size()) - 1;
}

// Later layers move down by one, so local layer numbers held by a caller go stale. With 8 samples
// a patch, removing layer 1 of 3 erases bytes 64 to 127 and the old layer 2 becomes layer 1. The
// layer must exist.
void DetailDatabase::RemoveLocalLayerIndex(int layer, DetailPatch& patch)
{
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    auto begin = patch.numberOfObjects.begin() + std::ptrdiff_t(size_t(layer) * block);
    patch.numberOfObjects.erase(begin, begin + std::ptrdiff_t(block));
    patch.layerIndices.erase(patch.layerIndices.begin() + layer);
}

// Values are made finite before the geometry and atlas are rebuilt, and the users are told last,
// when the new prototypes are ready to be read.
void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    KeepPrototypesFinite();
    RefreshPrototypes();
    if (m_OwnerData != nullptr)
        m_OwnerData->NotifyUsers(TerrainData::kFlushAllRenderers);
}

void DetailDatabase::KeepPrototypesFinite()
{
    int first = -1;
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& p = m_DetailPrototypes[i];
        const DetailPrototype defaults;
        bool replaced = false;
        // Tests n consecutive floats and replaces the field as a whole. A colour is read as four
        // floats starting at r, so one bad component resets all four, and the colour type must
        // keep its components adjacent.
        const auto keep = [&replaced](auto& field, const auto& fallback, const float* values, int n)
        {
            if (std::all_of(values, values + n, [](float f) { return std::isfinite(f); }))
                return;
            field = fallback;
            replaced = true;
        };
        keep(p.minWidth, defaults.minWidth, &p.minWidth, 1);
        keep(p.maxWidth, defaults.maxWidth, &p.maxWidth, 1);
        keep(p.minHeight, defaults.minHeight, &p.minHeight, 1);
        keep(p.maxHeight, defaults.maxHeight, &p.maxHeight, 1);
        keep(p.noiseSpread, defaults.noiseSpread, &p.noiseSpread, 1);
        keep(p.bendFactor, defaults.bendFactor, &p.bendFactor, 1);
        keep(p.healthyColor, defaults.healthyColor, &p.healthyColor.r, 4);
        keep(p.dryColor, defaults.dryColor, &p.dryColor.r, 4);
        keep(p.lightmapFactor, defaults.lightmapFactor, &p.lightmapFactor, 1);
        // Only the lowest index is kept for the message: if prototypes 2 and 5 are bad, both are
        // repaired and the error names 2.
        if (replaced && first < 0)
            first = int(i);
    }
    if (first >= 0)
        ErrorStringObject(
            Format("TerrainData detail prototype %d holds values that are not finite: their defaults are used", first)
                .c_str(),
            GetOwnerID());
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorString("only implemented in editor");
}

// A refresh that could not create its atlas leaves the flag set, so calling this before each use
// retries it.
void DetailDatabase::UpdateDetailPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

void DetailDatabase::CleanupPrototype(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// The caller must already know that the prototype's object resolves, since go is used without a
// test. Every refusal comes before the first write to the prototype, and the caller then clears
// the geometry. Success with a null texture is possible and keeps the geometry.
bool DetailDatabase::ExtractPrototypeMesh(DetailPrototype& prototype, Texture2D*& texture)
{
    GameObject* go = LoadedOrLoadable(prototype.prototype);
    Renderer* renderer = go->QueryComponent<Renderer>();
    // Exactly one material is required because each prototype has a single texture slot and a
    // single atlas rectangle.
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = LoadedOrLoadable(PPtr<Material>(renderer->GetMaterial(0)));
    if (material == nullptr)
        return false;
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    Mesh* mesh = filter != nullptr ? LoadedOrLoadable(filter->GetSharedMesh()) : nullptr;
    if (mesh == nullptr)
        return false;
    const uint32_t count = mesh->GetVertexCount();
    // Positions and UVs are extracted as plain floats, three and two per vertex, so a mesh that
    // stores them otherwise is refused.
    if (count == 0 || !HasFloatChannel(*mesh, kShaderChannelVertex, 3) ||
        !HasFloatChannel(*mesh, kShaderChannelTexCoord0, 2))
        return false;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetTriangles(indices);
    if (indices.empty())
        return false;

    prototype.vertices.resize(count);
    mesh->ExtractVertexArray(prototype.vertices.data());
    // White is the starting value, so a mesh without a colour channel ends up with opaque white
    // vertices.
    prototype.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if (mesh->GetVertexData().HasChannel(kShaderChannelColor))
        mesh->ExtractColorArray(prototype.colors.data());
    // Three cases: no normals in the mesh gives straight up for every vertex, float normals are
    // copied, and normals in another format leave the list empty.
    if (!mesh->GetVertexData().HasChannel(kShaderChannelNormal))
        prototype.normals.assign(count, Vector3f(0.0F, 1.0F, 0.0F));
    else if (HasFloatChannel(*mesh, kShaderChannelNormal, 3))
    {
        prototype.normals.resize(count);
        mesh->ExtractNormalArray(prototype.normals.data());
    }
    else
        prototype.normals.clear();
    prototype.uvs.resize(count);
    mesh->ExtractUvArray(0, reinterpret_cast<float*>(prototype.uvs.data()), 2);
    prototype.triangles.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        prototype.triangles[i] = uint16_t(indices[i]);
    // Only a Texture2D goes into the atlas; a main texture of another type is treated as none.
    Texture* mainTexture = material->GetTexture("_MainTex");
    texture = mainTexture != nullptr && mainTexture->Is<Texture2D>() ? static_cast<Texture2D*>(mainTexture) : nullptr;
    return true;
}

// textures must have room for one entry per prototype. A prototype that yields nothing still keeps
// its null entry, so that index i means the same prototype in the textures, the rectangles and the
// list.
void DetailDatabase::RefreshPrototypesStep1(Texture2D** textures)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        textures[i] = nullptr;
        if (prototype.usePrototypeMesh != 0 && LoadedOrLoadable(prototype.prototype) != nullptr)
        {
            if (!ExtractPrototypeMesh(prototype, textures[i]))
            {
                CleanupPrototype(prototype);
                textures[i] = nullptr;
            }
            continue;
        }
        // A prototype set to use a mesh whose object is missing arrives here too. It does not fall
        // back to its texture but is cleared.
        Texture2D* texture = prototype.usePrototypeMesh == 0 ? LoadedOrLoadable(prototype.prototypeTexture) : nullptr;
        if (texture == nullptr)
        {
            CleanupPrototype(prototype);
            continue;
        }
        // One upright quad of unit size standing on its base, its foot transparent.
        prototype.vertices = {Vector3f(-0.5F, 0.0F, 0.0F), Vector3f(-0.5F, 1.0F, 0.0F), Vector3f(0.5F, 1.0F, 0.0F),
                              Vector3f(0.5F, 0.0F, 0.0F)};
        prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                            ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
        // UVs are written afresh over the full 0 ... 1 range at each refresh. The later move into
        // the atlas rectangle works in place, so starting from already moved UVs would shrink them
        // again.
        prototype.uvs = {Vector2f(0.0F, 0.0F), Vector2f(0.0F, 1.0F), Vector2f(1.0F, 1.0F), Vector2f(1.0F, 0.0F)};
        prototype.triangles = {0, 1, 2, 2, 3, 0};
        textures[i] = texture;
    }
}

namespace
{
// The atlas takes sRGB when any texture packed into it is not linear.
void SetAtlasColorSpace(Texture2D& atlas, Texture2D* const* textures, int count)
{
    // Null entries have no say, and a list without textures gives a linear atlas.
    bool anyGamma = false;
    for (int i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != kTexColorSpaceLinear)
            anyGamma = true;
    atlas.SetStoredColorSpaceNoDirtyNoApply(anyGamma ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
}
} // namespace

void DetailDatabase::AwakeFromLoadThreaded()
{
    // Set whether or not the packing below succeeds, so the main thread still builds the geometry,
    // which is not made here.
    m_PrototypesDirty = true;
    GenerateTextureAtlasThreaded();
}

void DetailDatabase::GenerateTextureAtlasThreaded()
{
    // An atlas still waiting for adoption is kept: m_ThreadedAtlas is the member that holds it,
    // and overwriting it would lose the object.
    if (m_PreloadTextureAtlasData.empty() || m_ThreadedAtlas != nullptr)
        return;
    const int count = int(m_PreloadTextureAtlasData.size());
    std::vector<Texture2D*> textures(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
    {
        const int id = m_PreloadTextureAtlasData[size_t(i)].GetInstanceID();
        Object* object = id != 0 ? InstanceIDToObjectPartiallyLoadedThreadSafe(id, true) : nullptr;
        // Every texture or none: the main thread packs what it finds.
        if (object == nullptr || !object->Is<Texture2D>())
            return;
        textures[size_t(i)] = static_cast<Texture2D*>(object);
    }
    // Made without an identifier (safe on this thread); the main thread's refresh gives it one.
    const Tavlo::Type* type = TypeOf<Texture2D>();
    auto* atlas = static_cast<Texture2D*>(
        type->factory != nullptr ? type->factory(kMemBaseObject, kCreateObjectFromNonMainThread) : nullptr);
    if (atlas == nullptr)
        return;
    Object::CalculateCachedTypeIndex(atlas);
    atlas->Reset();
    atlas->AwakeFromLoadThreaded();
    atlas->SetHideFlags(kDetailAtlasHideFlags);
    m_PreloadAtlasRects.assign(size_t(count), Rectf(0, 0, 0, 0));
    SetAtlasColorSpace(*atlas, textures.data(), count);
    // An atlas that could not be packed has no rectangles: the main thread drops it and packs its own.
    if (!PackTextureAtlasSimple(atlas, kMaxDetailAtlasSize, count, textures.data(), m_PreloadAtlasRects.data(), 0,
                                false, false))
        m_PreloadAtlasRects.clear();
    // Handed over even when packing failed. The empty rectangle list then makes AdoptThreadedAtlas
    // destroy it on the main thread.
    m_ThreadedAtlas = atlas;
}

bool DetailDatabase::AdoptThreadedAtlas()
{
    // Atlas and rectangles are taken out of the members first, so whichever way this ends, a later
    // refresh cannot adopt them again.
    Texture2D* atlas = m_ThreadedAtlas;
    m_ThreadedAtlas = nullptr;
    std::vector<Rectf> rects;
    rects.swap(m_PreloadAtlasRects);
    // The stored list pairs entry i with prototype i; one that does not match the prototypes (or an
    // atlas already in place) leaves the packing to the main thread.
    if (atlas == nullptr || rects.empty() || rects.size() != m_DetailPrototypes.size() || GetDetailAtlas() != nullptr)
    {
        DestroySingleObject(atlas);
        return false;
    }
    // The identifier must be assigned before it is read into m_DetailAtlasID, through which
    // GetDetailAtlas finds the texture from now on.
    Object::AllocateAndAssignInstanceID(atlas);
    m_DetailAtlasID = atlas->GetInstanceID();
    atlas->SetWrapMode(kTexWrapClamp);
    RelocateProtoUVFromRects(rects.data(), int(rects.size()));
    UploadTextureAtlas(atlas, false);
    m_PrototypesDirty = false;
    return true;
}

// Maps 0 ... 1 UVs into a rectangle: for x 0.5, y 0, width 0.25 and height 0.5, the corner (1, 1)
// becomes (0.75, 0.5). Run it once per rebuild of the UVs, as each call scales them again. Null
// rects or a count of 0 or less moves nothing.
void DetailDatabase::RelocateProtoUVFromRects(const Rectf* rects, int count)
{
    const size_t paired = rects != nullptr && count > 0 ? std::min(m_DetailPrototypes.size(), size_t(count)) : 0;
    for (size_t i = 0; i < paired; ++i)
    {
        const Rectf& rect = rects[i];
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
        {
            uv.x = uv.x * rect.width + rect.x;
            uv.y = uv.y * rect.height + rect.y;
        }
    }
}

void DetailDatabase::RefreshPrototypes()
{
    const int count = int(m_DetailPrototypes.size());
    std::vector<Texture2D*> textures(size_t(count), nullptr);
    // Has to come before either atlas path, because both move the UVs that this step has just
    // reset.
    RefreshPrototypesStep1(textures.data());

    // Adoption has already moved the UVs and cleared the dirty flag. If it fails, the textures
    // gathered above are packed below.
    if (m_ThreadedAtlas != nullptr && AdoptThreadedAtlas())
        return;
    // An existing atlas is repacked in place, so its identifier stays the same across refreshes.
    Texture2D* atlas = GetDetailAtlas();
    if (atlas == nullptr)
    {
        atlas = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (atlas == nullptr)
            return; // the prototypes stay dirty: the next use tries again
        m_DetailAtlasID = atlas->GetInstanceID();
        atlas->Reset();
        atlas->AwakeFromLoad(AwakeFromLoadMode(4));
        atlas->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1);
        atlas->SetHideFlags(kDetailAtlasHideFlags);
        atlas->SetWrapMode(kTexWrapClamp);
    }

    SetAtlasColorSpace(*atlas, textures.data(), count);
    std::vector<Rectf> rects(static_cast<size_t>(count));
    // Without prototypes nothing is packed, and a newly made atlas keeps its 2 × 2 size.
    if (count > 0)
        PackTextureAtlasSimple(atlas, kMaxDetailAtlasSize, count, textures.data(), rects.data(), 0, true, false);
    RelocateProtoUVFromRects(rects.data(), count);
    m_PrototypesDirty = false;
}

void DetailDatabase::ValidateDetails()
{
    // A set reports each missing prototype once, in ascending order, however many patches named
    // it.
    std::set<int> removed;
    for (DetailPatch& patch : m_Patches)
    {
        // The position advances only past a kept layer, since a removal slides the next one into
        // place. With 3 prototypes, layers 0, 7, 9 lose 7 at position 1, then 9 at the same
        // position, leaving 0.
        for (size_t layer = 0; layer < patch.layerIndices.size();)
        {
            if (patch.layerIndices[layer] < m_DetailPrototypes.size())
            {
                ++layer;
                continue;
            }
            removed.insert(patch.layerIndices[layer]);
            RemoveLocalLayerIndex(int(layer), patch);
        }
    }
    for (int index : removed)
        ErrorStringObject(Format("Detail removed: invalid detail layer %d", index).c_str(), GetOwnerID());
}

// The map check must run first: removing a layer erases m_PatchSamples² bytes, which would run
// past the end of a patch whose counts do not have the expected size.
void DetailDatabase::CheckConsistency()
{
    ClearUnusableMap();
    ValidateDetails();
}

void DetailDatabase::ClearUnusableMap()
{
    // The range tests stand before the multiplication, so a negative or huge stored count is never
    // squared. A map of 0 patches with none stored passes.
    bool usable = m_PatchCount >= 0 && m_PatchCount <= kMaxPatchCount && m_PatchSamples >= 1 &&
                  m_PatchSamples <= kMaxPatchSamples && m_Patches.size() == size_t(m_PatchCount) * size_t(m_PatchCount);
    const size_t block = usable ? size_t(m_PatchSamples) * size_t(m_PatchSamples) : 0;
    // Stops at the first mismatch. With 8 samples, a patch of 2 layers must hold exactly 128
    // counts, and one without layers must hold none.
    for (size_t i = 0; usable && i < m_Patches.size(); ++i)
        usable = m_Patches[i].numberOfObjects.size() == m_Patches[i].layerIndices.size() * block;
    if (!usable)
    {
        // Reported before the reset, so the message shows the rejected numbers and not the new
        // ones.
        ErrorStringObject(Format("Detail map of %d patches of %d samples does not match its %d stored patches: the "
                                 "details are cleared",
                                 m_PatchCount, m_PatchSamples, int(m_Patches.size()))
                              .c_str(),
                          GetOwnerID());
        m_Patches.clear();
        // These are the members' initial values, and a map holding them passes this same check.
        m_PatchCount = 0;
        m_PatchSamples = 8;
    }
}

// The atlas is held by identifier and looked up at each call, so one destroyed elsewhere comes
// back as null instead of as a stale pointer. The type test refuses an identifier that resolves to
// something else.
Texture2D* DetailDatabase::GetDetailAtlas() const
{
    Object* atlas = m_DetailAtlasID != 0 ? Object::IDToPointer(m_DetailAtlasID) : nullptr;
    return atlas != nullptr && atlas->Is<Texture2D>() ? static_cast<Texture2D*>(atlas) : nullptr;
}

// Identifier, pointer and rectangles are reset along with the objects, so a later refresh starts
// with a new atlas and finds nothing to adopt.
void DetailDatabase::MainThreadCleanup()
{
    DestroySingleObject(GetDetailAtlas());
    m_DetailAtlasID = 0;
    DestroySingleObject(m_ThreadedAtlas);
    m_ThreadedAtlas = nullptr;
    m_PreloadAtlasRects.clear();
}
