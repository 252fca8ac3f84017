#pragma once
// UI::Canvas: the component that turns a subtree of rect transforms into one user-interface surface,
// drawn over a display (overlay), in front of one camera, or as a plane in the world. Canvases nest:
// a nested canvas takes its render mode, scale factor and camera from its root, and its sorting from
// the nearest canvas up the chain that overrides sorting. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"
#include "Runtime/Meshes/AssetUser.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/UI/UIBatching.h"

class Camera;
class Material;
class SharedGfxBuffer;
class Transform;
class VertexDeclaration;

namespace UI
{
class Canvas;
class CanvasRenderer;
class RectTransform;
struct CanvasGeometryJobData;

// The canvas elements' material when they name none: "UI/Default", made once.
Material* GetDefaultUIMaterial();
// The same for elements whose alpha comes from a second texture: "UI/DefaultETC1".
Material* GetETC1SupportedCanvasMaterial();

// Hit tests of screen points against a rect transform's rectangle: with a camera, the point's ray
// against the rectangle's two triangles in the world; without one, the point against its world x
// and y (an overlay canvas's world is in pixels).
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
// 0 inside the quadrilateral (by the crossing-number rule), else the distance to its nearest edge.
float DistanceToRectangle(const Vector2f (&corners)[4], const Vector2f& point);
float DistancePointToLineSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b);
// A point of an element snapped to the pixel grid of its pixel-perfect canvas (the outermost of the
// pixel-perfect chain), in the element's own space; unchanged in world space, at scale factor 0,
// or when the canvas is not pixel perfect.
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas);
// The rect transform's rectangle with its four edge midpoints snapped so; unchanged when the
// conditions fail, all zero without a rect transform.
Rectf PixelAdjustRect(RectTransform* rect, const Canvas* canvas);

class Canvas : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Canvas, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum RenderMode : int32_t
    {
        kScreenSpaceOverlay = 0,
        kScreenSpaceCamera = 1,
        kWorldSpace = 2
    };

    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;
    void MainThreadCleanup() override;

    // The parent-changed handler.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registered canvases find their enclosing canvas; unregistered ones have none.
    void AddToManager() override;
    void RemoveFromManager() override;
    // A registered canvas looks for its enclosing canvas again (its transform's parent changed).
    void SyncTransformParent();

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    // This canvas, or the nearest one up the chain that overrides sorting, or the root.
    const Canvas& GetOrderOverrideCanvas() const;

    // The root's mode, with camera mode taken as overlay while the root's camera is missing or gone.
    RenderMode GetRenderMode() const;
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    Camera* GetCamera() const;
    // The camera's pixel rectangle for a camera canvas (a nested one asks its parent); the whole
    // target display otherwise.
    Rectf GetPixelRect() const;
    int GetCameraInstanceID() const { return m_Camera.GetInstanceID(); }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetPixelPerfect() const;
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int GetSortingLayerID() const { return GetOrderOverrideCanvas().m_SortingLayerID; }
    int GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int GetSortingOrder() const { return GetOrderOverrideCanvas().m_SortingOrder; }
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    // The name of this canvas's own stored layer (not the one it sorts by).
    core::string GetSortingLayerName() const;
    void SetSortingLayerName(const core::string& name);
    int GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    // The root's stored bucket size, 0.1 when it is 0.
    float GetSortingBucketNormalizedSize() const;
    float GetStoredSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    // max(size delta) times the bucket size, truncated, at least 1; 120 without a rect transform.
    int CalculateMinBucketSize() const;

    void SetRenderMode(int32_t mode);
    void SetCamera(int cameraInstanceID);
    void SetPlaneDistance(float distance);
    void SetScaleFactor(float factor);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int id);
    void SetSortingOrder(int order);
    void SetTargetDisplay(int index);
    void SetSortingBucketNormalizedSize(float value);

    // ---- the frame's work

    void MarkDirty(uint32_t flags) { m_CanvasData.dirtyFlags |= uint16_t(flags); }
    uint32_t GetDirtyFlags() const { return m_CanvasData.dirtyFlags; }
    // The elements' instructions and handles as they last synced.
    const CanvasData& GetCanvasData() const { return m_CanvasData; }
    // This canvas and every canvas nested in it.
    void MarkOrderDirtyRecursive();
    // The product of the enabled canvas groups' alphas from this canvas up (through its parent
    // canvases), stopping at a group that ignores its parents.
    float CalculateCanvasAlpha() const;
    // Sizes a screen-space root's rect transform to its display (or camera) and places it; the flag
    // also aligns a camera canvas with its camera.
    void UpdateCanvasRectTransform(bool alignWithCamera);
    void AlignCanvasRectTransformWithCamera();
    // Brings the elements' instructions, the batches and the buffers up to date (this canvas, then
    // its nested ones); a canvas nothing changed in does nothing. Layout first when asked.
    void UpdateBatches(bool updateLayout);
    // Draws an overlay canvas (and those nested in it) with the device.
    void RenderOverlays();
    // Hands a camera or world canvas to the camera as one-frame renderers, one per batch, counted
    // by counter. Only for a live, enabled camera unless forced.
    void EmitWorldGeometry(Camera* camera, uint16_t& counter, bool force);
    // The overlay projection: the display in pixels, times the root's local-to-world matrix.
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);

    // The latest rebuild's batches, once its jobs are done.
    const Batches& GetBatches()
    {
        CompleteBatching();
        return m_Batches;
    }
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    // Vertices and indices the latest rebuild wrote.
    uint32_t GetWrittenVertexCount()
    {
        CompleteBatching();
        return m_WrittenVertices;
    }
    // The latest rebuild's geometry instructions (count of them), in the order its batches draw.
    const TransformGeometryInstruction* GetGeometryInstructions(uint32_t& count)
    {
        CompleteBatching();
        count = m_RenderableCount;
        return m_Geometry.data();
    }
    // The blocks the latest rebuild expanded its draws in.
    int GetExpansionBlockCount() const { return m_BlockCount; }
    // Rebuilds of this canvas's batches so far.
    uint32_t GetBatchRebuildCount() const { return m_BatchRebuildCount; }

    // Lets the device buffers, the pending geometry job and the camera renderers made from them go;
    // the next update rebuilds them.
    void UnloadFromGfxDevice();
    // A renderer that goes, or leaves this canvas, is let go of here.
    void DetachRenderer(CanvasRenderer* renderer);

