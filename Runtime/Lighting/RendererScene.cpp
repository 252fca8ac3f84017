/*
 * Keeps renderers in parallel arrays of nodes, boxes and visibility bytes where the index is the
 * handle, so a step that moves a node moves all three entries and tells the renderer its new
 * handle. BeginCameraRender first runs a requested occlusion rebuild, then raises a guard; cull
 * results arrive through a callback and set visibility bits; EndCameraRender lowers the guard, and
 * removals queued meanwhile run once no scope is left open. NotifyInvisible belongs between the
 * cameras of one frame and those of the next, since it rolls the bits over. Code that reorders
 * nodes must also keep the dirty-bounds list and the waiting removals valid, as both store
 * handles.
 */
#include "Runtime/Lighting/RendererScene.h"

#include "Runtime/Core/Jobs/JobSystem.h"

#include <algorithm>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Renderers/Renderer.h"

// Built on the first call, which is also when the culling callback gets registered.
RendererScene& GetRendererScene()
{
    static RendererScene s_Scene;
    return s_Scene;
}

namespace
{
void SceneAfterCullingOutputReady(const CullingOutput* output, const RendererCullData* cullData)
{
    GetRendererScene().UpdateVisibility(*output, *cullData);
}

// A renderer that is an object is looked up again by identifier: a notice sent before may have
// destroyed it.
struct NoticeTarget
{
    int instanceID;
    BaseRenderer* renderer;

    BaseRenderer* Resolve() const
    {
        // Identifier 0 means there is no object to look up, so the stored pointer is used as it
        // stands. Otherwise the lookup gives null once the object is gone, and the caller skips
        // it.
        if (instanceID == 0)
            return renderer;
        return dynamic_cast<Renderer*>(Object::IDToPointer(instanceID));
    }
};
} // namespace

RendererScene::RendererScene()
{
    GlobalCallbacks::Get().afterCullingOutputReady.Register(&SceneAfterCullingOutputReady);
}

RendererScene::~RendererScene()
{
    GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&SceneAfterCullingOutputReady);
}

// Only a byte of exactly 1 earns a notice. A renderer new to view goes 0 to 1, then 5 once told; a
// second camera in the same frame leaves it at 5, so it isn't told twice. One also seen in the
// previous frame goes from 2 to 3 and hears nothing.
void RendererScene::UpdateVisibility(const CullingOutput& output, const RendererCullData& cullData)
{
    const int staticCount = GetStaticObjectCount();
    // Indices in a cull's list count from the start of that list's own nodes, so each list carries
    // the handle its first node has. With 100 static nodes, dynamic index 5 is handle 105.
    const struct
    {
        int list;
        int first, count;
        const SceneNode* nodes;
    } kSceneLists[] = {
        {kStaticSceneRenderers, 0, staticCount, staticCount > 0 ? m_Nodes.data() : nullptr},
        {kDynamicSceneRenderers, staticCount, GetDynamicObjectCount(), GetDynamicSceneNodes()},
    };
    for (const auto& scene : kSceneLists)
    {
        const RendererCullGroup& group = cullData.groups[scene.list];
        // The node pointer identifies which arrays were culled. The count is tested first because
        // an empty list has a null pointer here, which would match a group that has none either.
        if (scene.count == 0 || group.sceneNodes != scene.nodes)
            continue;
        for (int index : output.visible[scene.list])
            if (index >= 0 && index < scene.count)
                m_Visibility[size_t(scene.first + index)] |= kVisibleThisFrame;
    }
    // A notice may disable or destroy renderers. With the guard up their removal is queued and
    // adding is refused, so the arrays neither shrink nor move under the loop.
    BeginPreventAddRemoveRenderer();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // A renderer destroyed by an earlier notice waits for removal here with a freed pointer.
        if (m_Visibility[i] != kVisibleThisFrame || (m_Nodes[i].flags & SceneNode::kPendingRemoval) != 0 ||
            m_Nodes[i].renderer == nullptr)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        m_Nodes[i].renderer->RendererBecameVisible();
    }
    EndPreventAddRemoveRenderer();
}

