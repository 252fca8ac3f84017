/*
 * Keeps a terrain's trees as renderer objects, with scene nodes and world bounds in parallel
 * arrays for culling. A mesh tree owns one node, while a LOD tree owns a run of consecutive nodes,
 * and m_TreeToRenderer maps a tree's index to its node or to the first of its run, with -1 for
 * none. Prototype data is gathered once into m_PrototypeInfos, which has to be filled before
 * renderers are created from it. CollectTreeRenderers then hands out the visible mesh trees and
 * all LOD nodes, and wind is computed on demand, once per tree and collection. Retire drops the
 * database and drawing resources early, but renderer memory lives on until ClearRenderers.
 */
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
// The full build and the adding of a single tree pass the same limit, so a partition grown tree by
// tree follows the same rule as a fresh one. ReloadTrees takes its limit from the caller instead.
const int kTreeLeafLimit = 500;
bool IsUsableKind(int kind)
{
    return kind != TreeDatabase::kTreeKindNone;
}

// Touches only the disabled bit and keeps the others. The cast is needed because the bit operators
// widen the flags to int.
void SetDisabled(SceneNode& node, bool disabled)
{
    node.flags = uint8_t(disabled ? node.flags | SceneNode::kDisabled : node.flags & ~SceneNode::kDisabled);
}

// Shared by creation and update so both give the same size. A prototype scale of (2, 3, 2) with
// widthScale 1.5 and heightScale 2 gives width 3 and height 6. Only the x scale counts for the
// width, and the rotation is passed as a number because the billboard's matrix stays unrotated.
void SizeBillboard(BillboardTreeInstanceRenderer& billboard, const TreeDatabase::Prototype& prototype,
                   const TreeInstance& instance)
{
    billboard.SetWidth(prototype.scale.x * instance.widthScale);
    billboard.SetHeight(prototype.scale.y * instance.heightScale);
    billboard.SetRotation(instance.rotation);
}

SharedShaderPropertySheet* NewWindSheet()
{
    return TAVLO_NEW(SharedShaderPropertySheet, kMemTerrain)(kMemTerrain);
}

// Takes the pointer by reference and nulls it, so releasing the same sheet field twice, or one
// that was never made, does nothing.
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
    // Zero tells the caller that the prefab has no wind. The ID and the returned pointer are
    // separate answers: the ID can be set while the pointer is null.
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

// Fills only sheets that hold no properties yet, so a repeated call leaves prepared sheets as they
// are. The flag tells the manager whether the sheet is for a billboard.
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

// Needs at least one prototype of a usable kind. Otherwise it returns before taking the database,
// and no texture, material, partition or renderer is made.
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
    // Without an owner the size is zero, which puts every tree at m_Position, since tree positions
    // are scaled by this size.
    m_TerrainSize = owner != nullptr ? owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_Position = position;
    // Has to exist before the material is set up below, because the material samples its texture.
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
    // The texture is bound only if the shader found, which may be the fallback, has this property.
    const FastPropertyName mainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_ImposterTexture->GetTexture());
    // The partition and the renderers both read m_Position, m_TerrainSize and m_Database, so these
    // are set first.
    m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(database, m_Position, m_TerrainSize, kTreeLeafLimit);
    PopulateRenderers();
}

// Gives up the database and all drawing resources but keeps the renderer objects and their nodes,
// which ClearRenderers destroys later. The destructor runs this again, so each pointer is nulled
// after its object is deleted.
void TreeRenderer::Retire()
{
    for (SceneNode& node : m_MeshTreeNodes)
        static_cast<LegacyTreeInstanceRenderer*>(node.renderer)->Detach();
    // With this list empty, CollectTreeRenderers adds no mesh trees.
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
    // The null database is the mark of a retired renderer: the methods that test it return early
    // or skip the work that needs it.
    m_Database = nullptr;
}

// Order matters: Retire detaches mesh renderers that must still exist, ClearRenderers destroys
// them, and only then may the allocator give up the memory they lived in.
TreeRenderer::~TreeRenderer()
{
    Retire();
    ClearRenderers();
    m_RendererAllocator.Reset();
}

