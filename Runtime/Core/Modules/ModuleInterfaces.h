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

// The slots: the interface, its getter and its setter. Nothing in the player sets IApplication.
#define TAVLO_MODULE_INTERFACE_SLOTS(X)                                                                                \
    X(IAnimation, GetIAnimation, SetIAnimation)                                                                        \
    X(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider, SetIAnimationStateNetworkProvider)            \
    X(IApplication, GetIApplication, SetIApplication)                                                                  \
    X(IAudio, GetIAudio, SetIAudio)                                                                                    \
    X(ICloth, GetICloth, SetICloth)                                                                                    \
    X(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)                                                      \
    X(IEnlighten, GetIEnlighten, SetIEnlighten)                                                                        \
    X(IIMGUI, GetIIMGUI, SetIIMGUI)                                                                                    \
    X(INetwork, GetINetwork, SetINetwork)                                                                              \
    X(IParticleSystem, GetIParticleSystem, SetIParticleSystem)                                                         \
    X(IPhysics, GetIPhysics, SetIPhysics)                                                                              \
    X(IPhysics2D, GetIPhysics2D, SetIPhysics2D)                                                                        \
    X(IRaycast, GetRaycastInterface, SetRaycastInterface)                                                              \
    X(ITerrainManager, GetITerrainManager, SetITerrainManager)                                                         \
    X(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)                                                         \
    X(IUmbra, GetIUmbra, SetIUmbra)                                                                                    \
    X(IVehicles, GetIVehicles, SetIVehicles)                                                                           \
    X(IVRDevice, GetIVRDevice, SetIVRDevice)                                                                           \
    X(IWind, GetIWind, SetIWind)

TAVLO_MODULE_INTERFACE_SLOTS(TAVLO_DECLARE_MODULE_INTERFACE_SLOT)
namespace TextRendering
{
TAVLO_DECLARE_MODULE_INTERFACE_SLOT(ITextRendering, GetITextRendering, SetITextRendering)
} // namespace TextRendering
