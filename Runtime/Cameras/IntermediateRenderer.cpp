/*
 * Creates, fills, lists and destroys renderers that last a frame, and turns them into render
 * nodes. An Add function takes a block from the pool of its kind, constructs and initialises the
 * renderer in it, then hands it to a camera's list or the global one, which owns it from then on.
 * During rendering AddAsRenderNode flattens the renderer into a queue and attaches draw data and
 * callbacks. Clearing the list calls the virtual Destroy, which returns the block to its source.
 * Buffers and property sheets are reference counted throughout, so every pointer kept past a call
 * needs its own Retain and a matching Release.
 */
#include "Runtime/Cameras/IntermediateRenderer.h"

#include <atomic>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
const int kIntermediateRendererPoolChunk = 65536;

// Null means not made yet or already torn down. The slots are atomic so that a lookup can read
// them without taking the creation mutex.
std::atomic<IntermediateRendererPool*> s_MeshPool{nullptr};
std::atomic<IntermediateRendererPool*> s_CanvasBatchPool{nullptr};

// A function-local static is constructed on first call, and C++ makes that thread-safe, so the
// mutex is usable even when a pool is asked for before this file's globals are set up.
Mutex& PoolCreationMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Declared ahead because both the on-demand lookup and the start-up registration refer to it
// before its definition at the end.
void CreateIntermediateRendererPools(void*);

// The usual path is one atomic load. Only an empty slot goes through creation, which takes the
// mutex and checks again, so two threads that both see null still end up with the same pool.
IntermediateRendererPool& GetOrCreatePool(std::atomic<IntermediateRendererPool*>& slot)
{
    // The acquire pairs with the release store in creation: a thread that sees the pointer also
    // sees the fully constructed pool behind it.
    IntermediateRendererPool* pool = slot.load(std::memory_order_acquire);
    if (pool != nullptr)
        return *pool;
    CreateIntermediateRendererPools(nullptr);
    return *slot.load(std::memory_order_acquire);
}

void DestroyIntermediateRendererPools(void*)
{
    // Renderers still in the scene's list go before the memory they live in.
    RendererScene::ClearIntermediateRenderers();
    // Taken only after the renderers are cleared, since destroying one looks up its pool, and that
    // lookup can take this same mutex.
    AutoLock lock(PoolCreationMutex());
    // The exchange empties the slot as it hands over the pointer, so no deleted pool stays
    // published and a later lookup finds null and makes a new one.
    TAVLO_DELETE(s_MeshPool.exchange(nullptr), kMemPoolAlloc);
    TAVLO_DELETE(s_CanvasBatchPool.exchange(nullptr), kMemPoolAlloc);
}

RegisterRuntimeInitializeAndCleanup s_IntermediateRendererPoolsRegistration(CreateIntermediateRendererPools,
                                                                            DestroyIntermediateRendererPools, -1);
} // namespace

IntermediateRendererPool::IntermediateRendererPool(const char* name, size_t blockSize)
    : m_Name(name), m_Pool(TAVLO_NEW(MemoryPool, kMemPoolAlloc)(true, name, int(blockSize),
                                                                kIntermediateRendererPoolChunk, kMemPoolAlloc, 16))
{
}

IntermediateRendererPool::~IntermediateRendererPool()
{
    TAVLO_DELETE(m_Pool, kMemPoolAlloc);
}

// The count rises only for a block really handed out, under the same lock as the pool, so it
// matches the pool's state whenever another thread reads it.
void* IntermediateRendererPool::Allocate()
{
    AutoLock lock(m_Mutex);
    void* block = m_Pool->Allocate();
    if (block != nullptr)
        ++m_LiveCount;
    return block;
}

void IntermediateRendererPool::Deallocate(void* block)
{
    // Returning null is a no-op; without this test it would also lower the live count for a block
    // that was never counted.
    if (block == nullptr)
        return;
    AutoLock lock(m_Mutex);
    m_Pool->Deallocate(block);
    --m_LiveCount;
}

size_t IntermediateRendererPool::GetLiveCount() const
{
    AutoLock lock(m_Mutex);
    return m_LiveCount;
}

