#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(PhysicsManager, "PhysicsManager", "", 55, kClassNone, &PhysicsManager::InitializeClass,
                                 nullptr, &PhysicsManager::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
const int kPhysicsManagerSlot = 9;
const char kLayerRangeMessage[] = "layer numbers must be between 0 and 31";

physx::PxFoundation* gFoundation = nullptr;
physx::PxPhysics* gPhysicsSDK = nullptr;
physx::PxScene* gPhysicsScene = nullptr;
physx::PxCooking* gCooking = nullptr;
PhysxJobDispatcher gCpuDispatcher;
NovodexAllocator gAllocator;
ErrorStream gErrorStream;
CompletionTask s_SceneCompletionTask;
physx::PxMaterial* s_HoleMaterial = nullptr;
uint64_t s_SimulatedSteps = 0;
physx::PxAllocatorCallback* s_KitAllocator = nullptr;
bool s_PhysicsUnavailable = false;

void PhysicsFixedUpdate()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->FixedUpdate();
}

void PhysicsUpdate()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->Update();
}

void RecreateSceneAfterWorldDestroyed()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateScene();
}

bool IsLayer(int layer)
{
    return layer >= 0 && layer < PhysicsManager::kLayerCount;
}
} // namespace

// ---- kit callbacks

void ErrorStream::reportError(physx::PxErrorCode code, const char* message, const char* file, int line)
{
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    if (code == physx::PxErrorCode::eDEBUG_INFO)
    {
        DebugStringToFile(message, 0, "", 0, kLogModeLog);
        return;
    }
    DebugStringToFile(message, 0, file, line, kLogModeError);
}

void* NovodexAllocator::allocate(size_t size, const char*, const char* file, int line)
{
    return malloc_internal(size, 16, kMemPhysics, kAllocateOptionNone, file, line);
}

void NovodexAllocator::deallocate(void* ptr)
{
    if (ptr != nullptr)
        free_alloc_internal(ptr, kMemPhysics);
}

namespace
{
void PhysxJobFunc(void* userData)
{
    physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(userData);
    task->run();
    task->release();
}

// The step this thread set up and will wait for, from its Init to the end of its wait.
thread_local CompletionTask* t_SteppingTask = nullptr;
} // namespace

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    if (t_SteppingTask != nullptr && t_SteppingTask->HoldTask(task))
        return;
    JobFence fence;
    ScheduleJobInternal(fence, PhysxJobFunc, &task, kHighJobPriority);
    ClearFenceWithoutSync(fence);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    return GetJobQueueThreadCount();
}

void CompletionTask::Init(physx::PxScene& scene)
{
    m_TaskManager = scene.getTaskManager();
    m_Continuation = nullptr;
    m_RefCount.store(1, std::memory_order_release);
    m_Scene = &scene;
    m_Finished.store(false, std::memory_order_release);
    m_Held = nullptr;
    t_SteppingTask = this;
}

bool CompletionTask::HoldTask(physx::PxBaseTask& task)
{
    if (t_SteppingTask != this || m_Held != nullptr || IsFinished())
        return false;
    m_Held = &task;
    return true;
}

void CompletionTask::Abandon()
{
    if (t_SteppingTask == this)
        t_SteppingTask = nullptr;
    // A task held by a refused step still has to run once.
    if (physx::PxBaseTask* task = m_Held)
    {
        m_Held = nullptr;
        PhysxJobFunc(task);
    }
}

bool CompletionTask::ProcessAllPhysicsTasks()
{
    while (!IsFinished())
    {
        // The task taken here may submit the next one (its continuation): that one is held again.
        if (physx::PxBaseTask* task = m_Held)
        {
            m_Held = nullptr;
            PhysxJobFunc(task);
            continue;
        }
        ExecuteOneJobQueueJob();
    }
    if (t_SteppingTask == this)
        t_SteppingTask = nullptr;
    return true;
}

// ---- access

PhysicsManager& GetPhysicsManager()
{
    return static_cast<PhysicsManager&>(GetManagerFromContext(kPhysicsManagerSlot));
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerPtrFromContext(kPhysicsManagerSlot));
}

physx::PxPhysics* GetDynamicsSDK()
{
    return gPhysicsSDK;
}

physx::PxCooking* GetCooking()
{
    return gCooking;
}

physx::PxScene* GetDynamicsScene()
{
    return gPhysicsScene;
}

PhysxJobDispatcher* GetCpuDispatcherPtr()
{
    return &gCpuDispatcher;
}

uint64_t PhysicsManager::GetSimulatedStepCount()
{
    return s_SimulatedSteps;
}

// ---- class life

void PhysicsManager::SetKitAllocator(physx::PxAllocatorCallback* allocator)
{
    s_KitAllocator = allocator;
}

void PhysicsManager::InitializeClass()
{
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterationCount",
                                "m_DefaultSolverVelocityIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    // The step runs with or without the kit: without it, it only logs the colliders' messages.
    gPlayerLoopCallbacks.FixedUpdatePhysicsFixedUpdate = &PhysicsFixedUpdate;
    gPlayerLoopCallbacks.PreUpdatePhysicsUpdate = &PhysicsUpdate;
    if (!GlobalCallbacks::Get().didDestroyWorld.IsRegistered(&RecreateSceneAfterWorldDestroyed))
        GlobalCallbacks::Get().didDestroyWorld.Register(&RecreateSceneAfterWorldDestroyed);
    // A second initialisation of the classes keeps the process's kit objects, and one after a
    // failed creation does not try (nor log) again.
    if (gFoundation != nullptr || s_PhysicsUnavailable)
        return;
    if (!CreateKitObjects())
    {
        s_PhysicsUnavailable = true;
        DebugStringToFile("Couldn't load physics", 0, "", __LINE__, kLogModeReportBug | kLogModeFailedCheck);
        return;
    }
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->InitVehiclesManager();
    if (ICloth* cloth = GetICloth())
        cloth->InitClothManager();
}

