#pragma once
// The analytics events that scripts and the scene manager send: custom events with their named
// parameters, purchases, facts about the user and scene-loading times. Plain values: the analytics
// service builds one, queues it (the connect client serializes it at once) and drops it; a custom
// event made for a script lives until the script destroys it and may be sent again. Not
// thread-safe.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

namespace TavloEngine
{
namespace Analytics
{
struct CustomValue
{
    enum Kind : int32_t
    {
        kInt = 0,
        kUInt = 1,
        kUInt64 = 2,
        kDouble = 3,
        kBool = 4,
        kString = 5
    };
    int32_t kind = kInt;
    union
    {
        int32_t i;
        uint32_t u;
        uint64_t u64;
        double d;
        bool b;
    } value = {};
    core::string text;
};

// The parameters by key, and the keys in the order they were added (the order they are written).
class CustomParams
{
public:
    bool IsKeyExists(const char* key) const;
    void Insert(const char* key, CustomValue& value);
    void Transfer(JSONWrite& writer);
    size_t Size() const { return m_Values.size(); }
    uint64_t GetCount() const { return m_Count; }
    void Clear();

private:
    std::map<core::string, CustomValue> m_Values;
    std::map<uint32_t, core::string> m_Order;
    uint64_t m_Count = 0;
};

class UserCustomEvent : public CloudWebService::CloudServiceEvent
{
public:
    explicit UserCustomEvent(const TavloStr& name);
    ~UserCustomEvent() override;

    // False when the key is already present: the first value given for a key stays.
    bool Add(const char* key, const TavloStr& value);
    bool Add(const char* key, const char* value);
    bool Add(const char* key, int value);
    bool Add(const char* key, unsigned int value);
    bool Add(const char* key, unsigned long long value);
    bool Add(const char* key, bool value);
    bool Add(const char* key, double value);

    size_t GetParamCount() const { return m_Params.Size(); }
    // Key lengths plus value sizes (strings by their bytes, numbers by their width, bools 1).
    uint64_t GetTotalSize() const { return m_TotalSize; }
    const TavloStr& GetName() const { return m_Name; }

    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

private:
    bool AddValue(const char* key, CustomValue& value, uint64_t valueSize);

    TavloStr m_Name;
    CustomParams m_Params;
    uint64_t m_TotalSize = 0;
};

struct ReceiptData
{
    TavloStr data;
    TavloStr signature;
};

class TransactionEvent : public CloudWebService::CloudServiceEvent
{
public:
    TransactionEvent(const TavloStr& productId, double amount, const TavloStr& currency, const TavloStr& receiptData,
                     const TavloStr& receiptSignature, uint64_t transactionId, bool usingIAPService);
    ~TransactionEvent() override = default;

    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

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
    ~UserInfoEvent() override = default;

    // Each member only when set (not empty, not 0).
    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

    TavloStr m_UserId;
    TavloStr m_Sex;
    uint32_t m_BirthYear = 0;
};

class PerfEvent : public CloudWebService::CloudServiceEvent
{
public:
    PerfEvent();
    ~PerfEvent() override = default;

    void SetSceneLoad(const TavloStr& sceneName, double backgroundTime, double integrateTime,
                      double threadedIntegrateTime, double totalTime);

    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

    TavloStr m_SceneName;
    double m_BackgroundTime = 0.0;
    double m_IntegrateTime = 0.0;
    double m_ThreadedIntegrateTime = 0.0;
    double m_TotalTime = 0.0;
};

} // namespace Analytics
} // namespace TavloEngine