IntermediateRendererPool& GetMeshIntermediateRendererPool()
{
    return GetOrCreatePool(s_MeshPool);
}

IntermediateRendererPool& GetCanvasBatchIntermediateRendererPool()
{
    return GetOrCreatePool(s_CanvasBatchPool);
}

IntermediateRenderer::~IntermediateRenderer()
{
    // Pairs with the RendererBecameVisible call made in Initialize.
    RendererBecameInvisible();
    // The own sheet and the custom properties may be the same object, held by two separate
    // references. Each is dropped once: the own one here, the other by assigning null below.
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release();
    m_OwnProperties = nullptr;
    AssignExternalCustomProperties(nullptr);
}

// Must be the last use of the renderer, as the object destroys itself and frees its own memory.
// Pooled kinds have to override this, because their blocks do not come from the heap.
void IntermediateRenderer::Destroy()
{
    // The most derived object's start, which is the block's.
    void* block = dynamic_cast<void*>(this);
    // The block address is taken before this call because dynamic_cast needs the live object's
    // type, which is gone after destruction. The destructor is virtual, so the derived parts are
    // torn down too.
    this->~IntermediateRenderer();
    free_alloc_internal(block, kMemDefault);
}

// Gives null when the pool has no block to offer; otherwise the renderer is constructed in place
// and still needs Initialize before it is added to a list.
MeshIntermediateRenderer* MeshIntermediateRenderer::Create()
{
    void* memory = GetMeshIntermediateRendererPool().Allocate();
    return memory != nullptr ? new (memory) MeshIntermediateRenderer() : nullptr;
}

void MeshIntermediateRenderer::Destroy()
{
    IntermediateRendererPool& pool = GetMeshIntermediateRendererPool();
    // Runs the destructor without freeing. Create constructed the object at the start of the
    // block, so this is also the address the pool expects back.
    this->~MeshIntermediateRenderer();
    pool.Deallocate(this);
}

void IntermediateRenderer::AssignExternalCustomProperties(SharedShaderPropertySheet* sheet)
{
    SharedShaderPropertySheet* current = GetCustomProperties();
    if (sheet == current)
        return;
    // The new sheet is retained before the old one is released, so the renderer never holds a
    // pointer without a reference behind it. The early return above leaves the count untouched
    // when the sheet is already assigned.
    if (sheet != nullptr)
        sheet->Retain();
    SetCustomProperties(sheet);
    if (current != nullptr)
        current->Release();
}

// Unshare may give back a different sheet, so the result has to replace m_OwnProperties, and a
// pointer from an earlier call must not be kept for writing.
SharedShaderPropertySheet* IntermediateRenderer::GetWritableSharedProperties()
{
    if (m_OwnProperties == nullptr)
        m_OwnProperties = TAVLO_NEW(SharedShaderPropertySheet, kMemShader)(kMemShader, kMemRenderer);
    else
        m_OwnProperties = m_OwnProperties->Unshare();
    return m_OwnProperties;
}

void IntermediateRenderer::UnshareProperties()
{
    if (m_OwnProperties != nullptr)
        m_OwnProperties = m_OwnProperties->Unshare();
}

