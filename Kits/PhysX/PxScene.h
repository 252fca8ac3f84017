#pragma once
// The scene: its description, statistics, simulation and queries, and sweeps of a whole body.
#include "Kits/PhysX/PxQueryReport.h"

namespace physx
{
struct PxSceneFlag
{
    enum Enum : uint32_t
    {
        eENABLE_CCD = 0x4,
        eADAPTIVE_FORCE = 0x10,
        eENABLE_PCM = 0x200,
    };
};

struct PxSceneDesc
{
    PxVec3 gravity = PxVec3(0.0f, 0.0f, 0.0f);
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    float bounceThresholdVelocity = 2.0f;
    float frictionOffsetThreshold = 0.04f;
    float contactCorrelationDistance = 0.025f;
    float meshContactMargin = 0.01f;
    uint32_t flags = 0;
    float wakeCounterResetValue = 0.4f;
    uint32_t solverBatchSize = 32;
    uint32_t ccdMaxPasses = 1;
    uint32_t contactReportStreamBufferSize = 8192;
    void* userData = nullptr;
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr; }
};

struct PxSimulationStatistics
{
    uint32_t nbDynamicBodies = 0; // sleeping ones included
    uint32_t nbStaticBodies = 0;
    uint32_t nbKinematicBodies = 0;
    uint32_t nbActiveDynamicBodies = 0;
};

struct PxActorTypeFlag
{
    enum Enum : uint16_t
    {
        eRIGID_STATIC = 1,
        eRIGID_DYNAMIC = 2,
        eCLOTH = 32,
    };
};

class PxCloth;

class PxScene
{
public:
    ~PxScene();
    void release();
    bool addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    uint32_t getNbActors(uint16_t types) const;
    uint32_t getActors(uint16_t types, PxRigidActor** buffer, uint32_t size, uint32_t start = 0) const;
    // Cloth actors (Kits/PhysX/PxCloth.h), counted under PxActorTypeFlag::eCLOTH and stepped with the scene.
    bool addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    uint32_t getActors(uint16_t types, PxCloth** buffer, uint32_t size, uint32_t start = 0) const;
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const { return m_BounceThreshold; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { m_Callback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_Callback; }
    PxTaskManager* getTaskManager() { return &m_TaskManager; }
    uint32_t getFlags() const { return m_Flags; }
    void getSimulationStatistics(PxSimulationStatistics& statistics) const;
    // Starts one step of dt seconds as tasks on the dispatcher; completionTask (may be null) is the
    // continuation of the step. False when a step is already running or dt is not positive.
    bool simulate(float dt, PxBaseTask* completionTask = nullptr, void* scratch = nullptr, uint32_t scratchSize = 0,
                  bool controlSimulation = true);
    // Waits for the step (when block), then hands the step's reports to the event callback on this
    // thread. False when no step was started or it has not finished and block is false.
    bool fetchResults(bool block = false);
    bool checkResults(bool block = false);
    // Between simulate and the fetchResults that ends the step.
    bool isSimulating() const { return m_Simulating; }
    // The nearest simulation or query shape along the ray (unit direction) within distance.
    // Shapes the filter refuses are passed through; a shape the ray starts inside is not hit.
    // Meshes are hit from their front side only, unless hitFlags has eMESH_BOTH_SIDES.
    bool raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                 PxQueryFilterCallback* filter = nullptr, uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // Every counted shape along the ray, one hit each, nearest first; how many.
    uint32_t raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                        std::vector<PxRaycastHit>& hits, PxQueryFilterCallback* filter = nullptr,
                        uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // The same hits handed to the callback, nearest first, until it ends the query; how many it took.
    uint32_t raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                        PxHitCallback<PxRaycastHit>& callback, PxQueryFilterCallback* filter = nullptr,
                        uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // A sphere, box or capsule moved from pose along the unit direction up to distance: every
    // counted shape it meets, one hit each, nearest first, to the callback until it ends the
    // query. A shape it overlaps at the start is met at distance 0 (position (0, 0, 0), normal
    // against the direction). How many hits the callback took.
    uint32_t sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection, float distance,
                   PxHitCallback<PxSweepHit>& callback, PxQueryFilterCallback* filter = nullptr) const;
    // Every counted shape that a sphere, box or capsule at pose overlaps (touching counts), one hit
    // each in the scene's actor order, to the callback until it ends the query; how many it took.
    uint32_t overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& callback,
                     PxQueryFilterCallback* filter = nullptr) const;
    // The nearest counted shape that a sphere of the radius meets when moved from origin along the
    // unit direction over distance: where it touches the shape, the shape's normal there, and the
    // distance moved. A sphere that starts overlapping a shape meets it at distance 0. Queries may
    // come from several threads at once while no step runs.
    bool sweepSphere(const PxVec3& origin, float radius, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                     PxQueryFilterCallback* filter = nullptr) const;
    // The deepest overlap of a sphere, box or capsule at pose with the counted shapes: the unit
    // direction that pushes the geometry out of it and how far; false when it overlaps nothing.
    bool computePenetration(const PxGeometry& geometry, const PxTransform& pose, PxVec3& direction, float& depth,
                            PxQueryFilterCallback* filter = nullptr) const;
    PxPhysics& getPhysics() const { return m_Physics; }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend class PxShape;
    friend struct SceneWorld;
    friend class SimulationTask;
    friend class PxCloth;
    PxScene(PxPhysics& physics, const PxSceneDesc& desc);
    void RunStep();
    void StepCloths(float dt);
    std::vector<PxCloth*> m_Cloths;
    void ShapeFilterChanged(PxShape& shape);
    void ActorShapesChanged(PxRigidActor& actor);
    void ActorTeleported(PxRigidActor& actor);
    void ShapeGoing(PxShape& shape, bool actorGoing);

    PxPhysics& m_Physics;
    struct SceneWorld* m_World;
    PxSimulationFilterShader m_FilterShader;
    std::vector<uint8_t> m_FilterShaderData;
    PxSimulationEventCallback* m_Callback;
    PxTaskManager m_TaskManager;
    PxVec3 m_Gravity;
    float m_BounceThreshold;
    float m_WakeCounterReset;
    uint32_t m_Flags;
    float m_StepDt = 0.0f;
    bool m_Simulating = false;
    std::atomic<bool> m_StepDone{false};
    class SimulationTask* m_SimulationTask;
};

namespace PxRigidBodyExt
{
// Every shape of the body (planes excepted) moved together from where it is along the unit
// direction up to distance: each counted shape met, once, at the nearest distance any of the
// body's shapes meets it, nearest first, into touches (at most touchCount); how many. Shapes met at
// the start come at distance 0. The filter decides which shapes count (the body's own too).
uint32_t linearSweepMultiple(const PxRigidActor& body, const PxScene& scene, const PxVec3& unitDirection,
                             float distance, PxSweepHit* touches, uint32_t touchCount,
                             PxQueryFilterCallback* filter = nullptr);
} // namespace PxRigidBodyExt
} // namespace physx
