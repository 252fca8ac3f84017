// Scenes of legacy particles as the player loads and runs a level: the input is a scene file in the
// memory file system, loaded additively by the scene manager through the persistent manager (read
// on the preload thread, woken and activated on the main thread), then thirty frames of the legacy
// particles (emission, animation, collision against the loaded colliders) with the physics scene
// stepped between, each frame drawn by the scene's camera through the renderers' nodes; then the
// scene is unloaded and everything the input made destroyed. The seeds (FuzzLegacyParticleSeeds.h,
// FuzzLegacyParticleRendererSeeds.h) hold the five components and meshes of every topology; an input
// may carry the renderers' custom texture frames before its scene (FuzzLegacyParticleUVFrameSeeds.h).
#include <set>
#include <string>
#include <thread>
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
#include "Tests/Fuzz/FuzzLegacyParticleRendererSeeds.h"
#include "Tests/Fuzz/FuzzLegacyParticleSeeds.h"
#include "Tests/Fuzz/FuzzLegacyParticleUVFrameSeeds.h"

namespace
{
const char kPath[] = "mem:/fuzz/legacyparticles";
MemoryFileSystem* s_Files = nullptr;
std::set<int> s_Kept;

void WriteSeeds(const std::string& folder)
{
    fuzz::WriteLegacyParticleSeeds(folder);
    fuzz::WriteLegacyParticleRendererSeeds(folder);
    fuzz::WriteLegacyParticleUVFrameSeeds(folder);
}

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
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    s_Files = GetFileSystem().MountMemoryFileSystem();
    // The scene that stays loaded, so that each input's scene can be unloaded again.
    GetSceneManager().PrepareNewBootstrapScene();
    s_Kept = LoadedInstanceIDs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const fuzz::LegacyUVFrameInput frames = fuzz::ReadLegacyUVFrames(input);
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(input.Cursor()), input.Remaining(), false))
        abort();
    TavloScene* scene = nullptr;
    if (LoadSceneOperation* operation =
            GetSceneManager().LoadSceneAsync("Assets/LegacyParticles.tavlo", kPath, "", TavloGUID(), -1,
                                             RuntimeSceneManager::kLoadSceneAdditive, false, &scene))
    {
        while (!operation->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::yield();
        }
        operation->Release();
    }
    fuzz::ApplyLegacyUVFrames(frames);
    // Each frame drawn by the scene's camera, as the player renders after the legacy particles ran.
    for (int frame = 0; frame < 30; ++frame)
    {
        fuzz::RetileLegacyRenderers(frames, frame);
        fuzz::StepLegacyParticles(1);
        fuzz::RenderLegacyParticles();
    }
    if (scene != nullptr)
        GetSceneManager().UnloadScene(*scene);
    std::vector<int> made;
    for (int id : LoadedInstanceIDs())
        if (s_Kept.count(id) == 0)
            made.push_back(id);
    fuzz::DestroyObjectsOf(made);
    GetPersistentManager().UnloadStream(kPath, true);
    s_Files->Delete(kPath, false);
    return 0;
}