// Foundation, SDK and the one scene, or none of them.
bool PhysicsManager::CreateKitObjects()
{
    physx::PxAllocatorCallback& allocator =
        s_KitAllocator != nullptr ? *s_KitAllocator : static_cast<physx::PxAllocatorCallback&>(gAllocator);
    gFoundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, gErrorStream);
    if (gFoundation == nullptr)
        return false;
    // Every error except debug and performance warnings.
    gFoundation->setErrorLevel(0xFFFFFF7D);
    physx::PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    gPhysicsSDK = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *gFoundation, scale, false, nullptr);
    if (gPhysicsSDK != nullptr)
    {
        physx::PxRegisterHeightFields(*gPhysicsSDK);
        if (!physx::PxInitExtensions(*gPhysicsSDK))
            DebugStringToFile("physx::PxInitExtensions failed!", 0, "", __LINE__,
                              kLogModeReportBug | kLogModeFailedCheck);
        gCooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *gFoundation, physx::PxCookingParams(scale));
        // The hooks outlive the SDK: a mesh always lets go of the kit meshes it holds.
        InstallMeshCollisionHooks();
        CreateDynamicsScene(false, true);
        CharacterController::CreateControllerManager();
        if (gPhysicsScene != nullptr)
            return true;
    }
    // Without its scene the SDK serves nothing: physics is off as a whole.
    ReleaseKitObjects();
    return false;
}

// The SDK (with its extensions and materials) and the foundation, whichever exist.
void PhysicsManager::ReleaseKitObjects()
{
    if (gPhysicsSDK != nullptr)
    {
        physx::PxCloseExtensions();
        if (gCooking != nullptr)
            gCooking->release();
        gCooking = nullptr;
        gPhysicsSDK->release();
        gPhysicsSDK = nullptr;
        s_HoleMaterial = nullptr;
    }
    if (gFoundation != nullptr)
        gFoundation->release();
    gFoundation = nullptr;
}

void PhysicsManager::CleanupClass()
{
    gPlayerLoopCallbacks.FixedUpdatePhysicsFixedUpdate = nullptr;
    gPlayerLoopCallbacks.PreUpdatePhysicsUpdate = nullptr;
    GlobalCallbacks::Get().didDestroyWorld.Unregister(&RecreateSceneAfterWorldDestroyed);
    s_PhysicsUnavailable = false;
    if (gPhysicsSDK == nullptr)
        return;
    CharacterController::CleanupControllerManager();
    std::vector<PhysicMaterial*> materials;
    ReleasePxMaterials(materials);
    if (gPhysicsScene != nullptr)
        gPhysicsScene->setSimulationEventCallback(nullptr);
    CleanupDynamicsScene();
    ReleaseKitObjects();
    // The vehicles go with the scene; their SDK closes after the extensions.
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->ShutdownVehiclesManager();
}

void PhysicsManager::CreateDynamicsScene(bool adaptiveForce, bool pcm)
{
    if (gPhysicsSDK == nullptr)
        return;
    const physx::PxTolerancesScale& scale = gPhysicsSDK->getTolerancesScale();
    physx::PxSceneDesc desc;
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &_SimulationFilterShader;
    desc.meshContactMargin = 0.01f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = physx::PxSceneFlag::eENABLE_CCD | (adaptiveForce ? physx::PxSceneFlag::eADAPTIVE_FORCE : 0u) |
                 (pcm ? physx::PxSceneFlag::eENABLE_PCM : 0u);
    desc.cpuDispatcher = &gCpuDispatcher;
    desc.solverBatchSize = 32;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    gPhysicsScene = gPhysicsSDK->createScene(desc);
    if (gPhysicsScene == nullptr)
        return;
    CharacterController::UpdateControllerManager();
    gPhysicsScene->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
    // The first material the SDK makes is its material 0, the default of shapes without one.
    if (s_HoleMaterial == nullptr)
        s_HoleMaterial = gPhysicsSDK->createMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        s_HoleMaterial->setStaticFriction(1.0f);
        s_HoleMaterial->setDynamicFriction(1.0f);
        s_HoleMaterial->setRestitution(0.01f);
    }
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->SetupVehiclesManager();
    if (ICloth* cloth = GetICloth())
        cloth->SetupClothManager();
}

void PhysicsManager::CleanupDynamicsScene()
{
    if (gPhysicsScene == nullptr)
        return;
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->CleanupVehiclesManager();
    if (ICloth* cloth = GetICloth())
        cloth->CleanupClothManager();
    gPhysicsScene->release();
    gPhysicsScene = nullptr;
}

