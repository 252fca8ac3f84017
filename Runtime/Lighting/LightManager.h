#pragma once
// The light manager: the enabled lights, in the order they were enabled. Lights rebuild their halo
// and flare entries when the render settings' strengths change. Until the light component exists,
// what registers here is anything that answers those two calls. Main thread.
#include <vector>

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
    };

    static void InitializeClass();
    static void CleanupClass();

    void AddLight(Entry* light);
    void RemoveLight(Entry* light);
    const std::vector<Entry*>& GetAllLights() const { return m_Lights; }

private:
    std::vector<Entry*> m_Lights;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
LightManager* GetLightManagerPtr();

class Light;
// The brightest enabled directional light, or null; no light component registers yet.
Light* FindBrightestDirectionalLight(bool);
