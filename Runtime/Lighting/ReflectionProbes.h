#pragma once
// The reflection probe manager, as far as cameras and render settings use it: the per-frame update
// of real-time probes (after the off-screen cameras), the scene's default reflection and the list
// of registered probes the deferred reflections draw. Update finds no real-time probe due; it
// counts its calls. Main thread.
//
// Least real so far: a probe is a plain record that its owner registers (no probe component, no
// baking or real-time rendering of probe cubes).
#include <algorithm>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

class Texture;

class ReflectionProbe
{
public:
    int16_t m_Importance = 1;
    float m_BlendDistance = 1.0f;
    bool m_BoxProjection = false;
    Vector3f m_Position;
    AABB m_GlobalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    int m_TextureInstanceID = 0; // 0: none
    Vector4f m_HDRDecodeValues = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);

    const AABB& GetGlobalAABB() const { return m_GlobalAABB; }
    Vector3f GetGlobalExtents() const { return m_GlobalAABB.m_Extent; }
    Vector4f CalculateHDRDecodeValues() const { return m_HDRDecodeValues; }
    // The probe's texture, or null.
    Texture* GetTexture() const;
};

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
    // The default texture, or null; black when there is none.
    Texture* GetDefaultTexture(bool& isBlack) const;
    Vector4f CalculateHDRDecodeValuesForDefaultTexture() const
    {
        return Vector4f(m_DefaultIntensity, 1.0f, 0.0f, 0.0f);
    }

    // A probe is registered once; removing an unregistered one does nothing.
    void AddProbe(ReflectionProbe& probe)
    {
        if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
            m_Probes.push_back(&probe);
    }
    void RemoveProbe(ReflectionProbe& probe)
    {
        m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    }
    const std::vector<ReflectionProbe*>& GetReflectionProbes() const { return m_Probes; }

private:
    int m_UpdateCount = 0;
    int m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int m_SetDefaultCount = 0;
    std::vector<ReflectionProbe*> m_Probes;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
ReflectionProbes* GetReflectionProbesPtr();
