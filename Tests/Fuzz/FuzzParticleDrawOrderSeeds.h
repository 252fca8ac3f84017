#pragma once
// Particle seeds of the draw order and the turn: renderers of every sort mode and of stored modes
// past the last, mesh renderers whose streams name texture sets in every combination (none to all
// four sets, the second without the first, every extra stream), and systems whose rotation modules
// turn about separate axes by random curves, with speed ranges of no width, inverted or not a
// number. write(name, object, selector) writes one seed per read form.
#include <cmath>
#include <string>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace fuzz
{
template<class Write>
void WriteParticleDrawOrderSeeds(Write write)
{
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        Object::Produce(TypeOf<ParticleSystemRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    ParticleSystemRendererData& data = renderer->GetDataForWrite();
    for (uint16_t sort : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(4), uint16_t(65535)})
        for (uint16_t mode : {uint16_t(kParticleRenderBillboard), uint16_t(kParticleRenderMesh)})
        {
            data.renderMode = mode;
            data.sortMode = sort;
            write("renderer-sort" + std::to_string(sort) + "-mode" + std::to_string(mode), *renderer, 1);
        }
    // Mesh streams: no texture set, each set alone and together, with and without the extra streams.
    data.renderMode = kParticleRenderMesh;
    data.sortMode = 1;
    data.useCustomVertexStreams = true;
    const int masks[] = {0x1, 0x11, 0x21, 0x31, 0x3F, 0x3FF1, 0x3FFF, 0x2001};
    for (int mask : masks)
    {
        data.vertexStreamMask = mask;
        write("renderer-mesh-streams-" + std::to_string(mask), *renderer, 1);
    }
    data.useCustomVertexStreams = false;
    write("renderer-mesh-own-sets", *renderer, 1);
    DestroySingleObject(renderer);

    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, kCreateObjectDefault));
    system->GetInitialModule().randomizeRotationDirection = 0.5F;
    RotationModule& overLifetime = system->GetRotationModule();
    overLifetime.enabled = true;
    overLifetime.separateAxes = true;
    overLifetime.curve.minMaxState = kMMCTwoConstants;
    overLifetime.x.minMaxState = kMMCTwoCurves;
    RotationBySpeedModule& bySpeed = system->GetRotationBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.separateAxes = true;
    bySpeed.curve.minMaxState = kMMCCurve;
    const struct
    {
        const char* name;
        float x, y;
    } ranges[] = {{"equal", 2.0F, 2.0F}, {"inverted", 5.0F, 1.0F}, {"nan", 1.0F, NAN}, {"huge", 1e30F, 1e30F}};
    for (const auto& r : ranges)
    {
        bySpeed.range = Vector2f(r.x, r.y);
        write(std::string("system-rotation-range-") + r.name, *system, 0);
    }
    DestroySingleObject(system);
}
} // namespace fuzz
