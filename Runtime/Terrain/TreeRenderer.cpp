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
const int kTreeLeafLimit = 500;
// Position, colour and both texture coordinates.
const uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

// Indexed by the camera's cell around a leaf (column + 3 x row).
const Vector3f kSortDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                     Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                     Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

bool IsUsableKind(int kind)
{
    return kind != TreeDatabase::kTreeKindNone;
}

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
void SetDisabled(SceneNode& node, bool disabled)
{
    node.flags = uint8_t(disabled ? node.flags | SceneNode::kDisabled : node.flags & ~SceneNode::kDisabled);
}

void SizeBillboard(BillboardTreeInstanceRenderer& billboard, const TreeDatabase::Prototype& prototype,
                   const TreeInstance& instance)
{
    billboard.SetWidth(prototype.scale.x * instance.widthScale);
    billboard.SetHeight(prototype.scale.y * instance.heightScale);
    billboard.SetRotation(instance.rotation);
}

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
SharedShaderPropertySheet* NewWindSheet()
{
    return TAVLO_NEW(SharedShaderPropertySheet, kMemTerrain)(kMemTerrain);
}

void ReleaseSheet(SharedShaderPropertySheet*& sheet)
{
    if (sheet != nullptr)
        sheet->Release();
    sheet = nullptr;
}

// The wind asset of a LOD prefab: that of the first Tree component met level by level; a Tree
// without one ends the search in its level.
SpeedTreeWindAsset* FindWindAsset(const LODGroup& group, int32_t& assetID)
{
    assetID = 0;
    for (const LODGroup::LOD& lod : group.GetLODs())
        for (const LODGroup::LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer;
            GameObject* go = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            const Tree* tree = go != nullptr ? go->QueryComponent<Tree>() : nullptr;
            if (tree == nullptr)
                continue;
            const PPtr<SpeedTreeWindAsset> asset = tree->GetSpeedTreeWindAsset();
            if (asset.GetInstanceID() == 0)
                break;
            assetID = asset.GetInstanceID();
            return asset;
        }
    return nullptr;
}
} // namespace

void TreeRenderer::LODTreeInstanceData::PrepareWindProperties()
{
    if (windProperties != nullptr && windProperties->GetPropertyCount() == 0)
        SpeedTreeWindManager::PrepareWindProperties(*windProperties, false);
    if (billboardWindProperties != nullptr && billboardWindProperties->GetPropertyCount() == 0)
        SpeedTreeWindManager::PrepareWindProperties(*billboardWindProperties, true);
}

void TreeRenderer::LODTreeInstanceData::ReleaseWindProperties()
{
    ReleaseSheet(windProperties);
    ReleaseSheet(billboardWindProperties);
}

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& position)
{
    m_ColorSpace = GetActiveColorSpace();
    bool usable = false;
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        usable |= IsUsableKind(prototype.kind);
    if (!usable)
        return;
    m_Database = &database;
    TerrainData* owner = database.GetOwner();
    m_TerrainSize = owner != nullptr ? owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_Position = position;
    m_ImposterTexture = TAVLO_NEW(ImposterRenderTexture, kMemTerrain)(database);

    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.");
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    // Without even the fallback there is no billboard material: billboards are then not drawn.
    if (shader != nullptr)
        m_BillboardMaterial = Material::CreateMaterial(*shader, 61);
    const FastPropertyName mainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_ImposterTexture->GetTexture());
    m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(database, m_Position, m_TerrainSize, kTreeLeafLimit);
    PopulateRenderers();
}

void TreeRenderer::Retire()
{
    for (SceneNode& node : m_MeshTreeNodes)
        static_cast<LegacyTreeInstanceRenderer*>(node.renderer)->Detach();
    m_VisibleMeshTrees.clear();
    CleanupBillboardMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_BillboardMaterial = nullptr;
    if (m_ImposterTexture != nullptr)
        TAVLO_DELETE(m_ImposterTexture, kMemTerrain);
    m_ImposterTexture = nullptr;
    if (m_TreeBinaryTree != nullptr)
        TAVLO_DELETE(m_TreeBinaryTree, kMemTerrain);
    m_TreeBinaryTree = nullptr;
    m_Database = nullptr;
}

TreeRenderer::~TreeRenderer()
{
    Retire();
    ClearRenderers();
    m_RendererAllocator.Reset();
}

