/*
 * Turns single trees into render nodes, each tree drawn as a plain mesh, as a renderer from a
 * prefab's LOD or as a billboard. The renderers take their memory from one shared linear allocator
 * and end through Destroy, which runs the destructor only. Meshes, source renderers and billboard
 * assets are held by identifier and looked up at each use, so an unloaded one reads as absent
 * instead of leaving a dangling pointer. UpdateWind stores results that AddAsRenderNode reads, so
 * it has to run first for a draw to show the current wind.
 */
#include "Runtime/Terrain/TreeInstanceRenderers.h"

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/ForwardLinearAllocator.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TreeRenderer.h"

ForwardLinearAllocator* TreeIntermediateRenderer::s_Allocator = nullptr;

namespace
{
// Meshes are held by identifier: one unloaded since is seen as gone.
Mesh* MeshOf(int instanceID)
{
    // The dynamic_cast also gives null when the identifier leads to an object that is not a mesh.
    return instanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(instanceID)) : nullptr;
}
} // namespace

// Returns the node's index, or a negative value when there is no mesh or no node was added;
// callers must test it before they touch the queue.
int TreeIntermediateRenderer::AddTreeMeshNode(RenderNodeQueue& queue, const DeprecatedSourceData& source,
                                              int meshInstanceID)
{
    Mesh* mesh = MeshOf(meshInstanceID);
    const int index = mesh != nullptr ? AddMeshRenderNode(queue, source, *mesh, 0) : -1;
    // Like tree nodes (same mesh, material and sheet) may be drawn together.
    if (index >= 0)
        queue.GetNode(uint32_t(index)).renderMultipleCallback = &RenderMultipleMeshes;
    return index;
}

// Because this operator is noexcept, a null result makes the new expression skip the constructor
// and yield null, so whoever creates a renderer has to test the pointer. That is also the outcome
// while s_Allocator is not set.
void* TreeIntermediateRenderer::operator new(size_t size) noexcept
{
    return s_Allocator != nullptr ? s_Allocator->allocate(size, 16) : nullptr;
}

int TreeIntermediateRenderer::GetLayer() const
{
    return m_Owner->GetCurrentLayer();
}

// Matrix, transform type and both boxes are renewed together, since the type and the world box are
// derived from the matrix and would go stale if it changed alone.
AABB TreeIntermediateRenderer::UpdateTransform(const Matrix4x4f& matrix, const AABB& localBounds)
{
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ComputeTransformType(matrix, 0.00001F));
    m_TransformInfo.localAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
    return m_TransformInfo.worldAABB;
}

void TreeIntermediateRenderer::Destroy()
{
    // No delete here: the memory came from the linear allocator and is not returned one object at
    // a time. The renderer must not be used afterwards.
    this->~TreeIntermediateRenderer();
}

// Keeps a pointer to the caller's material list, not a copy, so that list must outlive the
// renderer or Detach must be called before it goes.
LegacyTreeInstanceRenderer::LegacyTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, Mesh* mesh,
                                                       const std::vector<PPtr<Material>>& materials,
                                                       const Matrix4x4f& matrix, const AABB& localBounds)
    : TreeIntermediateRenderer(kLegacy, owner, treeIndex), m_Materials(&materials)
{
    SetMesh(mesh);
    Initialize(matrix, localBounds, 0, 0, 1, true);
    AssignExternalCustomProperties(GetWritableSharedProperties());
}

int LegacyTreeInstanceRenderer::GetMaterial(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials->size())
        return 0;
    return (*m_Materials)[size_t(index)].GetInstanceID();
}

void LegacyTreeInstanceRenderer::SetMesh(Mesh* mesh)
{
    m_MeshInstanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
}

Mesh* LegacyTreeInstanceRenderer::GetMesh() const
{
    return MeshOf(m_MeshInstanceID);
}

void LegacyTreeInstanceRenderer::Detach()
{
    // An empty list in place of a null pointer keeps GetMaterial working: every index is out of
    // range and gives 0. With the mesh identifier at 0, AddAsRenderNode returns -1.
    static const std::vector<PPtr<Material>> s_NoMaterials;
    m_Materials = &s_NoMaterials;
    m_MeshInstanceID = 0;
}

// Casting and receiving shadows are switched together, and a later call with true brings both
// back.
void LegacyTreeInstanceRenderer::Update(bool fullyVisible)
{
    SetCastShadows(fullyVisible ? 1 : 0);
    SetReceiveShadows(fullyVisible);
}

int LegacyTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    return AddTreeMeshNode(queue, source, m_MeshInstanceID);
}

// Gives the tree its own entry in a block of probe results, if it has one. With offset 100 and
// count 50, tree 7 uses 107, while tree 60 lies beyond the block and gets -1, as does every tree
// when offset is negative. Renderers with probe usage off are left alone.
void TreeIntermediateRenderer::ApplyTreeProbe(int offset, int count)
{
    if (GetLightProbeUsage() == 0)
        return;
    const bool own = offset >= 0 && m_TreeIndex < count;
    SetUseExplicitProbeCoordinates(own);
    SetLastLightProbeTetIndex(own ? offset + m_TreeIndex : -1);
}