// Works on the byte left by the frame's culls. Exactly 2 means seen last frame but not in this
// one: the renderer is told and the byte becomes 0. A 5 or 3 becomes 2, which drops the sent bit
// and makes this frame the previous one.
void RendererScene::NotifyInvisible()
{
    RendererScene& scene = GetRendererScene();
    // Collected first: a notice may destroy or disable renderers, which moves nodes.
    dynamic_array<NoticeTarget> targets(kMemTempAlloc);
    for (size_t i = 0; i < scene.m_Nodes.size(); ++i)
    {
        uint8_t& visibility = scene.m_Visibility[i];
        const SceneNode& node = scene.m_Nodes[i];
        if (visibility == kVisibleLastFrame && node.renderer != nullptr &&
            (node.flags & SceneNode::kPendingRemoval) == 0)
            targets.push_back({node.renderer->GetRendererInstanceID(), node.renderer});
        visibility = (visibility & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
    }
    for (const NoticeTarget& target : targets)
        // One that left the scene meanwhile was told on its way out.
        if (BaseRenderer* renderer = target.Resolve(); renderer != nullptr && renderer->IsVisibleInScene())
            renderer->RendererBecameInvisible();
}

void RendererScene::ClearIntermediateRenderers()
{
    GetRendererScene().m_IntermediateRenderers.Clear(0);
}

void RendererScene::UpdatePreviousFrameMatrices()
{
    RendererScene& scene = GetRendererScene();
    for (int handle = 0; handle < scene.GetRendererCount(); ++handle)
        if (BaseRenderer* renderer = scene.GetNode(handle).renderer)
            renderer->UpdatePreviousFrameData();
}

int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    // Appending may reallocate the arrays, and culls work on raw pointers into them
    // (GetDynamicSceneNodes and its siblings), so an add is refused outright instead of being
    // queued like a removal. The caller gets -1 and has to add the renderer again later.
    if (m_PreventAddRemove != 0)
    {
        const Renderer* component = dynamic_cast<const Renderer*>(renderer);
        const GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        ErrorStringObject(Format("Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' "
                                 "will not be added.",
                                 go != nullptr ? go->GetName() : "<null>")
                              .c_str(),
                          renderer != nullptr ? renderer->GetRendererInstanceID() : 0);
        return -1;
    }
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    const AABB bounds = renderer->GetWorldAABB();
    // Gives the renderer a previous matrix equal to its current one, so its first frame in the
    // scene shows no motion left from earlier.
    renderer->UpdatePreviousFrameData();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return int(m_Nodes.size()) - 1;
}

void RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return;
    }
    if (m_PreventAddRemove != 0)
    {
        SceneNode& node = m_Nodes[size_t(handle)];
        // The mark keeps a handle from being queued twice. A second RemoveNow on it would take out
        // whichever node had moved into its place.
        if ((node.flags & SceneNode::kPendingRemoval) == 0)
        {
            node.flags |= SceneNode::kPendingRemoval;
            // Until the guard comes down the node stays in the arrays, possibly with a pointer to
            // a destroyed renderer, so loops that call renderers under the guard have to test the
            // mark first.
            m_PendingRemovals.push_back(uint32_t(handle));
        }
        return;
    }
    RemoveNow(handle);
}

