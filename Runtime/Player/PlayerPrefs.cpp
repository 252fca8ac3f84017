/*
 * Keeps preferences in three maps, one for each value type, behind one mutex. Each access takes
 * the lock, and each setter first removes the key from all three maps, so a key has one type at a
 * time. The definitions are weak symbols: a strong definition of the same function elsewhere in
 * the program wins at link time without a clash.
 */
#include "Runtime/Player/PlayerPrefs.h"

#include <map>
#include <mutex>

// The engine's own answers for programs without a platform shell (the test programs): a store in
// memory for the life of the process. The shell's definitions replace every one of them.
namespace
{
// A key is in at most one of the maps. The mutex guards all three together, so changing a key's
// type is a single step for other threads.
struct MemoryPrefs
{
    std::mutex mutex;
    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> strings;
};

// Built on first use, so it also works when called during static initialization.
MemoryPrefs& Prefs()
{
    static MemoryPrefs s_Prefs;
    return s_Prefs;
}

// Returns a copy, made while the caller still holds the lock; a reference into the map could
// dangle after a later erase.
template<class T>
T Find(const std::map<std::string, T>& map, const std::string& key, const T& defaultValue)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second : defaultValue;
}

// The caller must hold the mutex, which is not recursive, so locking here again would deadlock.
void EraseKey(MemoryPrefs& prefs, const std::string& key)
{
    prefs.ints.erase(key);
    prefs.floats.erase(key);
    prefs.strings.erase(key);
}
} // namespace

__attribute__((weak)) bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    // Drops a value of another type too. After SetInt("a", 1) and SetFloat("a", 2.0f), GetInt("a",
    // 7) gives 7.
    EraseKey(prefs, key);
    prefs.ints[key] = value;
    return true;
}

__attribute__((weak)) bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    EraseKey(prefs, key);
    prefs.floats[key] = value;
    return true;
}

__attribute__((weak)) bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    EraseKey(prefs, key);
    prefs.strings[key] = value;
    return true;
}

// Looks among the integers only; a key stored as a float or string gives the default and is not
// converted.
__attribute__((weak)) int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    return Find(prefs.ints, key, defaultValue);
}

__attribute__((weak)) float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    return Find(prefs.floats, key, defaultValue);
}

__attribute__((weak)) std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    return Find(prefs.strings, key, defaultValue);
}

__attribute__((weak)) bool PlayerPrefs::HasKey(const std::string& key)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    // Counts a key of whatever type, so true does not mean that a given getter will find it.
    return prefs.ints.count(key) != 0 || prefs.floats.count(key) != 0 || prefs.strings.count(key) != 0;
}

__attribute__((weak)) void PlayerPrefs::DeleteKey(const std::string& key)
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    EraseKey(prefs, key);
}

__attribute__((weak)) void PlayerPrefs::DeleteAll()
{
    MemoryPrefs& prefs = Prefs();
    std::lock_guard<std::mutex> lock(prefs.mutex);
    prefs.ints.clear();
    prefs.floats.clear();
    prefs.strings.clear();
}

__attribute__((weak)) void PlayerPrefs::Sync()
{
}
