// The per-camera tree pass: which mesh trees draw as meshes, which as billboards and how the two
// cross-fade; the cached and per-frame billboard meshes; and the values the tree and billboard
// shaders read.
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeInstanceRenderers.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Wind/WindZone.h"

using Lumivex::FastPropertyName;

namespace
{
// Position, colour and both texture coordinates.
const uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

// Indexed by the camera's cell around a leaf (column + 3 x row).
const Vector3f kSortDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                     Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                     Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

float SqrHorizontalDistance(const Vector3f& p, const MinMaxAABB& box)
{
    const float dx = std::max(0.0F, std::max(box.m_Min.x - p.x, p.x - box.m_Max.x));
    const float dz = std::max(0.0F, std::max(box.m_Min.z - p.z, p.z - box.m_Max.z));
    return dx * dx + dz * dz;
}

int CameraCell(const Vector3f& p, const MinMaxAABB& box)
{
    const int column = p.x > box.m_Max.x ? 2 : (p.x > box.m_Min.x ? 1 : 0);
    const int row = p.z > box.m_Max.z ? 0 : (p.z > box.m_Min.z ? 1 : 2);
    return column + 3 * row;
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-6F ? v / length : Vector3f(0, 0, 0);
}

// A tree of zero width or height is kept in its list but never visible.
uint8_t ToByte(float x)
{
    x = std::min(std::max(x, 0.0F), 1.0F);
    return uint8_t(int(x * 255.0F + 0.5F));
}

void DestroyMesh(Mesh*& mesh)
{
    if (mesh != nullptr)
        DestroySingleObject(mesh);
    mesh = nullptr;
}

// Six indices per tree place, 16-bit while they address at most 65536 vertices.
void SetBillboardIndices(Mesh& mesh, const dynamic_array<uint32_t>& places)
{
    const size_t n = places.size();
    if (4 * n <= 65536)
    {
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(6 * n);
        for (size_t i = 0; i < n; ++i)
        {
            const uint16_t b = uint16_t(4 * places[i]);
            uint16_t* out = &indices[6 * i];
            out[0] = b, out[1] = uint16_t(b + 1), out[2] = uint16_t(b + 2);
            out[3] = uint16_t(b + 2), out[4] = uint16_t(b + 1), out[5] = uint16_t(b + 3);
        }
        mesh.SetSubMeshCount(1, false);
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
        return;
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(6 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t b = 4 * places[i];
        uint32_t* out = &indices[6 * i];
        out[0] = b, out[1] = b + 1, out[2] = b + 2, out[3] = b + 2, out[4] = b + 1, out[5] = b + 3;
    }
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
}
// Farthest first: billboards are drawn back to front.
struct TreeInstanceIndexSorter
{
    const std::vector<TreeInstance>& instances;
    bool operator()(size_t a, size_t b) const { return instances[a].sortDistance > instances[b].sortDistance; }
};

// True for a tree the mesh pass drops: no renderer, or at or past the mesh limit (a billboard).
struct CollectedTreeIndexFilter
{
    const std::vector<TreeInstance>& instances;
    const dynamic_array<int32_t>& treeToRenderer;
    float meshLimit;
    bool operator()(size_t index) const
    {
        return treeToRenderer[index] < 0 || instances[index].sortDistance >= meshLimit;
    }
};
} // namespace

void TreeRenderer::CleanupBillboardMeshes()
{
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchState != 0)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
    m_RenderedBatches.clear();
    for (Mesh*& mesh : m_FarBillboardMeshes)
        DestroyMesh(mesh);
    m_FarBillboardMeshes.clear();
}

bool TreeRenderer::FillBillboardMeshes(dynamic_array<Mesh*>& meshes, const dynamic_array<size_t>& trees, bool dynamic)
{
    const size_t needed = (trees.size() + kMaxBillboardsPerMesh - 1) / kMaxBillboardsPerMesh;
    while (meshes.size() > needed)
    {
        DestroyMesh(meshes.back());
        meshes.resize_uninitialized(meshes.size() - 1);
    }
    for (size_t i = 0; i < needed; ++i)
    {
        if (i == meshes.size())
        {
            Mesh* mesh = CreateHiddenTerrainMesh();
            if (mesh == nullptr || !meshes.push_back(mesh))
            {
                DestroyMesh(mesh);
                return false;
            }
            if (dynamic)
                mesh->MarkDynamic();
            else
                mesh->SetName("tree billboard");
        }
        const size_t first = i * kMaxBillboardsPerMesh;
        GenerateBillboardMesh(*meshes[i], trees.data() + first, std::min(kMaxBillboardsPerMesh, trees.size() - first),
                              true);
    }
    return true;
}

