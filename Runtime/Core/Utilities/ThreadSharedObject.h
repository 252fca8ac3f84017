#pragma once
// Base of objects shared between threads by reference count. The count starts at 1 (the creator's
// reference); Retain and Release may be called from any thread. The release that brings the count
// to zero destroys the object through its virtual destructor and frees it under the label it was
// made with (TAVLO_NEW with the same label).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabelIdentifier label) : m_MemLabel(label) {}
    virtual ~ThreadSharedObject() {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (DropReference())
        {
            const MemLabelIdentifier label = m_MemLabel;
            ThreadSharedObject* self = this;
            TAVLO_DELETE(self, label);
        }
    }
    // A snapshot; exact only while no other thread retains or releases.
    uint32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

protected:
    // Drops one reference; true for the last one (the caller then destroys the object).
    bool DropReference() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    MemLabelIdentifier m_MemLabel;
    std::atomic<uint32_t> m_RefCount{1};
};
