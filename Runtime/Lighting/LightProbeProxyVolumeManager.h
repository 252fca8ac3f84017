#pragma once
// The light probe proxy volume manager, as far as the frame uses it: its per-frame update, which
// refills one sample per volume. No volume registers yet; it counts its updates. Main thread.
class LightProbeProxyVolumeManager
{
public:
    static void InitializeClass();
    static void CleanupClass();

    void Update() { ++m_UpdateCount; }
    int GetUpdateCount() const { return m_UpdateCount; }

private:
    int m_UpdateCount = 0;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();