void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& trees, bool buildIndices) const
{
    GenerateBillboardMesh(mesh, trees.data(), trees.size(), buildIndices);
}

void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const size_t* trees, size_t n, bool buildIndices) const
{
    if (m_Database == nullptr)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
    positions.resize_uninitialized(4 * n);
    colors.resize_uninitialized(4 * n);
    uv0.resize_uninitialized(4 * n);
    uv1.resize_uninitialized(4 * n);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    MinMaxAABB box;
    for (size_t t = 0; t < n; ++t)
    {
        const TreeInstance& tree = instances[trees[t]];
        const Vector3f w = GetTreePosition(tree);
        float channel[4];
        const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
        const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
        for (int k = 0; k < 4; ++k)
        {
            channel[k] = (float(l[k]) / 255.0F) * (float(c[k]) / 255.0F);
            if (linear && k < 3)
                channel[k] = GammaToLinearSpace(channel[k]);
        }
        const ColorRGBA32 packed(ToByte(channel[0]), ToByte(channel[1]), ToByte(channel[2]), ToByte(channel[3]));
        const bool known = tree.index >= 0 && size_t(tree.index) < prototypes.size();
        const TreeDatabase::Prototype fallback;
        const TreeDatabase::Prototype& p = known ? prototypes[size_t(tree.index)] : fallback;
        const Rectf area =
            known && m_ImposterTexture != nullptr && size_t(tree.index) < m_ImposterTexture->GetAreaCount()
                ? m_ImposterTexture->GetArea(size_t(tree.index))
                : Rectf();
        const float ws = tree.widthScale * p.scale.x, hs = tree.heightScale * p.scale.y;
        const float W = p.treeWidth, H = p.treeHeight, V = p.treeVisibleHeight;
        const float S = std::max(W, H), pad = (S - H) * 0.5F;
        const float A = ws * S * 0.5F, m = ws * W * 0.5F;
        const float top = (V + pad) * hs, bottom = (H - V + pad) * hs;
        const size_t v = 4 * t;
        for (size_t j = 0; j < 4; ++j)
        {
            positions[v + j] = w;
            colors[v + j] = packed;
        }
        uv0[v + 0] = Vector2f(area.x, -A);
        uv0[v + 1] = Vector2f(area.x + area.width, -A);
        uv0[v + 2] = Vector2f(area.x, A);
        uv0[v + 3] = Vector2f(area.x + area.width, A);
        uv1[v + 0] = Vector2f(-m, -bottom);
        uv1[v + 1] = Vector2f(m, -bottom);
        uv1[v + 2] = Vector2f(-m, top);
        uv1[v + 3] = Vector2f(m, top);
        const Vector3f centre(w.x, w.y + (V - H * 0.5F) * hs, w.z);
        const Vector3f extent(m, H * hs * 0.5F, m);
        box.Encapsulate(centre - extent);
        box.Encapsulate(centre + extent);
    }
    mesh.Clear(false);
    mesh.ResizeVertices(uint32_t(4 * n), kBillboardChannels);
    mesh.SetVertices(positions.data(), uint32_t(4 * n));
    mesh.SetColors(colors.data(), uint32_t(4 * n));
    mesh.SetUv(0, uv0.data(), uint32_t(4 * n));
    mesh.SetUv(1, uv1.data(), uint32_t(4 * n));
    mesh.SetBounds(n == 0 ? AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
                          : AABB((box.m_Min + box.m_Max) * 0.5F, (box.m_Max - box.m_Min) * 0.5F));
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), false);
    if (!buildIndices)
        return;
    dynamic_array<uint32_t> places(kMemTempAlloc);
    places.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        places[i] = uint32_t(i);
    SetBillboardIndices(mesh, places);
}

void TreeRenderer::RenderBatch(TreeBinaryTree& leaf)
{
    if (leaf.batchState == 0)
    {
        leaf.DestroyBatchMeshes();
        // A leaf too big for one mesh is filled whole at its index build, in the order drawn.
        if (leaf.instances.size() <= kMaxBillboardsPerMesh)
            leaf.batchMesh = CreateHiddenTerrainMesh();
        if (leaf.batchMesh != nullptr)
        {
            leaf.batchMesh->SetName("tree billboard");
            GenerateBillboardMesh(*leaf.batchMesh, leaf.instances, false);
        }
        leaf.lastSortDirection = -1;
    }
    leaf.batchState = 1;
    m_RenderedBatches.push_back(&leaf);
}