Vector3f TreeRenderer::GetTreePosition(const TreeInstance& instance) const
{
    return m_Position + Scale(instance.position, m_TerrainSize);
}

AABB TreeRenderer::GetTreeBounds(const TreeInstance& instance) const
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const AABB& bounds = prototypes[size_t(instance.index)].bounds;
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(Scale(bounds.m_Center, scale), Scale(bounds.m_Extent, scale));
}

void TreeRenderer::InitializePrototypeInfos()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_PrototypeInfos.assign(prototypes.size(), PrototypeInfo());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        PrototypeInfo& info = m_PrototypeInfos[i];
        if (prototypes[i].kind == TreeDatabase::kTreeKindMesh)
        {
            info.legacyMesh = prototypes[i].mesh;
            continue;
        }
        LODGroup* group = prototypes[i].kind == TreeDatabase::kTreeKindLOD ? prototypes[i].lodGroup : nullptr;
        if (group == nullptr)
            continue;
        const std::vector<LODGroup::LOD>& lods = group->GetLODs();
        for (size_t j = 0; j < lods.size() && j < 32; ++j)
            for (const LODGroup::LODRenderer& entry : lods[j].renderers)
            {
                Renderer* renderer = entry.renderer;
                if (renderer == nullptr || !renderer->Is<MeshRenderer>())
                    continue;
                const int id = renderer->GetInstanceID();
                auto same = std::find_if(info.lodRenderers.begin(), info.lodRenderers.end(),
                                         [id](const LODRendererInfo& r) { return r.rendererID == id; });
                if (same != info.lodRenderers.end())
                {
                    same->lodMask |= 1u << j;
                    continue;
                }
                LODRendererInfo added;
                added.rendererID = id;
                added.localMatrix.SetIdentity();
                if (GameObject* go = renderer->GetGameObjectPtr())
                    if (Transform* transform = go->QueryComponentTransform())
                        added.localMatrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                                                 transform->GetLocalScale());
                added.lodMask = 1u << j;
                info.lodRenderers.push_back(added);
            }
        info.windAsset = FindWindAsset(*group, info.windAssetID);
        BillboardRenderer* billboard = prototypes[i].billboardRenderer;
        if (billboard != nullptr)
        {
            info.billboardAssetID = billboard->GetBillboard().GetInstanceID();
            info.billboardAsset = billboard->GetBillboard();
        }
    }
}

void TreeRenderer::PopulateRenderers()
{
    if (m_Database == nullptr)
        return;
    InitializePrototypeInfos();
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    m_LODGroupManager.ReserveInternalArrays(instances.size() + 1);
    m_TreeToRenderer.resize_initialized(instances.size(), -1);
    for (size_t j = 0; j < instances.size(); ++j)
    {
        m_TreeToRenderer[j] = -1;
        const int index = instances[j].index;
        if (index < 0 || size_t(index) >= m_PrototypeInfos.size())
            continue;
        const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(index)];
        if (prototype.kind == TreeDatabase::kTreeKindLOD && static_cast<LODGroup*>(prototype.lodGroup) != nullptr)
            CreateLODRenderersForTree(j);
        else if (prototype.kind == TreeDatabase::kTreeKindMesh && m_PrototypeInfos[size_t(index)].legacyMesh != nullptr)
            CreateMeshTreeRendererForTree(j);
    }
    for (LODTreeInstanceData& data : m_LODTreeData)
        data.PrepareWindProperties();
}

void TreeRenderer::CreateMeshTreeRendererForTree(size_t treeIndex)
{
    const TreeInstance& instance = m_Database->GetInstances()[treeIndex];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(instance.index)];
    Matrix4x4f matrix;
    matrix.SetTranslate(GetTreePosition(instance));
    TreeIntermediateRenderer::s_Allocator = &m_RendererAllocator;
    LegacyTreeInstanceRenderer* renderer =
        new LegacyTreeInstanceRenderer(*this, int(treeIndex), m_PrototypeInfos[size_t(instance.index)].legacyMesh,
                                       prototype.materials, matrix, GetTreeBounds(instance));
    TreeIntermediateRenderer::s_Allocator = nullptr;
    // Memory that cannot be had leaves the tree without a renderer: never drawn as a mesh.
    if (renderer == nullptr)
    {
        m_TreeToRenderer[treeIndex] = -1;
        return;
    }
    m_TreeToRenderer[treeIndex] = int32_t(m_MeshTreeNodes.size());
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(m_CurrentLayer);
    if (instance.widthScale == 0.0F || instance.heightScale == 0.0F)
        node.flags |= SceneNode::kDisabled;
    m_MeshTreeNodes.push_back(node);
    m_MeshTreeBounds.push_back(renderer->GetWorldAABB());
}

