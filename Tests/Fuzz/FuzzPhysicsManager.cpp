// The physics manager's record of "globalgamemanagers" through every read form, then what the
// player does with it: its awake, the layer queries and a fixed step with one falling body.
#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
PhysicsManager* Produce()
{
    return static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The two checks keep an existing job system and time manager, so both WriteSeeds and
// LLVMFuzzerInitialize can call this without making a second one.
void Start()
{
    fuzz::StartRuntime();
    if (!JobQueueCreated())
        CreateJobSystem();
    if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kTimeManager,
                               Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteSeeds(const std::string& folder)
{
    Start();
    PhysicsManager* manager = Produce();
    fuzz::WriteRecordSeeds(folder, "default", *manager);
    manager->SetGravity(Vector3f(0.5f, -20.0f, 1.0f));
    manager->SetDefaultSolverIterations(40);
    manager->IgnoreCollision(3, 5, true);
    manager->IgnoreCollision(31, 0, true);
    manager->m_EnablePCM = false;
    manager->m_QueriesHitBackfaces = true;
    fuzz::WriteRecordSeeds(folder, "settings", *manager);
    DestroySingleObject(manager);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    PhysicsManager* manager = Produce();
    // Whatever manager the context held is put back at the end, outside the if, so a rejected
    // record restores it too.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
    if (fuzz::ReadRecord(*manager, input))
    {
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Steps through -1, 2, 5 and on to 32 with 31 - layer as partner: the end pairs (-1, 32)
        // and (32, -1) lie outside 0 to 31 on both sides, while those between, such as (2, 29),
        // lie inside.
        for (int layer = -1; layer <= 32; layer += 3)
            manager->GetIgnoreCollision(layer, 31 - layer);
        if (physx::PxPhysics* sdk = GetDynamicsSDK())
        {
            physx::PxRigidDynamic* body = sdk->createRigidDynamic(physx::PxTransform(physx::PxVec3(0, 1, 0)));
            body->attachShape(*sdk->createShape(physx::PxGeometry::box(physx::PxVec3(0.5f, 0.5f, 0.5f)),
                                                *manager->GetDefaultPxMaterial()));
            GetDynamicsScene()->addActor(*body);
            // The time manager outlives a single input, so the step length is set again before
            // each FixedUpdate().
            GetTimeManager().SetFixedDeltaTime(0.02f);
            manager->FixedUpdate();
            // Releasing a PhysX actor also takes it out of its scene, so the body is gone before
            // RecreateScene() runs.
            body->release();
        }
        manager->RecreateScene();
    }
    // The context must stop pointing at this manager before it is destroyed, or a later lookup
    // would find a dead object.
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, saved);
    DestroySingleObject(manager);
    return 0;
}