void TreeRenderer::RenderRecurse(TreeBinaryTree* node, const Plane* planes, dynamic_array<size_t>& billboards,
                                 const Vector3f& p, float meshLimit, float treeLimit)
{
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    while (node != nullptr)
    {
        const float d2 = SqrHorizontalDistance(p, node->nodeBounds);
        if (d2 > treeLimit)
            return;
        if (!node->IsLeaf())
        {
            // The child on the far side of the plane first.
            if (node->plane.GetDistanceToPoint(p) > 0.0F)
            {
                RenderRecurse(node->backChild, planes, billboards, p, meshLimit, treeLimit);
                node = node->frontChild;
            }
            else
            {
                RenderRecurse(node->frontChild, planes, billboards, p, meshLimit, treeLimit);
                node = node->backChild;
            }
            continue;
        }
        if (meshLimit < d2)
        {
            if (m_BillboardMaterial == nullptr) // no shader to draw billboards with
                return;
            const AABB box((node->nodeBounds.m_Min + node->nodeBounds.m_Max) * 0.5F,
                           (node->nodeBounds.m_Max - node->nodeBounds.m_Min) * 0.5F);
            if (!IntersectAABBFrustumFull(box, planes))
                return;
            node->sortDirection = CameraCell(p, node->nodeBounds);
            RenderBatch(*node);
            const bool split = node->instances.size() > kMaxBillboardsPerMesh;
            if (node->sortDirection == node->lastSortDirection || (!split && node->batchMesh == nullptr))
                return;
            node->lastSortDirection = node->sortDirection;
            struct BatchItem
            {
                uint32_t place;
                float key;
            };
            dynamic_array<BatchItem> items(kMemTempAlloc);
            items.resize_uninitialized(node->instances.size());
            const int cell = node->sortDirection;
            for (size_t i = 0; i < node->instances.size(); ++i)
            {
                items[i].place = uint32_t(i);
                items[i].key =
                    cell == 4 ? 0.0F
                              : Dot(NormalizeOrZero(instances[node->instances[i]].position), kSortDirections[cell]);
            }
            if (cell != 4)
                std::sort(items.begin(), items.end(),
                          [](const BatchItem& a, const BatchItem& b) { return a.key < b.key; });
            dynamic_array<uint32_t> places(kMemTempAlloc);
            places.resize_uninitialized(items.size());
            for (size_t i = 0; i < items.size(); ++i)
                places[i] = items[i].place;
            if (split)
            {
                // The corners follow the sorted order so that it holds across the meshes too.
                dynamic_array<size_t> order(kMemTempAlloc);
                order.resize_uninitialized(items.size());
                for (size_t i = 0; i < items.size(); ++i)
                    order[i] = node->instances[items[i].place];
                if (!FillBillboardMeshes(node->splitBatchMeshes, order, false))
                    node->lastSortDirection = -1; // a mesh missing: built again at the next draw
                return;
            }
            SetBillboardIndices(*node->batchMesh, places);
            return;
        }
        for (const size_t index : node->instances)
        {
            TreeInstance& tree = instances[index];
            const Vector3f w = GetTreePosition(tree);
            const float dx = w.x - p.x, dz = w.z - p.z;
            tree.sortDistance = dx * dx + dz * dz;
            if (tree.sortDistance >= treeLimit)
                continue;
            if (tree.sortDistance < meshLimit)
            {
                m_VisibleMeshTrees.push_back(index);
                continue;
            }
            AABB box = GetTreeBounds(tree);
            box.m_Center += w;
            (void)prototypes;
            if (m_BillboardMaterial != nullptr && IntersectAABBFrustumFull(box, planes))
                billboards.push_back(index);
        }
        return;
    }
}

void TreeRenderer::UpdateShaderProps(const Camera& camera, float treeLimit)
{
    float first = 0.0F, second = 0.1F;
    m_ImposterTexture->GetBillboardParams(first, second);
    const Matrix4x4f& axes = m_ImposterTexture->GetCameraMatrix();
    Vector3f position(0, 0, 0);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();
    m_BillboardProperties.Clear(true);
    m_BillboardProperties.ReservePropertyCount(5);
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraRight"),
                                    Vector4f(axes.Get(0, 0), axes.Get(1, 0), axes.Get(2, 0), 0.0F));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraUp"),
                                    Vector4f(axes.Get(0, 1), axes.Get(1, 1), axes.Get(2, 1), second));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraFront"),
                                    Vector4f(axes.Get(0, 2), axes.Get(1, 2), axes.Get(2, 2), 0.0F));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardCameraPos"),
                                    Vector4f(position.x, position.y, position.z, first));
    m_BillboardProperties.SetVector(FastPropertyName("_TreeBillboardDistances"), Vector4f(treeLimit, 0, 0, 0));
    m_BillboardProperties.ComputeHash();
}

