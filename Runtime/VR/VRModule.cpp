// The VR module: the device registry is filled once the game's build settings are known (the
// first player-loop pass, after native plug-ins registered their devices), and the first enabled
// device that initialises becomes the active one. Each frame it follows the device's connection,
// focus and quit request; while the player is paused it keeps polling the focus.
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceRegistry.h"

namespace
{
VRDevice* s_ActiveVRDevice = nullptr;
// A copy: a later registration may move the registry's records.
TavloVRDeviceDefinition s_ActiveDefinition = {};
bool s_DevicesChosen = false;

void RecreateActiveEyeTextures()
{
    if (s_ActiveVRDevice != nullptr)
        s_ActiveVRDevice->ApplyExpensiveQualitySettings();
}

void ChooseVRDevice()
{
    s_DevicesChosen = true;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    RegisterBuiltinVRDevices();
    for (const TavloVRDeviceDefinition& definition : GetRegisteredVRDevices())
    {
        if (GetVRDeviceName(definition) == kVRNoDeviceName)
            continue;
        s_ActiveDefinition = definition;
        VRDevice* device = new VRDevice(&s_ActiveDefinition);
        if (!device->Initialize(true))
        {
            delete device;
            continue;
        }
        s_ActiveVRDevice = device;
        SetIVRDevice(device);
        SetVRRecreateEyeTexturesHandler(&RecreateActiveEyeTextures);
        device->StartRenderingToDevice();
        return;
    }
}

void VREarlyUpdate()
{
    if (!s_DevicesChosen)
        ChooseVRDevice();
    if (s_ActiveVRDevice == nullptr)
        return;
    s_ActiveVRDevice->EarlyUpdate();
    s_ActiveVRDevice->ProcessFocus();
    if (s_ActiveVRDevice->ShouldQuit())
        if (InputManager* input = GetInputManagerPtr())
            input->QuitApplication();
}

void VRWhilePaused()
{
    if (s_ActiveVRDevice == nullptr)
        return;
    s_ActiveVRDevice->ProcessFocus();
    if (s_ActiveVRDevice->ShouldQuit())
        if (InputManager* input = GetInputManagerPtr())
            input->QuitApplication();
}
} // namespace

void RegisterModuleICalls_VR()
{
}

void InitializeModule_VR()
{
    s_DevicesChosen = false;
    gPlayerLoopCallbacks.InitializationVREarlyUpdate = &VREarlyUpdate;
    GlobalCallbacks::Get().whilePaused.Register(&VRWhilePaused);
}

void CleanupModule_VR()
{
    gPlayerLoopCallbacks.InitializationVREarlyUpdate = nullptr;
    GlobalCallbacks::Get().whilePaused.Unregister(&VRWhilePaused);
    if (s_ActiveVRDevice != nullptr)
    {
        s_ActiveVRDevice->Shutdown();
        SetVRRecreateEyeTexturesHandler(nullptr);
        SetIVRDevice(nullptr);
        delete s_ActiveVRDevice;
        s_ActiveVRDevice = nullptr;
    }
    ClearRegisteredVRDevices();
}

void RegisterModule_VR()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_VR, &InitializeModule_VR, &CleanupModule_VR);
}
