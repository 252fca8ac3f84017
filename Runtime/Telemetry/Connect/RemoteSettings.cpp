#include "Runtime/Telemetry/Connect/RemoteSettings.h"

#include <atomic>

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Web/JSONRead.h"

namespace TavloEngine
{
namespace Connect
{
namespace
{
const char kPrefsKey[] = "prefs";
std::atomic<RemoteSettings::UpdateNotifier> s_UpdateNotifier{nullptr};
} // namespace

void ConfigChangedStatic(const void* settings, const TavloStr& key, JSONRead& reader)
{
    if (settings == nullptr)
        return;
    static_cast<RemoteSettings*>(const_cast<void*>(settings))->ConfigChanged(key, reader);
}

void RemoteSettings::Register(ConfigHandler* handler)
{
    if (handler == nullptr || m_Registered)
        return;
    if (handler->GetListeners(TavloStr(kPrefsKey)).Register(&ConfigChangedStatic, this))
        m_Registered = true;
}

void RemoteSettings::Unregister(ConfigHandler* handler)
{
    if (handler == nullptr || !m_Registered)
        return;
    handler->GetListeners(TavloStr(kPrefsKey)).Unregister(&ConfigChangedStatic, this);
    m_Registered = false;
}

void RemoteSettings::ConfigChanged(const TavloStr& key, JSONRead& reader)
{
    if (key == TavloStr(kPrefsKey))
        SetJSON(reader);
}

void RemoteSettings::SetJSON(JSONRead& reader)
{
    const JSONValue* prefs = reader.GetValueNodeForKey(kPrefsKey);
    if (prefs == nullptr || !prefs->IsObject())
        return;
    AutoLock lock(m_Lock);
    m_Values.clear();
    for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
    {
        const JSONValue& value = member->value;
        RemoteSettingsValue stored;
        if (value.IsInt())
            stored.intValue = value.GetInt();
        else if (value.IsDouble())
        {
            stored.type = RemoteSettingsValue::kFloat;
            stored.floatValue = value.GetDouble();
        }
        else if (value.IsBool())
        {
            stored.type = RemoteSettingsValue::kBool;
            stored.boolValue = value.GetBool();
        }
        else if (value.IsString())
        {
            stored.type = RemoteSettingsValue::kString;
            stored.text.assign(value.GetString(), value.GetStringLength());
        }
        else
            continue; // null, arrays, objects and integers wider than 32 bits have no value type
        // A name given twice keeps its first value.
        m_Values.emplace(std::string(member->name.GetString(), member->name.GetStringLength()), std::move(stored));
    }
    GetBackgroundJobQueue().ScheduleMainThreadJob(&StaticCallOnUpdate, nullptr);
}

const RemoteSettingsValue* RemoteSettings::GetValue(const std::string& key) const
{
    const auto found = m_Values.find(key);
    return found != m_Values.end() ? &found->second : nullptr;
}

int32_t RemoteSettings::GetInt(const std::string& key, int32_t defaultValue)
{
    AutoLock lock(m_Lock);
    const RemoteSettingsValue* value = GetValue(key);
    return value != nullptr && value->type == RemoteSettingsValue::kInt ? value->intValue : defaultValue;
}

float RemoteSettings::GetFloat(const std::string& key, float defaultValue)
{
    AutoLock lock(m_Lock);
    const RemoteSettingsValue* value = GetValue(key);
    return value != nullptr && value->type == RemoteSettingsValue::kFloat ? float(value->floatValue) : defaultValue;
}

bool RemoteSettings::GetBool(const std::string& key, bool defaultValue)
{
    AutoLock lock(m_Lock);
    const RemoteSettingsValue* value = GetValue(key);
    return value != nullptr && value->type == RemoteSettingsValue::kBool ? value->boolValue : defaultValue;
}

std::string RemoteSettings::GetString(const std::string& key, const std::string& defaultValue)
{
    // The copy is made under the lock, so a replacement on the worker cannot free the text.
    AutoLock lock(m_Lock);
    const RemoteSettingsValue* value = GetValue(key);
    return value != nullptr && value->type == RemoteSettingsValue::kString ? value->text : defaultValue;
}

bool RemoteSettings::HasKey(const std::string& key)
{
    AutoLock lock(m_Lock);
    return GetValue(key) != nullptr;
}

size_t RemoteSettings::GetCount()
{
    AutoLock lock(m_Lock);
    return m_Values.size();
}

void RemoteSettings::SetUpdateNotifierForTests(UpdateNotifier notifier)
{
    s_UpdateNotifier.store(notifier, std::memory_order_release);
}

void RemoteSettings::StaticCallOnUpdate(void*)
{
    if (const UpdateNotifier notifier = s_UpdateNotifier.load(std::memory_order_acquire))
    {
        notifier();
        return;
    }
    // Without the engine assembly there are no scripts to tell.
    if (GetEngineImage() == nullptr)
        return;
    // An exception thrown by a listener is logged by the invocation and goes no further.
    ScriptingInvocation invocation("TavloEngine.dll", "TavloEngine", "RemoteSettings", "CallOnUpdate");
    MonoObject* exception = nullptr;
    invocation.InvokeChecked(&exception);
}

} // namespace Connect
} // namespace TavloEngine
