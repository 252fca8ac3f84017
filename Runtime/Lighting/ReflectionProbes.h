#pragma once
// The reflection probe manager, as far as cameras and render settings use it: the per-frame update
// of real-time probes (after the off-screen cameras) and the scene's default reflection. No probe
// component registers yet, so Update finds none due; it counts its calls. Main thread.
class Texture;

class ReflectionProbes
{
public:
    static void InitializeClass();
    static void CleanupClass();

    // Renders the real-time probes due this frame.
    void Update() { ++m_UpdateCount; }
    int GetUpdateCount() const { return m_UpdateCount; }

    // The default reflection (a texture instance identifier, 0 for none) and its intensity.
    void SetDefaultTexture(int textureInstanceID, float intensity);
    int GetDefaultTextureInstanceID() const { return m_DefaultTexture; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    int GetSetDefaultTextureCount() const { return m_SetDefaultCount; }

private:
    int m_UpdateCount = 0;
    int m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int m_SetDefaultCount = 0;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
ReflectionProbes* GetReflectionProbesPtr();
