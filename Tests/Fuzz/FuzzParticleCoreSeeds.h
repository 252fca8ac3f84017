#pragma once
// Seeds of the particle system harness for sub-emitters, the closed form and the world's rays: a
// system naming itself at every kind with every inherit bit, two systems naming each other at
// every kind; closed-form systems with a maximum of one particle against huge bursts, a cycle of
// a ten-thousandth of a second against a fast rate and a long life, prewarmed, and a start delay
// past any catch-up; world collisions at the qualities that spend the ray budget, remembering no
// shapes, a negative number of them or very many, beside a trigger of every callback with radii
// below nothing and near nothing.
#include <limits>
#include <string>

#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
// write(name, object) stores one seed of the object as it stands; the system is left without
// sub-emitters, collisions or triggers, in local space, with its other settings put back.
template<class Write>
void WriteParticleCoreSeeds(ParticleSystem& system, ParticleSystem& other, Write write)
{
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    InitialModule& initial = system.GetInitialModule();
    ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
    const ParticleSystemReadOnlyState savedState = ro;
    const int savedMax = initial.maxNumParticles;
    const float savedLife = initial.startLifetime.scalar;
    const float savedRate = emission.rateOverTime.scalar;
    const int savedBursts = emission.burstCount;

    SubModule& sub = system.GetSubModule();
    sub.enabled = true;
    for (int type : {kParticleSystemSubTypeBirth, kParticleSystemSubTypeCollision, kParticleSystemSubTypeDeath})
        sub.AddSubEmitter(&system, type, kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritRotation);
    write("system-sub-emitter-naming-itself-at-every-kind", system);
    SubModule& back = other.GetSubModule();
    back.enabled = true;
    for (int type : {kParticleSystemSubTypeBirth, kParticleSystemSubTypeCollision, kParticleSystemSubTypeDeath})
    {
        sub.AddSubEmitter(&other, type, -1);
        back.AddSubEmitter(&system, type, 0x7FFFFFFF);
    }
    write("system-sub-emitters-naming-each-other-at-every-kind", system);
    write("system-sub-emitter-naming-back-at-every-kind", other);
    sub.Reset();
    back.Reset();
    sub.enabled = back.enabled = false;

    // The closed form (local space, nothing with a history).
    ro.moveWithTransform = kSimLocal;
    ro.looping = true;
    initial.maxNumParticles = 1;
    initial.startLifetime.scalar = 1e6F;
    emission.burstCount = 4;
    for (int k = 0; k < 4; ++k)
    {
        emission.burstTime[k] = 0.25F * float(k);
        emission.burstMinCount[k] = std::numeric_limits<int>::max();
        emission.burstMaxCount[k] = k % 2 == 0 ? std::numeric_limits<int>::max() : -1;
    }
    write("system-closed-form-one-particle-huge-bursts", system);
    emission.burstCount = 0;
    initial.maxNumParticles = 100000;
    ro.lengthInSec = 0.0001F;
    ro.prewarm = true;
    emission.rateOverTime.scalar = 1e6F;
    write("system-closed-form-tiny-cycle-fast-rate-prewarmed", system);
    ro.prewarm = false;
    ro.lengthInSec = 5.0F;
    ro.startDelay.scalar = 1e9F;
    emission.rateOverTime.scalar = 100.0F;
    write("system-closed-form-start-delay-past-any-catch-up", system);

    // Rays of the world's collisions, and triggers, with budgets and sizes at their edges.
    CollisionModule& collision = system.GetCollisionModule();
    TriggerModule& trigger = system.GetTriggerModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMessages = true;
    trigger.enabled = true;
    trigger.inside = trigger.outside = trigger.enter = trigger.exit = kParticleTriggerCallback;
    const int shapes[] = {0, -5, 1 << 20};
    const float radii[] = {-1.0F, 1e-30F, 0.0F};
    for (int quality = 1; quality < 3; ++quality)
        for (int k = 0; k < 3; ++k)
        {
            collision.quality = quality;
            collision.maxCollisionShapes = shapes[k];
            trigger.radiusScale = radii[k];
            write("system-collision-quality" + std::to_string(quality) + "-shapes" + std::to_string(shapes[k]) +
                      "-trigger-radius" + std::to_string(k),
                  system);
        }
    collision.Reset();
    trigger.Reset();
    collision.enabled = trigger.enabled = false;

    ro = savedState;
    initial.maxNumParticles = savedMax;
    initial.startLifetime.scalar = savedLife;
    emission.rateOverTime.scalar = savedRate;
    emission.burstCount = savedBursts;
}
} // namespace fuzz