// Mesh, shadow and probe settings are read from the source once, here, so later changes to them
// are not seen; materials are looked up through GetSource at each call.
LODTreeInstanceRenderer::LODTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, MeshRenderer& source,
                                                 const Matrix4x4f& matrix, int windDataIndex)
    : TreeIntermediateRenderer(kLOD, owner, treeIndex), m_SourceInstanceID(source.GetInstanceID()),
      m_WindDataIndex(windDataIndex)
{
    Mesh* mesh = source.GetSharedMesh();
    m_MeshInstanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Initialize(matrix, bounds, 0, 0, source.GetCastShadows(), source.GetReceiveShadows());
    // Any usage other than 0 becomes 1.
    SetLightProbeUsage(source.GetLightProbeUsage() != 0 ? 1 : 0);
    SetReflectionProbeUsage(source.GetReflectionProbeUsage());
    const dynamic_array<PPtr<Material>>& materials = source.GetMaterialArray();
    Material* first = materials.empty() ? nullptr : static_cast<Material*>(materials[0]);
    const Lumivex::FastPropertyName windQuality("_WindQuality");
    // The order of the tests matters: the material must exist before it is asked for the property,
    // and the property before its value is read. Only the first material decides for the whole
    // renderer.
    m_NoWind = first == nullptr || !first->HasProperty(windQuality) || first->GetFloat(windQuality) == 0.0F;
}

const MeshRenderer* LODTreeInstanceRenderer::GetSource() const
{
    return m_SourceInstanceID != 0 ? dynamic_cast<MeshRenderer*>(Object::IDToPointer(m_SourceInstanceID)) : nullptr;
}

// A source that has been unloaded counts as having no materials, in step with GetMaterial, which
// then gives 0.
int LODTreeInstanceRenderer::GetMaterialCount() const
{
    const MeshRenderer* source = GetSource();
    return source != nullptr ? int(source->GetMaterialArray().size()) : 0;
}

int LODTreeInstanceRenderer::GetMaterial(int index) const
{
    const MeshRenderer* source = GetSource();
    if (source == nullptr || index < 0 || size_t(index) >= source->GetMaterialArray().size())
        return 0;
    return source->GetMaterialArray()[size_t(index)].GetInstanceID();
}

Mesh* LODTreeInstanceRenderer::GetMesh() const
{
    return MeshOf(m_MeshInstanceID);
}

int LODTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const int index = AddTreeMeshNode(queue, source, m_MeshInstanceID);
    // With wind of its own (its own sheet) the node is drawn alone: a batch draws with one sheet.
    if (index >= 0)
        queue.GetNode(uint32_t(index)).batchFlags = m_WindActive ? 2u : 3u;
    return index;
}

// Asks the owner with index -1 when the material takes no wind. The returned sheet is assigned
// either way, and the active flag is kept for AddAsRenderNode, which uses it to decide on
// batching.
void LODTreeInstanceRenderer::UpdateWind()
{
    bool active = false;
    float value = 0.0F;
    SharedShaderPropertySheet* sheet =
        m_Owner->ComputeWindProperties(m_NoWind ? -1 : m_WindDataIndex, false, active, value);
    AssignExternalCustomProperties(sheet);
    m_WindActive = active;
}

BillboardTreeInstanceRenderer::BillboardTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, int windDataIndex,
                                                             bool useLightProbes)
    : TreeIntermediateRenderer(kBillboard, owner, treeIndex), m_WindDataIndex(windDataIndex)
{
    SetLightProbeUsage(useLightProbes ? 1 : 0);
}

void BillboardTreeInstanceRenderer::SetBillboardAsset(BillboardAsset* asset)
{
    m_AssetInstanceID = asset != nullptr ? asset->GetInstanceID() : 0;
}

BillboardAsset* BillboardTreeInstanceRenderer::GetBillboardAsset() const
{
    return m_AssetInstanceID != 0 ? dynamic_cast<BillboardAsset*>(Object::IDToPointer(m_AssetInstanceID)) : nullptr;
}

int BillboardTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const BillboardAsset* asset = GetBillboardAsset();
    // Same answer as a mesh tree without its mesh: no node is added.
    if (asset == nullptr)
        return -1;
    BillboardRenderer::BillboardTransform transform;
    transform.scaleX = m_Width;
    transform.scaleY = m_Height;
    transform.rotation = m_Rotation;
    // The wind value of the last UpdateWind travels to the node in this field.
    transform.reserved = m_WindValue;
    return BillboardRenderer::AddBillboardRenderNode(queue, source, *asset, transform, 0);
}

// Unlike the LOD renderer, which settles m_NoWind in its constructor, this reads the wind quality
// from the first material at each call, so a changed material takes effect at the next update.
// Without a material or the property, the index stays -1.
void BillboardTreeInstanceRenderer::UpdateWind()
{
    Material* material = static_cast<Material*>(PPtr<Material>(IntermediateRenderer::GetMaterial(0)));
    const Lumivex::FastPropertyName windQuality("_WindQuality");
    int index = -1;
    if (material != nullptr && material->HasProperty(windQuality))
    {
        m_NoWind = material->GetFloat(windQuality) == 0.0F;
        index = m_NoWind ? -1 : m_WindDataIndex;
    }
    else
        m_NoWind = true;
    bool active = false;
    // The active flag is not kept here, as AddAsRenderNode needs only the wind value.
    SharedShaderPropertySheet* sheet = m_Owner->ComputeWindProperties(index, true, active, m_WindValue);
    AssignExternalCustomProperties(sheet);
}
