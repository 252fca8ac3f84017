#pragma once
// Particle system seeds of the sub-emitter, trigger, trail, texture sheet and velocity settings:
// sub-emitter lists naming the system itself, its child and an object that does not exist; six
// trigger slots naming objects that are no colliders; sheets of 0 and 10,000 tiles with a row past
// the last; trail ratios of 0 and 1.5 with no minimum distance; velocity curves in every mode in
// both spaces. write(name, system) writes the seeds of the system as it stands; the modules are put
// back as they were afterwards.
#include <string>

#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
template<class Write>
void WriteParticleModuleSeeds(ParticleSystem& system, ParticleSystem& child, Write write)
{
    SubModule& sub = system.GetSubModule();
    const SubModule savedSub = sub;
    sub.Reset();
    sub.enabled = true;
    sub.AddSubEmitter(&system, kParticleSystemSubTypeBirth, 7);
    sub.AddSubEmitter(&child, kParticleSystemSubTypeCollision, kSubEmitterInheritColor);
    sub.AddSubEmitter(&child, kParticleSystemSubTypeDeath, kSubEmitterInheritRotation);
    sub.AddSubEmitter(nullptr, kParticleSystemSubTypeDeath, -1);
    sub.subEmitters.push_back(SubModule::SubEmitterData{PPtr<ParticleSystem>(0x7FFFFFF0), 7, 0x7FFFFFFF});
    write("system-modules-sub-emitters-self-child-missing", system);

    TriggerModule& trigger = system.GetTriggerModule();
    const TriggerModule savedTrigger = trigger;
    trigger.enabled = true;
    for (int i = 0; i < TriggerModule::kMaxColliders; ++i)
        trigger.collisionShapes[i] = i % 2 == 0 ? PPtr<Tavlo::Component>(&child) : PPtr<Tavlo::Component>(&system);
    trigger.inside = kParticleTriggerKill;
    trigger.outside = kParticleTriggerCallback;
    trigger.enter = kParticleTriggerCallback;
    trigger.exit = 9;
    write("system-modules-trigger-six-non-colliders", system);

    TrailModule& trail = system.GetTrailModule();
    const TrailModule savedTrail = trail;
    trail.enabled = true;
    trail.minVertexDistance = 0.0F;
    trail.dieWithParticles = false;
    for (float ratio : {0.0F, 1.5F})
    {
        trail.ratio = ratio;
        trail.lifetime.scalar = ratio;
        write("system-modules-trail-ratio-" + std::to_string(int(ratio * 10.0F)), system);
    }

    UVModule& sheet = system.GetUVModule();
    const UVModule savedSheet = sheet;
    sheet.enabled = true;
    sheet.animationType = kSheetSingleRow;
    sheet.randomRow = false;
    for (int tiles : {0, 10000})
    {
        sheet.tilesX = sheet.tilesY = tiles;
        sheet.rowIndex = tiles + 3;
        sheet.cycles = 2.5F;
        write("system-modules-sheet-tiles-" + std::to_string(tiles) + "-row-past", system);
    }

    VelocityModule& velocity = system.GetVelocityModule();
    const VelocityModule savedVelocity = velocity;
    velocity.enabled = true;
    for (int16_t state = kMMCScalar; state <= kMMCTwoConstants; ++state)
        for (bool world : {false, true})
        {
            for (MinMaxCurve* curve : {&velocity.x, &velocity.y, &velocity.z})
            {
                curve->minMaxState = state;
                curve->scalar = world ? -3.0F : 2.0F;
                curve->RebuildOptimizedCurves();
            }
            velocity.inWorldSpace = world;
            write("system-modules-velocity-mode" + std::to_string(state) + (world ? "-world" : "-local"), system);
        }

    velocity = savedVelocity;
    sheet = savedSheet;
    trail = savedTrail;
    trigger = savedTrigger;
    sub = savedSub;
}
} // namespace fuzz
