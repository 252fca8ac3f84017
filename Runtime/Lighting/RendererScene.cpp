#include "Runtime/Lighting/RendererScene.h"

#include <algorithm>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Renderers/Renderer.h"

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

void RendererScene::UpdateVisibility(const CullingOutput& output, const RendererCullData& cullData)
{
    const int staticCount = GetStaticObjectCount();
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
        if (scene.count == 0 || group.sceneNodes != scene.nodes)
            continue;
        for (int index : output.visible[scene.list])
            if (index >= 0 && index < scene.count)
                m_Visibility[size_t(scene.first + index)] |= kVisibleThisFrame;
    }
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
    GetGlobalIntermediateRenderers().Clear(0);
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
        if ((node.flags & SceneNode::kPendingRemoval) == 0)
        {
            node.flags |= SceneNode::kPendingRemoval;
            m_PendingRemovals.push_back(uint32_t(handle));
        }
        return;
    }
    RemoveNow(handle);
}

void RendererScene::RemoveNow(int handle)
{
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
        for (uint32_t& dirty : m_DirtyBounds)
            if (dirty == last)
                dirty = uint32_t(handle);
        m_Nodes[size_t(handle)].renderer->NotifySceneHandleChange(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::EndPreventAddRemoveRenderer()
{
    if (m_PreventAddRemove == 0 || --m_PreventAddRemove != 0)
        return;
    // Highest first, so that moving the last node never moves one that still waits.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end(), [](uint32_t a, uint32_t b) { return a > b; });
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
    m_DirtyBounds.clear();
}

namespace
{
int s_OpenCameraRenders = 0;
int s_CameraRenders = 0;
} // namespace

void RendererScene::BeginCameraRender()
{
    ++s_OpenCameraRenders;
    GetRendererScene().BeginPreventAddRemoveRenderer();
}

void RendererScene::EndCameraRender()
{
    if (s_OpenCameraRenders > 0)
    {
        --s_OpenCameraRenders;
        ++s_CameraRenders;
        GetRendererScene().EndPreventAddRemoveRenderer();
    }
}

int RendererScene::GetCameraRenderCount()
{
    return s_CameraRenders;
}
