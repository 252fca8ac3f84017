#pragma once
// Renderers that live for one frame without a component: a mesh a script draws, for instance. They
// carry the same render-facing state as component renderers, so culling and the render loops treat
// them alike. A list owns them: the global list is drawn by every camera that sees its renderers and
// emptied once a frame; a camera's list only by that camera, emptied after it rendered. Main thread.
#include <cstdint>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/IntermediateRenderers.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/AssetUser.h"

class Camera;
class Mesh;
class MemoryPool;
class ShaderPropertySheet;
class SharedGfxBuffer;
class SharedShaderPropertySheet;
class VertexDeclaration;

// A block pool any thread may allocate from and return to; the mesh and canvas-batch renderers each
// come from one. Made at runtime initialisation (or on first use before it) and released at clean-up.
class IntermediateRendererPool
{
public:
    IntermediateRendererPool(const char* name, size_t blockSize);
    ~IntermediateRendererPool();
    IntermediateRendererPool(const IntermediateRendererPool&) = delete;
    IntermediateRendererPool& operator=(const IntermediateRendererPool&) = delete;

    void* Allocate();
    void Deallocate(void* block);
    // Blocks handed out and not returned.
    size_t GetLiveCount() const;
    const char* GetName() const { return m_Name; }

private:
    const char* m_Name;
    MemoryPool* m_Pool;
    size_t m_LiveCount = 0;
    mutable Mutex m_Mutex;
};

IntermediateRendererPool& GetMeshIntermediateRendererPool();
IntermediateRendererPool& GetCanvasBatchIntermediateRendererPool();

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}
    ~IntermediateRenderer() override;

    // Destroys the renderer and returns its memory to where it came from: the heap for kinds made
    // with TAVLO_NEW (this default), their pool for pooled kinds.
    virtual void Destroy();

    // The transform and bounds are final from here: a layer above 31 becomes 0, the motion-vector
    // mode is 0 and the renderer counts as visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID, int layer,
                    int castShadows, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return m_Material; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << (uint32_t(m_Layer) & 31u); }
    // The instance identifier of the transform whose position picks the probes; 0 for the renderer's own.
    int GetProbeAnchorInstanceID() const override { return m_ProbeAnchorInstanceID; }
    void SetProbeAnchorInstanceID(int instanceID) { m_ProbeAnchorInstanceID = instanceID; }

    // The values the renderer is drawn with over its material's are its custom properties (the
    // base's GetCustomProperties): a counted sheet each render node takes a reference to. Beside them
    // the renderer may keep a sheet of its own, which it writes copy-on-write: a sheet that nodes or
    // the custom properties still hold is copied before it is written, so a node keeps drawing the
    // values it was made with. Main thread.

    // Makes sheet (or null) the custom properties, holding one reference to it.
    void AssignExternalCustomProperties(SharedShaderPropertySheet* sheet);
    // Copies source into the own sheet (not when their contents hash alike) and makes the own sheet
    // the custom properties.
    void CopyCustomPropertiesFrom(ShaderPropertySheet& source);
    // The own sheet, held by nothing else: made when there is none, copied when it is shared. The
    // custom properties stay as they are until assigned.
    SharedShaderPropertySheet* GetWritableSharedProperties();
    // The own sheet becomes one held by nothing else (copied when it is shared).
    void UnshareProperties();
    const SharedShaderPropertySheet* GetOwnProperties() const { return m_OwnProperties; }

protected:
    // The node of a renderer drawing the mesh as a mesh renderer does (its pending data uploaded
    // first, sub-meshes from firstSubMesh on, drawn alone or batched with like nodes); -1 when the
    // node or its data cannot be had.
    static int AddMeshRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source, Mesh& mesh,
                                 int firstSubMesh);

private:
    int m_Material = 0;
    int m_Layer = 0;
    int m_ProbeAnchorInstanceID = 0;
    SharedShaderPropertySheet* m_OwnProperties = nullptr; // one reference held
};