float TreeRenderer::GetLODTreeSize(const LODGroup& group, const TreeDatabase::Prototype& prototype,
                                   const TreeInstance& instance) const
{
    const float height = prototype.scale.y * instance.heightScale;
    const float width = std::max(prototype.scale.x, prototype.scale.z) * instance.widthScale;
    return group.GetSize() * std::max(height, width);
}

void TreeRenderer::CreateLODRenderersForTree(size_t treeIndex)
{
    const TreeInstance& instance = m_Database->GetInstances()[treeIndex];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(instance.index)];
    const PrototypeInfo& info = m_PrototypeInfos[size_t(instance.index)];
    LODGroup* group = prototype.lodGroup;
    if (group == nullptr || group->GetLODCount() == 0)
        return;
    m_TreeToRenderer[treeIndex] = int32_t(m_LODTreeNodes.size());
    const Vector3f p = GetTreePosition(instance);
    const AABB localBounds = GetTreeBounds(instance);
    BillboardRenderer* billboardSource = prototype.billboardRenderer;
    const bool billboard = billboardSource != nullptr && info.billboardAsset != nullptr;
    int dataIndex = -1;
    if (info.windAssetID != 0)
    {
        LODTreeInstanceData data;
        data.prototypeIndex = uint16_t(instance.index);
        data.worldBounds = AABB(localBounds.m_Center + p, localBounds.m_Extent);
        data.windAsset = info.windAsset;
        // The mesh levels share one sheet, the billboard (global wind only) another.
        if (group->GetLODCount() > (billboardSource != nullptr ? 1u : 0u))
            data.windProperties = NewWindSheet();
        if (billboard)
            data.billboardWindProperties = NewWindSheet();
        if (m_LODTreeData.push_back(data))
            dataIndex = int(m_LODTreeData.size() - 1);
        else
            data.ReleaseWindProperties();
    }
    const uint32_t groupIndex = m_LODGroupManager.AddLODGroup(*group, p, GetLODTreeSize(*group, prototype, instance));
    const bool disabled = instance.widthScale == 0.0F || instance.heightScale == 0.0F;
    auto append = [&](TreeIntermediateRenderer& renderer, uint32_t lodMask)
    {
        renderer.ApplyTreeProbe(m_ProbeOffset, m_ProbeCount);
        SceneNode node;
        node.renderer = &renderer;
        node.layer = uint32_t(m_CurrentLayer);
        node.lodIndexArray = uint16_t(m_LODGroupManager.GetIdentifier());
        node.lodGroupIndex = uint16_t(groupIndex);
        node.lodMask = lodMask;
        if (disabled)
            node.flags |= SceneNode::kDisabled;
        m_LODTreeNodes.push_back(node);
        m_LODTreeBounds.push_back(renderer.GetWorldAABB());
    };
    Matrix4x4f matrix;
    prototype.GetTreeInstanceMatrix(matrix, p, instance);
    TreeIntermediateRenderer::s_Allocator = &m_RendererAllocator;
    for (const LODRendererInfo& entry : info.lodRenderers)
    {
        MeshRenderer* source = dynamic_cast<MeshRenderer*>(Object::IDToPointer(entry.rendererID));
        if (source == nullptr)
            continue;
        Matrix4x4f placed;
        MultiplyMatrices4x4(&matrix, &entry.localMatrix, &placed);
        auto* renderer = new LODTreeInstanceRenderer(*this, int(treeIndex), *source, placed, dataIndex);
        if (renderer != nullptr) // memory that cannot be had leaves that level without it
            append(*renderer, entry.lodMask);
    }
    if (billboard)
    {
        auto* renderer = new BillboardTreeInstanceRenderer(*this, int(treeIndex), dataIndex,
                                                           billboardSource->GetLightProbeUsage() == 1);
        if (renderer != nullptr)
        {
            SizeBillboard(*renderer, prototype, instance);
            Matrix4x4f upright;
            prototype.GetTreeInstanceMatrixNoRotation(upright, p, instance);
            const PPtr<Material> material = info.billboardAsset->GetMaterial();
            renderer->Initialize(upright, localBounds, material.GetInstanceID(), 0, billboardSource->GetCastShadows(),
                                 billboardSource->GetReceiveShadows());
            renderer->SetBillboardAsset(info.billboardAsset);
            // A billboard beyond the 32 levels a mask holds is never shown (nor beyond the eight a
            // LOD group description keeps).
            const size_t last = group->GetLODCount() - 1;
            append(*renderer, last < 32 ? 1u << last : 0u);
        }
    }
    TreeIntermediateRenderer::s_Allocator = nullptr;
    // Not one renderer could be had: the tree is not drawn.
    if (size_t(m_TreeToRenderer[treeIndex]) == m_LODTreeNodes.size())
        m_TreeToRenderer[treeIndex] = -1;
}

