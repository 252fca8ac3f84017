#pragma once
// Event lists: singly linked chains of (callback, user data) entries from one process-wide pool. An
// object holds only the head of its chain. Entries are reference-counted so that a callback may remove
// entries, its own included, while the chain is being invoked. Main thread only: the pool has no lock.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryPool.h"

enum EventCode
{
    kRendererBecameVisible = 0,
    kRendererBecameInvisible = 1,
    kWillDestroyObject = 2,
    kAnimatorClearedBindings = 3
};

struct EventEntry
{
    using EventCallback = void (*)(void* userData, void* sender, int eventCode);

    void* userData;
    EventEntry* next;
    EventCallback callback;
    std::atomic<int32_t> refCount;

    void PreInvoke() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // A removed entry is down to the walk's own reference.
    bool CanBeInvoked() const { return refCount.load(std::memory_order_relaxed) > 1; }
    void PostInvoke() { Destroy(); }
    // Releases one reference; the entry returns to the pool at zero.
    void Destroy();
};

class EventManager
{
public:
    using EventIndex = EventEntry*;
    using EventCallback = EventEntry::EventCallback;

    EventManager();
    ~EventManager();

    // Prepends an entry; returns the new head.
    EventIndex AddEvent(EventCallback callback, void* userData, EventIndex head);
    // Unlinks and releases the first matching entry; returns the new head.
    EventIndex RemoveEvent(EventIndex head, EventCallback callback, void* userData);
    // Releases every entry of the chain.
    void RemoveEvent(EventIndex head);
    bool HasEvent(EventIndex head, EventCallback callback, void* userData) const;

    static void InvokeEvent(EventIndex head, void* sender, int eventCode);
    void InvokeEventNonStatic(EventIndex head, void* sender, int eventCode)
    {
        InvokeEventCommon(head, sender, eventCode);
    }
    void InvokeEventCommon(EventIndex head, void* sender, int eventCode);

    void DeallocateEntry(EventEntry* entry);
    // Entries currently taken from the pool (for tests and leak checks).
    int GetLiveEntryCount() const { return m_LiveEntries; }

    static void StaticInitialize();
    static void StaticDestroy();

private:
    MemoryPool m_Pool;
    int m_LiveEntries = 0;
};

// Created on first use if the ordered initialisers have not run yet.
EventManager& GetEventManager();
