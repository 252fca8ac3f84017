/*
 * Picks the detail patches around a camera, builds their meshes on demand and queues the visible
 * ones for drawing. Render turns the camera position and detail distance into a window of patches,
 * takes each from the per-mode cache through GrabCachedPatch, tests it against distance and
 * frustum, then adds one mesh renderer per visible entry. Entries are stamped with a counter
 * raised by each Render call; when collecting, those without the current stamp are destroyed at
 * the end. Cached meshes are reused as they are, so a change to details, density or terrain size
 * shows only after a reload has dropped the entries.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"

using Lumivex::FastPropertyName;

namespace
{
// Indexed by DetailRenderMode, like m_ModeMaterials and m_PatchCaches, so the order must follow
// that enum; Render also relies on the billboard mode being entry 0.
const char* const kModeShaders[DetailRenderer::kModeCount] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                                              "Hidden/TerrainEngine/Details/Vertexlit",
                                                              "Hidden/TerrainEngine/Details/WavingDoublePass"};

int FloorToInt(float x)
{
    return x >= 0.0F ? int(x) : int(x - 0.99999994F);
}

// A window coordinate in patches: the camera's place and the detail distance come from outside
// (a script, a stored terrain), so a NaN or a value past the int range is held to a range that
// the clamps below cut to the terrain without overflowing (a NaN counts as 0).
int WindowCoordinate(float v, bool floor)
{
    constexpr float kLimit = 536870912.0F; // 2^29: the sum or difference of two fits an int
    if (!(v == v))
        return 0;
    v = v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v);
    return floor ? FloorToInt(v) : int(v);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // A camera looking straight up or down leaves no part of the world's up in its view plane. The
    // length is then near 0, and returning a zero vector avoids dividing by it.
    const float length = Magnitude(v);
    return length < 1e-5F ? Vector3f(0, 0, 0) : v / length;
}
} // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_TerrainDataRef(terrainData), m_TerrainPosition(position)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    bool fellBack = false;
    for (int i = 0; i < kModeCount; ++i)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kModeShaders[i]) : nullptr;
        if (shader == nullptr)
        {
            shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
            fellBack = true;
        }
        // Without even the fallback the mode has no material: its patches are neither built nor drawn.
        if (shader == nullptr)
            continue;
        m_ModeMaterials[i] = Material::CreateMaterial(*shader, 61);
        if (m_ModeMaterials[i] != nullptr)
            m_ModeMaterials[i]->SetFloat(FastPropertyName("_Cutoff"), 0.375F);
    }
    // Reported once after the loop, however many modes lacked their shader. The flag is set even
    // when the fallback was found, since the details then draw without their own shaders.
    if (fellBack)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

// Frees the mesh but leaves the built flag alone. A caller has to erase the entry or clear the
// flag, otherwise GrabCachedPatch would take it for built and the patch would never be drawn
// again.
void DetailRenderer::DestroyEntry(DetailPatchRender& entry)
{
    if (entry.patchMesh != nullptr)
        DestroySingleObject(entry.patchMesh);
    entry.patchMesh = nullptr;
}

void DetailRenderer::Cleanup()
{
    // The reference lets the loop clear the member itself, so a second call, such as the
    // destructor's, finds nothing to destroy. Materials are created only in the constructor; after
    // this, Render skips every mode.
    for (Material*& material : m_ModeMaterials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    for (auto& cache : m_PatchCaches)
        for (auto& entry : cache)
        {
            DestroyEntry(entry.second);
            entry.second.built = false;
        }
}

void DetailRenderer::ReloadAllDetails()
{
    for (auto& cache : m_PatchCaches)
    {
        for (auto& entry : cache)
            DestroyEntry(entry.second);
        cache.clear();
    }
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = m_TerrainDataRef;
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (auto& cache : m_PatchCaches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            if (details.IsPatchDirty(it->second.patchX, it->second.patchY))
            {
                DestroyEntry(it->second);
                // erase returns the following entry, so the iterator advances by itself here and
                // by ++it only when nothing was removed.
                it = cache.erase(it);
            }
            else
                ++it;
        }
}

DetailPatchRender& DetailRenderer::GrabCachedPatch(int px, int py, DetailRenderMode mode, float density)
{
    TerrainData* data = m_TerrainDataRef;
    const int n = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    // Row-major patch number: with 16 patches a side, patch (3, 2) has key 35. Density, terrain
    // size and the patch count are not part of the key, so the caches must be reloaded when one of
    // them changes.
    const uint32_t key = uint32_t(px) + uint32_t(py) * uint32_t(n);
    DetailPatchRender& entry = m_PatchCaches[mode][key];
    if (!entry.built && data != nullptr)
    {
        entry.patchMesh = data->GetDetailDatabase().BuildMesh(px, py, m_TerrainSize, mode, density);
        // Remembers that a build gave nothing. Together with built this stops an empty patch and
        // mode from being counted again on every Render.
        entry.hasNoMesh = entry.patchMesh == nullptr;
        entry.patchX = px;
        entry.patchY = py;
        entry.built = true;
    }
    // Stamped even without a mesh, so that an empty result also survives the collection while its
    // patch is in the window.
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

void DetailRenderer::Render(Camera* camera, float d, int layer, float density, bool collectDetailPatches)
{
    TerrainData* data = m_TerrainDataRef;
    if (camera == nullptr || data == nullptr)
        return;
    DetailDatabase& details = data->GetDetailDatabase();
    const TimeManager* time = GetTimeManagerPtr();
    // Time moves the grass only while the world plays; otherwise the phase stands still and the
    // grass is drawn in its last pose.
    if (IsWorldPlaying() && time != nullptr)
        m_WavePhase += time->GetDeltaTime() * details.GetWavingGrassStrength() * 0.05F;
    ++m_FrameCounter;
    // Must be set before the patch loop, because GrabCachedPatch hands it to BuildMesh for placing
    // the objects.
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int n = details.GetPatchCount();
    if (n == 0)
        return;
    // Runs before the atlas is fetched and before patches are built, since BuildMesh reads the
    // prototypes.
    details.UpdateDetailPrototypesIfDirty();
    const FastPropertyName mainTex("_MainTex");
    for (Material* material : m_ModeMaterials)
        if (material != nullptr && material->HasProperty(mainTex))
            material->SetTexture(mainTex, details.GetDetailAtlas());

    density = density < 0.0F ? 0.0F : (density > 1.0F ? 1.0F : density);
    Transform& cameraTransform = *camera->GetGameObject().QueryComponentTransform();
    const Vector3f rel = cameraTransform.GetPosition() - m_TerrainPosition;
    const Vector3f& size = m_TerrainSize;
    // A terrain without extent would divide by zero below. The window then becomes centre 0 with
    // half width n, which covers the whole grid.
    const bool sized = size.x > 0.0F && size.z > 0.0F;
    // Adding 0.5 before the floor picks the patch border nearest to the camera. With 16 patches
    // over 160 units, a camera at 42 gives floor(4.7) = 4; a distance of 25 gives half width
    // ceil(2.5) + 1 = 4, so columns 0 to 8.
    const int cx = sized ? WindowCoordinate(rel.x * float(n) / size.x + 0.5F, true) : 0;
    const int cz = sized ? WindowCoordinate(rel.z * float(n) / size.z + 0.5F, true) : 0;
    const int hx = sized ? WindowCoordinate(std::ceil(float(n) * d / size.x) + 1.0F, false) : n;
    const int hz = sized ? WindowCoordinate(std::ceil(float(n) * d / size.z) + 1.0F, false) : n;
    // Both ends are clamped, so a camera far outside still leaves one edge patch in the window.
    // The distance test below decides whether it is drawn.
    const int x0 = Clamp(cx - hx, 0, n - 1), x1 = Clamp(cx + hx, 0, n - 1);
    const int z0 = Clamp(cz - hz, 0, n - 1), z1 = Clamp(cz + hz, 0, n - 1);

    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    const Shader* billboardShader =
        m_ModeMaterials[kDetailModeBillboard] != nullptr ? m_ModeMaterials[kDetailModeBillboard]->GetShader() : nullptr;
    // Without a supported billboard shader, mode 0 is left out completely: its patches are neither
    // built nor examined.
    const int firstMode = billboardShader != nullptr && billboardShader->IsSupported() ? 0 : 1;

    // Visibility, rows outer; without collecting, every patch is built and kept.
    const float distanceSqr = d * d;
    bool examined[kModeCount] = {};
    const int rowFrom = collectDetailPatches ? z0 : 0, rowTo = collectDetailPatches ? z1 : n - 1;
    const int colFrom = collectDetailPatches ? x0 : 0, colTo = collectDetailPatches ? x1 : n - 1;
    for (auto& cache : m_PatchCaches)
        for (auto& entry : cache)
            entry.second.visible = false;
    for (int py = rowFrom; py <= rowTo; ++py)
        for (int px = colFrom; px <= colTo; ++px)
        {
            if (details.IsPatchEmpty(px, py))
                continue;
            const bool inWindow = px >= x0 && px <= x1 && py >= z0 && py <= z1;
            for (int mode = firstMode; mode < kModeCount; ++mode)
            {
                if (m_ModeMaterials[mode] == nullptr)
                    continue;
                examined[mode] = true;
                // Fetched before the window test on purpose: when not collecting, patches outside
                // the window are to be built and stamped as well, just not shown.
                DetailPatchRender& entry = GrabCachedPatch(px, py, DetailRenderMode(mode), density);
                entry.visible = false;
                if (entry.hasNoMesh || entry.patchMesh == nullptr || !inWindow)
                    continue;
                const AABB& bounds = entry.patchMesh->GetBounds();
                // Mesh bounds are relative to the terrain, so the distance is measured from the
                // camera's terrain-relative position, while the frustum test needs them moved into
                // the world.
                if (CalculateSqrDistance(rel, bounds) > distanceSqr)
                    continue;
                const AABB world(bounds.m_Center + m_TerrainPosition, bounds.m_Extent);
                entry.visible = IntersectAABBFrustumFull(world, planes);
            }
        }

    // The camera's up and right in the ground plane's terms, for the billboards.
    Vector3f localUp = cameraTransform.InverseTransformDirection(Vector3f(0, 1, 0));
    // In camera space z runs along the view direction. Dropping it projects the world's up onto
    // the view plane, so billboards stay as upright as the view allows and do not roll with the
    // camera.
    localUp.z = 0.0F;
    const Vector3f up = NormalizeOrZero(cameraTransform.TransformDirection(localUp));
    const Vector3f backward = cameraTransform.TransformDirection(Vector3f(0, 0, -1));
    const Vector3f right = NormalizeOrZero(Cross(backward, up));

    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);
    const int staticIndex = int(m_LightmapIndices & 0xFFFFu), dynamicIndex = int(m_LightmapIndices >> 16);
    for (int mode = 0; mode < kModeCount; ++mode)
    {
        if (!examined[mode])
            continue;
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(FastPropertyName("_maxDistanceSqr"), distanceSqr);
        sheet.SetVector(FastPropertyName("_CameraPosition"), Vector4f(rel.x, rel.y, rel.z, 1.0F / distanceSqr));
        sheet.SetVector(FastPropertyName("_WaveAndDistance"),
                        Vector4f(m_WavePhase, details.GetWavingGrassSpeed() * 0.4F,
                                 mode == kDetailModeVertexLit ? 0.0F : details.GetWavingGrassAmount() * 6.0F,
                                 distanceSqr));
        const ColorRGBAf& tint = details.GetWavingGrassTint();
        sheet.SetVector(FastPropertyName("_WavingTint"), Vector4f(tint.r, tint.g, tint.b, tint.a));
        sheet.SetVector(FastPropertyName("_CameraRight"), Vector4f(right.x, right.y, right.z, 0.0F));
        sheet.SetVector(FastPropertyName("_CameraUp"), Vector4f(up.x, up.y, up.z, 0.0F));
        // Called after the last value is set and before the sheet is copied into the renderers
        // below.
        sheet.ComputeHash();
        Material* material = m_ModeMaterials[mode];
        for (auto& item : m_PatchCaches[mode])
        {
            DetailPatchRender& entry = item.second;
            if (!entry.visible || entry.lastUsedFrame != m_FrameCounter)
                continue;
            MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
                matrix, entry.patchMesh, material != nullptr ? material->GetInstanceID() : 0, layer, 0, true, 0,
                camera);
            if (renderer == nullptr)
                continue;
            renderer->CopyCustomPropertiesFrom(sheet);
            // An index half of 0xFFFF is passed on as -1: packed indices 0xFFFF0003 mean static
            // lightmap 3 and no real-time one.
            renderer->SetLightmapIndexIntNoDirty(staticIndex == 0xFFFF ? -1 : staticIndex, kStaticLightmap);
            renderer->SetLightmapSTNoDirty(m_LightmapST, kStaticLightmap);
            renderer->SetLightmapIndexIntNoDirty(dynamicIndex == 0xFFFF ? -1 : dynamicIndex, kDynamicLightmap);
            renderer->SetLightmapSTNoDirty(m_DynamicLightmapST, kDynamicLightmap);
        }
    }

    if (!collectDetailPatches)
        return;
    for (auto& cache : m_PatchCaches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            // These entries were not grabbed in this call and so were not queued above; destroying
            // their meshes now leaves no renderer added here with a dead mesh.
            if (it->second.lastUsedFrame < m_FrameCounter)
            {
                DestroyEntry(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
}
