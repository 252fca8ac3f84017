#pragma once
// RemoteSettings: the values that a game's developer sets on the server, from the "prefs" object
// of the configuration document. Each document that carries "prefs" as an object replaces the whole
// set (an empty object removes every key) and tells the scripts once, on the main thread; a
// document without it changes nothing. Integers within 32 bits, floating-point numbers, booleans and
// strings are kept; other members (null, arrays, objects, wider integers) are left out.
//
// Threads: SetJSON runs on the thread that delivers the document, the lookups on the main thread;
// one lock makes each replacement whole for the readers.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Threads/Mutex.h"

class JSONRead;

namespace TavloEngine
{
namespace Connect
{
class ConfigHandler;

struct RemoteSettingsValue
{
    enum Type : int32_t
    {
        kInt = 0,
        kFloat = 1,
        kBool = 2,
        kString = 3
    };
    Type type = kInt;
    union
    {
        int32_t intValue;
        double floatValue;
        bool boolValue;
    };
    std::string text;

    RemoteSettingsValue() : intValue(0) {}
};

class RemoteSettings
{
public:
    RemoteSettings() = default;
    RemoteSettings(const RemoteSettings&) = delete;
    RemoteSettings& operator=(const RemoteSettings&) = delete;

    // Adds the "prefs" listener once; null or a second call does nothing.
    void Register(ConfigHandler* handler);
    void Unregister(ConfigHandler* handler);
    bool IsRegistered() const { return m_Registered; }

    void ConfigChanged(const TavloStr& key, JSONRead& reader);
    // The reader at the document root.
    void SetJSON(JSONRead& reader);

    // The stored value when it has the asked type, else the default.
    int32_t GetInt(const std::string& key, int32_t defaultValue);
    float GetFloat(const std::string& key, float defaultValue);
    bool GetBool(const std::string& key, bool defaultValue);
    std::string GetString(const std::string& key, const std::string& defaultValue);
    bool HasKey(const std::string& key);
    size_t GetCount();

    // The main-thread job that calls the scripts' RemoteSettings.CallOnUpdate.
    static void StaticCallOnUpdate(void* unused);
    // Tests replace the notification; null restores the managed call.
    using UpdateNotifier = void (*)();
    static void SetUpdateNotifierForTests(UpdateNotifier notifier);

private:
    // The caller holds the lock.
    const RemoteSettingsValue* GetValue(const std::string& key) const;

    std::map<std::string, RemoteSettingsValue> m_Values;
    Mutex m_Lock;
    bool m_Registered = false;
};

// The "prefs" listener: settings is the RemoteSettings.
void ConfigChangedStatic(const void* settings, const TavloStr& key, JSONRead& reader);

} // namespace Connect
} // namespace TavloEngine
