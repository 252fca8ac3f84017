#pragma once
// PhysicsManager: the global game manager of 3D physics (manager-context slot 9). It keeps the
// project's physics settings and the layer collision matrix, owns the kit objects that exist once
// per process (foundation, SDK and the one scene, created by the class initializer), decides through
// the simulation filter shader which shape pairs collide, and steps the scene in the fixed update
// with the kit's tasks running as engine jobs while the main thread helps.
//
// Without an SDK (the foundation, the SDK or the scene could not be made) physics is off: "Couldn't
// load physics" is logged once, the settings are stored, nothing of the kit is touched and the
// fixed step only logs the colliders' deferred messages.
//
// Threads: everything is main thread, except the filter shader, the allocator and the error
// callback, which the kit calls from the job-system workers during a step (they read the matrix,
// which changes only between steps).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/RaycastHit.h"

class Collider;
class Rigidbody;
class PhysicMaterial;
struct Ray;

// A message about a collider, kept in the collider and logged (once per distinct text, with the
// collider's hierarchy path) at the next fixed step. An entry is on the manager's list at most once.
struct DeferredColliderMessage
{
    DeferredColliderMessage* previous = nullptr;
    DeferredColliderMessage* next = nullptr;
    const char* text = "";
    Collider* collider = nullptr;
    bool warning = true;
    bool linked = false;
};
struct MessageIdentifier;
struct RigidbodyInterpolationNode;

// A reference to a physic material by instance identifier (its class comes with the materials).
struct PhysicMaterialReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

// The kit's error callback: debug and performance warnings are dropped, debug information is a
// plain log line, everything else an error with the kit's file and line.
class ErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode code, const char* message, const char* file, int line) override;
};

// Kit memory from the engine allocator under the Physics label, 16-byte aligned.
class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* ptr) override;
};

// Every kit task becomes one engine job (high priority); its fence is dropped at once. The one
// exception is a task the stepping thread submits between CompletionTask::Init and the end of its
// ProcessAllPhysicsTasks while it holds no other: that thread would only wait for it, so it runs
// the task itself, first, where the step's data already is (a worker taking the step would pull
// the whole world over to its cache and back every step). Further tasks submitted meanwhile go to
// the job queue, so the workers still take the rest of a task graph.
class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override;
    uint32_t getWorkerCount() const override;
};

// The continuation of a whole step: the main thread runs queued jobs until it has run.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    void Init(physx::PxScene& scene);
    void run() override {}
    // The task is finished only once its job is done with it (the release after the run touches the
    // task too): the next step may then set it up again.
    void release() override
    {
        physx::PxLightCpuTask::release();
        m_Finished.store(true, std::memory_order_release);
    }
    const char* getName() const override { return "Completion Task"; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    // Runs the held task, then engine jobs, on the calling thread until the task has run; true.
    // Init and ProcessAllPhysicsTasks are called on the same thread.
    bool ProcessAllPhysicsTasks();
    // The step was refused after Init: tasks the thread submits go to the job queue again.
    void Abandon();
    // Keeps task for the stepping thread when called on it during its step with no task held.
    bool HoldTask(physx::PxBaseTask& task);

private:
    physx::PxScene* m_Scene = nullptr;
    physx::PxBaseTask* m_Held = nullptr; // read and written by the stepping thread only
    std::atomic<bool> m_Finished{false};
};