// Needs a valid handle and no guard. Static nodes are emptied in place, because node i must keep
// standing for baked object i; a dynamic node is overwritten by the last one. With 2 static nodes
// of 6, removing handle 3 moves node 5 to 3 and leaves 5 nodes.
void RendererScene::RemoveNow(int handle)
{
    // A baked object's node stays where it is, without its renderer.
    if (handle < m_StaticCount)
    {
        SceneNode& node = m_Nodes[size_t(handle)];
        // The handle has to leave the dirty list before the renderer is cleared, as
        // RecalculateDirtyBounds calls the renderer of each listed node that isn't marked for
        // removal.
        if (node.flags & SceneNode::kQueuedForBoundsUpdate)
            m_DirtyBounds.erase(std::remove(m_DirtyBounds.begin(), m_DirtyBounds.end(), uint32_t(handle)),
                                m_DirtyBounds.end());
        node.renderer = nullptr;
        node.flags &= uint8_t(~(SceneNode::kQueuedForBoundsUpdate | SceneNode::kPendingRemoval));
        m_Visibility[size_t(handle)] = 0;
        return;
    }
    const size_t last = m_Nodes.size() - 1;
    // A listed handle leaves the dirty list with its node; the moved node keeps its place in it.
    if (m_Nodes[size_t(handle)].flags & SceneNode::kQueuedForBoundsUpdate)
        m_DirtyBounds.erase(std::remove(m_DirtyBounds.begin(), m_DirtyBounds.end(), uint32_t(handle)),
                            m_DirtyBounds.end());
    if (size_t(handle) != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        // The moved node brings its queued flag along, so its list entry must follow: with 6 nodes
        // and a dirty list of {5}, removing handle 2 turns the list into {2}.
        for (uint32_t& dirty : m_DirtyBounds)
            if (dirty == last)
                dirty = uint32_t(handle);
        // A placeholder moves like any node; it has no renderer to tell.
        if (BaseRenderer* moved = m_Nodes[size_t(handle)].renderer)
            moved->NotifySceneHandleChange(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::EndPreventAddRemoveRenderer()
{
    // An end without a matching begin does nothing, and inner scopes only count down.
    if (m_PreventAddRemove == 0 || --m_PreventAddRemove != 0)
        return;
    // Highest first, so that moving the last node never moves one that still waits.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end(), [](uint32_t a, uint32_t b) { return a > b; });
    // With 6 nodes and removals 2 and 5 waiting, 5 is popped first and then node 4 moves into 2.
    // In the other order node 5 would move to 2, and handle 5 would no longer exist.
    for (uint32_t handle : m_PendingRemovals)
        RemoveNow(int(handle));
    m_PendingRemovals.clear();
}

void RendererScene::SetDirtyBounds(int handle)
{
    SceneNode& node = m_Nodes[size_t(handle)];
    if (node.flags & SceneNode::kQueuedForBoundsUpdate)
        return;
    if (m_DirtyBounds.size() == m_DirtyBounds.capacity())
        m_DirtyBounds.reserve(m_DirtyBounds.capacity() == 0 ? 1 : m_DirtyBounds.capacity() * 2);
    m_DirtyBounds.push_back(uint32_t(handle));
    node.flags |= SceneNode::kQueuedForBoundsUpdate;
}

void RendererScene::RecalculateDirtyBounds()
{
    for (uint32_t handle : m_DirtyBounds)
    {
        SceneNode& node = m_Nodes[handle];
        // A node waiting for removal may have lost its renderer already.
        if (node.flags & SceneNode::kPendingRemoval)
            continue;
        m_Bounds[handle] = node.renderer->GetWorldAABB();
        node.flags &= uint8_t(~SceneNode::kQueuedForBoundsUpdate);
    }
    // A node skipped above keeps its queued flag though its handle leaves the list; RemoveNow then
    // searches the list and finds nothing to erase.
    m_DirtyBounds.clear();
}

namespace
{
int s_OpenCameraRenders = 0;
int s_CameraRenders = 0;
} // namespace

// The tome is let go at once, since its data may be about to unload, while the rebuild waits.
// Several scene loads in a row therefore cost one rebuild.
void RendererScene::CleanupPVSAndRequestRebuild()
{
    CleanupUmbra();
    m_RebuildRequested = true;
}

void RendererScene::BeginCameraRender()
{
    RendererScene& scene = GetRendererScene();
    // Before the guard goes up: the rebuild moves nodes.
    if (scene.m_RebuildRequested && scene.m_PreventAddRemove == 0)
    {
        scene.m_RebuildRequested = false;
        std::vector<const OcclusionCullingSettings*> loaded;
        GetLoadedOcclusionCullingSettings(loaded);
        scene.InitializeUmbra(GetOcclusionCullingSettingsPtr(), loaded.data(), loaded.size());
    }
    ++s_OpenCameraRenders;
    GetRendererScene().BeginPreventAddRemoveRenderer();
}

void RendererScene::EndCameraRender()
{
    // Counting open renders keeps a stray end from lowering a guard that another scope, such as
    // UpdateVisibility, still holds.
    if (s_OpenCameraRenders > 0)
    {
        --s_OpenCameraRenders;
        // A running total that isn't reset here: compare two readings to get the renders between
        // them.
        ++s_CameraRenders;
        GetRendererScene().EndPreventAddRemoveRenderer();
    }
}

int RendererScene::GetCameraRenderCount()
{
    return s_CameraRenders;
}

// Keeps a baked object's index occupied when no live renderer can take it. The empty box at the
// origin only keeps the arrays the same length.
int RendererScene::AddPlaceholder(int occlusionObjectIndex)
{
    SceneNode node;
    node.occlusionObjectIndex = occlusionObjectIndex;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    m_Visibility.push_back(0);
    return int(m_Nodes.size()) - 1;
}

// Leaves the dirty list alone, so that list must be empty; InitializeUmbra sees to it by
// refreshing bounds before it moves nodes.
void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[size_t(a)], m_Nodes[size_t(b)]);
    std::swap(m_Bounds[size_t(a)], m_Bounds[size_t(b)]);
    std::swap(m_Visibility[size_t(a)], m_Visibility[size_t(b)]);
    if (BaseRenderer* renderer = m_Nodes[size_t(a)].renderer)
        renderer->NotifySceneHandleChange(a);
    if (BaseRenderer* renderer = m_Nodes[size_t(b)].renderer)
        renderer->NotifySceneHandleChange(b);
}

void RendererScene::SetOcclusionPortalEnabled(unsigned portalIndex, bool enabled)
{
    if (IUmbra* umbra = GetIUmbra(); umbra != nullptr && m_Tome != nullptr)
        umbra->SetOcclusionPortalEnabled(m_Tome, m_GateStates, portalIndex, enabled);
}

// Stores the pointer, not the fence itself, so the fence must stay alive and in place until it is
// unregistered. Registering it again changes nothing.
void RendererScene::RegisterOcclusionQuery(JobGroupID* fence)
{
    if (std::find(m_OcclusionQueries.begin(), m_OcclusionQueries.end(), fence) == m_OcclusionQueries.end())
        m_OcclusionQueries.push_back(fence);
}

void RendererScene::UnregisterOcclusionQuery(JobGroupID* fence)
{
    m_OcclusionQueries.erase(std::remove(m_OcclusionQueries.begin(), m_OcclusionQueries.end(), fence),
                             m_OcclusionQueries.end());
}

void RendererScene::CleanupUmbra()
{
    // Query jobs read the tome, so they must finish before it is dropped and the gate states are
    // freed.
    for (JobGroupID* fence : m_OcclusionQueries)
        CompleteFenceInternal(*fence);
    m_Tome = nullptr;
    if (m_GateStates != nullptr)
        TAVLO_FREE(kMemCulling, m_GateStates);
    m_GateStates = nullptr;
    // Portals are remembered by identifier because one may have been destroyed since it was bound;
    // such a portal is passed over.
    for (int id : m_BoundPortals)
        if (OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(id)))
            portal->SetPortalIndex(-1);
    m_BoundPortals.clear();
    // Must come before the loop below: RemoveNow leaves nodes under the static count in place, so
    // with the old count a placeholder would never go and the loop would not end.
    m_StaticCount = 0;
    for (SceneNode& node : m_Nodes)
        node.occlusionObjectIndex = -1;
    // With the tome gone every node is dynamic: a placeholder leaves, the last node moving in.
    for (int i = 0; i < GetRendererCount();)
    {
        // The index stays put after a removal, because the node moved in from the end may be a
        // placeholder too.
        if (m_Nodes[size_t(i)].renderer == nullptr)
            RemoveNow(i);
        else
            ++i;
    }
}

