// Scene files as the player loads a level: the input is the file, loaded completely through the
// persistent manager from the memory file system (every object produced and read, its references
// within the file resolved, woken in the loader's order), then everything it made destroyed (game
// objects with their hierarchies first) and the file unloaded; loaded bodies, 3D and 2D, are
// stepped first. The seeds are one small scene per component class (FuzzSceneSeeds.h).
#include <set>
#include <string>

#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Fuzz/FuzzSceneSeeds.h"

namespace
{
const char kPath[] = "mem:/fuzz/level0";
MemoryFileSystem* s_Files = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteOneSceneSeedPerComponentClass);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::StartPhysics2D();
    s_Files = GetFileSystem().MountMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(data), size, false))
        abort();
    PersistentManager& manager = GetPersistentManager();
    manager.LoadFileCompletely(kPath);
    fuzz::StepPhysics2D(10);
    fuzz::StepLoadedPhysics();
    fuzz::StepLoadedCloth(10);
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsAtPath(kPath, &loaded);
    fuzz::DestroyObjectsOf(std::vector<int>(loaded.begin(), loaded.end()));
    manager.UnloadStream(kPath, true);
    s_Files->Delete(kPath, false);
    return 0;
}