protected:
    void ThreadedCleanup() {}

private:
    friend class CanvasRenderer;
    void JoinDrawList();
    void LeaveDrawList();
    void ReleaseChildCanvases();
    void UpdateBatchOrder();
    // Numbers the renderers' draws of the tree sorting with this canvas in draw order.
    void UpdateEventIndexes();
    void UpdateEventIndexesRecursive(int& counter);
    // Attaches renderers below the transform to this canvas, and places nested canvases.
    void AddRenderersToCanvas(Transform& transform);
    // Fills the instructions from the elements and starts the batching job.
    void RebuildBatches(float alpha);
    // Sorting and batching, on a job worker.
    static void BatchJob(void* canvas);
    // Expands the draws of one block into their entries, the drawn ones first.
    static void ExpandBlockJob(void* canvas, unsigned block);
    void WaitOnBatchJob();
    // Waits for the batching job and hands the geometry it asks for to the device's geometry job.
    void CompleteBatching();
    // The device finishes the geometry job that fills the buffers before anything draws from them.
    void WaitOnGeometryJob();
    void ReleaseHeldMeshData();
    void ClearRenderers();
    void DrawRawMesh(const Batch& batch);
    void DrawIntermediateRenderer(const Batch& batch, const Matrix4x4f& matrix, int layer, Camera* camera,
                                  uint16_t depth);

    // In draw order: the attached renderers' instructions, place-holders where nested canvases
    // draw, and those of renderers that left (without mesh data) until the next order rebuild.
    CanvasData m_CanvasData;
    // Per instruction, a bit for each material slot whose material was loaded at the last rebuild.
    dynamic_array<uint8_t> m_MaterialLoaded;
    dynamic_array<Canvas*> m_NestedCanvases;
    int m_NestedDepth = -1;
    Matrix4x4f m_ProjectionMatrix;
    bool m_ProjectionMatrixIsAuto = true;

    Batches m_Batches;
    // The draws expanded per material slot: each block from its first slot on, then compacted to
    // the drawn entries (and nested canvases' places) at the front.
    dynamic_array<RenderableUIInstruction> m_Instructions;
    BlockRange m_BlockRanges[kMaximumBlockRangeCount];
    uint32_t m_BlockOutput[kMaximumBlockRangeCount] = {};
    uint32_t m_BlockKept[kMaximumBlockRangeCount] = {};
    int m_BlockCount = 0;
    bool m_JobCullEmpty = false;
    uint32_t m_RenderableCount = 0;
    dynamic_array<uint32_t> m_SortOrder; // instruction positions in draw order
    dynamic_array<TransformGeometryInstruction> m_Geometry;
    // One reference per mesh data the geometry job may read, let go once its fence is put.
    dynamic_array<SharedMeshData*> m_HeldMeshData;
    SharedGfxBuffer* m_VertexBuffer = nullptr;
    SharedGfxBuffer* m_IndexBuffer = nullptr;
    CanvasGeometryJobData* m_GeometryJob = nullptr;
    // Guards the instructions, the sorted and geometry arrays and the batches while batching runs.
    JobFence m_BatchFence;
    int m_JobCellSize = 1;
    float m_JobAlpha = 1.0F;
    bool m_JobLinear = false;
    bool m_BatchingPending = false;
    bool m_BatchingSucceeded = false;
    UniqueSmallID m_GeometryJobFence = 0;
    uint32_t m_WrittenVertices = 0;
    uint32_t m_WrittenIndices = 0;
    uint32_t m_BatchRebuildCount = 0;
    // Camera renderers made from this canvas's buffers, told when it goes.
    AssetUserList m_IntermediateUsers;

    // "OnRectTransformDimensionsChange" to this canvas's transform and everything below it.
    void BroadcastDimensionsChange();
    bool SortsWithParent() const { return m_ParentCanvas != nullptr && !m_OverrideSorting; }

    Canvas* m_ParentCanvas = nullptr;
    float m_ScaleFactor = 1.0F;
    float m_ReferencePixelsPerUnit = 100.0F;

    int32_t m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100.0F;
    bool m_PixelPerfect = false;
    // Stored only: nothing in the player reads it.
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0.0F;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    int16_t m_CachedSortingLayerValue = 0;
};
} // namespace UI
