// The CloudWebServices module: the CloudWebServicesManager class, its player-loop slot and its
// registration. The upload pipeline itself lives in CloudWebService/.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"

using TavloEngine::CloudWebService::CloudServiceHandler;

TAVLO_IMPLEMENT_MODULE_CLASS(CloudWebServicesManager, "CloudWebServicesManager", "", 301, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)

template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    gPlayerLoopCallbacks.EarlyUpdateCloudWebServicesUpdate = &CloudWebServicesManager::PlayerLoopHandlerStatic;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ThreadedCleanup();
}

void CloudWebServicesManager::ThreadedCleanup()
{
    // A handler destroyed here erases itself from the map, so the walk is over a copy.
    const std::map<CloudServiceHandler::ServiceType, CloudServiceHandler*> handlers = m_CloudServices;
    for (const auto& entry : handlers)
        entry.second->Release();
    m_CloudServices.clear();
    m_PlayerLoopHandlers.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetCloudService(CloudServiceHandler::ServiceType type)
{
    const auto found = m_CloudServices.find(type);
    if (found != m_CloudServices.end())
        return found->second;
    if (type != CloudServiceHandler::kServiceTypeAnalytics && type != CloudServiceHandler::kServiceTypeEditor)
        return nullptr;
    CloudServiceHandler* handler = TAVLO_NEW(CloudServiceHandler, kMemCloudService)();
    handler->SetServiceInfo(type);
    m_CloudServices[type] = handler;
    return handler;
}

void CloudWebServicesManager::RemoveCloudServiceHandler(CloudServiceHandler* handler)
{
    const auto found = m_CloudServices.find(handler->GetServiceType());
    if (found != m_CloudServices.end() && found->second == handler)
        m_CloudServices.erase(found);
}

void CloudWebServicesManager::RegisterPlayerLoopHandler(CloudServiceHandler* handler)
{
    m_PlayerLoopHandlers.push_back(handler);
}

void CloudWebServicesManager::UnregisterPlayerLoopHandler(CloudServiceHandler* handler)
{
    m_PlayerLoopHandlers.remove(handler);
}

void CloudWebServicesManager::PlayerLoopHandler()
{
    for (auto it = m_PlayerLoopHandlers.begin(); it != m_PlayerLoopHandlers.end();)
    {
        if ((*it)->PlayerLoopHandler())
            it = m_PlayerLoopHandlers.erase(it);
        else
            ++it;
    }
}

void CloudWebServicesManager::PlayerLoopHandlerStatic()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->PlayerLoopHandler();
}

CloudWebServicesManager& GetCloudWebServicesManager()
{
    return static_cast<CloudWebServicesManager&>(GetManagerFromContext(ManagerContext::kCloudWebServicesManager));
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerPtrFromContext(ManagerContext::kCloudWebServicesManager));
}

void RegisterModuleICalls_CloudWebServices()
{
}

void InitializeModule_CloudWebServices()
{
}

void CleanupModule_CloudWebServices()
{
}

void RegisterModule_CloudWebServices()
{
    RegisterClass<CloudWebServicesManager>();
    RegisterModuleEntryPoints(&RegisterModuleICalls_CloudWebServices, &InitializeModule_CloudWebServices,
                              &CleanupModule_CloudWebServices);
}
