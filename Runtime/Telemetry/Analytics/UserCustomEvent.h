#pragma once
// UserCustomEvent ("custom"): a game's own event with typed parameters. Parameters are written in
// the order they were added; a key given twice keeps its first value. The total size (key bytes
// plus value bytes, strings by their UTF-8 bytes) is what the service's size limit counts. Keys
// and names are not validated here; that limit bounds them.
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

class JSONWrite;

namespace TavloEngine
{
namespace Analytics
{
struct CustomValue
{
    enum Kind : int32_t
    {
        kInt32 = 0,
        kUInt32 = 1,
        kUInt64 = 2,
        kDouble = 3,
        kBool = 4,
        kString = 5
    };
    Kind kind = kInt32;
    union
    {
        int32_t int32Value;
        uint32_t uint32Value;
        unsigned long long uint64Value;
        double doubleValue;
        bool boolValue;
    };
    std::string text;

    CustomValue() : uint64Value(0) {}
};

class CustomParams
{
public:
    bool IsKeyExists(const char* key) const;
    void Insert(const char* key, CustomValue& value);
    // The parameters as members of the writer's current object, in insertion order.
    void Transfer(JSONWrite& writer);
    size_t Size() const { return m_Values.size(); }

private:
    std::map<std::string, CustomValue> m_Values;
    std::map<uint32_t, std::string> m_Order;
    uint64_t m_Count = 0;
};

class UserCustomEvent : public CloudWebService::CloudServiceEvent
{
public:
    explicit UserCustomEvent(const TavloStr& name);

    // False, changing nothing, when the key is present already.
    bool Add(const char* key, const TavloStr& value);
    bool Add(const char* key, const char* value);
    bool Add(const char* key, int value);
    bool Add(const char* key, unsigned int value);
    bool Add(const char* key, unsigned long long value);
    bool Add(const char* key, bool value);
    bool Add(const char* key, double value);

    void ToJsonString(JSONWrite& writer) override;
    uint64_t GetTotalSize() const { return m_TotalSize; }
    const TavloStr& GetName() const { return m_Name; }

private:
    bool AddValue(const char* key, CustomValue& value, uint64_t valueSize);

    TavloStr m_Name;
    CustomParams m_Params;
    uint64_t m_TotalSize = 0;
};

} // namespace Analytics
} // namespace TavloEngine
