#pragma once
// The kit's cloth: a fabric cooked from a triangle mesh (stretch phases from its edges, bending
// pairs across shared edges, geodesic tethers to the pinned particles) and cloth actors that a
// scene steps with its rigid bodies. The solver is position based, in the cloth's own frame (its
// global pose): each step of dt runs round(dt x solver frequency) substeps (at least one) of
// integration (gravity in the cloth frame unless disabled, the external acceleration, damping, and
// the frame's motion felt through the inertia scale), then the phases in order (vertical,
// horizontal, bending), tethers, motion constraints (stay within a sphere), separation constraints
// (stay out of a sphere) and collision with spheres and capsules (tapered between their two
// spheres; particles and, when set, virtual particles on the triangles), with friction. A cloth
// whose fastest particle stays below the sleep velocity for a second of substeps falls asleep.
//
// Threads: as a scene's actors. Between PxScene::simulate and fetchResults nothing of a cloth in
// the scene may be touched; everything else is the caller's thread.
#include <cstdint>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
// A particle: position and inverse weight (0 = not moved by the solver).
struct PxClothParticle
{
    PxVec3 pos;
    float invWeight = 0.0f;
    PxClothParticle() = default;
    PxClothParticle(const PxVec3& p, float w) : pos(p), invWeight(w) {}
};

struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius = 0.0f;
};
using PxClothParticleSeparationConstraint = PxClothParticleMotionConstraint;

struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius = 0.0f;
};

struct PxClothMeshDesc
{
    PxBoundedData points;    // PxVec3 at the start of each element
    PxBoundedData invMasses; // float per point; weight 0 pins the point
    PxBoundedData triangles; // three indices per element, 16-bit with PxMeshFlag::e16_BIT_INDICES
    PxBoundedData quads;     // not supported: must be empty
    uint16_t flags = 0;
    // Points, at most 65,536 with 16-bit indices; triangles whose indices are below the point count.
    bool isValid() const;
};

struct PxClothFabricPhaseType
{
    enum Enum : uint32_t
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eSHEARING = 4,
        eCOUNT = 5
    };
};

struct PxClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothFlag
{
    enum Enum : uint32_t
    {
        eGPU = 1,
        eSWEPT_CONTACT = 2,
        eSCENE_COLLISION = 4,
    };
};

struct PxDataAccessFlag
{
    enum Enum : uint32_t
    {
        eREADABLE = 1,
        eWRITABLE = 2,
    };
};

class PxClothFabric
{
public:
    void release();
    uint32_t getNbParticles() const { return m_ParticleCount; }
    // Constraints of a phase type; tethers: one per free particle that reaches a pinned one.
    uint32_t getNbConstraints(PxClothFabricPhaseType::Enum type) const;
    uint32_t getNbTethers() const { return uint32_t(m_Tethers.size()); }

    struct Constraint
    {
        uint32_t a, b;
        float restLength;
    };
    struct Tether
    {
        uint32_t particle, anchor;
        float length;
    };

private:
    friend class PxCloth;
    friend PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc&, const PxVec3&, bool);
    explicit PxClothFabric(PxPhysics& physics) : m_Physics(physics) {}
    PxPhysics& m_Physics;
    uint32_t m_ParticleCount = 0;
    uint32_t m_References = 1;
    std::vector<Constraint> m_Phases[PxClothFabricPhaseType::eCOUNT];
    std::vector<Tether> m_Tethers;
};

// Cooks the fabric: edges more along gravity than across it are vertical, the others horizontal;
// the far corners of two triangles sharing an edge make a bending pair; each free particle is
// tethered to its nearest pinned particle, by the distance along the edges when geodesic, else in
// a straight line. Null (with an error) for an unsound description.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDirection,
                                   bool useGeodesicTether = true);
// Lets the SDK make cloth actors.
void PxRegisterCloth(PxPhysics& physics);
// The kit's default filter: every pair is solved and detected, nothing is reported.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock,
                                              uint32_t constantBlockSize);

class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();

private:
    friend class PxCloth;
    PxCloth* m_Cloth = nullptr;
};

class PxCloth
{
public:
    void release();
    PxClothFabric* getFabric() const { return m_Fabric; }
    PxScene* getScene() const { return m_Scene; }
    uint32_t getNbParticles() const { return uint32_t(m_Particles.size()); }

