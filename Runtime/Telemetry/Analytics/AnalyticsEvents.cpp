#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"

#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Analytics
{
void ReceiptData::Transfer(JSONWrite& writer)
{
    if (!data.empty())
        writer.Transfer(data, "data");
    if (!signature.empty())
        writer.Transfer(signature, "signature");
}

TransactionEvent::TransactionEvent(const TavloStr& productId, double amount, const TavloStr& currency,
                                   const TavloStr& receiptData, const TavloStr& receiptSignature,
                                   uint64_t transactionId, bool usingIAPService)
    : CloudServiceEvent("transaction", CloudWebService::kCloudEventFlagHighPriority), m_ProductId(productId),
      m_Amount(amount), m_Currency(currency), m_TransactionId(transactionId),
      m_UsingIAPService(usingIAPService), m_Receipt{receiptData, receiptSignature}
{
}

void TransactionEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_ProductId, "productid");
    writer.Transfer(m_Amount, "amount");
    writer.Transfer(m_Currency, "currency");
    writer.Transfer(m_TransactionId, "transactionid");
    writer.Transfer(m_UsingIAPService, "iap_service");
    if (!m_Receipt.data.empty() || !m_Receipt.signature.empty())
        writer.Transfer(m_Receipt, "receipt");
}

UserInfoEvent::UserInfoEvent() : CloudServiceEvent("userInfo", CloudWebService::kCloudEventFlagCacheImmediately)
{
}

void UserInfoEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    if (!m_UserId.empty())
        writer.Transfer(m_UserId, "custom_userid");
    if (!m_Sex.empty())
        writer.Transfer(m_Sex, "sex");
    if (m_BirthYear != 0)
        writer.Transfer(m_BirthYear, "birth_year");
}

PerfEvent::PerfEvent() : CloudServiceEvent("sceneLoadingTime", CloudWebService::kCloudEventFlagNone)
{
}

void PerfEvent::SetSceneLoad(const TavloStr& sceneName, double backgroundTime, double integrateTime,
                             double threadedIntegrateTime, double totalTime)
{
    m_SceneName = sceneName;
    m_BackgroundTime = backgroundTime;
    m_IntegrateTime = integrateTime;
    m_ThreadedIntegrateTime = threadedIntegrateTime;
    m_TotalTime = totalTime;
}

void PerfEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_SceneName, "scene_name");
    writer.Transfer(m_BackgroundTime, "background_time");
    writer.Transfer(m_IntegrateTime, "integrate_time");
    writer.Transfer(m_ThreadedIntegrateTime, "ts_integrate_time");
    writer.Transfer(m_TotalTime, "total_time");
}

} // namespace Analytics
} // namespace TavloEngine
