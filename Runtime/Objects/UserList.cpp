/*
 * Links used objects to their users and keeps both halves of a link in step. Adding appends an
 * entry that records where its other half sits; removing moves the last entry into the gap and
 * corrects the moved entry's other half. While a delivery walks the list, a removal blanks the
 * entry instead, and CloseHoles packs the array when the outermost delivery ends. SendMessage runs
 * on that same delivery walk.
 */
#include "Runtime/Objects/UserList.h"

#include "Runtime/Objects/Component.h"

void UserListNode::Clear()
{
    if (m_List == nullptr)
        return;
    // The removal needs the index, so the fields are reset after it.
    m_List->SwapRemove(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserListNode& node)
{
    // Because the old link goes first, a failed growth below leaves the node in no list at all.
    node.Clear();
    if (!m_Entries.reserve(m_Entries.size() + 1))
        return;
    node.m_List = this;
    node.m_Index = int(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1});
}

void UserList::AddUser(UserList& other)
{
    // Room on both sides first, so that a failed growth never leaves half a link.
    const bool self = &other == this;
    if (!m_Entries.reserve(m_Entries.size() + (self ? 2 : 1)) || !other.m_Entries.reserve(other.m_Entries.size() + 1))
        return;
    const int here = int(m_Entries.size());
    // A list linked to itself gets two neighbouring entries: with three entries already there,
    // entries 3 and 4 name each other.
    const int there = self ? here + 1 : int(other.m_Entries.size());
    m_Entries.push_back(Entry{&other, there});
    other.m_Entries.push_back(Entry{this, here});
}

int& UserList::GetEntryInOther(int i)
{
    // Entry i must not be a hole, because its other side is dereferenced. The -1 is what tells a
    // node from a list behind the untyped pointer.
    Entry& entry = m_Entries[size_t(i)];
    if (entry.indexInOther == -1)
        return static_cast<UserListNode*>(entry.other)->m_Index;
    return static_cast<UserList*>(entry.other)->m_Entries[size_t(entry.indexInOther)].indexInOther;
}

void UserList::RemoveIndex(int i)
{
    SwapRemove(i);
}

void UserList::SwapRemove(int i)
{
    if (i < 0 || size_t(i) >= m_Entries.size())
        return;
    if (m_DeliveryDepth > 0)
    {
        // Nothing moves during a delivery: the walk would reach a moved entry twice.
        m_Entries[size_t(i)] = Entry{nullptr, -1};
        return;
    }
    const int last = int(m_Entries.size()) - 1;
    if (i != last)
    {
        // Removing entry 1 of four moves entry 3 to 1, then sets its other half to 1; otherwise
        // that user's next removal would hit the wrong index. The order of entries is not kept.
        m_Entries[size_t(i)] = m_Entries[size_t(last)];
        GetEntryInOther(i) = i;
    }
    m_Entries.pop_back();
}

void UserList::CloseHoles()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].other == nullptr)
            continue;
        if (kept != i)
        {
            m_Entries[kept] = m_Entries[i];
            // With A, a hole and B, entry B moves from 2 to 1 and its other half is told 1. Unlike
            // SwapRemove, this keeps the order.
            GetEntryInOther(int(kept)) = int(kept);
        }
        ++kept;
    }
    m_Entries.resize_uninitialized(kept);
}

void UserList::Clear()
{
    // From the last entry down, each popped before its other half goes: a removal on the other side
    // may move an entry there and correct a back index that points into this list, which must
    // still be in place.
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.other == nullptr)
            continue;
        if (entry.indexInOther == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            static_cast<UserList*>(entry.other)->SwapRemove(entry.indexInOther);
        }
    }
    m_Entries.clear_dealloc();
}

bool UserList::CheckConsistency() const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.other == nullptr)
        {
            if (m_DeliveryDepth == 0)
                return false; // holes exist only during a delivery
            continue;
        }
        if (entry.indexInOther == -1)
        {
            const UserListNode* node = static_cast<const UserListNode*>(entry.other);
            if (node->m_List != this || node->m_Index != int(i))
                return false;
        }
        else
        {
            const UserList* other = static_cast<const UserList*>(entry.other);
            // Tested before the read below, so a bad index gives false and not a read outside the
            // array.
            if (entry.indexInOther < 0 || size_t(entry.indexInOther) >= other->m_Entries.size())
                return false;
            const Entry& back = other->m_Entries[size_t(entry.indexInOther)];
            if (back.other != this || back.indexInOther != int(i))
                return false;
        }
    }
    return true;
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    DeliverToUsers([&](Object* owner)
                   {
                       // A side without an owner is skipped, as there is no object to refer to.
                       if (owner != nullptr)
                           SendMessageDirect(*owner, message, data);
                   });
}