// Instance positions are fractions of the terrain size. With the terrain at (100, 0, 0) and a size
// of (1000, 600, 1000), an instance at (0.5, 0, 0.25) stands at (600, 0, 250).
Vector3f TreeRenderer::GetTreePosition(const TreeInstance& instance) const
{
    return m_Position + Scale(instance.position, m_TerrainSize);
}

// The box is local: scaled, but neither moved to the tree's place nor rotated, so callers add the
// position themselves. The width scale serves both x and z: an extent of (2, 5, 2) with widthScale
// 1.5 and heightScale 2 becomes (3, 10, 3). A retired renderer or a bad prototype index gives an
// empty box at the origin.
AABB TreeRenderer::GetTreeBounds(const TreeInstance& instance) const
{
    if (m_Database == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const AABB& bounds = prototypes[size_t(instance.index)].bounds;
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(Scale(bounds.m_Center, scale), Scale(bounds.m_Extent, scale));
}

// Rebuilds the whole cache from the database, which must not be null. Entries stay parallel to the
// prototypes, so a prototype of another kind or without a LOD group keeps a default entry rather
// than being left out.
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
        // The level number becomes a bit in a 32-bit mask, so levels from 32 on are left out;
        // shifting by that much would be undefined.
        for (size_t j = 0; j < lods.size() && j < 32; ++j)
            for (const LODGroup::LODRenderer& entry : lods[j].renderers)
            {
                Renderer* renderer = entry.renderer;
                // The billboard does not come from this loop but from the prototype's own
                // billboardRenderer below.
                if (renderer == nullptr || !renderer->Is<MeshRenderer>())
                    continue;
                const int id = renderer->GetInstanceID();
                // A renderer listed in several levels gets one entry with several bits, and so one
                // node per tree instead of duplicates. Listed in levels 0 and 2, its mask is 1 | 4
                // = 5.
                auto same = std::find_if(info.lodRenderers.begin(), info.lodRenderers.end(),
                                         [id](const LODRendererInfo& r) { return r.rendererID == id; });
                if (same != info.lodRenderers.end())
                {
                    same->lodMask |= 1u << j;
                    continue;
                }
                LODRendererInfo added;
                // The ID is kept rather than the pointer; it is looked up again for each tree, so
                // a source destroyed in the meantime is skipped.
                added.rendererID = id;
                // Stays the identity if the renderer has no game object or transform. Otherwise
                // only its own local transform counts; those of its parents are not multiplied in.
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
            // The ID stays valid as a key when the pointer goes stale, and
            // UpdateBillboardAssetPointers resolves it again.
            info.billboardAssetID = billboard->GetBillboard().GetInstanceID();
            info.billboardAsset = billboard->GetBillboard();
        }
    }
}

// Creates the renderers for every instance in the database. It appends to the node arrays, so an
// earlier population has to be cleared first or its nodes would remain beside the new ones.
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
        // Written for each tree before any check, so a tree skipped below reads as having no
        // renderer, whatever the slot held before.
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

// Adds one node and one bounds entry at the same index. The instance's index must already be
// checked against m_PrototypeInfos, as it is used here unchecked. The matrix carries only the
// position; the scale enters through the bounds and the disabled flag.
void TreeRenderer::CreateMeshTreeRendererForTree(size_t treeIndex)
{
    const TreeInstance& instance = m_Database->GetInstances()[treeIndex];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(instance.index)];
    Matrix4x4f matrix;
    matrix.SetTranslate(GetTreePosition(instance));
    // The allocator pointer is static and so shared by all tree renderers. It is set just around
    // the allocation and cleared again, so that nothing else draws from this terrain's pool.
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
    // Taken before the push below, so the count equals the slot the node is about to get.
    m_TreeToRenderer[treeIndex] = int32_t(m_MeshTreeNodes.size());
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(m_CurrentLayer);
    // A tree scaled to zero still gets its node, only disabled, so TreeUpdated can show it again
    // once its scale is no longer zero.
    if (instance.widthScale == 0.0F || instance.heightScale == 0.0F)
        node.flags |= SceneNode::kDisabled;
    m_MeshTreeNodes.push_back(node);
    m_MeshTreeBounds.push_back(renderer->GetWorldAABB());
}

