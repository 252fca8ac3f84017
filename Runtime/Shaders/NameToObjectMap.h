#pragma once
// Objects by name and names by object, each the inverse of the other. Only the object-to-name half
// is stored; the name index is rebuilt from it after every read. A lookup dereferences every
// object registered under the name (loading what is not in memory). Main thread.
#include <cstring>
#include <map>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"

template<class T>
class NameToObjectMap
{
public:
    // Byte-wise, the shorter name first on a common prefix.
    struct NameLess
    {
        bool operator()(const TavloStr& a, const TavloStr& b) const
        {
            const size_t common = a.size() < b.size() ? a.size() : b.size();
            const int order = std::memcmp(a.c_str(), b.c_str(), common);
            return order != 0 ? order < 0 : a.size() < b.size();
        }
    };
    using ObjectToName = std::map<PPtr<T>, TavloStr>;
    using NameToObject = std::multimap<TavloStr, PPtr<T>, NameLess>;

    // A registered object moves to the new name.
    void Add(const TavloStr& name, PPtr<T> object)
    {
        Remove(object);
        m_ObjectToName.emplace(object, name);
        m_NameToObject.emplace(name, object);
    }
    bool Remove(PPtr<T> object)
    {
        bool removed = false;
        for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
        {
            if (it->second == object)
            {
                it = m_NameToObject.erase(it);
                removed = true;
            }
            else
                ++it;
        }
        m_ObjectToName.erase(object);
        return removed;
    }
    // Of the objects under that name, the last one obtained wins unless it is hidden with all of
    // kHiddenFlags; null when none can be obtained.
    T* Find(const TavloStr& name) const
    {
        T* result = nullptr;
        const auto range = m_NameToObject.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second.GetInstanceID() == 0)
                continue;
            T* object = it->second.GetPtr();
            if (object == nullptr)
                continue;
            if (result == nullptr || (object->GetHideFlags() & kHiddenFlags) != kHiddenFlags)
                result = object;
        }
        return result;
    }
    // The name index from the stored half, in ascending instance identifier.
    void Rebuild()
    {
        m_NameToObject.clear();
        for (const auto& [object, name] : m_ObjectToName)
            m_NameToObject.emplace(name, object);
    }
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    size_t GetNameCount() const { return m_NameToObject.size(); }

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (transfer.IsReading())
            m_ObjectToName.clear();
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if (transfer.IsReading())
            Rebuild();
    }

private:
    static constexpr int kHiddenFlags = 0x3D;
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};
