#pragma once
// The render node queues one camera render draws from: the visible renderers' nodes and the nodes
// the deferred loops flatten command buffers into. Shared by reference count with the jobs that
// draw from it; the last release frees the nodes.
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"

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

private:
    RenderNodeQueue m_Queue;
    RenderNodeQueue m_CommandBufferQueue;
};
