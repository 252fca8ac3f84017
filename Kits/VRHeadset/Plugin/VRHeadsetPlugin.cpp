// The simulated headset as a native game plug-in: loaded by the player from the data folder's
// Plugins, it registers its device through the engine's VR plug-in interface.
#include "Kits/VRHeadset/VRHeadset.h"

extern "C"
{
    __attribute__((visibility("default"))) void TavloPluginLoad(ITavloInterfaces* interfaces)
    {
        if (interfaces == nullptr || interfaces->GetInterface == nullptr)
            return;
        auto* vr = reinterpret_cast<ITavloVR*>(interfaces->GetInterface(kTavloVRInterfaceGUID));
        if (vr == nullptr || vr->RegisterVRDevice == nullptr)
            return;
        VRHeadset::ApplyEnvironment();
        vr->RegisterVRDevice(VRHeadset::GetDefinition());
    }

    __attribute__((visibility("default"))) void TavloPluginUnload()
    {
    }
}