void IntermediateRenderer::CopyCustomPropertiesFrom(ShaderPropertySheet& source)
{
    // A source with an unchanged hash skips both the copy and the unsharing, so repeated calls
    // with equal values keep using one sheet.
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != source.ComputeHash())
    {
        // After a first call the own sheet is also the custom properties, so it has two holders. A
        // second call with other values therefore writes to a fresh copy, and nodes holding the
        // earlier sheet keep their values.
        SharedShaderPropertySheet* own = GetWritableSharedProperties();
        own->CopyFrom(source);
        // Refreshes the stored hash that the comparison above reads through GetHash on the next
        // call.
        own->ComputeHash();
    }
    // Needed even when nothing was copied, since another sheet may have been assigned in between.
    // If unsharing produced a new sheet, this also lets the previous one go.
    AssignExternalCustomProperties(m_OwnProperties);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID,
                                      int layer, int castShadows, bool receiveShadows)
{
    m_Material = materialInstanceID;
    // The unsigned cast lets one test cover both ends: 31 is kept, 32 becomes 0, and -1, which
    // reads as 4294967295, becomes 0 as well.
    m_Layer = uint32_t(layer) <= 31u ? layer : 0;
    // Cleared before the new values go in: the receive-shadows bit is only ever set below, so
    // initialising again with false relies on this line to turn it off.
    m_RendererFlags &= ~0xFC0u; // shadow casting, receive shadows, motion vectors
    SetCastShadows(castShadows);
    if (receiveShadows)
        m_RendererFlags |= kReceiveShadowsBit;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ComputeTransformType(matrix, 0.00001F));
    m_TransformInfo.localAABB = localBounds;
    // The world box is derived once, here, from the matrix and local box. UpdateTransformInfo does
    // nothing for these renderers, so it is not recomputed later.
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
    RendererBecameVisible();
    ClearDirtyFlags();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          int materialInstanceID, int layer, int castShadows, bool receiveShadows,
                                          int subMeshIndex)
{
    // Only the identifier is stored, with 0 for no mesh; GetMesh turns it back into a pointer each
    // time.
    m_MeshInstanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh != nullptr)
        LinkTo(mesh->GetIntermediateUsers());
    // With 3 sub-meshes, 0 to 2 are kept while 3 or -1 become 0. Without a mesh the index stays as
    // given, which does not matter because no node is made then.
    if (mesh != nullptr && (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount()))
        subMeshIndex = 0;
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, materialInstanceID, layer, castShadows, receiveShadows);
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    // The lookup can give null, and the cast gives null for an object that is not a mesh, so
    // callers must test the result.
    return m_MeshInstanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(m_MeshInstanceID)) : nullptr;
}

