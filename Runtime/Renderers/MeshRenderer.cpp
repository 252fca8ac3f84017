/*
 * Turns mesh references into render nodes. UpdateCachedMesh resolves the references into raw
 * cached pointers and links a list node into each mesh's user list, so that the mesh's messages
 * come back here to mark the bounds dirty or drop the pointers. Node preparation, which can run in
 * jobs, works from the cached pointers and hands renderers that need main-thread work over to the
 * main thread. Each finished node carries a record with references to the mesh's data, which the
 * node's cleanup callback gives back.
 */
#include "Runtime/Renderers/MeshRenderer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Renderers/MeshRenderingData.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MeshRenderer, "MeshRenderer", "", 23, kClassSealed, &MeshRenderer::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
void OnMeshModified(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

void OnMeshDelete(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

// Resolved through the instance map, else loaded; none for an empty or unloadable reference.
Mesh* Resolve(PPtr<Mesh> reference)
{
    return reference.IsNull() ? nullptr : static_cast<Mesh*>(reference);
}
// Hosts that bring the classes up before the messages are numbered register the handlers again once
// they are (the engine numbers them first).
void RegisterIfNumbered(const MessageIdentifier& message, MessageForwarder::MessagePtr handler)
{
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshRenderer>(), message, handler, message.parameterType);
}
} // namespace

void MeshRenderer::InitializeClass()
{
    RegisterIfNumbered(MessageIdentifier::kDidModifyBounds, &OnMeshModified);
    RegisterIfNumbered(MessageIdentifier::kDidModifyMesh, &OnMeshModified);
    RegisterIfNumbered(MessageIdentifier::kDidDeleteMesh, &OnMeshDelete);
    RegisterPrepareRenderNodesCallback(kRendererMesh, &PrepareMeshRenderNodes<false>, &PrepareMeshRenderNodes<true>);
}

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_MeshNode(this), m_AdditionalStreamsNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    ThreadedCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // m_Mesh is not part of this class's Transfer; the mesh filter hands it over. This resolves
    // the loaded stream reference and whatever mesh has been set by now.
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    // Both nodes leave the meshes' user lists before the base cleanup, so that no mesh message
    // reaches a renderer that is being torn down.
    m_MeshNode.Clear();
    m_AdditionalStreamsNode.Clear();
    Renderer::MainThreadCleanup();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(PPtr<Mesh> mesh)
{
    m_AdditionalVertexStreams = mesh;
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return Resolve(m_AdditionalVertexStreams);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = Resolve(m_Mesh);
    // The resolved pointers are compared, not the references, so calling this again without a
    // change does nothing and keeps the static batch.
    if (mesh != m_CachedMesh)
    {
        // A static batch names sub-meshes of the old mesh.
        if (m_CachedMesh != nullptr)
            ResetStaticBatchInfo();
        m_CachedMesh = mesh;
        m_TransformDirty = 1;
        BoundsChanged();
        // Leaves the old mesh's user list, so that its messages stop arriving here. With no new
        // mesh the node stays unlinked.
        m_MeshNode.Clear();
        if (mesh != nullptr)
            mesh->GetObjectUsers().AddUser(m_MeshNode);
    }
    Mesh* streams = Resolve(m_AdditionalVertexStreams);
    if (streams != m_CachedAdditionalVertexStreams)
    {
        // The bounds come from the main mesh alone, so a change of streams does not mark them
        // dirty.
        m_CachedAdditionalVertexStreams = streams;
        m_AdditionalStreamsNode.Clear();
        if (streams != nullptr)
            streams->GetObjectUsers().AddUser(m_AdditionalStreamsNode);
    }
}

void MeshRenderer::OnMeshChanged()
{
    // The dirty marks make the next node preparation refresh this renderer, which a job leaves to
    // the main thread.
    m_TransformDirty = 1;
    BoundsChanged();
}

void MeshRenderer::OnMeshDeleted()
{
    // The mesh empties its user list itself.
    m_CachedMesh = nullptr;
    m_CachedAdditionalVertexStreams = nullptr;
}