void TreeRenderer::ClearRenderers()
{
    m_TreeToRenderer.clear();
    TreeIntermediateRenderer::s_Allocator = &m_RendererAllocator;
    for (SceneNode& node : m_MeshTreeNodes)
        static_cast<TreeIntermediateRenderer*>(node.renderer)->Destroy();
    TreeIntermediateRenderer::s_Allocator = nullptr;
    m_MeshTreeNodes.clear();
    m_MeshTreeBounds.clear();
    m_LODGroupManager.ClearInternalArrays();
    TreeIntermediateRenderer::s_Allocator = &m_RendererAllocator;
    for (SceneNode& node : m_LODTreeNodes)
        static_cast<TreeIntermediateRenderer*>(node.renderer)->Destroy();
    TreeIntermediateRenderer::s_Allocator = nullptr;
    m_LODTreeNodes.clear();
    m_LODTreeBounds.clear();
    for (LODTreeInstanceData& data : m_LODTreeData)
    {
        SpeedTreeWindManager::GetInstance().DeleteLocalWind(data.localWind);
        data.localWind = nullptr;
        data.ReleaseWindProperties();
    }
    m_LODTreeData.clear();
    m_PrototypeInfos.clear();
    m_RendererAllocator.Reset();
}

void TreeRenderer::UpdateLegacyMeshPointers()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    bool changed = m_PrototypeInfos.size() != prototypes.size();
    if (changed)
        m_PrototypeInfos.resize(prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        Mesh* mesh =
            prototypes[i].kind == TreeDatabase::kTreeKindMesh ? static_cast<Mesh*>(prototypes[i].mesh) : nullptr;
        changed |= mesh != m_PrototypeInfos[i].legacyMesh;
        m_PrototypeInfos[i].legacyMesh = mesh;
    }
    if (!changed)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    for (SceneNode& node : m_MeshTreeNodes)
    {
        auto* renderer = static_cast<LegacyTreeInstanceRenderer*>(node.renderer);
        const size_t tree = size_t(renderer->GetTreeIndex());
        const int prototype = tree < instances.size() ? instances[tree].index : -1;
        renderer->SetMesh(prototype >= 0 && size_t(prototype) < m_PrototypeInfos.size()
                              ? m_PrototypeInfos[size_t(prototype)].legacyMesh
                              : nullptr);
    }
}

void TreeRenderer::RebuildBinaryTree(int leafLimit)
{
    // The old partition's batch meshes go with it; the list pointed into it.
    m_RenderedBatches.clear();
    if (m_TreeBinaryTree != nullptr)
        TAVLO_DELETE(m_TreeBinaryTree, kMemTerrain);
    m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(*m_Database, m_Position, m_TerrainSize, leafLimit);
}

void TreeRenderer::InjectTree(const TreeInstance&)
{
    if (m_Database == nullptr)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    if (instances.empty())
        return;
    m_TreeToRenderer.push_back(-1);
    const size_t j = instances.size() - 1;
    const int index = instances[j].index;
    if (index < 0 || size_t(index) >= m_Database->GetPrototypes().size())
        return;
    if (m_PrototypeInfos.size() != m_Database->GetPrototypes().size())
        InitializePrototypeInfos();
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(index)];
    if (prototype.kind == TreeDatabase::kTreeKindLOD)
    {
        if (static_cast<LODGroup*>(prototype.lodGroup) == nullptr)
            return;
        const size_t windEntries = m_LODTreeData.size();
        CreateLODRenderersForTree(j);
        if (m_LODTreeData.size() > windEntries)
            m_LODTreeData.back().PrepareWindProperties();
        return;
    }
    if (prototype.kind != TreeDatabase::kTreeKindMesh || m_PrototypeInfos[size_t(index)].legacyMesh == nullptr)
        return;
    if (m_TreeBinaryTree == nullptr ||
        !TreeBinaryTreeBuilder::AddLastTree(*m_TreeBinaryTree, m_Position, m_TerrainSize, kTreeLeafLimit))
        RebuildBinaryTree(kTreeLeafLimit);
    CreateMeshTreeRendererForTree(j);
}

