#include "Runtime/Lighting/RendererScene.h"

#include <algorithm>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

RendererScene& GetRendererScene()
{
    static RendererScene s_Scene;
    return s_Scene;
}

// Visibility notices come with the culling results; until then there is nothing to notify.
void RendererScene::NotifyInvisible()
{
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
        ErrorString(Format("Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' will "
                           "not be added.",
                           renderer->GetRendererName())
                        .c_str());
        return -1;
    }
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    const AABB bounds = renderer->GetWorldAABB();
    renderer->UpdatePreviousFrameData();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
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
        for (uint32_t& dirty : m_DirtyBounds)
            if (dirty == last)
                dirty = uint32_t(handle);
        m_Nodes[size_t(handle)].renderer->NotifySceneHandleChange(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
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
