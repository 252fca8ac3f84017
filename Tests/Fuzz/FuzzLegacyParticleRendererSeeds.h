#pragma once
// The legacy particle renderer's seeds: emitters with a renderer in every stored render mode (and
// modes without geometry), texture sheets from one tile to grids too large for a table, negative
// and NaN settings, before a perspective or an orthographic camera; and the camera's draw of the
// renderers after each frame, through their render nodes on the null device.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Tests/Fuzz/FuzzLegacyParticleSeeds.h"

namespace fuzz
{
// Every loaded particle renderer drawn through its node for the first loaded camera.
inline void RenderLegacyParticles()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    GetLoadedObjects(objects);
    Camera* camera = nullptr;
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    for (Object* object : objects)
    {
        if (camera == nullptr)
            camera = dynamic_pptr_cast<Camera>(object);
        if (ParticleRenderer* renderer = dynamic_pptr_cast<ParticleRenderer>(object))
            if (renderer->GetGameObjectPtr() != nullptr)
                renderers.push_back(renderer);
    }
    if (camera == nullptr || renderers.empty())
        return;
    GetRenderManager().SetCurrentCamera(camera);
    RenderNodeQueue queue(kMemTempJobAlloc);
    AddRenderersToRenderNodeQueue(renderers.data(), renderers.size(), queue);
    const ChannelAssigns channels;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        if (queue.GetNode(i).renderCallback != nullptr)
            queue.GetNode(i).renderCallback(queue, i, channels, 0);
    queue.Cleanup();
    GetRenderManager().SetCurrentCamera(nullptr);
}

inline void WriteLegacyParticleRendererSeeds(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct RendererSeed
    {
        const char* name;
        int mode;
        int xTile, yTile;
        float cycles;
        float maxSize;
        bool orthographic;
        bool worldSpace;
    };
    const RendererSeed seeds[] = {
        {"RendererBillboard", 0, 1, 1, 1.0F, 0.25F, false, true},
        {"RendererStretchForward", 1, 2, 2, 1.0F, 0.5F, false, false},
        {"RendererSorted", 2, 4, 2, 3.0F, 0.25F, false, true},
        {"RendererStretch", 3, 3, 1, 0.5F, 1.0F, false, false},
        {"RendererHorizontal", 4, 2, 2, 1.0F, 0.25F, true, true},
        {"RendererVertical", 5, 1, 8, 2.0F, 0.25F, true, false},
        {"RendererUnknownMode", 77, 2, 2, 1.0F, 0.25F, false, true},
        {"RendererNegatives", -1, 0, -3, -1.0F, -1.0F, false, true},
        {"RendererNaN", 2, 2, 2, nan, nan, true, true},
        {"RendererHugeGrid", 0, 65536, 65537, 1000.0F, 0.25F, false, true},
    };
    for (const RendererSeed& seed : seeds)
    {
        GameObject& go = NewLegacySeedEmitter("EllipsoidParticleEmitter", seed.worldSpace, false);
        AddComponent(go, "ParticleRenderer");
        ParticleRenderer& renderer = *go.QueryComponent<ParticleRenderer>();
        renderer.SetRenderMode(seed.mode);
        renderer.SetMaxParticleSize(seed.maxSize);
        renderer.SetLengthScale(1.5F);
        renderer.SetVelocityScale(0.25F);
        renderer.SetCameraVelocityScale(0.5F);
        renderer.SetUVAnimationXTile(seed.xTile);
        renderer.SetUVAnimationYTile(seed.yTile);
        renderer.SetUVAnimationCycles(seed.cycles);
        GameObject& eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
        eye.QueryComponentTransform()->SetParent(go.QueryComponentTransform());
        eye.QueryComponentTransform()->SetPosition(Vector3f(0, 3, -10));
        eye.QueryComponent<Camera>()->SetOrthographic(seed.orthographic);
        WriteLegacyParticleSeed(folder, seed.name, go, nullptr);
    }
    // A first-version renderer (a frame count along x where the sheet is now) over a first-version
    // emitter.
    GameObject& go = NewLegacySeedEmitter("EllipsoidParticleEmitter", true, false);
    AddComponent(go, "ParticleRenderer");
    go.QueryComponent<ParticleRenderer>()->SetRenderMode(2);
    GameObject& eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    eye.QueryComponentTransform()->SetParent(go.QueryComponentTransform());
    eye.QueryComponentTransform()->SetPosition(Vector3f(0, 3, -10));
    WriteLegacyParticleSeed(folder, "RendererSorted-version1", go, nullptr, true);
}
} // namespace fuzz
