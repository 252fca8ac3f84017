#pragma once
// What the rest of the engine asks of the real-time GI module, reached through GetIEnlighten (null
// while no module is installed). Main thread.
#include <string>

#include "Runtime/Core/Math/Color.h"

class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // The emissive colour of a renderer that has a real-time lightmap changed; false when the
    // renderer is in no GI system.
    virtual bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) = 0;
    // Re-renders the albedo and emission of the renderer's system; false when it is in none.
    virtual bool ScheduleMaterialUpdate(int rendererInstanceID) = 0;
    // After a scene was loaded: loads its GI data and resynchronises.
    virtual void SyncRuntimeData(int sceneHandle) = 0;
    // Resynchronises with the current scene mapping, loading missing data from the folder.
    virtual void SyncRuntimeData(const std::string& giFolder) = 0;
    // Schedules every system for a material update.
    virtual void UpdateAllMaterials() = 0;
};