// The size used for choosing levels follows the tree's larger dimension. A group size of 10,
// prototype scale (1, 1.2, 1), heightScale 1.5 and widthScale 1.1 give 10 * max(1.8, 1.1) = 18.
float TreeRenderer::GetLODTreeSize(const LODGroup& group, const TreeDatabase::Prototype& prototype,
                                   const TreeInstance& instance) const
{
    const float height = prototype.scale.y * instance.heightScale;
    const float width = std::max(prototype.scale.x, prototype.scale.z) * instance.widthScale;
    return group.GetSize() * std::max(height, width);
}

// Appends the tree's nodes as one unbroken run, mesh renderers first and the billboard last.
// TreeUpdated walks that run from its first node, so nothing else may be inserted into it. All
// nodes share one LOD group and at most one wind entry.
void TreeRenderer::CreateLODRenderersForTree(size_t treeIndex)
{
    const TreeInstance& instance = m_Database->GetInstances()[treeIndex];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(instance.index)];
    const PrototypeInfo& info = m_PrototypeInfos[size_t(instance.index)];
    LODGroup* group = prototype.lodGroup;
    if (group == nullptr || group->GetLODCount() == 0)
        return;
    // Records where the run will start, before anything is appended. If nothing follows, the check
    // at the end turns it back into -1.
    m_TreeToRenderer[treeIndex] = int32_t(m_LODTreeNodes.size());
    const Vector3f p = GetTreePosition(instance);
    const AABB localBounds = GetTreeBounds(instance);
    BillboardRenderer* billboardSource = prototype.billboardRenderer;
    // Both the source renderer and its asset must be there now: UpdateBillboardAssetPointers
    // refreshes existing billboards but creates none.
    const bool billboard = billboardSource != nullptr && info.billboardAsset != nullptr;
    int dataIndex = -1;
    // Tests the ID, not the pointer, so a tree whose wind asset is not available at the moment
    // still gets an entry that UpdateWindAssetPointers can fill later.
    if (info.windAssetID != 0)
    {
        // The mesh sheet is needed only if some level is not the billboard: three levels with a
        // billboard give 3 > 1 and get one, a single level that is the billboard gives 1 > 1 and
        // gets none.
        LODTreeInstanceData data;
        data.prototypeIndex = uint16_t(instance.index);
        data.worldBounds = AABB(localBounds.m_Center + p, localBounds.m_Extent);
        data.windAsset = info.windAsset;
        // The mesh levels share one sheet, the billboard (global wind only) another.
        if (group->GetLODCount() > (billboardSource != nullptr ? 1u : 0u))
            data.windProperties = NewWindSheet();
        if (billboard)
            data.billboardWindProperties = NewWindSheet();
        // The array takes over the sheets only if the push succeeds. On failure they are released
        // here, dataIndex stays -1, and ComputeWindProperties answers that index with no sheet.
        if (m_LODTreeData.push_back(data))
            dataIndex = int(m_LODTreeData.size() - 1);
        else
            data.ReleaseWindProperties();
    }
    const uint32_t groupIndex = m_LODGroupManager.AddLODGroup(*group, p, GetLODTreeSize(*group, prototype, instance));
    const bool disabled = instance.widthScale == 0.0F || instance.heightScale == 0.0F;
    // Used for mesh and billboard renderers alike, so all nodes of the tree carry the same group
    // and disabled state. The current probe range is applied here because UpdateProbeIndex reaches
    // only renderers that already exist.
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
        // The source may be gone or of another type since the prototype was read; that renderer is
        // then left out and the rest of the tree is still built.
        MeshRenderer* source = dynamic_cast<MeshRenderer*>(Object::IDToPointer(entry.rendererID));
        if (source == nullptr)
            continue;
        Matrix4x4f placed;
        // The tree's matrix times the prefab's local matrix, so a part offset inside the prefab
        // keeps its offset relative to the tree.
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
            // The billboard's matrix leaves out the rotation, which SizeBillboard has already
            // given it as a value.
            Matrix4x4f upright;
            prototype.GetTreeInstanceMatrixNoRotation(upright, p, instance);
            const PPtr<Material> material = info.billboardAsset->GetMaterial();
            renderer->Initialize(upright, localBounds, material.GetInstanceID(), 0, billboardSource->GetCastShadows(),
                                 billboardSource->GetReceiveShadows());
            renderer->SetBillboardAsset(info.billboardAsset);
            // A billboard beyond the 32 levels a mask holds is never shown (nor beyond the eight a
            // LOD group description keeps).
            const size_t last = group->GetLODCount() - 1;
            // The billboard shows only in the last level: with four levels, last is 3 and the mask
            // is 8. The level count was checked to be above zero, so the subtraction cannot wrap.
            append(*renderer, last < 32 ? 1u << last : 0u);
        }
    }
    TreeIntermediateRenderer::s_Allocator = nullptr;
    // Not one renderer could be had: the tree is not drawn.
    if (size_t(m_TreeToRenderer[treeIndex]) == m_LODTreeNodes.size())
        m_TreeToRenderer[treeIndex] = -1;
}

