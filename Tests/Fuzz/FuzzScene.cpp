// Scene files as the player loads a level: the input is the file, loaded completely through the
// persistent manager from the memory file system (every object produced and read, its references
// within the file resolved, woken in the loader's order), then everything it made destroyed (game
// objects with their hierarchies first) and the file unloaded; loaded bodies, 3D and 2D, are
// stepped first and loaded canvases run one UI frame on every display. The seeds are one small
// scene per component class (FuzzSceneSeeds.h).
#include <set>
#include <string>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/UI/CanvasManager.h"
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
    // The message handlers (transform changes, group announcements) reach their components.
    MessageHandler::Get().ResolveCallbacks();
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
    // Thirty steps: long enough for joints to break, bodies to fall, float and settle, and contacts
    // to come and go.
    fuzz::StepPhysics2D(30);
    fuzz::StepLoadedPhysics();
    fuzz::DriveLoadedWheels();
    // The canvases' frame reads every group's alpha and every overlay's display.
    const std::vector<int> woken = fuzz::WakeLoadedCanvasHierarchies();
    if (UI::CanvasManager* canvases = UI::GetCanvasManager())
    {
        canvases->UpdateCanvasRectTransform();
        canvases->AlignCanvasRectTransformWithCamera();
        canvases->WillRenderCanvases();
        canvases->EmitWorldScreenspaceCameraGeometry(UI::CanvasManager::kTextureCameras |
                                                     UI::CanvasManager::kScreenCameras);
        for (int display = 0; display < 8; ++display)
            canvases->RenderOverlays(display);
    }
    fuzz::StepLoadedCloth(10);
    fuzz::BlowLoadedWind();
    fuzz::DestroyObjectsOf(woken);
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsAtPath(kPath, &loaded);
    fuzz::DestroyObjectsOf(std::vector<int>(loaded.begin(), loaded.end()));
    manager.UnloadStream(kPath, true);
    s_Files->Delete(kPath, false);
    return 0;
}
