#pragma once
// Per-object light lists: for every node of a render node queue, the active lights that touch it
// (by layer, the spot's box and cone, the point light's sphere), best first by a score of luminance
// × distance attenuation (×16 for a directional light with shadows) plus the render-mode bias.
// Made in jobs of about 500 node-light pairs when a cull's shared renderer scene is made; readers
// wait on the output's fence. Lightmapped nodes take no light whose shadows alone are real time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"

class ActiveLights;
class RenderNodeQueue;
struct RenderNode;

// One light of an object's list: index into the active lights and its importance.
struct CulledLight
{
    int32_t lightIndex;
    float sortKey;
};

// Every node's culled lights one after another, best first. For node j, offsets[j] (low 31 bits)
// to offsets[j + 1] index into lights; bit 31 of offsets[j] marks a list with off-screen lights.
// Complete once fence has completed (an empty fence: nothing is being made).
struct PerObjectLightCullingOutput
{
    PerObjectLightCullingOutput() = default;
    ~PerObjectLightCullingOutput();
    PerObjectLightCullingOutput(const PerObjectLightCullingOutput&) = delete;
    PerObjectLightCullingOutput& operator=(const PerObjectLightCullingOutput&) = delete;

    // Waits for the lists. The thread that scheduled them, or one they were handed to.
    void Sync();

    JobFence fence;
    dynamic_array<CulledLight> lights{kMemTempJobAlloc};
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
};

enum : uint32_t
{
    kPerObjectLightsOffscreenBit = 0x80000000u,
    kPerObjectLightsOffsetMask = 0x7FFFFFFFu
};

enum
{
    kPerObjectLightPairsPerJob = 500
};

// Schedules the lists of every node of the queue into output's fence. renderPath above 1 (pre-pass,
// deferred): only nodes with a material drawn forward (a queue above 2500, or no pass for the path)
// get a list, the others an empty one. Schedules nothing and leaves the output as it was when the
// queue or the lights are empty. The queue and the lights stay unchanged until the fence completes.
// Main thread (materials are looked up here).
void CullAllPerObjectLights(int renderPath, const RenderNodeQueue& queue, const ActiveLights& active,
                            PerObjectLightCullingOutput& output);

// One node's list, appended to lights best first; true when it holds an off-screen light. A
// restricted node (lightmapped, or lit through light probes on a camera that is not vertex lit) takes
// no light baked but drawn in real time for its shadows; without the flag, lightmapped nodes are
// restricted. Any thread.
bool CullPerObjectLights(const RenderNode& node, const ActiveLights& active, dynamic_array<CulledLight>& lights);
bool CullPerObjectLights(const RenderNode& node, const ActiveLights& active, bool restricted,
                         dynamic_array<CulledLight>& lights);