void RendererScene::InitializeUmbra(const OcclusionCullingSettings* current,
                                    const OcclusionCullingSettings* const* loadedScenes, size_t sceneCount)
{
    // Nodes move below: a removal waiting for its handle would take the wrong one.
    if (!m_PendingRemovals.empty())
        return;
    RecalculateDirtyBounds();
    CleanupUmbra();
    IUmbra* umbra = GetIUmbra();
    const OcclusionCullingData* data = current != nullptr ? current->GetOcclusionCullingData() : nullptr;
    const Umbra::Tome* tome = data != nullptr ? data->GetUmbraTome() : nullptr;
    if (umbra == nullptr || tome == nullptr)
        return;

    // Each static renderer of the bake at its place in the combined list. The stored sizes make the
    // list's length, but only places a baked object names are ever looked at: the table stops after
    // the highest of them, so sizes that lie ask for no more than the tome holds.
    const int objectCount = std::max(umbra->GetUmbraObjectCount(tome), 0);
    // Held in 64 bits so that adding 1 to the largest int can't overflow. With user IDs 0, 3 and 7
    // and a stored count of 1000 the table gets 8 slots; with a stored count of 5 it gets 5, and
    // object 7 ends up with a placeholder. No valid ID gives an empty table.
    int64_t highestUserID = -1;
    for (int i = 0; i < objectCount; ++i)
        highestUserID = std::max<int64_t>(highestUserID, umbra->GetObjectUserID(tome, i));
    const int64_t tableSize = std::min<int64_t>(int64_t(data->GetStaticRendererCount()), highestUserID + 1);
    dynamic_array<int> table(kMemTempAlloc);
    table.resize_initialized(size_t(std::max<int64_t>(tableSize, 0)), 0);
    for (size_t s = 0; s < sceneCount; ++s)
    {
        const OcclusionCullingSettings* scene = loadedScenes[s];
        if (scene == nullptr || scene->GetOcclusionCullingDataInstanceID() != data->GetInstanceID())
            continue;
        const OcclusionScene* entry = data->GetScene(scene->GetSceneGUID());
        if (entry == nullptr)
            continue;
        const dynamic_array<PPtr<Renderer>>& renderers = scene->GetStaticRenderers();
        bool outside = false;
        for (size_t k = 0; k < renderers.size(); ++k)
        {
            // With 10 renderers in the data and a scene starting at 8, its first two land at 8 and
            // 9 and the third, at 10, is outside. A place inside the data but beyond the table is
            // skipped silently, since no baked object names it.
            const int64_t at = int64_t(entry->indexRenderers) + int64_t(k);
            if (at >= int64_t(data->GetStaticRendererCount()))
                outside = true;
            else if (at < tableSize)
                table[size_t(at)] = renderers[k].GetInstanceID();
        }
        if (outside)
            ErrorString(Format("The occlusion culling settings of scene %s list %d static renderers from %d, past the "
                               "%u renderers of their occlusion data; those outside are left out.",
                               GUIDToString(scene->GetSceneGUID()).c_str(), int(renderers.size()),
                               int(entry->indexRenderers), data->GetStaticRendererCount())
                            .c_str());
    }

    // Node i stands for baked object i: a live renderer's own node, else a placeholder.
    for (int i = 0; i < objectCount; ++i)
    {
        const int userID = umbra->GetObjectUserID(tome, i);
        Renderer* renderer = nullptr;
        if (userID >= 0 && userID < tableSize && table[size_t(userID)] != 0)
            renderer = dynamic_cast<Renderer*>(Object::IDToPointer(table[size_t(userID)]));
        const int handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // The handle is trusted only if that node really holds this renderer. The index must still
        // be -1, so when two baked objects name the same renderer the first gets it and the second
        // gets a placeholder.
        if (handle >= 0 && handle < GetRendererCount() && m_Nodes[size_t(handle)].renderer == renderer &&
            m_Nodes[size_t(handle)].occlusionObjectIndex == -1)
            m_Nodes[size_t(handle)].occlusionObjectIndex = i;
        else
            AddPlaceholder(i);
    }
    // Each swap puts one node at its final index, so the inner loop ends. It repeats because the
    // node swapped into i may itself belong elsewhere. For indices {1, -1, 0}: swapping 0 and 1
    // gives {-1, 1, 0}, then at i = 2 swapping 2 and 0 gives {0, 1, -1}, with the dynamic node
    // last.
    for (int i = 0; i < GetRendererCount(); ++i)
        for (int target = m_Nodes[size_t(i)].occlusionObjectIndex;
             target != -1 && target != i && target < GetRendererCount();
             target = m_Nodes[size_t(i)].occlusionObjectIndex)
            SwapNodes(i, target);
    m_Tome = tome;
    // Set only after the sorting, when the first objectCount nodes match the baked objects; from
    // here on RemoveNow keeps them in place.
    m_StaticCount = objectCount;
    m_GateStates = umbra->SetupPortals(tome);
}
