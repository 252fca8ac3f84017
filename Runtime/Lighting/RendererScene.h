#pragma once
// The scene of renderers: one node per registered renderer (layer, LOD fields, flags) beside a
// bounding-box array indexed by the same handle, and the list of handles whose bounds changed. While
// rendering is under way renderers may not be added, and removals wait until it ends. The per-frame
// notices and the frame's intermediate renderers are not kept yet. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class BaseRenderer;

struct SceneNode
{
    enum : uint8_t
    {
        kNeedsWillRenderObject = 1 << 0,
        kQueuedForBoundsUpdate = 1 << 1,
        kPendingRemoval = 1 << 2
    };

    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    uint16_t lodIndexArray = 0;
    uint16_t lodGroupIndex = 0; // 0: no group, passes the LOD test
    uint32_t lodMask = 0;
    uint8_t flags = 0;
};

class RendererScene
{
public:
    // Tells renderers that became invisible since the last frame.
    static void NotifyInvisible();
    // Drops the intermediate renderers of the frame.
    static void ClearIntermediateRenderers();
    // Stores the renderers' matrices of the frame for the next one's motion vectors.
    static void UpdatePreviousFrameMatrices();

    // The new node's handle (with the renderer's world bounds and layer; its matrix becomes the
    // previous one), or -1 while rendering prevents adding (logged).
    int AddRenderer(BaseRenderer* renderer);
    // Moves the last node into handle's place and tells that renderer; while rendering, the removal
    // waits (the node is marked). An out-of-range handle is logged.
    void RemoveRenderer(int handle);

    // Around rendering: nested; removals queued meanwhile run when the last scope ends.
    void BeginPreventAddRemoveRenderer() { ++m_PreventAddRemove; }
    void EndPreventAddRemoveRenderer();
    bool IsPreventAddRemoveRenderer() const { return m_PreventAddRemove != 0; }

    int GetRendererCount() const { return int(m_Nodes.size()); }
    SceneNode& GetNode(int handle) { return m_Nodes[size_t(handle)]; }
    const SceneNode& GetNode(int handle) const { return m_Nodes[size_t(handle)]; }
    AABB& GetBounds(int handle) { return m_Bounds[size_t(handle)]; }
    const AABB* GetBoundingBoxes() const { return m_Bounds.data(); }

    // Lists the handle once until RecalculateDirtyBounds refreshes it; capacity doubles from 1.
    void SetDirtyBounds(int handle);
    const dynamic_array<uint32_t>& GetDirtyBounds() const { return m_DirtyBounds; }
    // Refreshes the bounds of every listed handle and empties the list.
    void RecalculateDirtyBounds();

    // Around each on-screen camera's render: adding renderers is refused during it and the removals
    // asked for meanwhile apply after it. Counted, for the frame's checks.
    static void BeginCameraRender();
    static void EndCameraRender();
    static int GetCameraRenderCount();

private:
    void RemoveNow(int handle);

    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint32_t> m_DirtyBounds;
    dynamic_array<uint32_t> m_PendingRemovals;
    int m_PreventAddRemove = 0;
};

RendererScene& GetRendererScene();
