#pragma once
// The manager context: 28 slots, each holding the current manager object of a fixed class. Slots
// 0-23 hold global managers, loaded from "globalgamemanagers" (slot s is local identifier s + 1);
// 24-27 hold the active scene's managers. Main thread only.
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectDefines.h"

namespace Tavlo
{
class Type;
}

struct ManagerContext
{
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMonoManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshProjectSettings,
        kPhysics2DSettings,
        kTavloAdsManager,
        kClusterInputManager,
        kRuntimeInitializeOnLoadManager,
        kCloudWebServicesManager,
        kTavloAnalyticsManager,
        kTavloConnectSettings,
        kCrashReportManager,
        kGlobalManagerCount,
        kOcclusionCullingSettings = kGlobalManagerCount,
        kRenderSettings,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };

    Object* m_Managers[kManagerCount];
    const Tavlo::Type* m_ManagerTypes[kManagerCount];
};

void ManagerContextInitializeClasses();
const ManagerContext& GetManagerContext();
Object& GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
Object* GetGameManagerIfExists(int slot);
bool IsManagerContextAvailable(int slot);
void SetManagerPtrInContext(int slot, Object* manager);
// Tests and hosts without the real manager classes: the class a slot must hold.
void SetManagerTypeInContext(int slot, const Tavlo::Type* type);

// The manager of the slot from the file at path, or null.
Object* LoadManager(const char* path, int slot);
// Loads the player, input, build, graphics, quality and runtime-initialize settings in that order,
// each required to be of its slot's class; a slot whose class this program lacks is skipped.
// Empty on success, else the failed-load text of the first failing slot.
std::string PlayerLoadSettingsAndInput(const char* path);
std::string PlayerLoadGlobalManagers(const char* path, const char* assetsPath, uint32_t slotMask);
void CreateMissingGlobalGameManagers();
void ValidateGlobalGameManagers();
void AssignGlobalGameManager(Object* manager);
void CollectLevelGameManagers(dynamic_array<int>& result, bool onlyWritten);