int IntermediateRenderer::AddMeshRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source, Mesh& mesh,
                                            int firstSubMesh)
{
    // Render nodes of intermediate renderers are made on the main thread: a mesh changed since its
    // last draw goes up here, as a mesh renderer's does.
    if (mesh.NeedsUpload())
        mesh.CreateMesh();
    // Fills the node with what all renderers share; -1 means the renderer got no node. The index,
    // not a pointer, identifies the node from here on.
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    // The draw data comes from the allocator supplied with the source rather than from the
    // renderer, and is constructed in place below.
    void* memory = source.allocator->Allocate(sizeof(MeshRenderingData), alignof(MeshRenderingData));
    if (memory == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.meshID = mesh.GetMeshID();
    node.rendererData.m_StaticBatchInfo.firstSubMesh = uint16_t(firstSubMesh);
    MeshRenderingData* data = new (memory) MeshRenderingData();
    data->Init(&mesh, nullptr, 0, nullptr, nullptr);
    node.customData = data;
    // The cleanup and render callbacks both read customData, so they must stay matched to the
    // MeshRenderingData stored there.
    node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    node.renderCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    node.batchFlags = 3;
    return index;
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = GetMesh();
    return mesh != nullptr ? AddMeshRenderNode(queue, source, *mesh, m_SubMeshIndex) : -1;
}

// Takes ownership: Clear will destroy the renderer. It must not be null and must already be
// initialised, because its layer and world bounds are copied here and later changes to the
// renderer do not reach the list.
void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    // Room is doubled by hand, asking for 1, 2, 4, then 8 entries, so many single adds cause few
    // reallocations. The two arrays run in parallel: entry i of the bounds belongs to node i.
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

// Destroys the renderers from start to the end and keeps those before it: with 5 entries, a start
// of 3 removes the last two, and a start of 9 is cut to 5 and removes none.
void IntermediateRenderers::Clear(size_t start)
{
    if (start > m_SceneNodes.size())
        start = m_SceneNodes.size();
    for (size_t i = start; i < m_SceneNodes.size(); ++i)
    {
        // The downcast holds because Add accepts nothing but intermediate renderers.
        IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
        // Virtual, so each renderer goes back to its own pool or the heap. Pointers that callers
        // kept from the Add functions are dangling after this.
        renderer->Destroy();
    }
    m_SceneNodes.resize_uninitialized(start);
    m_Bounds.resize_uninitialized(start);
}

IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    return GetRendererScene().GetIntermediateRenderers();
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
    MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Create();
    if (renderer == nullptr)
        return nullptr;
    // Initialisation has to come before the add below, which copies the layer and world bounds
    // into the list.
    renderer->Initialize(matrix, mesh, bounds, materialInstanceID, layer, castShadows, receiveShadows, subMeshIndex);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create()
{
    void* memory = GetCanvasBatchIntermediateRendererPool().Allocate();
    return memory != nullptr ? new (memory) CanvasBatchIntermediateRenderer() : nullptr;
}

void CanvasBatchIntermediateRenderer::Destroy()
{
    IntermediateRendererPool& pool = GetCanvasBatchIntermediateRendererPool();
    this->~CanvasBatchIntermediateRenderer();
    pool.Deallocate(this);
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Releases the sheets and buffers, which the array's own destructor would not do since it
    // holds plain pointers. If the canvas went first, they are already null and nothing is
    // released twice.
    CleanupSubBatchProperties();
    Unlink();
}

void CanvasBatchIntermediateRenderer::Initialize(AssetUserList* canvasUsers, SharedGfxBuffer* vertexBuffer,
                                                 VertexDeclaration* declaration, uint32_t vertexStride,
                                                 SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                 uint16_t sortTieBreak, const AABB& localBounds, int materialInstanceID,
                                                 int layer, int castShadows, bool receiveShadows)
{
    if (canvasUsers != nullptr)
        LinkTo(*canvasUsers);
    m_SortTieBreak = sortTieBreak;
    // The new buffers are retained before the old ones are released. If the same buffer is passed
    // again with a count of 1, it goes to 2 and back to 1; the other order would reach 0 and lose
    // it.
    if (vertexBuffer != nullptr)
        vertexBuffer->Retain();
    if (indexBuffer != nullptr)
        indexBuffer->Retain();
    // A second initialisation lets the buffers it held go.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_VertexBuffer = vertexBuffer;
    m_IndexBuffer = indexBuffer;
    m_VertexDeclaration = declaration;
    m_VertexStride = vertexStride;
    IntermediateRenderer::Initialize(matrix, localBounds, materialInstanceID, layer, castShadows, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, SharedShaderPropertySheet* properties)
{
    if (properties != nullptr)
        properties->Retain();
    SubBatch entry;
    entry.range = range;
    entry.properties = properties;
    m_SubBatches.push_back(entry);
}

// Drops every reference but leaves the entries in place, so the sub-batch count does not change.
// Nulling each pointer makes a second run harmless, as happens when OnAssetDeleted is followed by
// the destructor.
void CanvasBatchIntermediateRenderer::CleanupSubBatchProperties()
{
    for (SubBatch& entry : m_SubBatches)
    {
        if (entry.properties != nullptr)
            entry.properties->Release();
        entry.properties = nullptr;
    }
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
}

void CanvasBatchIntermediateRenderer::OnAssetDeleted()
{
    CleanupSubBatchProperties();
    // Emptying the array is what stops the drawing: AddAsRenderNode makes no node when there are
    // no sub-batches. Nodes already made are unaffected, as they hold their own copies and
    // references.
    m_SubBatches.clear_dealloc();
}

namespace
{
// Draws from the node's data alone and never touches the renderer, issuing one DrawBuffers call
// per sub-batch in the order they were added.
void DrawCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int)
{
    const auto* data =
        static_cast<const CanvasBatchIntermediateRenderer::RenderData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    // The device buffer is fetched from the shared wrapper at draw time, not when the node is
    // made.
    stream.buffer = data->vertexBuffer != nullptr ? data->vertexBuffer->GetGfxBuffer() : nullptr;
    stream.stride = data->vertexStride;
    GfxBuffer* indices = data->indexBuffer != nullptr ? data->indexBuffer->GetGfxBuffer() : nullptr;
    for (uint32_t i = 0; i < data->subBatchCount; ++i)
    {
        const CanvasBatchIntermediateRenderer::SubBatch& entry = data->subBatches[i];
        // Set before the draw call that uses it, so each range is drawn with its own sheet.
        if (entry.properties != nullptr)
            device.SetShaderPropertiesCopied(*entry.properties);
        device.DrawBuffers(indices, &stream, 1, &entry.range, 1, data->vertexDeclaration, channels);
    }
}

// Gives back the references AddAsRenderNode took for this node. Pointers are nulled as they are
// released, so a repeated call releases nothing more. The memory itself is not freed here, as it
// came from the source's allocator.
void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    auto* data = static_cast<CanvasBatchIntermediateRenderer::RenderData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->Release();
    if (data->indexBuffer != nullptr)
        data->indexBuffer->Release();
    data->vertexBuffer = nullptr;
    data->indexBuffer = nullptr;
    for (uint32_t i = 0; i < data->subBatchCount; ++i)
    {
        if (data->subBatches[i].properties != nullptr)
            data->subBatches[i].properties->Release();
        data->subBatches[i].properties = nullptr;
    }
}
} // namespace

