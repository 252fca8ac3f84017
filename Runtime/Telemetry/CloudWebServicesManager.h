#pragma once
// CloudWebServicesManager (persistent class 301, manager slot 20): the service handlers by type,
// created on first request, and the handlers ticked once per frame from the EarlyUpdate slot
// CloudWebServicesUpdate. Main thread; no serialized fields of its own.
#include <list>
#include <map>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceHandler.h"

class CloudWebServicesManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(CloudWebServicesManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    using CloudServiceHandler = TavloEngine::CloudWebService::CloudServiceHandler;

    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The handler of that type, made for Analytics and Editor on first request (the map holds its
    // reference; a caller that keeps it retains it); null for other types.
    CloudServiceHandler* GetCloudService(CloudServiceHandler::ServiceType type);
    void RemoveCloudServiceHandler(CloudServiceHandler* handler);
    void RegisterPlayerLoopHandler(CloudServiceHandler* handler);
    void UnregisterPlayerLoopHandler(CloudServiceHandler* handler);
    // One update pass: each registered handler in order; those that answer true leave the list.
    void PlayerLoopHandler();
    static void PlayerLoopHandlerStatic();
    // Releases the map's reference on every handler.
    void ThreadedCleanup();

    size_t GetPlayerLoopHandlerCount() const { return m_PlayerLoopHandlers.size(); }

private:
    std::map<CloudServiceHandler::ServiceType, CloudServiceHandler*> m_CloudServices;
    std::list<CloudServiceHandler*> m_PlayerLoopHandlers;
};

CloudWebServicesManager& GetCloudWebServicesManager();
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