void PhysicsManager::RecreateScene()
{
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    gPhysicsScene->fetchResults(true);
    if (gPhysicsScene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC | physx::PxActorTypeFlag::eRIGID_STATIC) > 0)
        return;
    std::vector<PhysicMaterial*> materials;
    ReleasePxMaterials(materials);
    gPhysicsScene->setSimulationEventCallback(nullptr);
    m_TriggerStayStates = TriggerMap();
    m_TriggerEnterCache = TriggerMap();
    CleanupDynamicsScene();
    CreateDynamicsScene(m_EnableAdaptiveForce, m_EnablePCM);
    CreateReports();
    for (PhysicMaterial* material : materials)
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
    AwakeFromLoad(kDefaultAwakeFromLoad);
}

// ---- the object

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu),
      m_Query(std::make_unique<Tavlo::PhysicsQuery>(*this))
{
    if (gPhysicsSDK != nullptr && gPhysicsScene != nullptr)
    {
        SetupDefaultMaterial();
        CreateReports();
        dynamic_array<const Tavlo::Type*> colliderTypes(kMemTempAlloc);
        TypeOf<Collider>()->FindAllDerivedClasses(colliderTypes);
        for (const Tavlo::Type* type : colliderTypes)
            if (type->GetRuntimeTypeIndex() != RTTI::DefaultTypeIndex)
                m_ColliderTypeIndices.push_back(type->GetRuntimeTypeIndex());
        m_RigidbodyClassPresent = TypeOf<Rigidbody>() != nullptr;
    }
}

void PhysicsManager::CreateReports()
{
    if (gPhysicsScene == nullptr)
        return;
    gPhysicsScene->setSimulationEventCallback(nullptr);
    gPhysicsScene->setSimulationEventCallback(this);
}

void PhysicsManager::CleanupReports()
{
    if (gPhysicsScene != nullptr)
        gPhysicsScene->setSimulationEventCallback(nullptr);
}

void PhysicsManager::ReleasePxMaterials(std::vector<PhysicMaterial*>& materials)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<PhysicMaterial>(), found);
    materials.clear();
    for (Object* object : found)
    {
        materials.push_back(static_cast<PhysicMaterial*>(object));
        materials.back()->ReleasePxMaterial();
    }
}

namespace
{
void SetClassesHandleTransformChanged(const uint32_t* typeIndices, size_t count, bool handles)
{
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    if (messageID < 0)
        return;
    for (size_t i = 0; i < count; ++i)
        if (typeIndices[i] != RTTI::DefaultTypeIndex)
            MessageHandler::Get().SetClassHandlesMessage(typeIndices[i], messageID, handles);
}
} // namespace

void PhysicsManager::SetTransformMessageEnabled(bool enabled)
{
    SetClassesHandleTransformChanged(m_ColliderTypeIndices.data(), m_ColliderTypeIndices.size(), enabled);
    m_TransformMessageEnabled = enabled;
}

void PhysicsManager::WakeUpScene()
{
    for (int list = 0; list < kBodyListCount; ++list)
        for (Rigidbody* body = m_BodyHeads[list]; body != nullptr; body = body->m_SortedNext)
            if (physx::PxRigidDynamic* actor = body->GetActor())
                actor->wakeUp();
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::MainThreadCleanup()
{
    for (int list = 0; list < kBodyListCount; ++list)
        while (m_BodyHeads[list] != nullptr)
            RemoveBody(*m_BodyHeads[list]);
    while (m_InterpolationHead != nullptr)
        RemoveInterpolationNode(*m_InterpolationHead);
    while (m_DeferredHead != nullptr)
        RemoveDeferredMessage(*m_DeferredHead);
    m_RecordedContacts.clear();
    m_RecordedTriggers.clear();
    m_TriggerStayStates = TriggerMap();
    m_TriggerEnterCache = TriggerMap();
    if (gPhysicsScene != nullptr && gPhysicsScene->getSimulationEventCallback() == this)
        gPhysicsScene->setSimulationEventCallback(nullptr);
    GlobalGameManager::MainThreadCleanup();
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    m_TriggerStayStates = TriggerMap();
    m_TriggerEnterCache = TriggerMap();
    if (gPhysicsSDK == nullptr)
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    CompleteLayerMatrix();
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
}

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    gPhysicsScene->setGravity(physx::PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    gPhysicsScene->setBounceThresholdVelocity(m_BounceThreshold);
    if (GetPhysicsManagerPtr() == this)
        SetupDefaultMaterial();
}

physx::PxMaterial* PhysicsManager::GetDefaultPxMaterial() const
{
    if (gPhysicsSDK == nullptr)
        return nullptr;
    physx::PxMaterial* material = nullptr;
    gPhysicsSDK->getMaterials(&material, 1, 0);
    return material;
}

// The project's default material gives its values to the SDK's material 0; without one (or when it
// cannot be loaded) material 0 takes the built-in values.
void PhysicsManager::SetupDefaultMaterial()
{
    if (const PhysicMaterial* project = FindPhysicMaterial(m_DefaultMaterial.instanceID))
    {
        project->CopyMaterialToDefault();
        return;
    }
    if (physx::PxMaterial* material = GetDefaultPxMaterial())
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0.0f);
    }
}

