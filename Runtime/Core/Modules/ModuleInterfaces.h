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

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value);
// Nothing in the player sets it.
IApplication* GetIApplication();
void SetIApplication(IApplication* value);
IAudio* GetIAudio();
void SetIAudio(IAudio* value);
ICloth* GetICloth();
void SetICloth(ICloth* value);
IClusterRenderer* GetIClusterRenderer();
void SetIClusterRenderer(IClusterRenderer* value);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* value);
INetwork* GetINetwork();
void SetINetwork(INetwork* value);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* value);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* value);
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
IVehicles* GetIVehicles();
void SetIVehicles(IVehicles* value);
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
IWind* GetIWind();
void SetIWind(IWind* value);
namespace TextRendering
{
ITextRendering* GetITextRendering();
void SetITextRendering(ITextRendering* value);
} // namespace TextRendering
