#pragma once
// The threaded client device: the device the main thread (and each graphics job) draws through
// while the real device runs on the render thread. It encodes every operation as a command in its
// current stream (the ring stream the worker reads, or the growable stream of a display list being
// recorded). This header carries the part of the client that display lists and the worker rely on;
// the encoding of the device operations derives from it.
#include "Runtime/GfxDevice/GfxDevice.h"

class GfxDeviceWorker;
class ThreadedStreamBuffer;

class GfxDeviceClient : public GfxDevice
{
public:
    // True when a worker thread reads the client's stream.
    bool IsThreaded() const { return m_Threaded; }
    // Whether the client writes commands at all: threaded, or recording a display list.
    bool IsSerializing() const { return m_Threaded || m_IsRecording; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    GfxDeviceWorker* GetGfxDeviceWorker() const { return m_Worker; }

    // The shader stages a replayed display list left active.
    void UpdateShadersActive(const bool stageActive[kShaderTypeCount])
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            m_ShadersActive[stage] = stageActive[stage];
    }
    bool IsShaderActive(int shaderType) const override
    {
        return shaderType >= 0 && shaderType < kShaderTypeCount && m_ShadersActive[shaderType];
    }

    // The client's downcast of the calling thread's device; null when that device is no client.
    static GfxDeviceClient* FromDevice(GfxDevice& device) { return dynamic_cast<GfxDeviceClient*>(&device); }

protected:
    bool m_Threaded = false;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    bool m_ShadersActive[kShaderTypeCount] = {};
};
