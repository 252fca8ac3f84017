#pragma once
// Triggers: in every step the particles are tested, as spheres swept over the step, against up to
// six trigger colliders of the 3D physics world (and their moves against those of the 2D one); for particles inside,
// outside, entering and leaving, the module ignores them, kills them, or lists them for the system's
// "OnParticleTrigger" message. The colliders are looked up on the main thread before the update; Update runs in the
// system's update job.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class Collider;
class Collider2D;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleTriggerAction
{
    kParticleTriggerIgnore = 0,
    kParticleTriggerKill = 1,
    kParticleTriggerCallback = 2
};

struct TriggerModule : ParticleSystemModule
{
    enum
    {
        kMaxColliders = 6
    };

    TriggerModule() { Reset(); }
    static const char* GetTypeString() { return "TriggerModule"; }

    // The references stay as they are.
    void Reset();
    // A radius scale below 0.01 (or NaN) becomes 0.01.
    void CheckConsistency();

    // The referenced objects' colliders that are loaded now (main thread, jobs complete).
    void CacheColliders();
    // Tests the particles [first, count) after a step of dt and applies the actions.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, float dt) const;
    // The action for a list (inside, outside, enter, exit); ignore for any other.
    int ActionFor(int eventType) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        static const char* const kNames[kMaxColliders] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                                          "collisionShape3", "collisionShape4", "collisionShape5"};
        for (int i = 0; i < kMaxColliders; ++i)
            transfer.Transfer(collisionShapes[i], kNames[i]);
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
    }

    PPtr<Tavlo::Component> collisionShapes[kMaxColliders];
    int inside = kParticleTriggerKill;
    int outside = kParticleTriggerIgnore;
    int enter = kParticleTriggerIgnore;
    int exit = kParticleTriggerIgnore;
    float radiusScale = 1.0F;

    // Not stored: the colliders of the update.
    Collider* colliders[kMaxColliders] = {};
    int colliderCount = 0;
    Collider2D* colliders2D[kMaxColliders] = {};
    int colliderCount2D = 0;
};
