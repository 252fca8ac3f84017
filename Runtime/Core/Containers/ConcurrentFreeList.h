#pragma once
// A lock-free pool of T for objects handed between threads: Allocate takes a recycled object (or
// makes one under the list's label), Free gives it back for reuse. T derives from AtomicNode, whose
// link the list uses while the object is free. Objects are never freed while the list lives, so
// another thread may still read a recycled object (a fence testing its version) without touching
// freed memory. Allocate and Free may be called from any thread at once; CleanUpMemoryPool and the
// destructor only when no other thread uses the list. Objects held outside the list at clean-up
// are the holders' to give back first.
#include <type_traits>

#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

template<class T>
class ConcurrentFreeList
{
    static_assert(std::is_base_of_v<AtomicNode, T>, "pooled objects carry the stack's link");

public:
    explicit ConcurrentFreeList(MemLabelIdentifier label, int prefill = 0) : m_Label(label)
    {
        for (int i = 0; i < prefill; ++i)
            m_Free.Push(TAVLO_NEW(T, m_Label)());
    }
    ~ConcurrentFreeList() { CleanUpMemoryPool(); }
    ConcurrentFreeList(const ConcurrentFreeList&) = delete;
    ConcurrentFreeList& operator=(const ConcurrentFreeList&) = delete;

    // A recycled object as it was freed, or a new default-constructed one.
    T* Allocate()
    {
        if (AtomicNode* node = m_Free.Pop())
            return static_cast<T*>(node);
        return TAVLO_NEW(T, m_Label)();
    }
    void Free(T* object)
    {
        if (object != nullptr)
            m_Free.Push(object);
    }
    // Destroys every object in the list.
    void CleanUpMemoryPool()
    {
        while (AtomicNode* node = m_Free.Pop())
            TAVLO_DELETE(static_cast<T*>(node), m_Label);
    }
    bool IsEmpty() const { return m_Free.IsEmpty(); }

private:
    AtomicStack m_Free;
    MemLabelIdentifier m_Label;
};