// ---- settings

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (gPhysicsScene == nullptr)
        return;
    gPhysicsScene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    // Bodies resting under the old gravity must feel the new one.
    WakeUpScene();
    if (ICloth* cloth = GetICloth())
        cloth->SetClothingSceneGravity(gravity);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (gPhysicsSDK == nullptr)
        return;
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (gPhysicsSDK == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (gPhysicsScene != nullptr)
        gPhysicsScene->setBounceThresholdVelocity(threshold);
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (gPhysicsSDK != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultSolverIterations(int iterations)
{
    if (gPhysicsSDK != nullptr)
        m_DefaultSolverIterations = std::clamp(iterations, 1, 255);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int iterations)
{
    if (gPhysicsSDK != nullptr)
        m_DefaultSolverVelocityIterations = std::clamp(iterations, 1, 255);
}

// ---- layers

void PhysicsManager::CompleteLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() < size_t(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

bool PhysicsManager::GetIgnoreCollision(int layer1, int layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorString(kLayerRangeMessage);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreCollision(int layer1, int layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorString(kLayerRangeMessage);
        return;
    }
    if (GetIgnoreCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    if (gPhysicsScene == nullptr)
        return;
    // Writing a shape's filter data back unchanged makes the kit filter its pairs again. Static
    // actors are left alone: every pair they have involves a dynamic shape that is re-filtered.
    const uint32_t count = gPhysicsScene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC);
    std::vector<physx::PxRigidActor*> actors(count);
    gPhysicsScene->getActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC, actors.data(), count);
    std::vector<physx::PxShape*> shapes;
    for (physx::PxRigidActor* actor : actors)
    {
        shapes.resize(actor->getNbShapes());
        actor->getShapes(shapes.data(), uint32_t(shapes.size()));
        for (physx::PxShape* shape : shapes)
        {
            const physx::PxFilterData data = shape->getSimulationFilterData();
            const int layer = int(data.word0 & 0xFF);
            if (layer == layer1 || layer == layer2)
                shape->setSimulationFilterData(data);
        }
    }
}

bool PhysicsManager::GetIgnoreCollision(const physx::PxFilterData& data1, const physx::PxFilterData& data2)
{
    const Collider* collider1 = Collider::WordsToPointer(data1.word1, data1.word3);
    const Collider* collider2 = Collider::WordsToPointer(data2.word1, data2.word3);
    return collider1 != nullptr && collider2 != nullptr && collider1->ShouldIgnoreCollision(*collider2);
}

void PhysicsManager::IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore)
{
    if (collider1.ShouldIgnoreCollision(collider2) == ignore)
        return;
    collider1.IgnoreCollision(collider2, ignore);
    collider2.IgnoreCollision(collider1, ignore);
}

// ---- deferred collider messages

void PhysicsManager::AddDeferredMessage(DeferredColliderMessage& entry)
{
    if (entry.linked)
        return;
    entry.previous = m_DeferredTail;
    entry.next = nullptr;
    if (m_DeferredTail != nullptr)
        m_DeferredTail->next = &entry;
    else
        m_DeferredHead = &entry;
    m_DeferredTail = &entry;
    entry.linked = true;
}

void PhysicsManager::RemoveDeferredMessage(DeferredColliderMessage& entry)
{
    if (!entry.linked)
        return;
    if (entry.previous != nullptr)
        entry.previous->next = entry.next;
    else
        m_DeferredHead = entry.next;
    if (entry.next != nullptr)
        entry.next->previous = entry.previous;
    else
        m_DeferredTail = entry.previous;
    entry.previous = entry.next = nullptr;
    entry.linked = false;
}

void PhysicsManager::FlushDeferredMessages()
{
    while (DeferredColliderMessage* entry = m_DeferredHead)
    {
        std::string path = entry->collider != nullptr ? GetSceneHierarchyPathDescriptive(entry->collider) : "";
        // A mesh collider's message names its mesh.
        if (const MeshCollider* meshCollider = dynamic_pptr_cast<MeshCollider>(entry->collider))
            if (Mesh* mesh = meshCollider->GetSharedMesh())
            {
                const std::string detail = GetMeshLocationDetail(*mesh);
                path = path.empty() ? detail : path + ", " + detail;
            }
        const std::string text = path.empty() ? std::string(entry->text) : std::string(entry->text) + " " + path;
        LogRepeatingStringWithFlags(text.c_str(), entry->warning ? kLogModeScriptingWarning : kLogModeScriptingError,
                                    entry->collider != nullptr ? entry->collider->GetInstanceID() : 0);
        RemoveDeferredMessage(*entry);
    }
}

physx::PxFilterFlags _SimulationFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                             physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                             physx::PxPairFlags& pairFlags, const void*, uint32_t)
{
    bool ignoredByLayers = false;
    if (((data0.word0 | data1.word0) & 0xE0) != 0)
        ErrorString(kLayerRangeMessage);
    else if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        const std::vector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        ignoredByLayers = (matrix[data0.word0 & 0xFF] & (1u << (data1.word0 & 31))) == 0;
    }
    const bool ignoredPair = PhysicsManager::GetIgnoreCollision(data0, data1);
    if ((data0.word2 & 0x10) != 0 || ignoredByLayers || ignoredPair || (data1.word2 & 0x10) != 0)
        return physx::PxFilterFlag::eSUPPRESS;
    const bool trigger = ((attributes0 | attributes1) & physx::PxFilterObjectFlag_eTRIGGER) != 0;
    uint32_t flags = ((data0.word0 | data1.word0) >> 8) | (trigger ? 0x0414u : 0x0401u);
    if (((((data1.word2 >> 2) & data0.word2) | ((data0.word2 >> 2) & data1.word2)) & 0x3FF3) != 0)
        flags |= 0x0801u;
    pairFlags = physx::PxPairFlags(flags);
    return physx::PxFilterFlag::eDEFAULT;
}