void TreeRenderer::RemoveTrees(const Vector3f&, float, int)
{
    ReloadTrees();
}

void TreeRenderer::ReloadTrees(int leafLimit)
{
    if (m_Database != nullptr)
        RebuildBinaryTree(leafLimit);
    m_VisibleMeshTrees.clear();
    m_NeedsRebuild = true;
}

void TreeRenderer::TreeUpdated(int treeIndex)
{
    if (m_Database == nullptr || treeIndex < 0 || size_t(treeIndex) >= m_TreeToRenderer.size())
        return;
    const int32_t k = m_TreeToRenderer[size_t(treeIndex)];
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    if (k < 0 || size_t(treeIndex) >= instances.size())
        return;
    const TreeInstance& instance = instances[size_t(treeIndex)];
    const bool disabled = instance.widthScale == 0.0F || instance.heightScale == 0.0F;
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
        return;
    const TreeDatabase::Prototype& prototype = prototypes[size_t(instance.index)];
    LODGroup* group =
        prototype.kind == TreeDatabase::kTreeKindLOD ? static_cast<LODGroup*>(prototype.lodGroup) : nullptr;
    if (group != nullptr)
    {
        if (size_t(k) >= m_LODTreeNodes.size() ||
            static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(k)].renderer)->GetTreeIndex() != treeIndex)
            return;
        const Vector3f p = GetTreePosition(instance);
        const AABB localBounds = GetTreeBounds(instance);
        const auto* first = static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(k)].renderer);
        const int dataIndex = first->GetKind() == TreeIntermediateRenderer::kBillboard
                                  ? static_cast<const BillboardTreeInstanceRenderer*>(first)->GetWindDataIndex()
                                  : static_cast<const LODTreeInstanceRenderer*>(first)->GetWindDataIndex();
        if (dataIndex >= 0 && size_t(dataIndex) < m_LODTreeData.size())
            m_LODTreeData[size_t(dataIndex)].worldBounds = AABB(localBounds.m_Center + p, localBounds.m_Extent);
        m_LODGroupManager.UpdateLODGroupParameters(m_LODTreeNodes[size_t(k)].lodGroupIndex, *group, p,
                                                   GetLODTreeSize(*group, prototype, instance));
        Matrix4x4f rotated, upright;
        prototype.GetTreeInstanceMatrix(rotated, p, instance);
        prototype.GetTreeInstanceMatrixNoRotation(upright, p, instance);
        for (size_t n = size_t(k); n < m_LODTreeNodes.size(); ++n)
        {
            SceneNode& node = m_LODTreeNodes[n];
            auto* renderer = static_cast<TreeIntermediateRenderer*>(node.renderer);
            if (renderer->GetTreeIndex() != treeIndex)
                break;
            SetDisabled(node, disabled);
            if (renderer->GetKind() == TreeIntermediateRenderer::kBillboard)
            {
                auto* billboard = static_cast<BillboardTreeInstanceRenderer*>(renderer);
                SizeBillboard(*billboard, prototype, instance);
                if (static_cast<Material*>(PPtr<Material>(billboard->GetMaterial(0))) == nullptr)
                    node.flags |= SceneNode::kDisabled;
                m_LODTreeBounds[n] = billboard->UpdateTransform(upright, localBounds);
            }
            else
            {
                // Its own bounds in the new place (the level's mesh, not the tree's).
                m_LODTreeBounds[n] = renderer->UpdateTransform(rotated, renderer->GetTransformInfo().localAABB);
            }
        }
        return;
    }
    if (size_t(k) >= m_MeshTreeNodes.size())
        return;
    SceneNode& node = m_MeshTreeNodes[size_t(k)];
    auto* renderer = static_cast<LegacyTreeInstanceRenderer*>(node.renderer);
    if (renderer->GetTreeIndex() != treeIndex)
        return;
    SetDisabled(node, disabled);
    // A mesh tree keeps the place it was made at; only its bounds follow.
    m_MeshTreeBounds[size_t(k)] =
        renderer->UpdateTransform(renderer->GetTransformInfo().worldMatrix, GetTreeBounds(instance));
}

