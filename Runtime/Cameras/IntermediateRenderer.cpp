#include "Runtime/Cameras/IntermediateRenderer.h"

#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

IntermediateRenderer::~IntermediateRenderer()
{
    RendererBecameInvisible();
    if (m_OwnProperties != nullptr)
        TAVLO_DELETE(m_OwnProperties, kMemShader);
}

void IntermediateRenderer::CopyCustomPropertiesFrom(ShaderPropertySheet& source)
{
    if (m_OwnProperties == nullptr)
        m_OwnProperties = TAVLO_NEW(ShaderPropertySheet, kMemShader)(kMemRenderer);
    else if (m_OwnProperties->GetHash() == source.ComputeHash())
        return;
    m_OwnProperties->CopyFrom(source);
    m_OwnProperties->ComputeHash();
}

void IntermediateRenderer::FlattenCustomProperties(RenderNode& node) const
{
    node.customProperties = m_OwnProperties;
    node.customPropertiesHash = m_OwnProperties != nullptr ? m_OwnProperties->GetLayoutHash() : 0;
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID,
                                      int layer, int castShadows, bool receiveShadows)
{
    m_Material = materialInstanceID;
    m_Layer = uint32_t(layer) <= 31u ? layer : 0;
    m_RendererFlags &= ~0xFC0u; // shadow casting, receive shadows, motion vectors
    SetCastShadows(castShadows);
    if (receiveShadows)
        m_RendererFlags |= kReceiveShadowsBit;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ComputeTransformType(matrix, 0.00001F));
    m_TransformInfo.localAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
    RendererBecameVisible();
    ClearDirtyFlags();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          int materialInstanceID, int layer, int castShadows, bool receiveShadows,
                                          int subMeshIndex)
{
    m_MeshInstanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh != nullptr)
        LinkTo(mesh->GetIntermediateUsers());
    if (mesh != nullptr && (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount()))
        subMeshIndex = 0;
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, materialInstanceID, layer, castShadows, receiveShadows);
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return m_MeshInstanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(m_MeshInstanceID)) : nullptr;
}

namespace
{
void CleanupIntermediateMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customData != nullptr)
        static_cast<MeshRenderingData*>(node.customData)->Release();
    node.customData = nullptr;
}
} // namespace

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    void* memory = source.allocator->Allocate(sizeof(MeshRenderingData));
    if (memory == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.meshID = mesh->GetMeshID();
    node.rendererData.m_StaticBatchInfo.firstSubMesh = uint16_t(m_SubMeshIndex);
    MeshRenderingData* data = new (memory) MeshRenderingData();
    data->Init(mesh, nullptr, 0, nullptr, nullptr);
    node.customData = data;
    node.cleanupCallback = &CleanupIntermediateMeshNode;
    node.batchFlags = 3;
    FlattenCustomProperties(node);
    return index;
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    if (m_SceneNodes.size() == m_SceneNodes.capacity())
        m_SceneNodes.reserve(m_SceneNodes.capacity() == 0 ? 1 : m_SceneNodes.capacity() * 2);
    if (m_Bounds.size() == m_Bounds.capacity())
        m_Bounds.reserve(m_Bounds.capacity() == 0 ? 1 : m_Bounds.capacity() * 2);
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    m_SceneNodes.push_back(node);
    m_Bounds.push_back(renderer->GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t start)
{
    if (start > m_SceneNodes.size())
        start = m_SceneNodes.size();
    for (size_t i = start; i < m_SceneNodes.size(); ++i)
    {
        IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
        TAVLO_DELETE(renderer, kMemDefault);
    }
    m_SceneNodes.resize_uninitialized(start);
    m_Bounds.resize_uninitialized(start);
}

IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    static IntermediateRenderers* s_Global = new IntermediateRenderers();
    return *s_Global;
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera)
{
    if (camera != nullptr)
        camera->GetIntermediateRenderers().Add(renderer);
    else
        GetGlobalIntermediateRenderers().Add(renderer);
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int materialInstanceID,
                                                      int layer, int castShadows, bool receiveShadows, int subMeshIndex,
                                                      Camera* camera)
{
    const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshIntermediateRenderer* renderer = TAVLO_NEW(MeshIntermediateRenderer, kMemDefault)();
    renderer->Initialize(matrix, mesh, bounds, materialInstanceID, layer, castShadows, receiveShadows, subMeshIndex);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}
