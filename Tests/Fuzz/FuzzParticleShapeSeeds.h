#pragma once
// Particle system seeds whose emitter shape is stored out of line: every shape kind and the kinds
// just outside the list, angles, radii, arcs, boxes and placements beyond their limits, zero arcs
// and radii, NaN values, blends past 1, a material index no mesh has, and a shape that emits into
// sub-emitters. write(name, system) writes the seeds of the system as it stands; the shape and the
// sub-emitter list are put back as they were afterwards.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
template<class Write>
void WriteParticleShapeSeeds(ParticleSystem& system, ParticleSystem& child, Write write)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShapeModule& shape = system.GetShapeModule();
    const ShapeModule saved = shape;
    shape.enabled = true;
    // Each kind with values past every clamp; the kinds -1 and 17 too.
    for (int type = -1; type <= 17; ++type)
    {
        shape.type = type;
        shape.angle = type % 2 == 0 ? 120.0F : -5.0F;
        shape.radius = type % 3 == 0 ? 0.0F : -1.0F;
        shape.arc = type % 2 == 0 ? 400.0F : 0.0F;
        shape.length = -2.0F;
        shape.boxX = type % 4 == 0 ? 0.0F : -1.0F;
        shape.boxY = 0.0F;
        shape.boxZ = 2.0F;
        shape.placementMode = type % 2 == 0 ? 3 : -1;
        shape.meshMaterialIndex = 1000;
        shape.randomDirectionAmount = 2.0F;
        shape.sphericalDirectionAmount = -1.0F;
        shape.alignToDirection = true;
        write("system-shape-" + std::to_string(type) + "-out-of-range", system);
    }
    // Non-finite values, and a blend of random and spherical directions that can cancel.
    for (int type : {0, 4, 8, 10, 15, 16})
    {
        shape.type = type;
        shape.angle = nan;
        shape.radius = nan;
        shape.arc = nan;
        shape.length = std::numeric_limits<float>::infinity();
        shape.boxX = shape.boxY = shape.boxZ = nan;
        shape.randomDirectionAmount = 0.5F;
        shape.sphericalDirectionAmount = 0.5F;
        write("system-shape-" + std::to_string(type) + "-nan", system);
    }
    // A shape that emits into sub-emitters of every kind, the child aligned to its directions.
    shape = saved;
    shape.type = kShapeBoxEdges;
    shape.alignToDirection = true;
    child.GetShapeModule().type = kShapeConeSurface;
    child.GetShapeModule().arc = 0.0F;
    child.GetShapeModule().radius = 0.0F;
    child.GetShapeModule().alignToDirection = true;
    SubModule& sub = system.GetSubModule();
    const bool subEnabled = sub.enabled;
    const auto savedEntries = sub.subEmitters;
    sub.enabled = true;
    sub.AddSubEmitter(&child, kParticleSystemSubTypeBirth, 7);
    sub.AddSubEmitter(&child, kParticleSystemSubTypeDeath, 7);
    write("system-shape-sub-emitters", system);
    sub.subEmitters = savedEntries;
    sub.enabled = subEnabled;
    shape = saved;
}
} // namespace fuzz