// ---- the step

void PhysicsManager::FixedUpdate()
{
    FlushDeferredMessages();
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();
    // Interpolated bodies start from the pose they have before this step.
    for (RigidbodyInterpolationNode* node = m_InterpolationHead; node != nullptr; node = node->next)
    {
        node->reset = 0;
        if (node->body->GetInterpolation() == 1)
        {
            node->previousPosition = node->body->GetPosition();
            node->previousRotation = node->body->GetRotation();
        }
    }
    physx::PxSimulationStatistics statistics;
    gPhysicsScene->getSimulationStatistics(statistics);
    // A world without moving bodies has nothing to simulate or report; kinematic ones move to
    // their targets and push, so they count.
    IVehicles* vehicles = GetIVehicles();
    const bool vehiclesNeedUpdate = vehicles != nullptr && vehicles->VehiclesNeedsUpdate();
    if (statistics.nbDynamicBodies == 0 && statistics.nbKinematicBodies == 0 && !vehiclesNeedUpdate)
        return;
    if (vehicles != nullptr)
        vehicles->UpdateVehicles(dt);
    s_SceneCompletionTask.Init(*gPhysicsScene);
    if (!gPhysicsScene->simulate(dt, &s_SceneCompletionTask, nullptr, 0, true))
    {
        s_SceneCompletionTask.Abandon();
        return;
    }
    s_SceneCompletionTask.removeReference();
    s_SceneCompletionTask.ProcessAllPhysicsTasks();
    gPhysicsScene->fetchResults(true);
    ++s_SimulatedSteps;

    // Moving a transform here must not push its pose back into the body or its colliders.
    SetTransformMessageEnabled(false);
    const Tavlo::Type* vector3Type = nullptr;
    for (int list = 0; list < kBodyListCount; ++list)
        for (Rigidbody* body = m_BodyHeads[list]; body != nullptr; body = body->m_SortedNext)
        {
            physx::PxRigidDynamic* actor = body->GetActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            GameObject* go = body->GetGameObjectPtr();
            if (body->GetPoseFromTransform() || go == nullptr)
                continue;
            const physx::PxTransform pose = actor->getGlobalPose();
            go->QueryComponentTransform()->SetPositionAndRotation(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                                                  Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
            // A component of the object asked for the body's velocity after each step.
            if ((go->GetSupportedMessages() & 0x20) != 0)
            {
                if (vector3Type == nullptr)
                    vector3Type = GetBuiltinTypeRecord("Vector3f");
                const physx::PxVec3 v = actor->getLinearVelocity();
                const Vector3f velocity(v.x, v.y, v.z);
                MessageData data;
                data.SetData<const Vector3f*>(&velocity, vector3Type);
                go->SendMessageAny(MessageIdentifier::kDidVelocityChange, data);
            }
        }
    SetTransformMessageEnabled(true);

    ProcessRecordedReports();
    ExecuteDeferredTriggerErase();
}

void PhysicsManager::ProcessRecordedReports()
{
    // Scripts may destroy objects only with a delay while they handle the step's reports, so every
    // collider and body the records name stays alive until they are sent.
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    ProcessTriggerEnterExits();
    ProcessTriggerStays();
    ProcessContacts();
    SetExecutionRestrictions(previous);
    ProcessJointBreaks();
}

void PhysicsManager::Update()
{
    if (gPhysicsSDK == nullptr || !m_RigidbodyClassPresent || m_InterpolationHead == nullptr)
        return;
    const TimeManager& time = GetTimeManager();
    UpdateInterpolation(time.GetCurTime(), time.GetFixedTime(), time.GetFixedDeltaTime());
}

void PhysicsManager::UpdateInterpolation(double now, double lastFixedTime, float dt)
{
    const double delta = now - lastFixedTime;
    double alpha = dt > 0.0f ? delta / double(dt) : 1.0;
    alpha = alpha < 0.0 ? 0.0 : (alpha > 1.0 ? 1.0 : alpha);
    const float t = float(alpha);
    const float elapsed = float(delta);
    // Neither the colliders nor the bodies hear of the poses written here.
    const uint32_t bodyClass = TypeOf<Rigidbody>()->GetRuntimeTypeIndex();
    SetTransformMessageEnabled(false);
    SetClassesHandleTransformChanged(&bodyClass, 1, false);
    for (RigidbodyInterpolationNode* node = m_InterpolationHead; node != nullptr; node = node->next)
    {
        Rigidbody& body = *node->body;
        if (node->reset != 0 || body.IsSleeping() || body.GetGameObjectPtr() == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (body.GetInterpolation() == 2)
        {
            position = body.GetPosition() + body.GetVelocity() * elapsed;
            const Vector3f w = body.GetAngularVelocity();
            const float m = Magnitude(w);
            Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
            if (m > 1e-5f)
            {
                const float half = elapsed * m * 0.5f;
                const float s = std::sin(half) / m;
                q = Quaternionf(w.x * s, w.y * s, w.z * s, std::cos(half));
                const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = norm < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : Normalize(q);
            }
            rotation = q * body.GetRotation();
        }
        else if (body.GetInterpolation() == 1)
        {
            position = node->previousPosition * (1.0f - t) + body.GetPosition() * t;
            rotation = Slerp(node->previousRotation, body.GetRotation(), t);
        }
        else
            continue;
        body.GetGameObject().QueryComponentTransform()->SetPositionAndRotation(position, rotation);
    }
    SetTransformMessageEnabled(true);
    SetClassesHandleTransformChanged(&bodyClass, 1, true);
}

void PhysicsManager::AddInterpolationNode(RigidbodyInterpolationNode& node)
{
    RemoveInterpolationNode(node);
    node.previous = m_InterpolationTail;
    node.next = nullptr;
    if (m_InterpolationTail != nullptr)
        m_InterpolationTail->next = &node;
    else
        m_InterpolationHead = &node;
    m_InterpolationTail = &node;
}

void PhysicsManager::RemoveInterpolationNode(RigidbodyInterpolationNode& node)
{
    if (node.previous == nullptr && node.next == nullptr && m_InterpolationHead != &node)
        return;
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else
        m_InterpolationHead = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    else
        m_InterpolationTail = node.previous;
    node.previous = node.next = nullptr;
}

void PhysicsManager::AddBody(int depth, Rigidbody& body)
{
    if (depth > 62)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = 63;
    }
    depth = std::max(depth, 0);
    if (m_BodyHeads[depth] == &body)
        return;
    RemoveBody(body);
    body.m_SortedList = depth;
    body.m_SortedPrevious = m_BodyTails[depth];
    body.m_SortedNext = nullptr;
    if (m_BodyTails[depth] != nullptr)
        m_BodyTails[depth]->m_SortedNext = &body;
    else
        m_BodyHeads[depth] = &body;
    m_BodyTails[depth] = &body;
}

void PhysicsManager::RemoveBody(Rigidbody& body)
{
    const int list = body.m_SortedList;
    if (list < 0 || list >= kBodyListCount)
        return;
    if (body.m_SortedPrevious != nullptr)
        body.m_SortedPrevious->m_SortedNext = body.m_SortedNext;
    else
        m_BodyHeads[list] = body.m_SortedNext;
    if (body.m_SortedNext != nullptr)
        body.m_SortedNext->m_SortedPrevious = body.m_SortedPrevious;
    else
        m_BodyTails[list] = body.m_SortedPrevious;
    body.m_SortedPrevious = body.m_SortedNext = nullptr;
    body.m_SortedList = -1;
}

// ---- reports

void PhysicsManager::onTrigger(physx::PxTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        if (pair.triggerShape == nullptr || pair.otherShape == nullptr)
            continue;
        RecordedTrigger record;
        record.status = pair.status;
        if ((pair.flags &
             (physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER)) != 0)
        {
            // A removed shape may be gone already: it is only a key. A pair still live in a map
            // ends with the colliders it entered with; one already dropped ends silently.
            const ShapePair key(pair.triggerShape, pair.otherShape);
            bool live = false;
            for (TriggerMap* map : {&m_TriggerStayStates, &m_TriggerEnterCache})
            {
                auto found = map->entries.find(key);
                if (found == map->entries.end() || found->second.pendingErase)
                    continue;
                record.trigger = found->second.trigger;
                record.other = found->second.other;
                map->Flag(key);
                live = true;
            }
            if (!live)
                continue;
        }
        else
        {
            record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            record.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        if (record.trigger != nullptr && record.other != nullptr)
            m_RecordedTriggers.push_back(record);
    }
}

namespace
{
Vector3f ToVector(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Vector3f LinearVelocityOf(const physx::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getConcreteType() != physx::PxConcreteType::eRIGID_DYNAMIC)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToVector(static_cast<const physx::PxRigidDynamic*>(actor)->getLinearVelocity());
}
} // namespace

void PhysicsManager::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                               uint32_t count)
{
    if (count == 0 || (header.flags & (physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0 |
                                       physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    Rigidbody* body0 = header.actors[0] != nullptr ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
    Rigidbody* body1 = header.actors[1] != nullptr ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
    const Vector3f relative = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
    std::vector<physx::PxContactPairPoint> points;
    for (uint32_t i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if ((pair.flags & (physx::PxContactPairFlag::eREMOVED_SHAPE_0 | physx::PxContactPairFlag::eREMOVED_SHAPE_1)) !=
            0)
            continue;
        Collision collision;
        collision.status = pair.events;
        collision.rigidbody0 = body0;
        collision.rigidbody1 = body1;
        collision.collider0 = pair.shapes[0] != nullptr ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        collision.collider1 = pair.shapes[1] != nullptr ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        if (pair.contactCount != 0)
        {
            points.resize(pair.contactCount);
            const uint32_t extracted = pair.extractContacts(points.data(), pair.contactCount);
            collision.contacts.reserve(extracted);
            for (uint32_t p = 0; p < extracted; ++p)
            {
                ContactPoint contact;
                contact.thisCollider = collision.collider0;
                contact.otherCollider = collision.collider1;
                contact.point = ToVector(points[p].position);
                contact.normal = ToVector(points[p].normal);
                contact.separation = points[p].separation;
                collision.contacts.push_back(contact);
                collision.impulse += ToVector(points[p].impulse);
            }
        }
        collision.relativeVelocity = relative;
        m_RecordedContacts.push_back(std::move(collision));
    }
}

namespace
{
const uint32_t kTriggerStayMessageBit = 0x200;

bool ObjectHandlesTriggerStay(const Tavlo::Component& component)
{
    return component.GetGameObjectPtr() != nullptr &&
           (component.GetGameObject().GetSupportedMessages() & kTriggerStayMessageBit) != 0;
}

// Whether the objects of either side (or of the body a side hangs on) handle "OnTriggerStay".
bool HandlesTriggerStay(const Collider& trigger, const Collider& other)
{
    const Rigidbody* otherBody = other.GetRigidbody();
    const Rigidbody* triggerBody = trigger.GetRigidbody();
    return ObjectHandlesTriggerStay(trigger) || ObjectHandlesTriggerStay(other) ||
           (otherBody != nullptr && ObjectHandlesTriggerStay(*otherBody)) ||
           (triggerBody != nullptr && ObjectHandlesTriggerStay(*triggerBody));
}
} // namespace

void PhysicsManager::SendTriggerEvent(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    MessageData toTrigger, toOther;
    toTrigger.SetData<Object*>(&other, TypeOf<Collider>());
    toOther.SetData<Object*>(&trigger, TypeOf<Collider>());
    trigger.SendMessageAny(message, toTrigger);
    Rigidbody* otherBody = other.GetRigidbody();
    if (otherBody != nullptr)
        otherBody->SendMessageAny(message, toOther);
    else
        other.SendMessageAny(message, toOther);
    // A trigger on a child of its body also tells its own object.
    if (otherBody != nullptr && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        other.SendMessageAny(message, toOther);
    Rigidbody* triggerBody = trigger.GetRigidbody();
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        triggerBody->SendMessageAny(message, toTrigger);
}

void PhysicsManager::ProcessTriggerEnterExits()
{
    // Handlers may add records (a trigger made during one): the bounds are read again each time.
    for (size_t i = 0; i < m_RecordedTriggers.size(); ++i)
    {
        const RecordedTrigger record = m_RecordedTriggers[i];
        // Disabled or destroyed since the report: no message.
        if (record.trigger->GetShape() == nullptr || record.other->GetShape() == nullptr)
            continue;
        const ShapePair key(record.trigger->GetShape(), record.other->GetShape());
        if (record.status == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            TriggerMap& map =
                HandlesTriggerStay(*record.trigger, *record.other) ? m_TriggerStayStates : m_TriggerEnterCache;
            TriggerStayState& state = map.entries[key];
            state.pendingErase = false;
            state.trigger = record.trigger;
            state.other = record.other;
            SendTriggerEvent(*record.trigger, *record.other, MessageIdentifier::kEnterTrigger);
        }
        else if (record.status == physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            m_TriggerStayStates.Flag(key);
            m_TriggerEnterCache.Flag(key);
            SendTriggerEvent(*record.trigger, *record.other, MessageIdentifier::kExitTrigger);
        }
        // The kit reports nothing else for trigger pairs; any other status has no message to send.
    }
    m_RecordedTriggers.clear();
}

bool PhysicsManager::TriggerMap::Flag(const ShapePair& key)
{
    auto found = entries.find(key);
    if (found == entries.end() || found->second.pendingErase)
        return false;
    found->second.pendingErase = true;
    pendingErase.push_back(key);
    return true;
}

size_t PhysicsManager::TriggerMap::LiveCount() const
{
    size_t count = 0;
    for (const auto& entry : entries)
        count += entry.second.pendingErase ? 0 : 1;
    return count;
}

size_t PhysicsManager::GetTriggerStayCount() const
{
    return m_TriggerStayStates.LiveCount();
}

size_t PhysicsManager::GetTriggerEnterCacheCount() const
{
    return m_TriggerEnterCache.LiveCount();
}

void PhysicsManager::ProcessTriggerStays()
{
    // Handlers may add entries (the map's iterators survive that) or flag them; nothing is removed
    // before the deferred erase.
    for (auto& [key, state] : m_TriggerStayStates.entries)
    {
        if (state.pendingErase)
            continue;
        if (state.trigger->GetShape() == key.first && state.other->GetShape() == key.second)
            SendTriggerEvent(*state.trigger, *state.other, MessageIdentifier::kStayTrigger);
        else
            m_TriggerStayStates.Flag(key);
    }
}

void PhysicsManager::ExecuteDeferredTriggerErase()
{
    for (TriggerMap* map : {&m_TriggerStayStates, &m_TriggerEnterCache})
    {
        for (const ShapePair& key : map->pendingErase)
        {
            // An entry entered again since it was flagged lives on.
            auto found = map->entries.find(key);
            if (found != map->entries.end() && found->second.pendingErase)
                map->entries.erase(found);
        }
        map->pendingErase.clear();
    }
}

void PhysicsManager::AddToTriggerStayStatesIfRequired(Collider& collider)
{
    for (const auto& [key, state] : m_TriggerEnterCache.entries)
        if (!state.pendingErase && (state.trigger == &collider || state.other == &collider))
            m_TriggerStayStates.entries[ShapePair(state.trigger->GetShape(), state.other->GetShape())] = {
                false, state.trigger, state.other};
}

void PhysicsManager::AddToTriggerStayStatesIfRequired(Rigidbody& body)
{
    for (const auto& [key, state] : m_TriggerEnterCache.entries)
        if (!state.pendingErase && (state.trigger->GetRigidbody() == &body || state.other->GetRigidbody() == &body))
            m_TriggerStayStates.entries[ShapePair(state.trigger->GetShape(), state.other->GetShape())] = {
                false, state.trigger, state.other};
}

void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Collider& collider)
{
    for (TriggerMap* map : {&m_TriggerEnterCache, &m_TriggerStayStates})
        for (const auto& [key, state] : map->entries)
            if (!state.pendingErase && (state.trigger == &collider || state.other == &collider))
                map->Flag(key);
}

void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body)
{
    // Live entries' colliders are live: a collider's clean-up flags its pairs first.
    const auto attached = [&body](const Collider* collider)
    { return collider != nullptr && collider->GetRigidbody() == &body; };
    for (TriggerMap* map : {&m_TriggerEnterCache, &m_TriggerStayStates})
        for (const auto& [key, state] : map->entries)
            if (!state.pendingErase && (attached(state.trigger) || attached(state.other)))
                map->Flag(key);
}

void PhysicsManager::onConstraintBreak(physx::PxConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* joint = static_cast<const physx::PxJoint*>(constraints[i].externalReference);
        const auto* component = joint != nullptr ? static_cast<const Tavlo::Joint*>(joint->userData) : nullptr;
        if (component != nullptr && component->GetInstanceID() != 0)
            m_RecordedJointBreaks.push_back(component->GetInstanceID());
    }
}

void PhysicsManager::ProcessJointBreaks()
{
    if (m_RecordedJointBreaks.empty())
        return;
    std::vector<int> broken;
    broken.swap(m_RecordedJointBreaks);
    const auto resolve = [](int instanceID) -> Tavlo::Joint*
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->Is<Tavlo::Joint>() ? static_cast<Tavlo::Joint*>(object) : nullptr;
    };
    const auto active = [](const Tavlo::Joint* joint)
    { return joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive(); };
    // The forces first: a handler may change any joint.
    std::vector<float> forces(broken.size(), 0.0f);
    for (size_t i = 0; i < broken.size(); ++i)
        if (Tavlo::Joint* joint = resolve(broken[i]); active(joint))
        {
            Vector3f force, torque;
            joint->GetCurrentForces(force, torque);
            forces[i] = Magnitude(force);
        }
    for (size_t i = 0; i < broken.size(); ++i)
    {
        Tavlo::Joint* joint = resolve(broken[i]);
        if (active(joint))
        {
            const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
            MessageData data;
            data.SetData(forces[i], MessageIdentifier::kJointBreak.parameterType);
            joint->SendMessageAny(MessageIdentifier::kJointBreak, data);
            SetExecutionRestrictions(previous);
        }
        joint = resolve(broken[i]);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            const ExecutionRestrictions previous = SetExecutionRestrictions(0);
            DestroyObjectHighLevel(joint);
            SetExecutionRestrictions(previous);
        }
    }
}

