#pragma once
// The light probe proxy volume manager, as far as the frame uses it: its per-frame update, which
// refills one sample per volume, and the context of those samples that render nodes take their
// volume handles from. No volume registers yet, so the context holds no sample and every handle is
// -1; it counts its updates. Main thread.
#include <cstdint>

#include "Runtime/Cameras/DrawCaches.h"

class BaseRenderer;

class LightProbeProxyVolumeManager
{
public:
    static void InitializeClass();
    static void CleanupClass();

    // Empties the samples; volumes are usable this frame when light probes are baked and the
    // device supports volumes.
    void Update();
    int GetUpdateCount() const { return m_UpdateCount; }
    const LightProbeProxyVolumeContext& GetContext() const { return m_Context; }

private:
    int m_UpdateCount = 0;
    LightProbeProxyVolumeContext m_Context = LightProbeProxyVolumeContext(kMemRenderer);
};

// Exists from InitializeClass to CleanupClass; null otherwise.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();

// The handle of the volume that lights the renderer: -1 unless volumes are usable and the
// renderer's light probe usage is 2; then the volume on the renderer's own game object, else the
// one on its override game object (looked up, not loaded), else -1.
int16_t GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer);
