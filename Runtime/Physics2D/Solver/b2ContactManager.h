#pragma once
// Owns the broad phase; makes contacts for new proxy pairs, updates and destroys them, and holds
// the world's contact filter and listener.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2BroadPhase.h"

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager
{
public:
    b2ContactManager();

    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    // Consumes the pending moves without making contacts.
    void FlushPendingContacts();
    void Destroy(b2Contact* contact);
    void Collide();

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    bool m_flush;
};
