#pragma once
// The light manager: the enabled lights, in the order they were enabled. Lights rebuild their halo
// and flare entries when the render settings' strengths change; culling walks the list each cull.
// Anything that answers the halo and flare calls may register (tests do); only light components
// take part in lighting. Main thread (the list is not locked).
#include <cstdint>
#include <vector>

class Light;

class LightManager
{
public:
    // What the manager asks of a light.
    class Entry
    {
    public:
        virtual ~Entry() = default;
        virtual void SetupHalo() = 0;
        virtual void SetupFlare() = 0;
        // The light component behind the entry; null for other entries.
        virtual Light* AsLight() { return nullptr; }
    };

    static void InitializeClass();
    static void CleanupClass();

    // Appends the light; one already registered moves to the end.
    void AddLight(Entry* light);
    void RemoveLight(Entry* light);
    const std::vector<Entry*>& GetAllLights() const { return m_Lights; }
    // The registered lights of a type whose culling mask has bit (layer mod 32), in list order.
    std::vector<Light*> GetLights(int type, int layer) const;

private:
    std::vector<Entry*> m_Lights;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
LightManager* GetLightManagerPtr();

// Whether a light can be drawn at all: a point light needs a range of at least 1e-8, a spot light a
// range and angle of at least 0.001.
bool IsLightValidToRender(const Light& light);

// The registered directional light with the greatest score (luminance, ×16 with shadows), render
// mode "not important" excluded, ties to the first; with onlyRenderable, only lights that a camera
// could draw in real time with a non-zero culling mask. Null when there is none.
Light* FindBrightestDirectionalLight(bool onlyRenderable);
