#pragma once
// The per-frame update lists. Each manager maps an execution order to a running and a pending
// intrusive list of behaviour nodes. Update integrates the pending lists, then walks the orders in
// ascending order (the map live, so orders created meanwhile are visited too); per order it moves
// the running list aside and moves each node back just before calling it, so behaviours may add or
// remove themselves and others while the walk runs. Nodes added meanwhile wait for the next update.
// Main thread only; nothing allocates per frame.
#include <map>

#include "Runtime/Objects/Behaviour.h"

// A link in one behaviour list; in at most one list at a time, both links null when in none.
template<typename T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // Inserts this node before pos.
    void InsertBefore(ListNode& pos)
    {
        RemoveFromList();
        m_Next = &pos;
        m_Prev = pos.m_Prev;
        pos.m_Prev->m_Next = this;
        pos.m_Prev = this;
    }
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

    // A list head: a node that points at itself when the list is empty.
    void MakeHead() { m_Prev = m_Next = this; }
    bool IsEmptyHead() const { return m_Next == this; }
    // Moves every node of source to the end of this head's list, keeping their order.
    void SpliceAllFrom(ListNode& source)
    {
        if (source.IsEmptyHead())
            return;
        ListNode* first = source.m_Next;
        ListNode* last = source.m_Prev;
        source.MakeHead();
        last->m_Next = this;
        first->m_Prev = m_Prev;
        m_Prev->m_Next = first;
        m_Prev = last;
    }
    // A head is unlinked by dropping its own links; the nodes it held keep theirs to each other.
    void ReleaseHead()
    {
        if (m_Next != nullptr && m_Next != this)
        {
            // Nodes left in a dying list become free nodes.
            ListNode* node = m_Next;
            while (node != this)
            {
                ListNode* next = node->m_Next;
                node->m_Prev = node->m_Next = nullptr;
                node = next;
            }
        }
        m_Prev = m_Next = nullptr;
    }

private:
    ListNode* m_Prev = nullptr;
    ListNode* m_Next = nullptr;
    T* m_Data;
};

using BehaviourListNode = ListNode<Behaviour>;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    void IntegrateLists();

protected:
    // Runs operation on every running behaviour, in order, safe against changes during the walk.
    template<void (Behaviour::*Operation)()>
    void CommonUpdate();

    struct Lists
    {
        BehaviourListNode running;
        BehaviourListNode pending;
        Lists()
        {
            running.MakeHead();
            pending.MakeHead();
        }
        ~Lists()
        {
            running.ReleaseHead();
            pending.ReleaseHead();
        }
    };
    // Entries are created on first use of an order and live as long as the manager.
    std::map<int, Lists*> m_Lists;
};

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode& running = it->second->running;
        BehaviourListNode local;
        local.MakeHead();
        local.SpliceAllFrom(running);
        while (!local.IsEmptyHead())
        {
            BehaviourListNode& node = *local.GetNext();
            node.InsertBefore(running);
            (node.GetData()->*Operation)();
        }
        local.ReleaseHead();
    }
}

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::Update>(); }
};
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::FixedUpdate>(); }
};
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::LateUpdate>(); }
};
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::Update>(); }
};

BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();
UpdateManager* GetUpdateManager();
void CreateInstanceBehaviourManager();
void CreateInstanceFixedBehaviourManager();
void CreateInstanceLateBehaviourManager();
void CreateInstanceUpdateManager();
void ReleaseInstanceBehaviourManager();
void ReleaseInstanceFixedBehaviourManager();
void ReleaseInstanceLateBehaviourManager();
void ReleaseInstanceUpdateManager();