void TreeRenderer::DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        identity, &mesh, m_BillboardMaterial != nullptr ? m_BillboardMaterial->GetInstanceID() : 0, layer, 1, true, 0,
        &camera);
    if (renderer != nullptr)
        renderer->CopyCustomPropertiesFrom(m_BillboardProperties);
}

void TreeRenderer::SetMeshTreeValues(const Camera& camera, float crossFade, float fadeEnd)
{
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    const TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? float(time->GetCurTime()) : 0.0F;
    const float windTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0F;
    float first = 0.0F, second = 0.1F;
    m_ImposterTexture->GetBillboardParams(first, second);
    Vector3f forward(0, 0, 1);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            forward = transform->TransformDirection(Vector3f(0, 0, 1));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (const size_t index : m_VisibleMeshTrees)
    {
        const TreeInstance& tree = instances[index];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        const Vector3f w = GetTreePosition(tree);
        float fade = 1.0F;
        if (std::fabs(crossFade) > 1e-6F)
        {
            const float u = std::min(std::max((fadeEnd - std::sqrt(tree.sortDistance)) / crossFade, 0.0F), 1.0F);
            fade = u * u * (3.0F - 2.0F * u);
        }
        const AABB windBox(w, Scale(p.bounds.m_Extent, Vector3f(tree.widthScale, tree.heightScale, tree.widthScale)));
        const Vector4f force = WindManager::GetInstance().ComputeWindForce(windBox, windTime);
        float strength = std::sqrt(force.x * force.x + force.z * force.z);
        Vector3f axis(0, 0, 1);
        if (strength > 1e-5F)
            axis = Vector3f(force.z / strength, 0.0F, -force.x / strength);
        else
            strength = 0.0F;
        const float bend = p.bendFactor * fade;
        const float gx = (PerlinNoise::Noise(w.x * 0.22F - t * 4.7F, w.x * 9.005F) + 0.69F) / 1.483F * 0.7F;
        const float gz = (PerlinNoise::Noise(w.z * 0.22F - t * 4.3F, w.z * 9.005F) + 0.69F) / 1.483F * 0.5F;
        const float k = bend * 0.017453292F * force.w;
        const Quaternionf flutter = EulerToQuaternion(Vector3f(gx * k, 0.0F, gz * k), math::kOrderZXY);
        const float a = bend * 7.0F * 0.017453292F * strength * 0.5F;
        const float s = std::sin(a);
        const Quaternionf sway(axis.x * s, axis.y * s, axis.z * s, std::cos(a));
        Matrix4x4f bendMatrix;
        QuaternionToMatrix(sway * flutter, bendMatrix);

        float colour[4];
        const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
        const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
        for (int ch = 0; ch < 4; ++ch)
        {
            colour[ch] = float(((uint32_t(l[ch]) + 1u) * uint32_t(c[ch])) >> 8) / 255.0F;
            if (linear && ch < 3)
                colour[ch] = GammaToLinearSpace(colour[ch]);
        }

        const int32_t rendererIndex = m_TreeToRenderer[index];
        SceneNode& node = m_MeshTreeNodes[size_t(rendererIndex)];
        auto* renderer = static_cast<LegacyTreeInstanceRenderer*>(node.renderer);
        SharedShaderPropertySheet* sheet = renderer->GetWritableSharedProperties();
        if (sheet != nullptr)
        {
            sheet->Clear(true);
            sheet->ReservePropertyCount(6);
            sheet->SetMatrix(FastPropertyName("_TerrainEngineBendTree"), bendMatrix);
            sheet->SetVector(FastPropertyName("_TreeInstanceColor"),
                             Vector4f(colour[0], colour[1], colour[2], colour[3]),
                             ShaderPropertySheet::kSetFlagGammaSpace);
            sheet->SetVector(
                FastPropertyName("_TreeInstanceScale"),
                Vector4f(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale, p.scale.z * tree.widthScale, 1.0F));
            sheet->SetVector(FastPropertyName("_SquashPlaneNormal"),
                             Vector4f(forward.x, forward.y, forward.z, p.treeWidth * tree.widthScale * 0.5F * second));
            sheet->SetFloat(FastPropertyName("_SquashAmount"), 0.04F + 0.96F * fade);
            sheet->SetVector(FastPropertyName("_Wind"), force);
            sheet->ComputeHash();
            renderer->AssignExternalCustomProperties(sheet);
        }
        renderer->Update(fade >= 1.0F);
        node.layer = uint32_t(m_CurrentLayer);
    }
}

