#pragma once
// WeakPtrSharedData: the record shared between an object and its weak pointers. The object clears
// it when it goes away; weak pointers ask it for the object. The reference count is atomic, so
// weak pointers may be copied and released on any thread.
#include <atomic>

#include "Runtime/Core/Memory/MemoryMacros.h"

class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : m_RefCount(1), m_Label(label) {}
    virtual ~WeakPtrSharedData() = default;
    WeakPtrSharedData(const WeakPtrSharedData&) = delete;
    WeakPtrSharedData& operator=(const WeakPtrSharedData&) = delete;

    // The object, or null once it is gone.
    virtual void* GetRawPtr() const = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the record under its label.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            const MemLabelId label = m_Label;
            this->~WeakPtrSharedData();
            free_alloc_internal(this, label);
        }
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    std::atomic<int> m_RefCount;
    MemLabelId m_Label;
};

// A weak pointer to a T. The owner keeps a SharedData, calls Clear when the object goes away and
// hands weak pointers out; each weak pointer holds one reference to the record.
template<typename T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* object, MemLabelId label) : WeakPtrSharedData(label), m_Object(object) {}
        void* GetRawPtr() const override { return m_Object.load(std::memory_order_acquire); }
        void Clear() { m_Object.store(nullptr, std::memory_order_release); }

    private:
        std::atomic<T*> m_Object;
    };

    WeakPtr() = default;
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->Retain();
    }
    WeakPtr(const WeakPtr& o) : WeakPtr(o.m_Data) {}
    WeakPtr& operator=(const WeakPtr& o)
    {
        if (o.m_Data)
            o.m_Data->Retain();
        if (m_Data)
            m_Data->Release();
        m_Data = o.m_Data;
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data)
            m_Data->Release();
    }

    T* Get() const { return m_Data ? static_cast<T*>(m_Data->GetRawPtr()) : nullptr; }

private:
    SharedData* m_Data = nullptr;
};
