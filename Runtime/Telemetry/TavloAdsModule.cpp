// The TavloAds module: the TavloAdsManager class and the module's (empty) entry points.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Analytics/TavloAdsManager.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(TavloAdsManager, "TavloAdsManager", "", 292, kClassNone,
                                        &TavloAdsManager::InitializeClass, nullptr, &TavloAdsManager::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TavloAdsManager)

template<class TransferFunction>
void TavloAdsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TavloAdsManager::TavloAdsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

TavloAdsManager& GetTavloAdsManager()
{
    return static_cast<TavloAdsManager&>(GetManagerFromContext(ManagerContext::kTavloAdsManager));
}

TavloAdsManager* GetTavloAdsManagerPtr()
{
    return static_cast<TavloAdsManager*>(GetManagerPtrFromContext(ManagerContext::kTavloAdsManager));
}

void RegisterModuleICalls_TavloAds()
{
}

void InitializeModule_TavloAds()
{
}

void CleanupModule_TavloAds()
{
}

void RegisterModule_TavloAds()
{
    RegisterClass<TavloAdsManager>();
    RegisterModuleEntryPoints(&RegisterModuleICalls_TavloAds, &InitializeModule_TavloAds, &CleanupModule_TavloAds);
}