// Destroys the renderers and everything indexed alongside them, so that no node, LOD group or wind
// index outlives what it refers to. It does not need the database, so it also works after Retire.
void TreeRenderer::ClearRenderers()
{
    m_TreeToRenderer.clear();
    // Destroy runs with the same allocator in place that the renderers were created with.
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
        // Each local wind is handed back to the manager before the entry that holds it disappears.
        SpeedTreeWindManager::GetInstance().DeleteLocalWind(data.localWind);
        data.localWind = nullptr;
        data.ReleaseWindProperties();
    }
    m_LODTreeData.clear();
    // The empty cache no longer matches the prototype count, which makes InjectTree fill it again
    // if it is called before the next population.
    m_PrototypeInfos.clear();
    // Allowed only now that all renderers in the pool have been destroyed, because their memory is
    // about to be reused.
    m_RendererAllocator.Rewind(); // the next population refills the first block
}

// Resolves the prototype meshes again and passes them on if any of them changed. It needs a
// database and only refreshes existing mesh nodes; a prototype that gains a mesh gets no new
// renderers here.
void TreeRenderer::UpdateLegacyMeshPointers()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    // A different prototype count is already a change, even if all remaining meshes compare equal.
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
        // A renderer whose tree or prototype no longer exists gets a null mesh instead of keeping
        // an old pointer.
        const int prototype = tree < instances.size() ? instances[tree].index : -1;
        renderer->SetMesh(prototype >= 0 && size_t(prototype) < m_PrototypeInfos.size()
                              ? m_PrototypeInfos[size_t(prototype)].legacyMesh
                              : nullptr);
    }
}

// Deletes the old partition and builds one from the database's present instances. The database
// must not be null, which both callers check.
void TreeRenderer::RebuildBinaryTree(int leafLimit)
{
    // The old partition's batch meshes go with it; the list pointed into it.
    m_RenderedBatches.clear();
    if (m_TreeBinaryTree != nullptr)
        TAVLO_DELETE(m_TreeBinaryTree, kMemTerrain);
    m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(*m_Database, m_Position, m_TerrainSize, leafLimit);
}

// Ignores its argument and takes the last instance in the database, so the tree has to be appended
// there before this call.
void TreeRenderer::InjectTree(const TreeInstance&)
{
    if (m_Database == nullptr)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    if (instances.empty())
        return;
    // Pushed before the checks below, so the map grows with the instance list even for a tree that
    // gets no renderer. With ten trees present, the eleventh has j = 10 and owns slot 10.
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
        // The count is compared afterwards because a tree without wind adds no entry, and back()
        // would then be another tree's data.
        const size_t windEntries = m_LODTreeData.size();
        CreateLODRenderersForTree(j);
        if (m_LODTreeData.size() > windEntries)
            m_LODTreeData.back().PrepareWindProperties();
        return;
    }
    if (prototype.kind != TreeDatabase::kTreeKindMesh || m_PrototypeInfos[size_t(index)].legacyMesh == nullptr)
        return;
    // Only mesh trees reach the partition. If there is none, or the tree cannot be added in place,
    // the whole partition is rebuilt, which takes in the new tree from the database.
    if (m_TreeBinaryTree == nullptr ||
        !TreeBinaryTreeBuilder::AddLastTree(*m_TreeBinaryTree, m_Position, m_TerrainSize, kTreeLeafLimit))
        RebuildBinaryTree(kTreeLeafLimit);
    CreateMeshTreeRendererForTree(j);
}