void MeshRenderer::UpdateLocalAABB()
{
    if (m_CachedMesh != nullptr)
        CalculateLocalAABB(m_TransformInfo.localAABB, *this, *m_CachedMesh);
    else
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && m_StaticBatchInfo.subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::CalculateLocalAABB(AABB& out, const MeshRenderer& renderer, const Mesh& mesh)
{
    const StaticBatchInfo& batch = renderer.GetStaticBatchInfo();
    // The stored range is not trusted: only sub-meshes the mesh has are used.
    const uint32_t first = batch.firstSubMesh;
    // With a batch of first 2 and count 3 on a mesh of 4 sub-meshes, end is 4 and sub-meshes 2 and
    // 3 count. With first 5 the range is empty and the whole mesh's bounds are used.
    const uint32_t end = std::min<uint32_t>(first + batch.subMeshCount, mesh.GetSubMeshCount());
    if (batch.subMeshCount == 0 || first >= end)
    {
        out = mesh.GetBounds();
        return;
    }
    if (end - first == 1)
    {
        out = mesh.GetSubMesh(first).localAABB;
        return;
    }
    // The box starts inside out, so that the first sub-mesh sets both corners. At least two
    // sub-meshes reach this loop.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    for (uint32_t i = first; i < end; ++i)
    {
        const AABB& box = mesh.GetSubMesh(i).localAABB;
        low = Min(low, box.GetMin());
        high = Max(high, box.GetMax());
    }
    out.FromMinMax(low, high);
}

// ---- render nodes

namespace
{
// The mesh's draw record in page memory; null when no page could be had.
bool AttachMeshRenderingData(MeshRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node)
{
    void* memory = allocator.Allocate(sizeof(MeshRenderingData));
    // The node is not touched before this point, so a failure leaves its mesh fields and callbacks
    // as they were and no mesh references taken.
    if (memory == nullptr)
        return false;
    MeshRenderingData* data = new (memory) MeshRenderingData();
    data->Init(renderer.GetCachedMesh(), renderer.GetCachedAdditionalVertexStreams(), renderer.GetInstanceID(), nullptr,
               nullptr);
    node.meshID = renderer.GetCachedMesh()->GetMeshID();
    node.customData = data;
    // Pairs with Init above: the record lies in page memory and its references are given back by
    // this callback, not by a destructor.
    node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    node.renderCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    node.renderMultipleCallback = &RenderMultipleMeshes;
    return true;
}
} // namespace

// Walks visibleIndex over the run, but advances nodeIndex only for a finished node, so nodes stay
// packed. If the second of three renderers has no mesh, the first takes node n and the third n +
// 1. A renderer handed to the main thread uses no slot here either, and the job goes on with the
// next one.
template<bool kFromJob>
void MeshRenderer::PrepareMeshRenderNodes(RenderNodeQueuePrepareThreadContext& context)
{
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        BaseRenderer* base = context.CurrentRenderer();
        // Another type's run begins here; the cursor stays on it.
        if (base->GetRendererType() != kRendererMesh)
            return;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(base);
        if ((context.flags & kExtractShadowCastersOnly) && renderer.GetCastShadows() == 0)
            continue;
        if (renderer.m_CachedMesh == nullptr)
            continue;
        const bool withProbes = (context.flags & kExtractLightProbes) != 0 && context.lightProbeContext != nullptr;
        // A probe anchor or volume override is resolved through the object table: main thread.
        if (kFromJob && withProbes && renderer.HasProbeObjectReferences())
        {
            QueuePrepareNodeToMainThread(context);
            continue;
        }
        // Mesh uploads (of the drawn mesh and of its additional streams) and the renderer's own
        // refresh are main-thread work.
        Mesh* streams = renderer.m_CachedAdditionalVertexStreams;
        const bool uploads = renderer.m_CachedMesh->NeedsUpload() || (streams != nullptr && streams->NeedsUpload());
        if (renderer.m_TransformDirty || renderer.m_BoundsDirty || uploads)
        {
            if (kFromJob)
            {
                QueuePrepareNodeToMainThread(context);
                continue;
            }
            if (renderer.m_CachedMesh->NeedsUpload())
                renderer.m_CachedMesh->CreateMesh();
            if (streams != nullptr && streams->NeedsUpload())
                streams->CreateMesh();
            if (renderer.m_TransformDirty || renderer.m_BoundsDirty)
            {
                renderer.UpdateTransformInfo();
                // Without this, later preparations would find the flags still set and jobs would
                // keep handing the renderer over.
                renderer.ClearDirtyFlags();
            }
        }
        RenderNode& node = context.nodes[context.nodeIndex];
        FlattenCommonData(renderer, renderer.GetTransformInfo(), kLODFadeDisabled, node);
        if (withProbes)
            FlattenProbeData(renderer, renderer.GetTransformInfo(), *context.lightProbeContext, node);
        // The mesh record is attached last, so when either step fails no mesh references are held
        // by the node. The slot is not counted and the next renderer overwrites it.
        if (!FlattenSharedMaterialData<kFromJob>(renderer, context.allocator, node) ||
            !AttachMeshRenderingData(renderer, context.allocator, node))
        {
            node.materials = nullptr;
            // A job passes the renderer on for another try; on the main thread a failure means it
            // gets no node in this pass.
            if (kFromJob)
                QueuePrepareNodeToMainThread(context);
            continue;
        }
        // Bit 0 is set without tree wind and bit 1 without a static batch: a plain renderer gets
        // 3, one with tree wind 2, a statically batched one 1, and one with both 0.
        node.batchFlags = (renderer.m_UseTreeWind ? 0u : 1u) | (renderer.m_StaticBatchInfo.subMeshCount == 0 ? 2u : 0u);
        ++context.nodeIndex;
    }
}

// The template's body is in this source file, so both forms are instantiated here for users in
// other translation units.
template void MeshRenderer::PrepareMeshRenderNodes<false>(RenderNodeQueuePrepareThreadContext&);
template void MeshRenderer::PrepareMeshRenderNodes<true>(RenderNodeQueuePrepareThreadContext&);

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // This path prepares the mesh in place instead of deferring it, so it must run on the main
    // thread.
    if (m_CachedMesh->NeedsUpload())
        m_CachedMesh->CreateMesh();
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    // Without page memory for the draw record the node would draw nothing: it is not kept.
    if (!AttachMeshRenderingData(*this, *source.allocator, queue.GetNode(uint32_t(index))))
        return -1;
    return index;
}
