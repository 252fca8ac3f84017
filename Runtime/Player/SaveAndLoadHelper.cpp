/*
 * Finds the game objects that belong to the scene world, destroys them and then has the scene
 * manager drop its scene records. Objects are carried as instance identifiers, not pointers,
 * because destroying a root also destroys children that are still on the list. DestroyWorld and
 * UnloadGameScene share these steps and differ in when didDestroyWorld runs.
 */
#include "Runtime/Player/SaveAndLoadHelper.h"

#include <chrono>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/SceneManager.h"

namespace
{
GameObject* FindGameObject(int instanceID)
{
    return dynamic_pptr_cast<GameObject>(Object::IDToPointer(instanceID));
}

// Roots first (each takes its hierarchy with it), then whatever is left.
void DestroyRootsThenAll(const dynamic_array<int>& instanceIDs)
{
    for (int instanceID : instanceIDs)
    {
        GameObject* gameObject = FindGameObject(instanceID);
        if (gameObject == nullptr)
            continue;
        const Transform* transform = gameObject->QueryComponent<Transform>();
        // A game object without a Transform has no parent to go with, so it counts as a root.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(gameObject, false);
    }
    // Each identifier is looked up afresh, since many of these objects went with their root in the
    // first pass.
    for (int instanceID : instanceIDs)
        DestroyObjectHighLevel(FindGameObject(instanceID), false);
}

// An empty hook of the unload path.
void ValidateNoSceneObjectsAreLoaded(bool)
{
}
} // namespace

void CollectSceneGameObjects(dynamic_array<int>& instanceIDs)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects);
    for (Object* object : gameObjects)
    {
        // Both tests must hold: a persistent object stays, and so does one carrying the protected
        // flag.
        if (!object->IsPersistent() && (object->GetHideFlags() & kWorldUnloadProtectedHideFlag) == 0)
            instanceIDs.push_back(object->GetInstanceID());
    }
}

void CollectWorldObjects(dynamic_array<int>& instanceIDs)
{
    CollectSceneGameObjects(instanceIDs);
}

void DestroyWorldObjects(const dynamic_array<int>& instanceIDs)
{
    DestroyRootsThenAll(instanceIDs);
    GlobalCallbacks::Get().didDestroyWorld.Invoke();
}

void DestroyWorld(bool)
{
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    CollectSceneGameObjects(instanceIDs);
    // didDestroyWorld runs inside this call, so its listeners still find the loaded scenes listed;
    // in UnloadGameScene they no longer do.
    DestroyWorldObjects(instanceIDs);
    GetSceneManager().UnloadAllScenesWithoutDestroyingGameObjects();
}

void UnloadGameScene()
{
    const auto start = std::chrono::steady_clock::now();
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    CollectSceneGameObjects(instanceIDs);
    DestroyRootsThenAll(instanceIDs);
    GetSceneManager().UnloadAllScenesWithoutDestroyingGameObjects();
    GlobalCallbacks::Get().didDestroyWorld.Invoke();
    ValidateNoSceneObjectsAreLoaded(false);
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    printf_console("UnloadTime: %f ms\n", double(seconds * 1000.0f));
}
