/*
 * Keeps chains of callbacks in pool blocks and calls them from head to tail. Adding prepends, so
 * the entry added last is called first, and the owner of a chain must store the head that adding
 * or removing returns. An entry starts with one reference, held by the chain; an invocation takes
 * another on each entry before the first call and drops it after that entry's turn. Whoever drops
 * the last reference sends the block back to the pool.
 */
#include "Runtime/Objects/EventManager.h"

#include <new>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
EventManager* s_EventManager = nullptr;

RegisterRuntimeInitializeAndCleanup s_EventManagerRegistration([](void*) { EventManager::StaticInitialize(); },
                                                               [](void*) { EventManager::StaticDestroy(); }, 0);
} // namespace

void EventEntry::Destroy()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        GetEventManager().DeallocateEntry(this);
}

EventManager::EventManager() : m_Pool(false, "EventManager", 32, 4096, kMemPoolAlloc, 16)
{
    static_assert(sizeof(EventEntry) <= 32, "event entries are 32-byte pool blocks");
}

EventManager::~EventManager() = default;

EventManager::EventIndex EventManager::AddEvent(EventCallback callback, void* userData, EventIndex head)
{
    void* block = m_Pool.Allocate(sizeof(EventEntry));
    // With no block to be had the chain comes back unchanged, and the callback is not registered.
    if (block == nullptr)
        return head;
    EventEntry* entry = new (block) EventEntry;
    entry->userData = userData;
    entry->next = head;
    entry->callback = callback;
    entry->refCount.store(1, std::memory_order_relaxed);
    ++m_LiveEntries;
    return entry;
}

EventManager::EventIndex EventManager::RemoveEvent(EventIndex head, EventCallback callback, void* userData)
{
    // Walking the links rather than the entries lets the head be removed like any other entry:
    // taking A out of A, B writes B into head itself.
    EventEntry** link = &head;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            entry->Destroy();
            break;
        }
        link = &entry->next;
    }
    return head;
}

void EventManager::RemoveEvent(EventIndex head)
{
    while (head != nullptr)
    {
        // Read before the release, which may return the entry to the pool.
        EventEntry* next = head->next;
        head->Destroy();
        head = next;
    }
}

bool EventManager::HasEvent(EventIndex head, EventCallback callback, void* userData) const
{
    for (EventEntry* entry = head; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void EventManager::InvokeEvent(EventIndex head, void* sender, int eventCode)
{
    GetEventManager().InvokeEventCommon(head, sender, eventCode);
}

void EventManager::InvokeEventCommon(EventIndex head, void* sender, int eventCode)
{
    // A linked entry now stands at 2 or more, so one removed by a callback stays readable until
    // its turn. Entries prepended meanwhile lie before this head and are not called.
    for (EventEntry* entry = head; entry != nullptr; entry = entry->next)
        entry->PreInvoke();
    // The successor is read before the call: a callback that unlinks the successor rewrites this
    // entry's next, and the walk must still reach the unlinked entry to release its reference (it is
    // skipped, being down to that one reference, and returns to the pool).
    EventEntry* entry = head;
    while (entry != nullptr)
    {
        EventEntry* next = entry->next;
        if (entry->CanBeInvoked())
            entry->callback(entry->userData, sender, eventCode);
        entry->PostInvoke();
        entry = next;
    }
}

void EventManager::DeallocateEntry(EventEntry* entry)
{
    // The entry was built by placement new, so its destructor runs by hand before the block is
    // returned.
    entry->~EventEntry();
    m_Pool.Deallocate(entry);
    --m_LiveEntries;
}

void EventManager::StaticInitialize()
{
    if (s_EventManager == nullptr)
        s_EventManager = TAVLO_NEW_ALIGNED(EventManager, kMemManager, 16)();
}

void EventManager::StaticDestroy()
{
    TAVLO_DELETE(s_EventManager, kMemManager);
    s_EventManager = nullptr;
}

EventManager& GetEventManager()
{
    if (s_EventManager == nullptr)
        EventManager::StaticInitialize();
    return *s_EventManager;
}