// The arguments are not used: whatever was removed, everything is reloaded from the instances the
// database holds at this point.
void TreeRenderer::RemoveTrees(const Vector3f&, float, int)
{
    ReloadTrees();
}

// The partition is rebuilt at once, while the renderers are only marked for rebuilding through
// m_NeedsRebuild. The visible list is emptied because its tree indices refer to the old instance
// list.
void TreeRenderer::ReloadTrees(int leafLimit)
{
    if (m_Database != nullptr)
        RebuildBinaryTree(leafLimit);
    m_VisibleMeshTrees.clear();
    m_NeedsRebuild = true;
}

// Brings a tree's existing nodes in line with its changed instance. It creates and removes none,
// so a tree without a renderer is left alone.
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
        // The map and nodes may be older than the database, so the node must name this very tree
        // before anything is written to it.
        if (size_t(k) >= m_LODTreeNodes.size() ||
            static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(k)].renderer)->GetTreeIndex() != treeIndex)
            return;
        const Vector3f p = GetTreePosition(instance);
        const AABB localBounds = GetTreeBounds(instance);
        const auto* first = static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(k)].renderer);
        // All renderers of a tree share one wind entry, so the first one is enough. It can be the
        // billboard if no mesh renderer was created, hence the check of its kind before the cast.
        const int dataIndex = first->GetKind() == TreeIntermediateRenderer::kBillboard
                                  ? static_cast<const BillboardTreeInstanceRenderer*>(first)->GetWindDataIndex()
                                  : static_cast<const LODTreeInstanceRenderer*>(first)->GetWindDataIndex();
        // Keeps the wind at the tree's new place, since these bounds are what TickWind is given.
        if (dataIndex >= 0 && size_t(dataIndex) < m_LODTreeData.size())
            m_LODTreeData[size_t(dataIndex)].worldBounds = AABB(localBounds.m_Center + p, localBounds.m_Extent);
        m_LODGroupManager.UpdateLODGroupParameters(m_LODTreeNodes[size_t(k)].lodGroupIndex, *group, p,
                                                   GetLODTreeSize(*group, prototype, instance));
        Matrix4x4f rotated, upright;
        prototype.GetTreeInstanceMatrix(rotated, p, instance);
        prototype.GetTreeInstanceMatrixNoRotation(upright, p, instance);
        // The run has no stored length; it ends at the first node that belongs to another tree.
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
                // A billboard without a material stays hidden even at a valid scale. This has to
                // follow SetDisabled, which would otherwise clear the flag again.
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
    // Also stops a LOD tree whose group has gone: it falls through to this branch, but its k
    // counts in m_LODTreeNodes, and the mesh node found at that slot belongs to a different tree.
    if (renderer->GetTreeIndex() != treeIndex)
        return;
    SetDisabled(node, disabled);
    // A mesh tree keeps the place it was made at; only its bounds follow.
    m_MeshTreeBounds[size_t(k)] =
        renderer->UpdateTransform(renderer->GetTransformInfo().worldMatrix, GetTreeBounds(instance));
}

// Passes a changed probe range to every renderer and remembers it for LOD trees created later. An
// unchanged range returns without touching any node.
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