class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
    TAVLO_DECLARE_OBJECT(PhysicsManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 3,
        kLayerCount = 32
    };

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // The allocator the next class initialisation hands the kit (null: the engine's own, under
    // the Physics label). It must outlive the kit objects made with it.
    static void SetKitAllocator(physx::PxAllocatorCallback* allocator);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    void SetSleepVelocity(float) {}
    void SetSleepAngularVelocity(float) {}
    float GetSleepVelocity() const { return 0.0f; }
    float GetSleepAngularVelocity() const { return 0.0f; }
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    void SetDefaultSolverIterations(int iterations);
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetDefaultSolverVelocityIterations(int iterations);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool value) { m_QueriesHitBackfaces = value; }
    bool m_QueriesHitBackfaces = false;
    bool m_EnableAdaptiveForce = false;
    bool m_EnablePCM = true;
    int GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }
    // Names the project's default material (applied at the next SetupDefaultMaterial).
    void SetDefaultMaterialInstanceID(int instanceID) { m_DefaultMaterial.instanceID = instanceID; }

    // Layers: bit j of word i set means layers i and j collide. Layers outside 0..31 are refused.
    bool GetIgnoreCollision(int layer1, int layer2) const;
    // The layers the layer (0..31) collides with, bit n for layer n.
    uint32_t GetLayerCollisionMask(int layer) const { return m_LayerCollisionMatrix[layer]; }
    void IgnoreCollision(int layer1, int layer2, bool ignore);
    // Two colliders ignore each other (both ways) or collide again.
    void IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore);
    // Whether the collider named by the first filter data ignores the one named by the second.
    static bool GetIgnoreCollision(const physx::PxFilterData& data1, const physx::PxFilterData& data2);

    // Scene queries along a ray (its direction need not be unit length; a zero or non-finite one
    // meets nothing) up to maxDistance (+infinity: without end), counting the shapes on layers
    // of the mask, triggers as the interaction says, never a body's shapes that detect no
    // collisions nor one the ray starts in. Raycast gives the nearest hit; RaycastAll every hit,
    // one per shape, nearest first. The collecting forms (All, Overlap*) answer with the query
    // object's vectors: a result holds until the next query of its kind.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction interaction) const
    {
        return m_Query->Raycast(ray, maxDistance, hit, layerMask, interaction);
    }
    bool RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->RaycastTest(ray, maxDistance, layerMask, interaction);
    }
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                              QueryTriggerInteraction interaction) const
    {
        return m_Query->RaycastAll(ray, maxDistance, layerMask, interaction);
    }
    // RaycastAll's hits into the caller's array, the query ending once it is full; how many.
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float maxDistance, uint32_t layerMask,
                        QueryTriggerInteraction interaction) const
    {
        return m_Query->RaycastNonAlloc(ray, hits, capacity, maxDistance, layerMask, interaction);
    }

    // Shape casts: a capsule (the segment point1-point2 grown by radius; equal points make a
    // sphere) or a box (half extents, orientation) moved along the direction (need not be unit
    // length; a zero or non-finite one meets nothing) up to maxDistance. The single form gives
    // the nearest hit beyond the start; the All and NonAlloc forms every shape met, one hit each,
    // nearest first, those overlapped at the start at distance 0 with the point (0, 0, 0).
    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                     float maxDistance, RaycastHit& hit, uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->CapsuleCast(point1, point2, radius, direction, maxDistance, hit, layerMask, interaction);
    }
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                  const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                  QueryTriggerInteraction interaction) const
    {
        return m_Query->CapsuleCastAll(point1, point2, radius, direction, maxDistance, layerMask, interaction);
    }
    int CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                            RaycastHit* hits, int capacity, float maxDistance, uint32_t layerMask,
                            QueryTriggerInteraction interaction) const
    {
        return m_Query->CapsuleCastNonAlloc(point1, point2, radius, direction, hits, capacity, maxDistance, layerMask,
                                            interaction);
    }
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                 const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction interaction) const
    {
        return m_Query->BoxCast(center, halfExtents, direction, orientation, maxDistance, hit, layerMask, interaction);
    }
    const std::vector<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                              const Vector3f& direction, const Quaternionf& orientation,
                                              float maxDistance, uint32_t layerMask,
                                              QueryTriggerInteraction interaction) const
    {
        return m_Query->BoxCastAll(center, halfExtents, direction, orientation, maxDistance, layerMask, interaction);
    }
    int BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                        RaycastHit* hits, int capacity, const Quaternionf& orientation, float maxDistance,
                        uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->BoxCastNonAlloc(center, halfExtents, direction, hits, capacity, orientation, maxDistance,
                                        layerMask, interaction);
    }

    // Overlaps: every collider whose shape a sphere, box or capsule touches or overlaps, once each
    // (NonAlloc: into the caller's array until it is full); the tests say whether there is any.
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, uint32_t layerMask,
                                                QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapSphere(center, radius, layerMask, interaction);
    }
    int OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int capacity,
                              uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapSphereNonAlloc(center, radius, results, capacity, layerMask, interaction);
    }
    const std::vector<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                             const Quaternionf& orientation, uint32_t layerMask,
                                             QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapBox(center, halfExtents, orientation, layerMask, interaction);
    }
    int OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                           Collider** results, int capacity, uint32_t layerMask,
                           QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapBoxNonAlloc(center, halfExtents, orientation, results, capacity, layerMask, interaction);
    }
    const std::vector<Collider*>& OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                                                 uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapCapsule(point1, point2, radius, layerMask, interaction);
    }
    int OverlapCapsuleNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, Collider** results,
                               int capacity, uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->OverlapCapsuleNonAlloc(point1, point2, radius, results, capacity, layerMask, interaction);
    }
    bool SphereTest(const Vector3f& center, float radius, uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->SphereTest(center, radius, layerMask, interaction);
    }
    bool BoxTest(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                 uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->BoxTest(center, halfExtents, orientation, layerMask, interaction);
    }
    bool CapsuleTest(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                     QueryTriggerInteraction interaction) const
    {
        return m_Query->CapsuleTest(point1, point2, radius, layerMask, interaction);
    }

    // Every collider the box overlaps to the collector (the mask and interaction as for OverlapBox).
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                               uint32_t layerMask, QueryTriggerInteraction interaction,
                               IPhysics::IUserCollect& collector) const
    {
        m_Query->OverlapBoxUserCollect(center, halfExtents, orientation, layerMask, interaction, collector);
    }
    // The body's shapes moved together along the direction up to maxDistance (+infinity: without
    // end), its own shapes passed through: the nearest hit beyond the start, or all of them (at
    // most 128, nearest first). A null actor meets nothing.
    bool SweepRigidbodyTest(const physx::PxRigidActor* actor, const Vector3f& direction, float maxDistance,
                            RaycastHit& hit, uint32_t layerMask, QueryTriggerInteraction interaction) const
    {
        return m_Query->SweepRigidbodyTest(actor, direction, maxDistance, hit, layerMask, interaction);
    }
    const std::vector<RaycastHit>& SweepRigidbodyTestAll(const physx::PxRigidActor* actor, const Vector3f& direction,
                                                         float maxDistance, uint32_t layerMask,
                                                         QueryTriggerInteraction interaction) const
    {
        return m_Query->SweepRigidbodyTestAll(actor, direction, maxDistance, layerMask, interaction);
    }

    // Colliders' messages for the next fixed step.
    void AddDeferredMessage(DeferredColliderMessage& entry);
    void RemoveDeferredMessage(DeferredColliderMessage& entry);
    // Logs every queued message and empties the list (the step's first work, with or without an SDK).
    void FlushDeferredMessages();
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // The scene.
    static void CreateDynamicsScene(bool adaptiveForce, bool pcm);
    static void CleanupDynamicsScene();
    void RecreateScene();
    physx::PxMaterial* GetDefaultPxMaterial() const;
    void SetupDefaultMaterial();

    // Bodies by the depth of their transform (lists 0-62, and 63 for every deeper one), so that a
    // parent's pose is written before its children's.
    enum
    {
        kBodyListCount = 64
    };
    void AddBody(int depth, Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    Rigidbody* GetFirstBody(int list) const { return m_BodyHeads[list]; }
    // Interpolated and extrapolated bodies, in the order they turned it on.
    void AddInterpolationNode(RigidbodyInterpolationNode& node);
    void RemoveInterpolationNode(RigidbodyInterpolationNode& node);
    // The per-frame entry (the player loop's PreUpdate): moves interpolated bodies between the pose
    // before the last step and the current one by alpha = (now - last fixed time) / dt, clamped to
    // 0..1, and extrapolated ones by their velocities over that time.
    void Update();
    void UpdateInterpolation(double now, double lastFixedTime, float dt);
    // False while the step writes poses into transforms.
    bool IsTransformMessageEnabled() const { return m_TransformMessageEnabled; }
    // Whether the collider classes handle kTransformChanged: off while the physics writes poses
    // into transforms, so that no collider is told of a pose its shape already has.
    void SetTransformMessageEnabled(bool enabled);
    // The runtime type indices of Collider and every class derived from it (known with the SDK).
    const std::vector<uint32_t>& GetColliderTypeIndices() const { return m_ColliderTypeIndices; }
    // Wakes every body of the depth lists.
    void WakeUpScene();
    void RefreshWhenPaused() {}
    // The scene's simulation events reach this manager, or nothing.
    void CreateReports();
    void CleanupReports();
    // The visual debugger: the kit offers no connection, so none is ever made.
    void CreatePvdConnection() {}
    void ReleasePvdConnection() {}
    bool GetPvdConnectionEnabled() const { return false; }
    // Every loaded physic material, each with its kit material released.
    static void ReleasePxMaterials(std::vector<PhysicMaterial*>& materials);

    // One fixed step (the player loop's FixedUpdate entry): the scene simulates, then the poses of
    // awake bodies go to their transforms, parents first.
    void FixedUpdate();
    // How many steps actually ran the scene since the process started (steps without a dynamic
    // body do not).
    static uint64_t GetSimulatedStepCount();

    // Simulation events: recorded inside fetchResults, sent to scripts after the write-back.
    void onTrigger(physx::PxTriggerPair* pairs, uint32_t count) override;
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   uint32_t count) override;
    // Broken joints, by instance identifier of their component.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, uint32_t count) override;
    // "OnJointBreak" (the joint's last force) to the game object of every joint that broke in the
    // step, then each broken joint is destroyed (one on an inactive game object without a message).
    void ProcessJointBreaks();
    // "OnTriggerEnter" and "OnTriggerExit" of the recorded trigger pairs whose colliders still have
    // shapes, then the collision messages of the recorded contacts to both sides (enter, exit,
    // stay, as their status has them); each empties its records.
    void ProcessTriggerEnterExits();
    void ProcessContacts();
    static void SendTriggerEvent(Collider& trigger, Collider& other, const MessageIdentifier& message);
    const std::vector<Collision>& GetRecordedContacts() const { return m_RecordedContacts; }
    // "OnTriggerStay" to the pairs inside a trigger of which some side handles it (a pair that
    // entered in this step too); pairs whose colliders have other shapes now are dropped.
    void ProcessTriggerStays();
    // Removes the pairs flagged while the step's messages went out.
    void ExecuteDeferredTriggerErase();
    // The step's trigger, stay and collision messages (scripts may destroy objects only with a
    // delay meanwhile), then its joint breaks; the flagged pairs are left for the deferred erase.
    void ProcessRecordedReports();
    // A handler of "OnTriggerStay" was added on the collider's (or the body's) object: its pairs
    // inside a trigger get stays from the next step on.
    void AddToTriggerStayStatesIfRequired(Collider& collider);
    void AddToTriggerStayStatesIfRequired(Rigidbody& body);
    // The collider loses its shape: its pairs leave both trigger maps without an exit message.
    void RemoveFromTriggerEnterCacheIfRequired(Collider& collider);
    // The same for the pairs of every collider attached to the body.
    void RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body);
    // How many pairs are inside a trigger: with a stay handler, and without one.
    size_t GetTriggerStayCount() const;
    size_t GetTriggerEnterCacheCount() const;