void TreeRenderer::UpdateProbeIndex(int offset, int count)
{
    if (offset == m_ProbeOffset && count == m_ProbeCount)
        return;
    m_ProbeOffset = offset;
    m_ProbeCount = count;
    for (SceneNode& node : m_MeshTreeNodes)
        static_cast<TreeIntermediateRenderer*>(node.renderer)->ApplyTreeProbe(offset, count);
    for (SceneNode& node : m_LODTreeNodes)
        static_cast<TreeIntermediateRenderer*>(node.renderer)->ApplyTreeProbe(offset, count);
}

void TreeRenderer::CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    // A new collection: each LOD tree's wind is computed again when next asked for.
    for (LODTreeInstanceData& data : m_LODTreeData)
        data.flags = 0;
    nodes.reserve(nodes.size() + m_VisibleMeshTrees.size() + m_LODTreeNodes.size());
    bounds.reserve(bounds.size() + m_VisibleMeshTrees.size() + m_LODTreeNodes.size());
    for (const size_t tree : m_VisibleMeshTrees)
    {
        const int32_t k = tree < m_TreeToRenderer.size() ? m_TreeToRenderer[tree] : -1;
        if (k < 0 || size_t(k) >= m_MeshTreeNodes.size())
            continue;
        nodes.push_back(m_MeshTreeNodes[size_t(k)]);
        bounds.push_back(m_MeshTreeBounds[size_t(k)]);
    }
    // A retired renderer's LOD trees are kept until deletion but no longer culled.
    if (m_Database == nullptr)
        return;
    const size_t at = nodes.size(), count = m_LODTreeNodes.size();
    nodes.resize_uninitialized(at + count);
    bounds.resize_uninitialized(bounds.size() + count);
    std::copy(m_LODTreeNodes.begin(), m_LODTreeNodes.end(), nodes.begin() + at);
    std::copy(m_LODTreeBounds.begin(), m_LODTreeBounds.end(), bounds.end() - count);
}

void TreeRenderer::WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done)
{
    // Only LOD trees' renderers have wind to bring up to date; mesh trees bend by their sheet.
    for (const int index : visible)
    {
        if (index < 0 || size_t(index) >= done.size() || done[size_t(index)])
            continue;
        done[size_t(index)] = true;
        if (nodes == nullptr || !nodes[index].HasLiveRenderer())
            continue;
        auto* renderer = static_cast<TreeIntermediateRenderer*>(nodes[index].renderer);
        if (renderer->GetKind() == TreeIntermediateRenderer::kBillboard)
            static_cast<BillboardTreeInstanceRenderer*>(renderer)->UpdateWind();
        else if (renderer->GetKind() == TreeIntermediateRenderer::kLOD)
            static_cast<LODTreeInstanceRenderer*>(renderer)->UpdateWind();
    }
}

SharedShaderPropertySheet* TreeRenderer::ComputeWindProperties(int dataIndex, bool billboard, bool& active,
                                                               float& value)
{
    active = false;
    value = 0.0F;
    if (dataIndex < 0 || size_t(dataIndex) >= m_LODTreeData.size())
        return nullptr;
    LODTreeInstanceData& data = m_LODTreeData[size_t(dataIndex)];
    if (data.windAsset == nullptr)
        return nullptr;
    if ((data.flags & LODTreeInstanceData::kWindComputed) == 0)
    {
        SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
        const SpeedTreeWind* wind = manager.TickWind(data.windTimes, data.localWind, data.worldBounds, *data.windAsset);
        if (wind != nullptr)
            data.flags |= LODTreeInstanceData::kWindActive;
        data.flags |= LODTreeInstanceData::kWindComputed;
        if (data.windProperties != nullptr)
        {
            SpeedTreeWindManager::FillWindProperties(*data.windProperties, false, wind, data.windTimes);
            data.windProperties->ComputeHash();
        }
        if (data.billboardWindProperties != nullptr)
        {
            SpeedTreeWindManager::FillWindProperties(*data.billboardWindProperties, true, wind, data.windTimes);
            data.billboardWindProperties->ComputeHash();
        }
    }
    active = (data.flags & LODTreeInstanceData::kWindActive) != 0;
    value = data.windTimes.m_OscillationTimes[0];
    return billboard ? data.billboardWindProperties : data.windProperties;
}

