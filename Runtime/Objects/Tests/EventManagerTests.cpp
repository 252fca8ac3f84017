/*
 * Exercises chains of callbacks through a fixture that holds one chain head and a list of text
 * records. Each listener is registered as user data and appends a line when called, so a test can
 * compare a whole walk in one go. A listener can also remove or add an entry from inside its own
 * callback, and it writes the new head back into the fixture. Teardown releases what is left of
 * the chain and compares the live entry count with the one taken at setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/EventManager.h"

namespace
{
// The chain works on the listener's address, so fields changed after registration still steer the
// callback. The same address is also the key by which an entry is removed or found.
struct Listener
{
    std::vector<std::string>* calls;
    const char* name;
    // Points at the fixture's head and is set by Add. It must be set before removes or addsOne
    // takes effect, because Heard writes through it.
    EventManager::EventIndex* head = nullptr;
    Listener* removes = nullptr;
    bool addsOne = false;
};

void Heard(void* userData, void* sender, int code);
void HeardAdded(void* userData, void*, int)
{
    static_cast<Listener*>(userData)->calls->push_back("added");
}

void Heard(void* userData, void* sender, int code)
{
    Listener* listener = static_cast<Listener*>(userData);
    listener->calls->push_back(std::string(listener->name) + " " + std::to_string(code) + " " +
                               static_cast<const char*>(sender));
    EventManager& manager = GetEventManager();
    // A removal can change the head: when the only entry removes itself, the returned head is null
    // and has to be stored.
    if (listener->removes != nullptr)
        *listener->head = manager.RemoveEvent(*listener->head, &Heard, listener->removes);
    // The new entry goes in front of the head, which the walk has already passed, so "added" is
    // first heard on the next invocation.
    if (listener->addsOne)
        *listener->head = manager.AddEvent(&HeardAdded, listener, *listener->head);
}

class EventListTest : public testing::Test
{
protected:
    // The manager is shared, so entries made elsewhere may already be live; only the difference
    // from this baseline matters.
    void SetUp() override { m_EntriesBefore = GetEventManager().GetLiveEntryCount(); }
    void TearDown() override
    {
        GetEventManager().RemoveEvent(m_Head);
        EXPECT_EQ(m_EntriesBefore, GetEventManager().GetLiveEntryCount()) << "every entry returns to the pool";
    }
    void Add(Listener& listener)
    {
        listener.head = &m_Head;
        m_Head = GetEventManager().AddEvent(&Heard, &listener, m_Head);
    }
    // The cast only satisfies the untyped sender parameter; Heard reads the text back as const.
    void Invoke(int code) { EventManager::InvokeEvent(m_Head, const_cast<char*>("sender"), code); }

    EventManager::EventIndex m_Head = nullptr;
    std::vector<std::string> m_Calls;
    int m_EntriesBefore = 0;
};

TEST_F(EventListTest, EmptyChainInvokesNothing)
{
    Invoke(0);
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(EventListTest, ChainRunsNewestFirstWithUserDataSenderAndCode)
{
    Listener a = {&m_Calls, "a"}, b = {&m_Calls, "b"};
    Add(a);
    Add(b);
    Invoke(3);
    EXPECT_EQ((std::vector<std::string>{"b 3 sender", "a 3 sender"}), m_Calls);
    EXPECT_TRUE(GetEventManager().HasEvent(m_Head, &Heard, &a));
    // Same callback, other user data: an entry matches only when both agree.
    EXPECT_FALSE(GetEventManager().HasEvent(m_Head, &Heard, &m_Calls));
}

TEST_F(EventListTest, CallbacksMayRemoveThemselvesOrOthersOrAddDuringTheWalk)
{
    struct Case
    {
        const char* name;
        int removes; // -1 nothing, 0 itself, 1 the next entry in the walk, 2 the entry already called
        bool addsOne;
        std::vector<std::string> firstRun;
        // What the chain left by the first walk calls once b no longer acts.
        std::vector<std::string> secondRun;
    };
    // Removing a while b runs silences it in the same walk, so firstRun is already c, b. Removing
    // c comes too late for the first walk, and it is missing only from the second.
    const Case cases[] = {
        {"removes itself", 0, false, {"c 1 sender", "b 1 sender", "a 1 sender"}, {"c 1 sender", "a 1 sender"}},
        {"removes the next", 1, false, {"c 1 sender", "b 1 sender"}, {"c 1 sender", "b 1 sender"}},
        {"removes an earlier one", 2, false, {"c 1 sender", "b 1 sender", "a 1 sender"}, {"b 1 sender", "a 1 sender"}},
        {"adds one",
         -1,
         true,
         {"c 1 sender", "b 1 sender", "a 1 sender"},
         {"added", "c 1 sender", "b 1 sender", "a 1 sender"}},
    };
    for (const Case& c : cases)
    {
        // Entries from the previous case still refer to listeners that have gone out of scope, so
        // they are released before new ones are added.
        GetEventManager().RemoveEvent(m_Head);
        m_Head = nullptr;
        m_Calls.clear();
        Listener a = {&m_Calls, "a"}, b = {&m_Calls, "b"}, cc = {&m_Calls, "c"};
        Add(a);
        Add(b);
        Add(cc);
        // The middle entry (b) acts; the walk order is c, b, a.
        if (c.removes == 0)
            b.removes = &b;
        else if (c.removes == 1)
            b.removes = &a;
        else if (c.removes == 2)
            b.removes = &cc;
        b.addsOne = c.addsOne;
        Invoke(1);
        EXPECT_EQ(c.firstRun, m_Calls) << c.name;
        // With b's actions switched off, the second walk only reports the chain and does not alter
        // it again.
        b.removes = nullptr;
        b.addsOne = false;
        m_Calls.clear();
        Invoke(1);
        EXPECT_EQ(c.secondRun, m_Calls) << c.name;
    }
}

TEST_F(EventListTest, DuplicateRegistrationsAreRemovedNewestFirst)
{
    Listener a = {&m_Calls, "a"};
    Add(a);
    Add(a);
    // Both handles are taken before the removal; newest is later only compared, not followed.
    const EventManager::EventIndex newest = m_Head;
    const EventManager::EventIndex oldest = m_Head->next;
    m_Head = GetEventManager().RemoveEvent(m_Head, &Heard, &a);
    EXPECT_EQ(oldest, m_Head);
    EXPECT_NE(newest, m_Head);
    m_Head = GetEventManager().RemoveEvent(m_Head, &Heard, &a);
    EXPECT_EQ(nullptr, m_Head);
    m_Head = GetEventManager().RemoveEvent(m_Head, &Heard, &a); // nothing left: unchanged
    EXPECT_EQ(nullptr, m_Head);
}

TEST_F(EventListTest, ARemovedEntryReturnsItsBlockToThePoolForReuse)
{
    Listener a = {&m_Calls, "a"};
    Add(a);
    a.removes = &a;
    // Kept as a bare address, since the entry itself is gone after the walk.
    void* block = m_Head;
    Invoke(0);
    EXPECT_EQ(nullptr, m_Head);
    EXPECT_EQ(m_EntriesBefore, GetEventManager().GetLiveEntryCount());
    Listener b = {&m_Calls, "b"};
    Add(b);
    // Expects the next registration to get the very block that was just released.
    EXPECT_EQ(block, static_cast<void*>(m_Head));
}
} // namespace