void PhysicsManager::ProcessContacts()
{
    struct Event
    {
        uint32_t bit;
        const MessageIdentifier* message;
    };
    const Event events[] = {{physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, &MessageIdentifier::kEnterContact},
                            {physx::PxPairFlag::eNOTIFY_TOUCH_LOST, &MessageIdentifier::kExitContact},
                            {physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS, &MessageIdentifier::kStayContact}};
    for (size_t i = 0; i < m_RecordedContacts.size(); ++i)
        for (const Event& event : events)
        {
            if ((m_RecordedContacts[i].status & event.bit) == 0)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // Read again: a handler's records may have moved the array.
                Collision& collision = m_RecordedContacts[i];
                collision.reversed = side == 1;
                Tavlo::Component* receiver = side == 0 ? static_cast<Tavlo::Component*>(collision.rigidbody0)
                                                       : static_cast<Tavlo::Component*>(collision.rigidbody1);
                if (receiver == nullptr)
                    receiver = side == 0 ? collision.collider0 : collision.collider1;
                if (receiver == nullptr)
                    continue;
                MessageData data;
                data.SetData(static_cast<void*>(&collision), event.message->parameterType);
                receiver->SendMessageAny(*event.message, data);
            }
        }
    m_RecordedContacts.clear();
}

