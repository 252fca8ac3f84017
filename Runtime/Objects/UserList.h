#pragma once
// Two-way "uses" links between objects: a UserList (the used object's side) links to single
// UserListNodes (a user of at most one object through that node) or to other UserLists (many to
// many). Each side knows where the other keeps its half, so linking and unlinking are constant time
// and never search. Main thread only.
//
// Invariants, for every entry E at index i of list A: when E's other side is node N, N's list is A
// and N's index is i; when it is list B, B's entry at E's index-in-other has other side A and
// index-in-other i. While a list delivers to its users, removals leave holes (null other side) so
// that no entry moves; the list closes them when the delivery ends.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
class UserList;
struct MessageIdentifier;
struct MessageData;

class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Unlinks the node from its list; nothing when not linked.
    void Clear();
    bool IsInList() const { return m_List != nullptr; }
    Object* GetOwner() const { return m_Owner; }
    UserList* GetList() const { return m_List; }
    int GetIndex() const { return m_Index; }

private:
    friend class UserList;
    Object* m_Owner; // first, like UserList's: the owner of either kind is read the same way
    UserList* m_List = nullptr;
    int m_Index = -1;
};

class UserList
{
public:
    struct Entry
    {
        void* other;          // a UserListNode or a UserList; null for a hole during delivery
        int32_t indexInOther; // -1 when other is a node
    };

    UserList(Object* owner, MemLabelId label) : m_Owner(owner), m_Entries(label) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Links node to this list, unlinking it from any list first.
    void AddUser(UserListNode& node);
    // Links the two lists both ways; the same pair added twice makes two links.
    void AddUser(UserList& other);
    // Removes entry i; the other side's half is the caller's to handle.
    void RemoveIndex(int i);
    // Unlinks every entry on both sides and releases the array.
    void Clear();
    void Reserve(int count) { m_Entries.reserve(count > 0 ? size_t(count) : 0); }

    // The back index that points at entry i: the node's index, or the other list's index-in-other.
    int& GetEntryInOther(int i);

    // Calls deliver(Object*) for the owner of every other side, from the last entry down, each
    // user that is still linked when its turn comes exactly once. Users may unlink themselves or
    // others, and link new users (not reached by this walk), from inside deliver.
    template<typename Deliver>
    void DeliverToUsers(Deliver&& deliver);

    // Sends the message to the owner of every other side whose class handles it (same walk as
    // DeliverToUsers); the first form sends empty data.
    void SendMessage(const MessageIdentifier& message);
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    int size() const { return int(m_Entries.size()); }
    const Entry& GetEntry(int i) const { return m_Entries[size_t(i)]; }

    // True when every entry's other side points back at it (dev and test builds validate with it).
    bool CheckConsistency() const;

private:
    friend class UserListNode;
    static Object* OwnerOf(const Entry& entry)
    {
        return entry.indexInOther == -1 ? static_cast<const UserListNode*>(entry.other)->m_Owner
                                        : static_cast<const UserList*>(entry.other)->m_Owner;
    }
    void SwapRemove(int i);
    void CloseHoles();

    Object* m_Owner; // first, like UserListNode's
    dynamic_array<Entry> m_Entries;
    int m_DeliveryDepth = 0;
};

template<typename Deliver>
void UserList::DeliverToUsers(Deliver&& deliver)
{
    ++m_DeliveryDepth;
    for (size_t k = m_Entries.size(); k > 0;)
    {
        const Entry& entry = m_Entries[k - 1];
        if (entry.other != nullptr)
            deliver(OwnerOf(entry));
        // A Clear from inside deliver empties the array; never read past its end.
        k = k - 1 < m_Entries.size() ? k - 1 : m_Entries.size();
    }
    if (--m_DeliveryDepth == 0)
        CloseHoles();
}