// Appends to the caller's arrays and leaves what they already hold. The entries added to both
// correspond one to one.
void TreeRenderer::CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    // A new collection: each LOD tree's wind is computed again when next asked for.
    for (LODTreeInstanceData& data : m_LODTreeData)
        data.flags = 0;
    // A retired renderer's LOD trees are kept until deletion but no longer culled.
    const size_t lodCount = m_Database != nullptr ? m_LODTreeNodes.size() : 0;
    const size_t nodesAt = nodes.size(), boundsAt = bounds.size();
    // An upper bound, trimmed at the end: 100 visible mesh trees and 40 LOD nodes reserve 140
    // slots, and if 3 of those trees have no renderer, 137 remain.
    const size_t most = m_VisibleMeshTrees.size() + lodCount;
    // Room for every tree at once, then written in place; without it nothing is added.
    if (!nodes.resize_for_overwrite(nodesAt + most) || !bounds.resize_for_overwrite(boundsAt + most))
    {
        // The first array may have grown before the second failed, so both go back to their old
        // sizes.
        nodes.resize_for_overwrite(nodesAt);
        bounds.resize_for_overwrite(boundsAt);
        return;
    }
    // Taken only after resizing, because growing can move the storage.
    SceneNode* nodeOut = nodes.data() + nodesAt;
    AABB* boundsOut = bounds.data() + boundsAt;
    const int32_t* toRenderer = m_TreeToRenderer.data();
    const size_t treeCount = m_TreeToRenderer.size(), rendererCount = m_MeshTreeNodes.size();
    size_t written = 0;
    // The list holds tree indices, not node indices, and may be older than the map. A tree that is
    // out of range or without a renderer is passed over.
    for (const size_t tree : m_VisibleMeshTrees)
    {
        const int32_t k = tree < treeCount ? toRenderer[tree] : -1;
        if (k < 0 || size_t(k) >= rendererCount)
            continue;
        nodeOut[written] = m_MeshTreeNodes[size_t(k)];
        boundsOut[written] = m_MeshTreeBounds[size_t(k)];
        ++written;
    }
    if (lodCount != 0)
    {
        // LOD nodes are handed over in full, whether visible or not, with their group and mask for
        // the culling to choose by.
        std::copy(m_LODTreeNodes.begin(), m_LODTreeNodes.end(), nodeOut + written);
        std::copy(m_LODTreeBounds.begin(), m_LODTreeBounds.end(), boundsOut + written);
        written += lodCount;
    }
    nodes.resize_for_overwrite(nodesAt + written);
    bounds.resize_for_overwrite(boundsAt + written);
}

// The done flags run parallel to the nodes, so calls that share them update each renderer only
// once. The visible indices must refer to tree nodes, because their renderers are cast without a
// check.
void TreeRenderer::WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done)
{
    // Only LOD trees' renderers have wind to bring up to date; mesh trees bend by their sheet.
    for (const int index : visible)
    {
        if (index < 0 || size_t(index) >= done.size() || done[size_t(index)])
            continue;
        // Set before the test for a live renderer, so a dead node is not looked at again either.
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

// The first request after a collection computes the wind and fills both sheets; later ones, for
// mesh or billboard, reuse the result, so all parts of a tree move together. An invalid index or a
// missing asset gives null, inactive and 0.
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
        // Set even if no wind came back, so a calm tree is not ticked again for each of its
        // renderers. Its sheets are still filled, with a null wind.
        data.flags |= LODTreeInstanceData::kWindComputed;
        // The fill leaves each sheet hashed.
        if (data.windProperties != nullptr)
            SpeedTreeWindManager::FillWindProperties(*data.windProperties, false, wind, data.windTimes);
        if (data.billboardWindProperties != nullptr)
            SpeedTreeWindManager::FillWindProperties(*data.billboardWindProperties, true, wind, data.windTimes);
    }
    active = (data.flags & LODTreeInstanceData::kWindActive) != 0;
    // Reported even when the wind is inactive; callers tell the two cases apart by the active
    // flag.
    value = data.windTimes.m_OscillationTimes[0];
    return billboard ? data.billboardWindProperties : data.windProperties;
}

// Resolves the wind assets again from their IDs and, if one changed, copies the pointers into the
// per-tree entries. An asset that has gone becomes null, which makes ComputeWindProperties return
// no sheet.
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

// Does for billboards what the wind version does for wind, except that the pointer is held by each
// billboard renderer, so the LOD nodes are walked. The database must not be null.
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
        // The prototype is found through the instance, as the node does not store it. A tree that
        // no longer has one gets a null asset.
        const int prototype = tree < instances.size() ? instances[tree].index : -1;
        static_cast<BillboardTreeInstanceRenderer*>(renderer)->SetBillboardAsset(
            prototype >= 0 && size_t(prototype) < m_PrototypeInfos.size()
                ? m_PrototypeInfos[size_t(prototype)].billboardAsset
                : nullptr);
    }
}
