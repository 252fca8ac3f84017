/*
 * Runs one cloth frame: UpdateCloths smooths the frame time, has the renderers gather in
 * s_ActiveSkinnedMeshes, steps the scene and reads the results back, then FinishUpdatingCloths
 * uploads that list and empties it. The scene pointer is the shared state: GetClothingScene fills
 * it on demand, while UpdateCloths and CleanupClothManager release and clear it under the cloth
 * mutex. InitClothManager comes first, since it registers cloth with PhysX and hooks the frame
 * step into the player loop.
 */
#include "Runtime/Physics/Cloth/ClothScene.h"

#include "Kits/PhysX/PxCloth.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
physx::PxScene* s_ClothingScene = nullptr;
// Zero means no history yet, so the next frame's time is taken unsmoothed.
float s_SmoothedClothDeltaTime = 0.0f;
// Raw pointers kept for one frame step only, so that no renderer destroyed later is still listed.
dynamic_array<SkinnedMeshRenderer*> s_ActiveSkinnedMeshes(kMemDynamicArray);
CompletionTask s_ClothCompletionTask;
JobFence s_ClothJobFence;

// A game may run without a time manager: its frames then take no time.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

void SimulateClothingScene(physx::PxScene& scene)
{
    if (IsWorldPlaying() && FrameDeltaTime() > 0.0f)
    {
        s_ClothCompletionTask.Init(scene);
        if (scene.simulate(s_SmoothedClothDeltaTime, &s_ClothCompletionTask, nullptr, 0, true))
        {
            // Gives up the caller's own reference, without which the task could not run once the
            // simulation is done; the main thread then works on physics tasks instead of idling.
            s_ClothCompletionTask.removeReference();
            s_ClothCompletionTask.ProcessAllPhysicsTasks();
        }
        else
            s_ClothCompletionTask.Abandon();
    }
    scene.fetchResults(true);
    // The actors' list stays on the stack below 2,000 bytes.
    const uint32_t count = scene.getNbActors(physx::PxActorTypeFlag::eCLOTH);
    // 249 pointers of 8 bytes take 1,992 bytes; a 250th makes 2,000 and moves the list to the
    // heap.
    physx::PxCloth* stackActors[249];
    dynamic_array<physx::PxCloth*> heapActors(kMemTempAlloc);
    physx::PxCloth** actors = stackActors;
    if (count * sizeof(physx::PxCloth*) >= 2000)
    {
        if (!heapActors.resize_uninitialized(count))
            return;
        actors = heapActors.data();
    }
    const uint32_t got = scene.getActors(physx::PxActorTypeFlag::eCLOTH, actors, count, 0);
    for (uint32_t i = 0; i < got; ++i)
        if (auto* cloth = static_cast<Tavlo::Cloth*>(actors[i]->userData))
            cloth->ReadBackSkinnedBuffers();
}
} // namespace

// Returns null, and tries again on the next call, while the SDK or the physics manager is absent
// or the scene cannot be made.
physx::PxScene* GetClothingScene()
{
    if (s_ClothingScene != nullptr)
        return s_ClothingScene;
    physx::PxPhysics* physics = GetDynamicsSDK();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (physics == nullptr || manager == nullptr)
        return nullptr;
    physx::PxSceneDesc desc;
    desc.cpuDispatcher = GetCpuDispatcherPtr();
    desc.filterShader = physx::PxDefaultSimulationFilterShader;
    s_ClothingScene = physics->createScene(desc);
    if (s_ClothingScene != nullptr)
    {
        // A new scene starts with the manager's present gravity, which is why
        // SetClothingSceneGravity may ignore a change made while there is no scene.
        const Vector3f& g = manager->GetGravity();
        s_ClothingScene->setGravity(physx::PxVec3(g.x, g.y, g.z));
    }
    return s_ClothingScene;
}

void SetClothingSceneGravity(const Vector3f& gravity)
{
    if (s_ClothingScene != nullptr)
        s_ClothingScene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
}

void SetUpSkinnedBuffersOnSkinnedCloth(Tavlo::Cloth& cloth, void* vertices, void* normals, void* tangents,
                                       size_t stride, bool readBack)
{
    // The buffers must be set first, because the read back writes into them.
    cloth.SetUpSkinnedBuffers(vertices, normals, tangents, stride);
    if (readBack)
        cloth.ReadBackSkinnedBuffers();
}

void InitClothManager()
{
    if (physx::PxPhysics* physics = GetDynamicsSDK())
        physx::PxRegisterCloth(*physics);
    gPlayerLoopCallbacks.PostLateUpdatePhysicsSkinnedClothUpdate = &PhysicsSkinnedClothUpdate;
}

// Forgets the pointer without releasing anything, so a live scene has to go through
// CleanupClothManager beforehand.
void SetupClothManager()
{
    s_ClothingScene = nullptr;
}

void CleanupClothManager()
{
    Mutex& mutex = Tavlo::Cloth::GetClothMutex();
    mutex.Lock();
    if (s_ClothingScene != nullptr)
    {
        s_ClothingScene->fetchResults(false);
        s_ClothingScene->release();
        s_ClothingScene = nullptr;
    }
    mutex.Unlock();
}

void UpdateCloths()
{
    const float d = FrameDeltaTime();
    // With 0.010 s smoothed so far and a frame of 0.020 s the step becomes 0.014 + 0.003 = 0.017
    // s. This runs before the scene check, so the value is current when the first cloth appears.
    s_SmoothedClothDeltaTime = s_SmoothedClothDeltaTime == 0.0f ? d : d * 0.7f + s_SmoothedClothDeltaTime * 0.3f;
    if (s_ClothingScene == nullptr)
        return;
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &s_ActiveSkinnedMeshes);
    if (s_ClothingScene->getNbActors(physx::PxActorTypeFlag::eCLOTH) != 0)
        SimulateClothingScene(*s_ClothingScene);
    else
    {
        Mutex& mutex = Tavlo::Cloth::GetClothMutex();
        mutex.Lock();
        s_ClothingScene->release();
        s_ClothingScene = nullptr;
        mutex.Unlock();
    }
}

void FinishUpdatingCloths()
{
    if (!s_ClothJobFence.IsEmpty())
        CompleteFenceInternal(s_ClothJobFence);
    SkinnedMeshRenderer::UploadCloths(s_ActiveSkinnedMeshes);
    s_ActiveSkinnedMeshes.clear_dealloc();
}

void PhysicsSkinnedClothUpdate()
{
    // A frame that is not rendered leaves the smoothed time untouched too.
    if (!NeedToPerformRendering() || !IsGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    UpdateCloths();
    FinishUpdatingCloths();
}

float GetSmoothedClothDeltaTime()
{
    return s_SmoothedClothDeltaTime;
}

void ResetSmoothedClothDeltaTime()
{
    s_SmoothedClothDeltaTime = 0.0f;
}

physx::PxScene* GetClothingSceneForTests()
{
    return s_ClothingScene;
}
