#pragma once
// Custom texture frames of the legacy particle renderer from the input. Scripts hand the renderer
// any rectangles (they are not stored in scenes): an input that starts with kUVFrameMagic carries
// them before its scene, as
//   magic (4 bytes), frame count (1 byte), frame of the tile change (1 byte), the frames
//   (16 bytes each: x, y, width, height as floats; as many as the input holds), the scene file.
// The frames replace every loaded renderer's table after the load, and at the frame named the
// renderers' x tile count changes, which makes their table from the tiles again. Any other input
// is the scene file alone.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Tests/Fuzz/FuzzLegacyParticleSeeds.h"

namespace fuzz
{
const uint8_t kUVFrameMagic[4] = {'U', 'V', 'F', 'R'};

struct LegacyUVFrameInput
{
    std::vector<Rectf> frames;
    bool present = false;
    int retileFrame = -1;
};

// Takes the frames from the front of the input, leaving it at the scene file.
inline LegacyUVFrameInput ReadLegacyUVFrames(Input& input)
{
    LegacyUVFrameInput result;
    if (input.Remaining() < sizeof(kUVFrameMagic) ||
        std::memcmp(input.Cursor(), kUVFrameMagic, sizeof(kUVFrameMagic)) != 0)
        return result;
    input.Skip(sizeof(kUVFrameMagic));
    result.present = true;
    const int count = input.Byte();
    result.retileFrame = input.Byte();
    for (int i = 0; i < count && input.Remaining() >= sizeof(float) * 4; ++i)
    {
        float values[4];
        std::memcpy(values, input.Cursor(), sizeof(values));
        input.Skip(sizeof(values));
        result.frames.push_back(Rectf(values[0], values[1], values[2], values[3]));
    }
    return result;
}

inline std::vector<ParticleRenderer*> LoadedLegacyParticleRenderers()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    GetLoadedObjects(objects);
    std::vector<ParticleRenderer*> renderers;
    for (Object* object : objects)
        if (ParticleRenderer* renderer = dynamic_pptr_cast<ParticleRenderer>(object))
            renderers.push_back(renderer);
    return renderers;
}

// The input's frames (none included: an empty list leaves no table) on every loaded renderer.
inline void ApplyLegacyUVFrames(const LegacyUVFrameInput& input)
{
    if (!input.present)
        return;
    for (ParticleRenderer* renderer : LoadedLegacyParticleRenderers())
        renderer->SetUVFrames(input.frames.empty() ? nullptr : input.frames.data(), int(input.frames.size()));
}

inline void RetileLegacyRenderers(const LegacyUVFrameInput& input, int frame)
{
    if (!input.present || frame != input.retileFrame)
        return;
    for (ParticleRenderer* renderer : LoadedLegacyParticleRenderers())
        renderer->SetUVAnimationXTile(renderer->GetUVAnimation().xTile + 1);
}

inline void WriteLegacyParticleUVFrameSeeds(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct UVFrameSeed
    {
        const char* name;
        int mode;
        int tiles;
        int declaredCount;
        int retileFrame;
        std::vector<Rectf> frames;
    };
    const UVFrameSeed seeds[] = {
        {"UVFramesQuarters",
         0,
         1,
         4,
         255,
         {Rectf(0, 0.5F, 0.5F, 0.5F), Rectf(0.5F, 0.5F, 0.5F, 0.5F), Rectf(0, 0, 0.5F, 0.5F),
          Rectf(0.5F, 0, 0.5F, 0.5F)}},
        {"UVFramesOneSorted", 2, 2, 1, 255, {Rectf(0.25F, 0.25F, 0.5F, 0.5F)}},
        {"UVFramesRetiled", 4, 2, 3, 10, {Rectf(0, 0, 1, 1), Rectf(0, 0, 0.5F, 1), Rectf(0.5F, 0, 0.5F, 1)}},
        {"UVFramesNone", 1, 4, 0, 255, {}},
        {"UVFramesHostile",
         3,
         1,
         5,
         255,
         {Rectf(nan, nan, nan, nan), Rectf(inf, -inf, inf, -inf), Rectf(-1e30F, 1e30F, -1e30F, 1e30F),
          Rectf(0, 0, 0, 0), Rectf(-1, -1, -1, -1)}},
        // More frames announced than the input holds: they end where the input does.
        {"UVFramesTruncated", 5, 1, 255, 0, {Rectf(0, 0, 1, 1), Rectf(0.5F, 0.5F, 0.5F, 0.5F)}},
    };
    for (const UVFrameSeed& seed : seeds)
    {
        GameObject& go = NewLegacySeedEmitter("EllipsoidParticleEmitter", true, false);
        AddComponent(go, "ParticleRenderer");
        ParticleRenderer& renderer = *go.QueryComponent<ParticleRenderer>();
        renderer.SetRenderMode(seed.mode);
        renderer.SetUVAnimationXTile(seed.tiles);
        renderer.SetUVAnimationYTile(seed.tiles);
        renderer.SetUVAnimationCycles(2.0F);
        GameObject& eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
        eye.QueryComponentTransform()->SetParent(go.QueryComponentTransform());
        eye.QueryComponentTransform()->SetPosition(Vector3f(0, 3, -10));
        GameObject& floor = CreateGameObject("floor", "Transform", "BoxCollider", nullptr);
        floor.QueryComponent<BoxCollider>()->SetSize(Vector3f(20, 1, 20));
        SceneWriter writer;
        writer.AddHierarchy(floor);
        writer.AddHierarchy(go);
        std::string error;
        const std::vector<uint8_t> scene = writer.Write(&error);
        DestroyObjectHighLevel(&floor);
        DestroyObjectHighLevel(&go);
        if (scene.empty())
            continue;
        Bytes bytes(kUVFrameMagic, kUVFrameMagic + sizeof(kUVFrameMagic));
        Append(bytes, uint8_t(seed.declaredCount));
        Append(bytes, uint8_t(seed.retileFrame));
        for (const Rectf& frame : seed.frames)
        {
            Append(bytes, frame.x);
            Append(bytes, frame.y);
            Append(bytes, frame.width);
            Append(bytes, frame.height);
        }
        // A list announced longer than the input ends with the input: that seed has no scene.
        if (seed.declaredCount == int(seed.frames.size()))
            Append(bytes, scene);
        WriteSeed(folder, seed.name, bytes);
    }
}
} // namespace fuzz
