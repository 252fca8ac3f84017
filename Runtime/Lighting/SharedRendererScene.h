#pragma once
// What one camera render draws from, shared by reference count with the jobs that draw it: the
// render node queues (the visible renderers' nodes and the nodes the deferred loops flatten command
// buffers into), a copy of the cull's active lights holding its own references on the lights'
// records (so that a script changing a light mid-frame gives the light a new record and leaves
// this one as it was), every node's per-object light list over that copy, and copies of the
// reflection probes' and the light probe proxy volumes' contexts as they were when the scene was
// made (the managers go on changing them on the main thread while the render's jobs sample). The
// last release waits for the lists and frees everything.
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/PerObjectLightCulling.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"

class SharedRendererScene : public ThreadSharedObject
{
public:
    explicit SharedRendererScene(MemLabelIdentifier label)
        : ThreadSharedObject(label), m_Queue(label), m_CommandBufferQueue(label), m_ReflectionProbes(label),
          m_ProxyVolumes(label)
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
    ReflectionProbesContext& GetReflectionProbesContext() { return m_ReflectionProbes; }
    const ReflectionProbesContext& GetReflectionProbesContext() const { return m_ReflectionProbes; }
    LightProbeProxyVolumeContext& GetLightProbeProxyVolumeContext() { return m_ProxyVolumes; }
    const LightProbeProxyVolumeContext& GetLightProbeProxyVolumeContext() const { return m_ProxyVolumes; }

private:
    RenderNodeQueue m_Queue;
    RenderNodeQueue m_CommandBufferQueue;
    ActiveLights m_ActiveLights;
    ReflectionProbesContext m_ReflectionProbes;
    LightProbeProxyVolumeContext m_ProxyVolumes;
    // Last: destroyed first, waiting for the jobs that read the queue and the lights.
    PerObjectLightCullingOutput m_PerObjectLights;
};

// The probe contexts a render reads: its shared scene's copies when it has one, else fresh copies of
// the managers' contexts into the caller's own (own is returned then). Main thread.
const ReflectionProbesContext& GetRenderReflectionProbesContext(const SharedRendererScene* scene,
                                                                ReflectionProbesContext& own);
const LightProbeProxyVolumeContext& GetRenderLightProbeProxyVolumeContext(const SharedRendererScene* scene,
                                                                          LightProbeProxyVolumeContext& own);
// The same into contexts of the caller's own (reflections null: only the volumes). Main thread.
void CopyRenderProbeContexts(const SharedRendererScene* scene, ReflectionProbesContext* reflections,
                             LightProbeProxyVolumeContext& volumes);
