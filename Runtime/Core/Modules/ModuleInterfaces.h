#pragma once
// The module interface registry: one global slot per optional feature. A module sets its slot when
// it initialises and clears it at its clean-up; core code fetches the slot and takes its
// without-the-feature path when it is null. Plain pointers, read and written on the main thread.
class IAnimation;
class IAnimationStateNetworkProvider;
class IApplication;
class IAudio;
class ICloth;
class IClusterRenderer;
class IEnlighten;
class IIMGUI;
class INetwork;
class IParticleSystem;
class IPhysics;
class IPhysics2D;
class IRaycast;
class ITerrainManager;
class ITerrainPhysics;
class IUmbra;
class IVehicles;
class IVRDevice;
class IWind;
namespace TextRendering
{
class ITextRendering;
}

// Each slot's getter is inline (some are asked on hot paths: every wake of an animated camera asks
// for the VR device); the setter is out of line.
#define TAVLO_DECLARE_MODULE_INTERFACE_SLOT(Type, getter, setter)                                                      \
    extern Type* g_##Type;                                                                                             \
    inline Type* getter()                                                                                              \
    {                                                                                                                  \
        return g_##Type;                                                                                               \
    }                                                                                                                  \
    void setter(Type* value);

TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IAnimation, GetIAnimation, SetIAnimation)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider,
                                    SetIAnimationStateNetworkProvider)
// Nothing in the player sets it.
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IApplication, GetIApplication, SetIApplication)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IAudio, GetIAudio, SetIAudio)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(ICloth, GetICloth, SetICloth)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IEnlighten, GetIEnlighten, SetIEnlighten)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IIMGUI, GetIIMGUI, SetIIMGUI)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(INetwork, GetINetwork, SetINetwork)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IPhysics, GetIPhysics, SetIPhysics)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IRaycast, GetRaycastInterface, SetRaycastInterface)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(ITerrainManager, GetITerrainManager, SetITerrainManager)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IUmbra, GetIUmbra, SetIUmbra)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IVehicles, GetIVehicles, SetIVehicles)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IVRDevice, GetIVRDevice, SetIVRDevice)
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(IWind, GetIWind, SetIWind)
namespace TextRendering
{
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(ITextRendering, GetITextRendering, SetITextRendering)
} // namespace TextRendering