int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_SubBatches.empty())
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    // Two blocks are needed, one for the fixed data and one for the array of sub-batches; the
    // second is only asked for when the first was obtained.
    void* memory = source.allocator->Allocate(sizeof(RenderData), alignof(RenderData));
    void* entries = memory != nullptr
                        ? source.allocator->Allocate(sizeof(SubBatch) * m_SubBatches.size(), alignof(SubBatch))
                        : nullptr;
    if (entries == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.sortTieBreak = m_SortTieBreak;
    RenderData* data = new (memory) RenderData();
    // The node takes references of its own, so the renderer can be destroyed or lose its canvas
    // before the node is drawn. CleanupCanvasBatchNode releases them.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Retain();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Retain();
    data->vertexBuffer = m_VertexBuffer;
    data->indexBuffer = m_IndexBuffer;
    data->vertexStride = m_VertexStride;
    data->vertexDeclaration = m_VertexDeclaration;
    data->subBatchCount = uint32_t(m_SubBatches.size());
    data->subBatches = static_cast<SubBatch*>(entries);
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        // Copying a sub-batch copies only the sheet pointer, so the reference for the copy has to
        // be added by hand.
        SubBatch* copy = new (&data->subBatches[i]) SubBatch(m_SubBatches[i]);
        if (copy->properties != nullptr)
            copy->properties->Retain();
    }
    node.customData = data;
    node.renderCallback = &DrawCanvasBatchNode;
    // Set together with the data: without this callback the references taken above would never be
    // released.
    node.cleanupCallback = &CleanupCanvasBatchNode;
    return index;
}

CanvasBatchIntermediateRenderer*
AddCanvasIntermediateRenderer(AssetUserList* canvasUsers, SharedGfxBuffer* vertexBuffer, VertexDeclaration* declaration,
                              uint32_t vertexStride, SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix,
                              uint16_t sortTieBreak, const AABB& localBounds, int materialInstanceID, int layer,
                              int castShadows, bool receiveShadows, Camera* camera)
{
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create();
    if (renderer == nullptr)
        return nullptr;
    // As with meshes, this comes before the add so that the list copies the final layer and
    // bounds. Sub-batches can follow later because the list stores none of them.
    renderer->Initialize(canvasUsers, vertexBuffer, declaration, vertexStride, indexBuffer, matrix, sortTieBreak,
                         localBounds, materialInstanceID, layer, castShadows, receiveShadows);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}

namespace
{
// Runs from start-up registration and from a lookup that finds its slot empty. Either may come
// first, and both pools are made whichever one was asked for.
void CreateIntermediateRendererPools(void*)
{
    AutoLock lock(PoolCreationMutex());
    // Checked again under the mutex, since another thread may have made the pool while this one
    // waited. The block size is exactly that of the one class, so a larger derived class could not
    // be placed in it.
    if (s_MeshPool.load() == nullptr)
        s_MeshPool.store(TAVLO_NEW(IntermediateRendererPool, kMemPoolAlloc)("MeshIntermediateRenderer",
                                                                            sizeof(MeshIntermediateRenderer)),
                         std::memory_order_release);
    if (s_CanvasBatchPool.load() == nullptr)
        s_CanvasBatchPool.store(TAVLO_NEW(IntermediateRendererPool, kMemPoolAlloc)(
                                    "CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer)),
                                std::memory_order_release);
}
} // namespace
