#pragma once
// The scene of renderers: one node per registered renderer (layer, LOD fields, flags) beside a
// bounding-box array and a visibility byte indexed by the same handle, and the list of handles
// whose bounds changed. While rendering is under way renderers may not be added, and removals wait
// until it ends. Each cull's visible lists come back through the after-culling callback and turn
// into became-visible notices; NotifyInvisible, once a frame, sends the became-invisible ones.
//
// With baked occlusion data (InitializeUmbra) node i stands for baked object i for every object of
// the tome (a placeholder without renderer where its renderer is gone) and the dynamic nodes follow;
// without, every node is dynamic (the static count is 0). Culls find the static nodes in their
// static list and the others in their dynamic list. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Cameras/IntermediateRenderers.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Lighting/SceneNode.h"

class BaseRenderer;
class OcclusionCullingSettings;
namespace Umbra
{
class Tome;
}
struct CullingOutput;
struct RendererCullData;

class RendererScene
{
public:
    // Visibility byte bits: seen by a camera in this frame, seen in the previous one, told that it
    // became visible in this frame.
    enum : uint8_t
    {
        kVisibleThisFrame = 1 << 0,
        kVisibleLastFrame = 1 << 1,
        kBecameVisibleSent = 1 << 2
    };

    // Registers the after-culling callback that feeds UpdateVisibility; the destructor removes it.
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Tells renderers that became invisible since the last frame.
    static void NotifyInvisible();
    // Drops the scene's intermediate renderers (those of the frame that every camera draws).
    static void ClearIntermediateRenderers();
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    const IntermediateRenderers& GetIntermediateRenderers() const { return m_IntermediateRenderers; }
    int GetIntermediateObjectCount() const { return int(m_IntermediateRenderers.GetRendererCount()); }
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
    // The renderers whose removal waits for the guard to come down.
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

    // Marks the nodes of a cull's visible scene lists as seen in this frame and tells each renderer
    // seen for the first time this frame (any camera) that it became visible, while adds and
    // removals are held off. Lists of a cull over other arrays than the scene's are ignored.
    void UpdateVisibility(const CullingOutput& output, const RendererCullData& cullData);
    uint8_t GetVisibility(int handle) const { return m_Visibility[size_t(handle)]; }

    // Rebuilds the static part from the current scene's occlusion settings and the settings of every
    // loaded scene (those baked into the same data add their static renderers): node i becomes
    // baked object i, a placeholder where its renderer is not live. Stored counts are not trusted:
    // renderers listed past the data's table are left out (logged once, naming the settings) and a
    // baked object whose identifier lies outside the table gets a placeholder. Without settings,
    // data, tome or occlusion module the static part stays empty. Not while removals wait.
    void InitializeUmbra(const OcclusionCullingSettings* current, const OcclusionCullingSettings* const* loadedScenes,
                         size_t sceneCount);
    // Forgets the tome and its gate states and drops the placeholders: every node is dynamic again.
    void CleanupUmbra();
    // CleanupUmbra, then the next BeginCameraRender rebuilds the static part from the active scene's
    // occlusion settings and every loaded scene's: a scene load or unload takes effect at the next
    // camera render.
    void CleanupPVSAndRequestRebuild();
    bool IsRebuildRequested() const { return m_RebuildRequested; }
    // Opens or closes a portal's gate in the tome in use (nothing without one or its module).
    void SetOcclusionPortalEnabled(unsigned portalIndex, bool enabled);
    // The occlusion module's portal set-up bound this portal to a gate of the tome in use; the
    // static part's teardown unbinds it, so that a portal the next set-up does not bind toggles no
    // other portal's gate.
    void NoteBoundPortal(int portalInstanceID) { m_BoundPortals.push_back(portalInstanceID); }
    const Umbra::Tome* GetUmbraTome() const { return m_Tome; }
    uint8_t* GetUmbraGateStates() const { return m_GateStates; }
    // The fence of a cull's occlusion query, whose jobs read the tome until it completes: the
    // static part's teardown (a script may unload occlusion data while the query runs) waits for
    // every registered fence first. Main thread.
    void RegisterOcclusionQuery(JobGroupID* fence);
    void UnregisterOcclusionQuery(JobGroupID* fence);

    // Baked occlusion objects come first; there are none without occlusion data.
    int GetStaticObjectCount() const { return m_StaticCount; }
    const SceneNode* GetStaticSceneNodes() const { return m_StaticCount > 0 ? m_Nodes.data() : nullptr; }
    const AABB* GetStaticBoundingBoxes() const { return m_StaticCount > 0 ? m_Bounds.data() : nullptr; }
    int GetDynamicObjectCount() const { return GetRendererCount() - GetStaticObjectCount(); }
    const SceneNode* GetDynamicSceneNodes() const
    {
        return GetDynamicObjectCount() > 0 ? m_Nodes.data() + GetStaticObjectCount() : nullptr;
    }
    const AABB* GetDynamicBoundingBoxes() const
    {
        return GetDynamicObjectCount() > 0 ? m_Bounds.data() + GetStaticObjectCount() : nullptr;
    }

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
    int AddPlaceholder(int occlusionObjectIndex);
    void SwapNodes(int a, int b);

    // The renderers of the frame that every camera draws (each cull's scene-intermediate list).
    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<uint32_t> m_DirtyBounds;
    dynamic_array<uint32_t> m_PendingRemovals;
    int m_PreventAddRemove = 0;
    const Umbra::Tome* m_Tome = nullptr;
    uint8_t* m_GateStates = nullptr; // Culling label
    dynamic_array<int> m_BoundPortals = dynamic_array<int>(kMemCulling);
    dynamic_array<JobGroupID*> m_OcclusionQueries = dynamic_array<JobGroupID*>(kMemCulling);
    int m_StaticCount = 0;
    bool m_RebuildRequested = false;
};

RendererScene& GetRendererScene();
