// Scene files loaded as the player loads a level: the input is the file, in the memory file system,
// loaded additively by the scene manager (read on the preload thread, woken through the awake
// queue with its consistency checks, integrated and activated on the main thread) with the main
// thread pumping the preload manager until the load is done; the 2D world and the loaded 3D bodies
// are stepped a few times, then the scene is unloaded and every object the input made destroyed
// (game objects with their hierarchies first). The seeds are one small scene per component class
// (FuzzSceneSeeds.h).
#include <set>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Fuzz/FuzzSceneSeeds.h"

#include <thread>

namespace
{
const char kPath[] = "mem:/fuzz/level1";
MemoryFileSystem* s_Files = nullptr;
std::set<int> s_Kept;

std::set<int> LoadedInstanceIDs()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    GetLoadedObjects(objects);
    std::set<int> ids;
    for (Object* object : objects)
        ids.insert(object->GetInstanceID());
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteOneSceneSeedPerComponentClass);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::StartPhysics2D();
    s_Files = GetFileSystem().MountMemoryFileSystem();
    // The scene that stays loaded, so that each input's scene can be unloaded again.
    GetSceneManager().PrepareNewBootstrapScene();
    s_Kept = LoadedInstanceIDs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(data), size, false))
        abort();
    TavloScene* scene = nullptr;
    if (LoadSceneOperation* operation = GetSceneManager().LoadSceneAsync(
            "Assets/Fuzz.tavlo", kPath, "", TavloGUID(), -1, RuntimeSceneManager::kLoadSceneAdditive, false, &scene))
    {
        while (!operation->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::yield();
        }
        operation->Release();
    }
    // Thirty steps: long enough for joints to break, bodies to fall, float and settle, and contacts
    // to come and go.
    fuzz::StepPhysics2D(30);
    fuzz::StepLoadedPhysics();
    fuzz::DriveLoadedWheels();
    fuzz::StepLoadedCloth(10);
    fuzz::BlowLoadedWind();
    fuzz::StepLoadedNavigation();
    fuzz::CheckLoadedNavigationAgents();
    if (scene != nullptr)
        GetSceneManager().UnloadScene(*scene);
    std::vector<int> made;
    for (int id : LoadedInstanceIDs())
        if (s_Kept.count(id) == 0)
            made.push_back(id);
    fuzz::DestroyObjectsOf(made);
    GetPersistentManager().UnloadStream(kPath, true);
    s_Files->Delete(kPath, false);
    // Text meshes the scene laid out stay cached for a few frames; no frame comes here.
    TextRenderingPrivate::TextMeshGenerator::Flush();
    return 0;
}
