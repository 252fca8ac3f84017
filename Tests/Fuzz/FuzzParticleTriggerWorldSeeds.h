#pragma once
// The read trigger settings stepped against a trigger box of each physics world: a playing system of
// the harness's own takes the read trigger module and simulation space, its first two collider slots
// naming a 3D and a 2D trigger box across the particles' path (the other four as read), and is
// stepped at long and short steps; then it and the boxes are destroyed. The module's seeds are those
// of FuzzParticleModuleSeeds.h.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

namespace fuzz
{
inline void StepTriggersInWorlds(const ParticleSystem& read)
{
    if (!read.GetTriggerModule().enabled)
        return;
    GameObject& solid = CreateGameObject("Trigger box", "Transform", "BoxCollider", nullptr);
    solid.QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
    BoxCollider& box3D = *solid.QueryComponent<BoxCollider>();
    box3D.SetSize(Vector3f(4, 0.5F, 4));
    box3D.SetIsTrigger(true);
    GameObject& flat = CreateGameObject("Trigger box 2D", "Transform", "BoxCollider2D", nullptr);
    flat.QueryComponent<Transform>()->SetPosition(Vector3f(0, 2, 0));
    BoxCollider2D& box2D = *flat.QueryComponent<BoxCollider2D>();
    box2D.SetSize(Vector2f(4, 0.5F));
    box2D.SetIsTrigger(true);

    GameObject& go = CreateGameObject("Trigger probe", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    TriggerModule& trigger = system.GetTriggerModule();
    trigger = read.GetTriggerModule();
    trigger.collisionShapes[0] = PPtr<Tavlo::Component>(&box3D);
    trigger.collisionShapes[1] = PPtr<Tavlo::Component>(&box2D);
    trigger.CheckConsistency();
    system.GetReadOnlyStateForWrite().moveWithTransform = read.GetReadOnlyState().moveWithTransform;
    system.GetReadOnlyStateForWrite().playOnAwake = false;
    system.GetInitialModule().startSpeed.scalar = 6.0F;
    system.GetInitialModule().maxNumParticles = 200;
    system.GetEmissionModule().data.rateOverTime.scalar = 40.0F;
    system.Play();
    system.Emit(17);
    for (float dt : {0.25F, 0.02F, 0.02F, 0.1F, 0.25F, 0.25F})
        ParticleSystem::Update(system, dt, 0, 0);
    ParticleSystem::SyncJobs(true);
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&flat);
    DestroyObjectHighLevel(&solid);
}
} // namespace fuzz
