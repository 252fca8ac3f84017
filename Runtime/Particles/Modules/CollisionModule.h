#pragma once
// Collision: particles bounce off, slide along or die on up to six planes given by scene
// transforms, or on the colliders of the 3D or 2D physics world, which the particles' motion is
// cast against as spheres or circles (every particle every step at high quality; above it a budget
// of them round robin, the others served from the surfaces remembered per cell).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Geometry/PlaneColliderCache.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class Transform;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
class ParticleSystemParticles;
class IPhysics2D;
class IRaycast;

// The radius of a particle before the module's scale: its size, the largest axis of a 3D size.
float ParticleCollisionSize(const ParticleSystemParticles& ps, size_t i);

enum ParticleSystemCollisionType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1
};

enum ParticleSystemCollisionMode
{
    kCollisionMode3D = 0,
    kCollisionMode2D = 1
};

struct CollisionModule : ParticleSystemModule
{
    enum
    {
        kMaxPlanes = 6
    };

    CollisionModule() { Reset(); }
    static const char* GetTypeString() { return "CollisionModule"; }

    // The plane slots keep their references.
    void Reset();
    void CheckConsistency();
    void ResetSeed(const ParticleSystemReadOnlyState& ro);

    // Main thread, before the update job: the live planes in world space, into the state.
    void Allocate(ParticleSystemState& state) const;
    // Start of the update job: the planes moved into simulation space.
    void Cache(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state) const;
    static void FreeCache(ParticleSystemState& state);
    // After a simulation step: collides the particles from `first` to the end of the storage; each
    // collision records the emissions of the collision sub-emitters.
    void Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t first, float dt);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        for (int i = 0; i < kMaxPlanes; ++i)
            transfer.Transfer(planes[i], kPlaneNames[i]);
        transfer.Transfer(m_Dampen, "m_Dampen");
        transfer.Transfer(m_Bounce, "m_Bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        {
            // Layout 1 kept the three factors as plain floats.
            transfer.Transfer(m_Dampen.scalar, "dampen");
            transfer.Transfer(m_Bounce.scalar, "bounce");
            transfer.Transfer(m_EnergyLossOnCollision.scalar, "energyLossOnCollision");
        }
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2) && type == kCollisionWorld &&
            collisionMode == kCollisionMode3D)
            radiusScale = 0.01F;
    }

    int type;
    int collisionMode;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    bool interiorCollisions;
    int maxCollisionShapes;
    BitField collidesWith;
    int quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[kMaxPlanes];
    RandN random;
    // The surfaces met in the world (used above high quality); bounded, see the cache's header.
    PlaneColliderCache_dense_hashmap planeCache;

    // A contact to respond to, in simulation space: where the particle's centre touches, the
    // surface's normal, the collider and its body.
    struct CollisionHit
    {
        uint32_t index;
        Vector3f normal;
        Vector3f contact;
        int colliderInstanceID;
        int rigidBodyOrColliderInstanceID;
    };

private:
    void PlaneCollision(const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first,
                        dynamic_array<CollisionHit>& hits) const;
    // Through the 3D world's casts when raycast is given, else through the 2D world's.
    void WorldCollision(const IRaycast* raycast, IPhysics2D* physics2D, const ParticleSystemReadOnlyState& ro,
                        ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first, float dt,
                        dynamic_array<CollisionHit>& hits);
    // Cached surfaces for the particles [from, to).
    void ReadCache(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                   const ParticleSystemParticles& ps, size_t from, size_t to, float dt,
                   dynamic_array<CollisionHit>& hits) const;
    // Bounce, dampen, lifetime loss, kill speeds, sub-emitters and events for the hits, the last
    // first; with cached surfaces a hit counts only when the step's move crosses its surface.
    void Respond(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state, ParticleSystemParticles& ps,
                 const dynamic_array<CollisionHit>& hits, bool cached, float dt);
};