// ---- stored form

// A setting that loads through its setter (and only with an SDK, and for the safe reader only
// when the data holds it); the writer writes the stored value.
template<class TransferFunction, class T>
void PhysicsManager::TransferSetting(TransferFunction& transfer, T& stored, const char* name,
                                     void (PhysicsManager::*set)(T))
{
    T value = stored;
    transfer.Transfer(value, name);
    if (transfer.IsReading())
    {
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            present = transfer.LastFieldWasRead();
        if (present && gPhysicsSDK != nullptr)
            (this->*set)(value);
    }
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Gravity, "m_Gravity", TransferMetaFlags(0x200000));
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    TransferSetting(transfer, m_SleepThreshold, "m_SleepThreshold", &PhysicsManager::SetSleepThreshold);
    TransferSetting(transfer, m_DefaultContactOffset, "m_DefaultContactOffset",
                    &PhysicsManager::SetDefaultContactOffset);
    TransferSetting(transfer, m_DefaultSolverIterations, "m_DefaultSolverIterations",
                    &PhysicsManager::SetDefaultSolverIterations);
    TransferSetting(transfer, m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations",
                    &PhysicsManager::SetDefaultSolverVelocityIterations);
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", TransferMetaFlags(1));
    if (transfer.IsReading())
        CompleteLayerMatrix();
}