void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int, int layer)
{
    if (m_Database == nullptr)
        return;
    if (m_NeedsRebuild)
    {
        ClearRenderers();
        PopulateRenderers();
        m_NeedsRebuild = false;
    }
    else
    {
        UpdateWindAssetPointers();
        UpdateBillboardAssetPointers();
        UpdateLegacyMeshPointers();
    }
    if (const LODGroupManager* global = GetLODGroupManagerPtr())
    {
        m_LODGroupManager.SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODGroupManager.SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODGroupManager.SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_CurrentLayer)
        for (SceneNode& node : m_LODTreeNodes)
            node.layer = uint32_t(layer);
    m_CurrentLayer = layer;

    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    if (m_TreeBinaryTree == nullptr)
    {
        m_VisibleMeshTrees.clear();
        return;
    }
    const float billboardStart = std::min(treeDistance, billboardDistance);
    const float crossFade = crossFadeLength < 0.0F ? 0.0F : std::min(treeDistance - billboardStart, crossFadeLength);
    const float fadeEnd = billboardStart + crossFade;
    const float meshLimit = fadeEnd * fadeEnd, treeLimit = treeDistance * treeDistance;
    Vector3f position(0, 0, 0);
    if (GameObject* go = camera.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();

    const int colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        CleanupBillboardMeshes();
    }
    dynamic_array<TreeBinaryTree*> previous(kMemTempAlloc);
    previous.swap(m_RenderedBatches);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == 1)
            leaf->batchState = -1;
    m_VisibleMeshTrees.clear();
    dynamic_array<size_t> billboards(kMemTempAlloc);
    RenderRecurse(m_TreeBinaryTree, planes, billboards, position, meshLimit, treeLimit);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == -1)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    std::sort(billboards.begin(), billboards.end(), TreeInstanceIndexSorter{instances});

    Vector4f directions[4], colors[4];
    for (int i = 0; i < 4; ++i)
    {
        directions[i] = colors[i] = Vector4f(0, 0, 0, 0);
        if (size_t(i) >= lights.size() || lights[size_t(i)] == nullptr)
            continue;
        Light& light = *lights[size_t(i)];
        Vector3f forward(0, 0, 1);
        if (GameObject* go = light.GetGameObjectPtr())
            if (Transform* transform = go->QueryComponentTransform())
                forward = transform->TransformDirection(Vector3f(0, 0, 1));
        directions[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0F);
        const ColorRGBAf& c = light.GetColor();
        const float intensity = light.GetIntensity();
        float rgb[3] = {c.r, c.g, c.b};
        for (float& channel : rgb)
            channel = colorSpace == kLinearColorSpace ? GammaToLinearSpace(channel) * intensity : channel * intensity;
        colors[i] = Vector4f(rgb[0], rgb[1], rgb[2], c.a * intensity);
    }
    ShaderPropertySheet& globals = GetDefaultPassContext().properties;
    globals.SetArrayProperty(FastPropertyName("_TerrainTreeLightDirections"), ShaderPropertySheet::kVector, directions,
                             sizeof(Vector4f), 4);
    globals.SetArrayProperty(FastPropertyName("_TerrainTreeLightColors"), ShaderPropertySheet::kVector, colors,
                             sizeof(Vector4f), 4);

    if (m_BillboardMaterial != nullptr) // the atlas is only read by billboards
        m_ImposterTexture->UpdateImposters(camera);
    UpdateShaderProps(camera, treeLimit);
    for (TreeBinaryTree* leaf : m_RenderedBatches)
    {
        if (leaf->batchMesh != nullptr)
            DrawBillboardMesh(*leaf->batchMesh, camera, layer);
        for (Mesh* mesh : leaf->splitBatchMeshes)
            DrawBillboardMesh(*mesh, camera, layer);
    }
    if (!billboards.empty())
    {
        // Farthest trees in the first mesh: drawn in order, back to front across the meshes.
        FillBillboardMeshes(m_FarBillboardMeshes, billboards, true);
        for (Mesh* mesh : m_FarBillboardMeshes)
            DrawBillboardMesh(*mesh, camera, layer);
    }

    const CollectedTreeIndexFilter dropped{instances, m_TreeToRenderer, meshLimit};
    m_VisibleMeshTrees.resize_uninitialized(size_t(
        std::remove_if(m_VisibleMeshTrees.begin(), m_VisibleMeshTrees.end(), dropped) - m_VisibleMeshTrees.begin()));
    SetMeshTreeValues(camera, crossFade, fadeEnd);
}