    // The particles for reading (and writing, with eWRITABLE) until unlock; null while locked.
    PxClothParticleData* lockParticleData(uint32_t flags = PxDataAccessFlag::eREADABLE);
    // Both arrays hold getNbParticles() entries; previous may be null (no velocity).
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);

    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return m_Pose; }
    // The pose the cloth frame moves to over the next step.
    void setTargetPose(const PxTransform& pose);
    // The next step starts with the frame at rest (no inertia from the pose change).
    void clearInterpolation();

    // Null clears. Each takes getNbParticles() entries.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    uint32_t getNbMotionConstraints() const { return uint32_t(m_Motion.size()); }
    bool getMotionConstraints(PxClothParticleMotionConstraint* out) const;
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    uint32_t getNbSeparationConstraints() const { return uint32_t(m_Separation.size()); }

    // At most 32 spheres; capsules name two spheres by index, refused past the sphere count.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count);
    uint32_t getNbCollisionSpheres() const { return uint32_t(m_Spheres.size()); }
    bool addCollisionCapsule(uint32_t first, uint32_t second);
    void removeCollisionCapsule(uint32_t index);
    uint32_t getNbCollisionCapsules() const { return uint32_t(m_Capsules.size()); }
    // The spheres and the capsules' sphere indices (two per capsule), as many as fit.
    uint32_t getCollisionSpheres(PxClothCollisionSphere* spheres, uint32_t count) const;
    uint32_t getCollisionCapsules(uint32_t* indices, uint32_t capsuleCount) const;

    // count virtual particles, four indices each (three particles and a weight index).
    void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const PxVec3* weights);
    uint32_t getNbVirtualParticles() const { return uint32_t(m_VirtualIndices.size() / 4); }

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config) { m_Tether = config; }
    PxClothTetherConfig getTetherConfig() const { return m_Tether; }

    void setActorFlag(PxActorFlag::Enum flag, bool value);
    uint32_t getActorFlags() const { return m_ActorFlags; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    uint32_t getClothFlags() const { return m_ClothFlags; }
    // Per axis in [0, 1): the share of velocity lost per 1/60 s.
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const { return m_Damping; }
    // 0: the cloth moves rigidly with its frame; 1: it keeps its world-space motion.
    void setInertiaScale(float scale);
    float getInertiaScale() const { return m_InertiaScale; }
    void setFrictionCoefficient(float friction);
    float getFrictionCoefficient() const { return m_Friction; }
    void setCollisionMassScale(float scale);
    float getCollisionMassScale() const { return m_CollisionMassScale; }
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const { return m_Frequency; }
    void setSleepLinearVelocity(float velocity);
    float getSleepLinearVelocity() const { return m_SleepVelocity; }
    // In the cloth frame, added to gravity.
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }

    void wakeUp();
    void putToSleep() { m_Sleeping = true; }
    bool isSleeping() const { return m_Sleeping; }

    // World-space box of the particles, scaled about its centre by inflation.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;

    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxScene;
    friend class PxClothParticleData;
    PxCloth(PxPhysics& physics, PxClothFabric& fabric, const PxTransform& pose, const PxClothParticle* particles,
            uint32_t flags);
    ~PxCloth();
    void Step(float dt, const PxVec3& gravity);
    void Substep(float h, const PxTransform& from, const PxTransform& to, const PxVec3& gravity);
    void SolveDistance(const std::vector<PxClothFabric::Constraint>& constraints, float stiffness);
    void SolveTethers();
    void SolveMotionAndSeparation();
    void Collide();
    void CollideVirtual();
    bool PushOut(PxVec3& point, PxVec3& normal, float& depth) const;

    PxPhysics& m_Physics;
    PxClothFabric* m_Fabric;
    PxScene* m_Scene = nullptr;
    PxTransform m_Pose;
    PxTransform m_TargetPose;
    std::vector<PxClothParticle> m_Particles;
    std::vector<PxVec3> m_Previous;
    std::vector<PxClothParticleMotionConstraint> m_Motion;
    std::vector<PxClothParticleSeparationConstraint> m_Separation;
    std::vector<PxClothCollisionSphere> m_Spheres;
    std::vector<std::pair<uint32_t, uint32_t>> m_Capsules;
    std::vector<uint32_t> m_VirtualIndices;
    std::vector<PxVec3> m_VirtualWeights;
    std::vector<PxClothParticle> m_Locked;
    std::vector<PxClothParticle> m_LockedPrevious;
    PxClothParticleData m_LockData;
    bool m_LockedForWrite = false;
    bool m_IsLocked = false;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    uint32_t m_ActorFlags = 0;
    uint32_t m_ClothFlags = 0;
    PxVec3 m_Damping;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.0f;
    float m_CollisionMassScale = 0.0f;
    float m_Frequency = 300.0f;
    float m_SleepVelocity = 0.0f;
    PxVec3 m_ExternalAcceleration;
    bool m_Sleeping = false;
    uint32_t m_QuietSubsteps = 0;
};
} // namespace physx
