/*
 * Keeps the list of contacts in step with the broad phase. UpdatePairs reports proxy pairs to
 * AddPair, which drops duplicates and filtered pairs and links each new contact into three doubly
 * linked lists: the manager's own and one for each body. Collide walks the manager's list,
 * destroys contacts whose proxies no longer overlap or that fail a requested filter check, and
 * updates those with an active body. Destroy undoes the links before the memory goes back. The
 * allocator starts null and must be set before a pair can become a contact.
 */
#include "Runtime/Physics2D/Solver/b2ContactManager.h"

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

// Shared by every manager until other objects are set, so a new manager already has a working
// filter and listener.
b2ContactFilter b2_defaultFilter;
b2ContactListener b2_defaultListener;

// An equal nonzero group decides alone: 3 with 3 collides, -3 with -3 does not. Otherwise, as for
// 3 with -3, both masks must accept the other's category. If A has category 1 and mask 2, and B
// has category 2 and mask 4, A accepts B but B refuses A, so they do not collide.
bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2ContactManager::b2ContactManager()
{
    m_contactList = nullptr;
    m_contactCount = 0;
    m_contactFilter = &b2_defaultFilter;
    m_contactListener = &b2_defaultListener;
    m_allocator = nullptr;
    m_flush = false;
}

// Works for a contact at any place in its lists. Afterwards the pointer is dead, so a caller
// walking a list must have read the next contact beforehand.
void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    // Sent while the contact is still linked and whole, so the listener can read it. Sensor
    // contacts that touch are reported too.
    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);
    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;
    // Each node sits in the list of its own fixture's body. The head test compares node addresses,
    // so A's node must be in body A's list and B's in body B's; AddPair sets them up that way.
    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;
    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;
    // Comes last because it frees the contact, and the unlinking above reads its pointers.
    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide()
{
    b2Contact* c = m_contactList;
    while (c)
    {
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        const int32_t indexA = c->GetChildIndexA();
        const int32_t indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();
        // Filtering is repeated only for contacts flagged through FlagForFiltering; others keep
        // the answer they got when made. The flag is cleared once the contact passes.
        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) ||
                (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                // The next pointer is read before Destroy frees the contact that holds it.
                b2Contact* gone = c;
                c = gone->GetNext();
                Destroy(gone);
                continue;
            }
            c->m_flags &= ~uint32_t(b2Contact::e_filterFlag);
        }
        // If neither body is both awake and non-static, the pair is skipped with its manifold and
        // touching state kept, so a sleeping stack still has its contacts when it wakes. One
        // active body is enough to go on.
        const bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        if (!activeA && !activeB)
        {
            c = c->GetNext();
            continue;
        }
        const int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        const int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        // The proxies' boxes have parted, so the contact ends here. While they still overlap it is
        // kept even if the shapes do not touch.
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* gone = c;
            c = gone->GetNext();
            Destroy(gone);
            continue;
        }
        c->Update(m_contactListener);
        c = c->GetNext();
    }
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

// Runs the usual pair update with AddPair returning at once, which uses up the buffered moves. A
// pair dropped this way is not kept for later by this class.
void b2ContactManager::FlushPendingContacts()
{
    m_flush = true;
    m_broadPhase.UpdatePairs(this);
    m_flush = false;
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    if (m_flush)
        return;
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    const int32_t indexA = proxyA->childIndex;
    const int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB)
        return;
    // The pair may already have a contact. Both orders are compared because Create may have
    // swapped the fixtures, and child indices count because two fixtures can share several
    // contacts, one per chain child.
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const b2Fixture* fA = edge->contact->GetFixtureA();
        const b2Fixture* fB = edge->contact->GetFixtureB();
        const int32_t iA = edge->contact->GetChildIndexA();
        const int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }
    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;
    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (!c)
        return;
    // Create may have swapped the fixtures, so they and the bodies are read back. With the old
    // order, node A would go into the wrong body's list and Destroy would compare it with the
    // wrong head.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();
    // Inserted at the head of all three lists. A contact added while a list is being walked from
    // its head is therefore not visited by that walk.
    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList)
        m_contactList->m_prev = c;
    m_contactList = c;
    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;
    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;
    // A sensor on a moving body wakes nothing; one on a static body wakes what enters it.
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    if ((!sensorA && !sensorB) || (sensorA && bodyA->m_type == b2_staticBody) ||
        (sensorB && bodyB->m_type == b2_staticBody))
    {
        bodyA->WakeUp();
        bodyB->WakeUp();
    }
    ++m_contactCount;
}