private:
    static bool CreateKitObjects();
    static void ReleaseKitObjects();
    template<class TransferFunction, class T>
    void TransferSetting(TransferFunction& transfer, T& stored, const char* name, void (PhysicsManager::*set)(T));
    // Gives a stored matrix of other than 32 words its missing words (0xFFFFFFFF, colliding).
    void CompleteLayerMatrix();

    Vector3f m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    PhysicMaterialReference m_DefaultMaterial;
    int m_DefaultSolverIterations = 6;
    int m_DefaultSolverVelocityIterations = 1;
    std::vector<uint32_t> m_LayerCollisionMatrix;
    bool m_TransformMessageEnabled = true;
    std::vector<uint32_t> m_ColliderTypeIndices;
    bool m_RigidbodyClassPresent = true;
    RigidbodyInterpolationNode* m_InterpolationHead = nullptr;
    RigidbodyInterpolationNode* m_InterpolationTail = nullptr;
    DeferredColliderMessage* m_DeferredHead = nullptr;
    DeferredColliderMessage* m_DeferredTail = nullptr;
    std::vector<Collision> m_RecordedContacts;
    std::vector<RecordedTrigger> m_RecordedTriggers;
    std::vector<int> m_RecordedJointBreaks;
    // Pairs inside a trigger, the trigger's shape first. An entry flagged pending is gone for every
    // walk and is removed by the deferred erase, so that the maps stay whole while handlers run.
    struct TriggerStayState
    {
        bool pendingErase = false;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    using ShapePair = std::pair<physx::PxShape*, physx::PxShape*>;
    struct TriggerMap
    {
        std::map<ShapePair, TriggerStayState> entries;
        std::vector<ShapePair> pendingErase;
        // Flags a live entry of the key; true when there was one.
        bool Flag(const ShapePair& key);
        size_t LiveCount() const;
    };
    TriggerMap m_TriggerStayStates;
    TriggerMap m_TriggerEnterCache;
    Rigidbody* m_BodyHeads[kBodyListCount] = {};
    Rigidbody* m_BodyTails[kBodyListCount] = {};
    std::unique_ptr<Tavlo::PhysicsQuery> m_Query;
};

// The manager of context slot 9 (must exist), or null.
PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();
// The process's kit objects; null when physics is off.
physx::PxPhysics* GetDynamicsSDK();
physx::PxScene* GetDynamicsScene();
// The mesh cooking of the SDK (null without one). Cooking calls must not overlap.
physx::PxCooking* GetCooking();
PhysxJobDispatcher* GetCpuDispatcherPtr();

// Decides one candidate pair of shapes by their filter data (layer byte and extra pair flags in
// word0, collider address in words 1 and 3, static, dynamic, continuous and disabled bits in
// word2) against the manager's layer matrix.
physx::PxFilterFlags _SimulationFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                             physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                             physx::PxPairFlags& pairFlags, const void* constantBlock,
                                             uint32_t constantBlockSize);
