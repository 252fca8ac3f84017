#pragma once
// What one camera render draws from, shared by reference count with the jobs that draw it: the
// render node queues (the visible renderers' nodes and the nodes the deferred loops flatten command
// buffers into), a copy of the cull's active lights holding its own references on the lights'
// records (so that a script changing a light mid-frame gives the light a new record and leaves
// this one as it was), and every node's per-object light list over that copy. The last release
// waits for the lists and frees everything.
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/PerObjectLightCulling.h"

class SharedRendererScene : public ThreadSharedObject
{
public:
    explicit SharedRendererScene(MemLabelIdentifier label)
        : ThreadSharedObject(label), m_Queue(label), m_CommandBufferQueue(label)
    {
    }

    RenderNodeQueue& GetRenderNodeQueue() { return m_Queue; }
    const RenderNodeQueue& GetRenderNodeQueue() const { return m_Queue; }
    RenderNodeQueue& GetCommandBufferQueue() { return m_CommandBufferQueue; }
    ActiveLights& GetActiveLights() { return m_ActiveLights; }
    const ActiveLights& GetActiveLights() const { return m_ActiveLights; }
    // The lists once complete (the caller waits for them); empty when there were no lights.
    const PerObjectLightCullingOutput& GetPerObjectLights()
    {
        m_PerObjectLights.Sync();
        return m_PerObjectLights;
    }
    PerObjectLightCullingOutput& GetPerObjectLightsOutput() { return m_PerObjectLights; }

private:
    RenderNodeQueue m_Queue;
    RenderNodeQueue m_CommandBufferQueue;
    ActiveLights m_ActiveLights;
    // Last: destroyed first, waiting for the jobs that read the queue and the lights.
    PerObjectLightCullingOutput m_PerObjectLights;
};