void TreeRenderer::UpdateWindAssetPointers()
{
    bool changed = false;
    for (PrototypeInfo& info : m_PrototypeInfos)
    {
        if (info.windAssetID == 0)
            continue;
        SpeedTreeWindAsset* asset = PPtr<SpeedTreeWindAsset>(info.windAssetID);
        changed |= asset != info.windAsset;
        info.windAsset = asset;
    }
    if (!changed)
        return;
    for (LODTreeInstanceData& data : m_LODTreeData)
        data.windAsset =
            data.prototypeIndex < m_PrototypeInfos.size() ? m_PrototypeInfos[data.prototypeIndex].windAsset : nullptr;
}

void TreeRenderer::UpdateBillboardAssetPointers()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    bool changed = false;
    for (size_t i = 0; i < m_PrototypeInfos.size() && i < prototypes.size(); ++i)
    {
        PrototypeInfo& info = m_PrototypeInfos[i];
        if (info.billboardAssetID == 0)
            continue;
        BillboardAsset* asset = PPtr<BillboardAsset>(info.billboardAssetID);
        changed |= asset != info.billboardAsset;
        info.billboardAsset = asset;
    }
    if (!changed)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    for (SceneNode& node : m_LODTreeNodes)
    {
        auto* renderer = static_cast<TreeIntermediateRenderer*>(node.renderer);
        if (renderer->GetKind() != TreeIntermediateRenderer::kBillboard)
            continue;
        const size_t tree = size_t(renderer->GetTreeIndex());
        const int prototype = tree < instances.size() ? instances[tree].index : -1;
        static_cast<BillboardTreeInstanceRenderer*>(renderer)->SetBillboardAsset(
            prototype >= 0 && size_t(prototype) < m_PrototypeInfos.size()
                ? m_PrototypeInfos[size_t(prototype)].billboardAsset
                : nullptr);
    }
}

void TreeRenderer::CleanupBillboardMeshes()
{
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchState != 0)
        {
            DestroyMesh(leaf->batchMesh);
            leaf->batchState = 0;
        }
    m_RenderedBatches.clear();
    DestroyMesh(m_FarBillboardMesh);
}

void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& trees, bool buildIndices) const
{
    const size_t n = trees.size();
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
        DestroyMesh(leaf.batchMesh);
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
            const AABB box((node->nodeBounds.m_Min + node->nodeBounds.m_Max) * 0.5F,
                           (node->nodeBounds.m_Max - node->nodeBounds.m_Min) * 0.5F);
            if (!IntersectAABBFrustumFull(box, planes))
                return;
            node->sortDirection = CameraCell(p, node->nodeBounds);
            RenderBatch(*node);
            if (node->sortDirection == node->lastSortDirection || node->batchMesh == nullptr)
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
            if (IntersectAABBFrustumFull(box, planes))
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
            DestroyMesh(leaf->batchMesh);
            leaf->batchState = 0;
        }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    std::sort(billboards.begin(), billboards.end(),
              [&instances](size_t a, size_t b) { return instances[a].sortDistance > instances[b].sortDistance; });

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

    m_ImposterTexture->UpdateImposters(camera);
    UpdateShaderProps(camera, treeLimit);
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchMesh != nullptr)
            DrawBillboardMesh(*leaf->batchMesh, camera, layer);
    if (!billboards.empty())
    {
        if (m_FarBillboardMesh == nullptr)
        {
            m_FarBillboardMesh = CreateHiddenTerrainMesh();
            if (m_FarBillboardMesh != nullptr)
                m_FarBillboardMesh->MarkDynamic();
        }
        if (m_FarBillboardMesh != nullptr)
        {
            GenerateBillboardMesh(*m_FarBillboardMesh, billboards, true);
            DrawBillboardMesh(*m_FarBillboardMesh, camera, layer);
        }
    }

    size_t kept = 0;
    for (const size_t index : m_VisibleMeshTrees)
        if (m_TreeToRenderer[index] >= 0 && instances[index].sortDistance < meshLimit)
            m_VisibleMeshTrees[kept++] = index;
    m_VisibleMeshTrees.resize_uninitialized(kept);
    SetMeshTreeValues(camera, crossFade, fadeEnd);
}
