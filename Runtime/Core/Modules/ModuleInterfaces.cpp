#include "Runtime/Core/Modules/ModuleInterfaces.h"

#define TAVLO_MODULE_INTERFACE_SLOT(Type, getter, setter)                                                              \
    Type* g_##Type = nullptr;                                                                                          \
    void setter(Type* value)                                                                                           \
    {                                                                                                                  \
        g_##Type = value;                                                                                              \
    }

TAVLO_MODULE_INTERFACE_SLOT(IAnimation, GetIAnimation, SetIAnimation)
TAVLO_MODULE_INTERFACE_SLOT(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider,
                            SetIAnimationStateNetworkProvider)
TAVLO_MODULE_INTERFACE_SLOT(IApplication, GetIApplication, SetIApplication)
TAVLO_MODULE_INTERFACE_SLOT(IAudio, GetIAudio, SetIAudio)
TAVLO_MODULE_INTERFACE_SLOT(ICloth, GetICloth, SetICloth)
TAVLO_MODULE_INTERFACE_SLOT(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
TAVLO_MODULE_INTERFACE_SLOT(IEnlighten, GetIEnlighten, SetIEnlighten)
TAVLO_MODULE_INTERFACE_SLOT(IIMGUI, GetIIMGUI, SetIIMGUI)
TAVLO_MODULE_INTERFACE_SLOT(INetwork, GetINetwork, SetINetwork)
TAVLO_MODULE_INTERFACE_SLOT(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
TAVLO_MODULE_INTERFACE_SLOT(IPhysics, GetIPhysics, SetIPhysics)
TAVLO_MODULE_INTERFACE_SLOT(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
TAVLO_MODULE_INTERFACE_SLOT(IRaycast, GetRaycastInterface, SetRaycastInterface)
TAVLO_MODULE_INTERFACE_SLOT(ITerrainManager, GetITerrainManager, SetITerrainManager)
TAVLO_MODULE_INTERFACE_SLOT(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
TAVLO_MODULE_INTERFACE_SLOT(IUmbra, GetIUmbra, SetIUmbra)
TAVLO_MODULE_INTERFACE_SLOT(IVehicles, GetIVehicles, SetIVehicles)
TAVLO_MODULE_INTERFACE_SLOT(IVRDevice, GetIVRDevice, SetIVRDevice)
TAVLO_MODULE_INTERFACE_SLOT(IWind, GetIWind, SetIWind)

namespace TextRendering
{
TAVLO_MODULE_INTERFACE_SLOT(ITextRendering, GetITextRendering, SetITextRendering)
}
