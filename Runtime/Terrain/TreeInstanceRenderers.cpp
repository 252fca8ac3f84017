#include "Runtime/Terrain/TreeInstanceRenderers.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/ForwardLinearAllocator.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TreeRenderer.h"

ForwardLinearAllocator* TreeIntermediateRenderer::s_Allocator = nullptr;

void* TreeIntermediateRenderer::operator new(size_t size) noexcept
{
    return s_Allocator != nullptr ? s_Allocator->allocate(size, 16) : nullptr;
}

int TreeIntermediateRenderer::GetLayer() const
{
    return m_Owner->GetCurrentLayer();
}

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
    this->~TreeIntermediateRenderer();
}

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
    return m_MeshInstanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(m_MeshInstanceID)) : nullptr;
}

void LegacyTreeInstanceRenderer::Detach()
{
    static const std::vector<PPtr<Material>> s_NoMaterials;
    m_Materials = &s_NoMaterials;
    m_MeshInstanceID = 0;
}

void LegacyTreeInstanceRenderer::Update(bool fullyVisible)
{
    SetCastShadows(fullyVisible ? 1 : 0);
    SetReceiveShadows(fullyVisible);
}

int LegacyTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = GetMesh();
    return mesh != nullptr ? AddMeshRenderNode(queue, source, *mesh, 0) : -1;
}