class MeshIntermediateRenderer : public IntermediateRenderer, public AssetUser
{
public:
    ~MeshIntermediateRenderer() override { Unlink(); }
    // Made from the mesh renderers' pool; Destroy returns it there.
    static MeshIntermediateRenderer* Create();
    void Destroy() override;
    // With a mesh, a sub-mesh index outside its sub-meshes becomes 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, int materialInstanceID, int layer,
                    int castShadows, bool receiveShadows, int subMeshIndex);
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    // No node once the mesh is gone.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    Mesh* GetMesh() const;

    // The mesh goes: the renderer draws nothing from here.
    void OnAssetDeleted() override { m_MeshInstanceID = 0; }
    void OnBoundsChanged() override {}

private:
    // Held by identifier and told when the mesh goes, so that a mesh destroyed before the render is
    // seen as gone.
    MeshIntermediateRenderer() = default;

    int m_MeshInstanceID = 0;
    int m_SubMeshIndex = 0;
};

// A batch of UI canvas geometry: ranges of one vertex and index buffer pair, each drawn with its own
// property sheet, in the order they were added. A user of its canvas's list of intermediate users
// (the canvas owns that list): a canvas deleted first leaves a renderer that draws nothing.
class CanvasBatchIntermediateRenderer : public IntermediateRenderer, public AssetUser
{
public:
    struct SubBatch
    {
        DrawBuffersRange range;
        SharedShaderPropertySheet* properties = nullptr; // one reference held, or null
    };
    // A node's data: its own references on the buffers and sheets, released by the node's clean-up.
    struct RenderData
    {
        SharedGfxBuffer* vertexBuffer;
        SharedGfxBuffer* indexBuffer;
        uint32_t vertexStride;
        VertexDeclaration* vertexDeclaration;
        uint32_t subBatchCount;
        SubBatch* subBatches;
    };

    ~CanvasBatchIntermediateRenderer() override;
    // Made from the canvas batch renderers' pool; Destroy returns it there.
    static CanvasBatchIntermediateRenderer* Create();
    void Destroy() override;

    // Joins the canvas's users (when given) and takes one reference on each buffer given.
    void Initialize(AssetUserList* canvasUsers, SharedGfxBuffer* vertexBuffer, VertexDeclaration* declaration,
                    uint32_t vertexStride, SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix,
                    uint16_t sortTieBreak, const AABB& localBounds, int materialInstanceID, int layer, int castShadows,
                    bool receiveShadows);
    // Takes one reference on the sheet (when given).
    void AddSubBatch(const DrawBuffersRange& range, SharedShaderPropertySheet* properties);
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }
    // The canvas's sorting order in the low 16 bits and its sorting layer's value in the high 16,
    // both offset by 32768.
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }
    // No node without sub-batches.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // The canvas goes: the sub-batches and buffers are let go, and the renderer draws nothing.
    void OnAssetDeleted() override;
    void OnBoundsChanged() override {}

private:
    CanvasBatchIntermediateRenderer() = default;
    void CleanupSubBatchProperties();

    SharedGfxBuffer* m_VertexBuffer = nullptr;
    SharedGfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    uint16_t m_SortTieBreak = 0;
    dynamic_array<SubBatch> m_SubBatches = dynamic_array<SubBatch>(kMemRenderer);
};

// The list drawn by every camera, the renderer scene's own; emptied once a frame.
IntermediateRenderers& GetGlobalIntermediateRenderers();
// Local bounds from the mesh (all zero without one); to the camera's list, or the global one for null.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int materialInstanceID,
                                                      int layer, int castShadows, bool receiveShadows, int subMeshIndex,
                                                      Camera* camera);
void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera);
// To the camera's list, or the global one for null; the sub-batches are added afterwards.
CanvasBatchIntermediateRenderer*
AddCanvasIntermediateRenderer(AssetUserList* canvasUsers, SharedGfxBuffer* vertexBuffer, VertexDeclaration* declaration,
                              uint32_t vertexStride, SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix,
                              uint16_t sortTieBreak, const AABB& localBounds, int materialInstanceID, int layer,
                              int castShadows, bool receiveShadows, Camera* camera);
