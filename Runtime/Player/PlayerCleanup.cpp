#include "Runtime/Player/PlayerCleanup.h"

#include <algorithm>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SaveAndLoadHelper.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
bool IsHidden(const Object& object)
{
    return (object.GetHideFlags() & kWorldUnloadProtectedHideFlag) != 0;
}

// Root game objects: pass 1 skips the hidden ones, pass 2 takes them too.
void DestroyRootGameObjects(bool includeHidden)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    std::sort(ids.begin(), ids.end(), [](int a, int b) { return a > b; });
    for (int id : ids)
    {
        GameObject* gameObject = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject == nullptr || gameObject->IsPersistent() || (!includeHidden && IsHidden(*gameObject)))
            continue;
        const Transform* transform = gameObject->QueryComponent<Transform>();
        // The first pass also takes a game object without a transform; the second only roots.
        if (includeHidden ? (transform != nullptr && transform->GetParent() == nullptr)
                          : (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectHighLevel(gameObject, false);
    }
}

enum DeletePass
{
    kDeleteOrdinary, // neither hidden nor a manager
    kDeleteNonManagers,
    kDeleteEverything
};

void DeleteObjects(DeletePass pass)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Object>(), ids);
    const Tavlo::Type* managerType = TypeOf<GameManager>();
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        if (pass != kDeleteEverything && object->Is(managerType))
            continue;
        if (pass == kDeleteOrdinary && IsHidden(*object))
            continue;
        // A game object goes with its components, before it: a transform cleaned up later would
        // tell a game object already freed (assets' hierarchies are deleted here, not as roots).
        if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
        {
            UnloadGameObjectAndComponents(*gameObject);
            continue;
        }
        if (const Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object))
            if (const GameObject* owner = component->GetGameObjectPtr();
                owner != nullptr && Object::IDToPointer(owner->GetInstanceID()) == owner)
                continue;
        delete_object_internal(object);
    }
}

void DeleteManagers()
{
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        GetPersistentManager().MakeObjectUnpersistent(manager->GetInstanceID(), kDontDestroyFromFile);
        // A manager that never entered the table (tests stand some in) is not the table's to free.
        if (Object::IDToPointer(manager->GetInstanceID()) == manager)
            delete_object_internal(manager);
        SetManagerPtrInContext(slot, nullptr);
    }
}
} // namespace

void CleanupAllObjects()
{
    GlobalCallbacks::Get().beginCleanupAllObjects.Invoke();
    DestroyRootGameObjects(false);
    DestroyRootGameObjects(true);

    LockObjectCreation();
    RenderBufferManager::GarbageCollect(0);
    // Taken temporary textures go with the objects; the pool must not keep references to them.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr(); pool != nullptr)
        pool->Cleanup();
    Lumivex::GrabPasses::DidClearAllTempRenderTextures();
    DeleteObjects(kDeleteOrdinary);
    GlobalCallbacks::Get().midCleanupAllObjects.Invoke();
    DeleteObjects(kDeleteNonManagers);
    DeleteManagers();
    DeleteObjects(kDeleteEverything);
    // Slot 0's settings went with the last pass (their clean-up empties the slot); settings that
    // never entered the table are let go as well, so no manager is asked for afterwards.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    Material::ReleaseAllMaterialsPropertySheets();
    FinishAllCaptureScreenshot();
    UnlockObjectCreation();
}

bool PlayerCleanup(bool force)
{
    SetPlayerPauseDirect(kPlayerPaused);
    if (!NotifyPlayerQuit(force))
    {
        SetPlayerPauseDirect(kPlayerRunning);
        return false;
    }
    GlobalCallbacks::Get().playerQuit.Invoke();
    // The loading thread is attached to the managed runtime, whose clean-up waits for it.
    ReleasePreloadManager();
    PlayerPrefs::Sync();
    CleanupEngine();
    // The runtime goes after the engine objects whose wrappers it holds.
    if (IsMonoInitialized())
        CleanupMono();
    // The background job queue, whose records come from its pools, is down by now.
    if (JobQueueCreated())
        DestroyJobSystem();
    PlatformInputShutdown();
    CleanupPersistentManager();
    return true;
}

bool CleanupEngine()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    CleanupAllObjects();
    CleanupEngineTypes();
    RenderBufferManager::CleanupRenderBufferManager();
    CleanupEngineGraphics();
    // Returns once every object handed to the thread is freed.
    CleanupBatchDelete();
    if (BackgroundJobQueue* background = GetBackgroundJobQueuePtr())
        background->Shutdown();
    // The cursors live on the screen manager's connection: freed while it is still open.
    Cursors::CleanupCursors();
    ReleaseScreenManager();
    return true;
}
