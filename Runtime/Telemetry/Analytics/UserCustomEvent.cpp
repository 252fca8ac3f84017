/*
 * Gathers a custom event's typed parameters and writes them out as JSON. The Add overloads wrap
 * their argument in a CustomValue tagged with its kind and hand it to AddValue with a byte count;
 * AddValue turns away null and repeated keys, grows the total size and stores the pair. Two maps
 * share the work: one finds a value by key, the other maps a running number to the key, so that
 * output can follow insertion order.
 */
#include "Runtime/Telemetry/Analytics/UserCustomEvent.h"

#include <cstring>

#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Analytics
{
bool CustomParams::IsKeyExists(const char* key) const
{
    return m_Values.find(key) != m_Values.end();
}

// Relies on AddValue having ruled out a repeated key. With one, emplace would keep the old value
// in m_Values while m_Order gained a second entry, and the key would be written twice.
void CustomParams::Insert(const char* key, CustomValue& value)
{
    ++m_Count;
    m_Values.emplace(key, value);
    m_Order.emplace(uint32_t(m_Count), key);
}

void CustomParams::Transfer(JSONWrite& writer)
{
    // Adding "b" and then "a" gives 1:"b", 2:"a" here, so "b" is written first although m_Values
    // sorts "a" first.
    for (const auto& entry : m_Order)
    {
        const auto found = m_Values.find(entry.second);
        if (found == m_Values.end())
            continue;
        CustomValue& value = found->second;
        const char* key = entry.second.c_str();
        // The kind decides which union member may be read, so it must match the member that Add
        // filled.
        switch (value.kind)
        {
        case CustomValue::kInt32:
            writer.Transfer(value.int32Value, key);
            break;
        case CustomValue::kUInt32:
            writer.Transfer(value.uint32Value, key);
            break;
        case CustomValue::kUInt64:
            writer.Transfer(value.uint64Value, key);
            break;
        case CustomValue::kDouble:
            writer.Transfer(value.doubleValue, key);
            break;
        case CustomValue::kBool:
            writer.Transfer(value.boolValue, key);
            break;
        case CustomValue::kString:
            writer.Transfer(value.text, key);
            break;
        }
    }
}

UserCustomEvent::UserCustomEvent(const TavloStr& name)
    : CloudServiceEvent("custom", CloudWebService::kCloudEventFlagNone), m_Name(name)
{
}

bool UserCustomEvent::AddValue(const char* key, CustomValue& value, uint64_t valueSize)
{
    if (key == nullptr || m_Params.IsKeyExists(key))
        return false;
    // Key "level" with an int adds 5 + 4 = 9 bytes.
    m_TotalSize += strlen(key) + valueSize;
    m_Params.Insert(key, value);
    return true;
}

bool UserCustomEvent::Add(const char* key, const TavloStr& value)
{
    CustomValue stored;
    stored.kind = CustomValue::kString;
    stored.text.assign(value.data(), value.size());
    return AddValue(key, stored, value.size());
}

bool UserCustomEvent::Add(const char* key, const char* value)
{
    CustomValue stored;
    stored.kind = CustomValue::kString;
    // A null value is kept as an empty string, so the parameter still exists and counts its key
    // bytes.
    if (value != nullptr)
        stored.text = value;
    return AddValue(key, stored, stored.text.size());
}

bool UserCustomEvent::Add(const char* key, int value)
{
    CustomValue stored;
    stored.kind = CustomValue::kInt32;
    stored.int32Value = value;
    return AddValue(key, stored, 4);
}

bool UserCustomEvent::Add(const char* key, unsigned int value)
{
    CustomValue stored;
    stored.kind = CustomValue::kUInt32;
    stored.uint32Value = value;
    return AddValue(key, stored, 4);
}

bool UserCustomEvent::Add(const char* key, unsigned long long value)
{
    CustomValue stored;
    stored.kind = CustomValue::kUInt64;
    stored.uint64Value = value;
    return AddValue(key, stored, 8);
}

bool UserCustomEvent::Add(const char* key, bool value)
{
    CustomValue stored;
    stored.kind = CustomValue::kBool;
    stored.boolValue = value;
    return AddValue(key, stored, 1);
}

bool UserCustomEvent::Add(const char* key, double value)
{
    CustomValue stored;
    stored.kind = CustomValue::kDouble;
    stored.doubleValue = value;
    return AddValue(key, stored, 8);
}

void UserCustomEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_Name, "name");
    // Without parameters the "custom_params" member is left out altogether.
    if (m_Params.Size() != 0)
        writer.Transfer(m_Params, "custom_params");
}

} // namespace Analytics
} // namespace TavloEngine
