#pragma once
// The analytics service's fixed-form events: a purchase ("transaction"), facts about the user
// ("userInfo") and a scene's loading times ("sceneLoadingTime"). Each writes "ts" first, then its
// own members; optional members only when set.
#include <cstdint>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

class JSONWrite;

namespace TavloEngine
{
namespace Analytics
{
struct ReceiptData
{
    TavloStr data;
    TavloStr signature;

    // "data" and then "signature", each only when not empty.
    void Transfer(JSONWrite& writer);
};

class TransactionEvent : public CloudWebService::CloudServiceEvent
{
public:
    TransactionEvent(const TavloStr& productId, double amount, const TavloStr& currency, const TavloStr& receiptData,
                     const TavloStr& receiptSignature, uint64_t transactionId, bool usingIAPService);
    void ToJsonString(JSONWrite& writer) override;

private:
    TavloStr m_ProductId;
    double m_Amount;
    TavloStr m_Currency;
    uint64_t m_TransactionId;
    bool m_UsingIAPService;
    ReceiptData m_Receipt;
};

class UserInfoEvent : public CloudWebService::CloudServiceEvent
{
public:
    UserInfoEvent();
    void ToJsonString(JSONWrite& writer) override;

    TavloStr m_UserId;
    // One letter, or empty.
    TavloStr m_Sex;
    uint32_t m_BirthYear = 0;
};

class PerfEvent : public CloudWebService::CloudServiceEvent
{
public:
    PerfEvent();
    void SetSceneLoad(const TavloStr& sceneName, double backgroundTime, double integrateTime,
                      double threadedIntegrateTime, double totalTime);
    void ToJsonString(JSONWrite& writer) override;

private:
    TavloStr m_SceneName;
    double m_BackgroundTime = 0;
    double m_IntegrateTime = 0;
    double m_ThreadedIntegrateTime = 0;
    double m_TotalTime = 0;
};

} // namespace Analytics
} // namespace TavloEngine
