/*
 * Collects the data of each analytics event and writes it as JSON members. Custom events funnel
 * their typed Add overloads through AddValue, which refuses duplicate keys and keeps the running
 * size that the service later checks against its limits. Each ToJsonString lets the base class
 * write first and then appends its own members, leaving out some that are unset. Serializing
 * changes no event data here, so an event can be written more than once.
 */
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"

#include <cstring>

#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Analytics
{
using CloudWebService::CloudServiceEvent;

bool CustomParams::IsKeyExists(const char* key) const
{
    return m_Values.find(core::string(key)) != m_Values.end();
}

// The key must not be present yet, which AddValue checks first. A repeated key would replace the
// value but gain a second entry in m_Order, and so be written twice.
void CustomParams::Insert(const char* key, CustomValue& value)
{
    ++m_Count;
    m_Values[core::string(key)] = value;
    m_Order[uint32_t(m_Count)] = core::string(key);
}

void CustomParams::Clear()
{
    m_Values.clear();
    // Both maps and the counter go together, so that numbering starts at 1 again.
    m_Order.clear();
    m_Count = 0;
}

void CustomParams::Transfer(JSONWrite& writer)
{
    // m_Order is sorted by insertion number, m_Values by key. Adding "b" and then "a" gives 1:b,
    // 2:a, so "b" is written first.
    for (auto& entry : m_Order)
    {
        const auto found = m_Values.find(entry.second);
        if (found == m_Values.end())
            continue;
        CustomValue& value = found->second;
        const char* name = entry.second.c_str();
        switch (value.kind)
        {
        case CustomValue::kInt:
            writer.Transfer(value.value.i, name);
            break;
        case CustomValue::kUInt:
            writer.Transfer(value.value.u, name);
            break;
        case CustomValue::kUInt64:
            writer.Transfer(value.value.u64, name);
            break;
        case CustomValue::kDouble:
            writer.Transfer(value.value.d, name);
            break;
        case CustomValue::kBool:
            writer.Transfer(value.value.b, name);
            break;
        // Strings land here, as does a kind outside the enum; both are written from text, not from
        // the union.
        default:
            writer.Transfer(value.text, name);
            break;
        }
    }
}

UserCustomEvent::UserCustomEvent(const TavloStr& name)
    : CloudServiceEvent("custom", CloudWebService::kCloudEventFlagNone), m_Name(name)
{
}

UserCustomEvent::~UserCustomEvent()
{
    m_Params.Clear();
}

// Common end of the Add overloads. A null key counts as the empty key, so a second null key is a
// duplicate. A refused value leaves the size as it was; an accepted int under "level" adds 5 + 4 =
// 9.
bool UserCustomEvent::AddValue(const char* key, CustomValue& value, uint64_t valueSize)
{
    if (key == nullptr)
        key = "";
    if (m_Params.IsKeyExists(key))
        return false;
    m_TotalSize += strlen(key) + valueSize;
    m_Params.Insert(key, value);
    return true;
}

bool UserCustomEvent::Add(const char* key, const TavloStr& value)
{
    CustomValue custom;
    custom.kind = CustomValue::kString;
    custom.text.assign(value.data(), value.size());
    return AddValue(key, custom, value.size());
}

bool UserCustomEvent::Add(const char* key, const char* value)
{
    // A null text is stored as an empty string and adds only the key's length to the total size.
    const size_t length = value != nullptr ? strlen(value) : 0;
    CustomValue custom;
    custom.kind = CustomValue::kString;
    custom.text.assign(value != nullptr ? value : "", length);
    return AddValue(key, custom, length);
}

bool UserCustomEvent::Add(const char* key, int value)
{
    CustomValue custom;
    // The kind must match the union member set next, because CustomParams::Transfer picks the
    // member to read by it.
    custom.kind = CustomValue::kInt;
    custom.value.i = value;
    // The size is the width and not the printed length: 7 and 1000000 both count 4 bytes.
    return AddValue(key, custom, 4);
}

bool UserCustomEvent::Add(const char* key, unsigned int value)
{
    CustomValue custom;
    custom.kind = CustomValue::kUInt;
    custom.value.u = value;
    return AddValue(key, custom, 4);
}

bool UserCustomEvent::Add(const char* key, unsigned long long value)
{
    CustomValue custom;
    custom.kind = CustomValue::kUInt64;
    custom.value.u64 = value;
    return AddValue(key, custom, 8);
}

bool UserCustomEvent::Add(const char* key, bool value)
{
    CustomValue custom;
    custom.kind = CustomValue::kBool;
    custom.value.b = value;
    return AddValue(key, custom, 1);
}

bool UserCustomEvent::Add(const char* key, double value)
{
    CustomValue custom;
    custom.kind = CustomValue::kDouble;
    custom.value.d = value;
    return AddValue(key, custom, 8);
}

void UserCustomEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_Name, "name");
    // Without parameters the custom_params group is left out altogether instead of being written
    // empty.
    if (m_Params.Size() == 0)
        return;
    writer.BeginMetaGroup("custom_params");
    m_Params.Transfer(writer);
    writer.EndMetaGroup();
}

TransactionEvent::TransactionEvent(const TavloStr& productId, double amount, const TavloStr& currency,
                                   const TavloStr& receiptData, const TavloStr& receiptSignature,
                                   uint64_t transactionId, bool usingIAPService)
    : CloudServiceEvent("transaction", CloudWebService::kCloudEventFlagHighPriority), m_ProductId(productId),
      m_Amount(amount), m_Currency(currency), m_TransactionId(transactionId), m_UsingIAPService(usingIAPService)
{
    // Either part may be empty; ToJsonString tests them separately.
    m_Receipt.data = receiptData;
    m_Receipt.signature = receiptSignature;
}

void TransactionEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_ProductId, "productid");
    writer.Transfer(m_Amount, "amount");
    writer.Transfer(m_Currency, "currency");
    writer.Transfer(m_TransactionId, "transactionid");
    writer.Transfer(m_UsingIAPService, "iap_service");
    // The group is opened only if it will hold something. With a signature but no data it contains
    // just "signature".
    if (m_Receipt.data.empty() && m_Receipt.signature.empty())
        return;
    writer.BeginMetaGroup("receipt");
    if (!m_Receipt.data.empty())
        writer.Transfer(m_Receipt.data, "data");
    if (!m_Receipt.signature.empty())
        writer.Transfer(m_Receipt.signature, "signature");
    writer.EndMetaGroup();
}

UserInfoEvent::UserInfoEvent() : CloudServiceEvent("userInfo", CloudWebService::kCloudEventFlagCacheImmediately)
{
}

// One event can carry any mix of the three facts. If none is set, only the base members are
// written.
void UserInfoEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    if (!m_UserId.empty())
        writer.Transfer(m_UserId, "custom_userid");
    if (!m_Sex.empty())
        writer.Transfer(m_Sex, "sex");
    // 0 means that no year was given, so a year of 0 cannot be reported.
    if (m_BirthYear != 0)
        writer.Transfer(m_BirthYear, "birth_year");
}

PerfEvent::PerfEvent() : CloudServiceEvent("sceneLoadingTime", CloudWebService::kCloudEventFlagNone)
{
}

// Stores the times as given, with no conversion and no check that the parts add up to the total.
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
