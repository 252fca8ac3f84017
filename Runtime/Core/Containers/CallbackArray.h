#pragma once
// Fixed lists of event callbacks. A function registered with user data receives it first, then
// the event's arguments. Lists are plain data, constant-initialised, so modules may register from
// static initialisers. Registration and invocation are not locked: lists change on the main thread
// while nobody raises the same event.
#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"

enum
{
    kMaxCallback = 64
};

void ReportCallbackRegistrationFailed();

template<typename... Args>
class CallbackArrayN
{
public:
    using FunctionType = void (*)(Args...);
    using FunctionTypeUserData = void (*)(const void* userData, Args...);

    constexpr CallbackArrayN() = default;

    // Appends an entry; on a full list logs the failure and leaves the list unchanged.
    bool Register(FunctionType function) { return Add(reinterpret_cast<void*>(function), nullptr, false); }
    bool Register(FunctionTypeUserData function, const void* userData)
    {
        return Add(reinterpret_cast<void*>(function), userData, true);
    }
    // Removes the first entry with that function and user data (none counts as null), keeping order.
    void Unregister(FunctionType function) { Remove(reinterpret_cast<void*>(function), nullptr); }
    void Unregister(FunctionTypeUserData function, const void* userData)
    {
        Remove(reinterpret_cast<void*>(function), userData);
    }
    bool IsRegistered(FunctionType function) const { return Find(reinterpret_cast<void*>(function), nullptr) >= 0; }
    bool IsRegistered(FunctionTypeUserData function, const void* userData) const
    {
        return Find(reinterpret_cast<void*>(function), userData) >= 0;
    }

    // Calls every entry in order; the count is read again before each call. A function that
    // unregisters itself (or an earlier entry) moves the later entries down onto the slot just
    // called: the walk then stays on that slot so the entry that moved there is still called.
    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_NumRegistered;)
        {
            const Entry called = m_Callbacks[i];
            if (called.hasUserData)
                reinterpret_cast<FunctionTypeUserData>(called.function)(called.userData, args...);
            else
                reinterpret_cast<FunctionType>(called.function)(args...);
            if (i < m_NumRegistered && m_Callbacks[i].function == called.function &&
                m_Callbacks[i].userData == called.userData)
                ++i;
        }
    }

    uint32_t GetNumRegistered() const { return m_NumRegistered; }
    void Clear() { m_NumRegistered = 0; }

private:
    struct Entry
    {
        void* function = nullptr;
        const void* userData = nullptr;
        bool hasUserData = false;
    };

    bool Add(void* function, const void* userData, bool hasUserData)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return false;
        }
        m_Callbacks[m_NumRegistered].function = function;
        m_Callbacks[m_NumRegistered].userData = userData;
        m_Callbacks[m_NumRegistered].hasUserData = hasUserData;
        ++m_NumRegistered;
        return true;
    }
    int Find(void* function, const void* userData) const
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i].function == function && m_Callbacks[i].userData == userData)
                return int(i);
        }
        return -1;
    }
    void Remove(void* function, const void* userData)
    {
        const int found = Find(function, userData);
        if (found < 0)
            return;
        for (uint32_t i = uint32_t(found); i + 1 < m_NumRegistered; ++i)
            m_Callbacks[i] = m_Callbacks[i + 1];
        --m_NumRegistered;
    }

    Entry m_Callbacks[kMaxCallback] = {};
    uint32_t m_NumRegistered = 0;
};

using CallbackArray = CallbackArrayN<>;
template<typename A1>
using CallbackArray1 = CallbackArrayN<A1>;
template<typename A1, typename A2>
using CallbackArray2 = CallbackArrayN<A1, A2>;
template<typename A1, typename A2, typename A3>
using CallbackArray3 = CallbackArrayN<A1, A2, A3>;
template<typename A1, typename A2, typename A3, typename A4>
using CallbackArray4 = CallbackArrayN<A1, A2, A3, A4>;
template<typename A1, typename A2, typename A3, typename A4, typename A5>
using CallbackArray5 = CallbackArrayN<A1, A2, A3, A4, A5>;
