#pragma once
// The per-frame update lists. Each manager maps an execution order to a running and a pending
// list of behaviour nodes. Update integrates the pending lists, then walks the orders in ascending
// order (the map live, so orders created meanwhile are visited too). Per order it visits the running
// list as it stood when the order's turn came: a behaviour removed before its turn is not called,
// one removed after its turn just leaves, and nodes added meanwhile go to the pending list and wait
// for the next update, so behaviours may add or remove themselves and others while the walk runs.
// Main thread only; once the lists have grown to the scene, no frame allocates.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"

// A behaviour's membership in one list; in at most one list at a time. A list keeps its members in
// an array of (node, data) slots, so a walk reads consecutive memory rather than chasing links;
// a node that leaves empties its slot, and the list closes the gaps when no walk runs.
template<typename T>
class ListNode
{
public:
    struct Slot
    {
        ListNode* node;
        T* data;
    };

    class List
    {
    public:
        List() : m_Slots(kMemBaseObject) {}
        ~List() { Release(); }
        List(const List&) = delete;
        List& operator=(const List&) = delete;

        // Members, not counting emptied slots.
        size_t size() const { return m_Slots.size() - m_Holes; }
        bool empty() const { return size() == 0; }

        // Takes node out of its list and appends it here.
        void Append(ListNode& node)
        {
            node.RemoveFromList();
            node.m_List = this;
            node.m_Index = uint32_t(m_Slots.size());
            m_Slots.push_back(Slot{&node, node.m_Data});
        }
        // Moves every member of source to the end of this list, keeping their order.
        void AppendAllFrom(List& source)
        {
            for (const Slot& slot : source.m_Slots)
            {
                if (slot.node == nullptr)
                    continue;
                slot.node->m_List = this;
                slot.node->m_Index = uint32_t(m_Slots.size());
                m_Slots.push_back(slot);
            }
            source.m_Slots.resize_uninitialized(0);
            source.m_Holes = 0;
        }
        // Closes the gaps left by removed nodes, keeping the order; not while a walk runs.
        void Compact()
        {
            if (m_Holes == 0 || m_Walks != 0)
                return;
            size_t kept = 0;
            for (size_t i = 0; i < m_Slots.size(); ++i)
            {
                const Slot slot = m_Slots[i];
                if (slot.node == nullptr)
                    continue;
                slot.node->m_Index = uint32_t(kept);
                m_Slots[kept++] = slot;
            }
            m_Slots.resize_uninitialized(kept);
            m_Holes = 0;
        }
        // Calls visit on the data of every member, in order. Members that join during the walk are
        // not visited; members that leave before their turn are skipped.
        template<typename Visit>
        void Walk(Visit&& visit)
        {
            Compact();
            ++m_Walks;
            const size_t end = m_Slots.size();
            for (size_t i = 0; i < end; ++i)
            {
                // The objects themselves lie apart: ask for one a few turns ahead.
                if (i + kPrefetchDistance < end)
                    __builtin_prefetch(m_Slots[i + kPrefetchDistance].data);
                // Slots are read anew after every call: a call may empty them or grow the array.
                if (T* data = m_Slots[i].data)
                    visit(data);
            }
            --m_Walks;
        }
        // Detaches every member (a dying list leaves its nodes free).
        void Release()
        {
            for (const Slot& slot : m_Slots)
            {
                if (slot.node != nullptr)
                    slot.node->m_List = nullptr;
            }
            m_Slots.resize_uninitialized(0);
            m_Holes = 0;
        }

    private:
        friend class ListNode;
        static constexpr size_t kPrefetchDistance = 8;
        dynamic_array<Slot> m_Slots;
        uint32_t m_Holes = 0;
        uint32_t m_Walks = 0;
    };

    explicit ListNode(T* data = nullptr) : m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_List != nullptr; }
    void RemoveFromList()
    {
        if (m_List == nullptr)
            return;
        m_List->m_Slots[m_Index] = Slot{nullptr, nullptr};
        ++m_List->m_Holes;
        m_List = nullptr;
    }
    T* GetData() const { return m_Data; }
    void SetData(T* data)
    {
        m_Data = data;
        if (m_List != nullptr)
            m_List->m_Slots[m_Index].data = data;
    }

private:
    List* m_List = nullptr;
    uint32_t m_Index = 0;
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
        BehaviourListNode::List running;
        BehaviourListNode::List pending;
    };
    // Entries are created on first use of an order and live as long as the manager.
    std::map<int, Lists*> m_Lists;
};

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second->running.Walk([](Behaviour* behaviour) { (behaviour->*Operation)(); });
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
