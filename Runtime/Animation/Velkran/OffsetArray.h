#pragma once
// The arrays of relocatable records: a 32-bit count followed by an offset pointer to the first
// element (null when the count is 0). OffsetArray holds values in its block; RecordArray holds one
// offset pointer per element, each to a record of its own, and reads as the records themselves.
// Blocks come from an allocator that owns them (a chained one frees them all at once), so
// nothing here frees a block; a copy shares the original's elements.
//
// Transferred as the stored array they stand for: readers allocate from the allocator in the
// transfer's user data, records one by one after their pointer block.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>

#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"

namespace velkran
{
namespace memory
{
// A block of n default elements from the allocator, zeroed first (vector lanes stay 0); null for
// 0 or when the allocator has no room.
template<class T>
T* NewArray(Allocator& allocator, size_t n)
{
    if (n == 0 || n > UINT32_MAX || n > SIZE_MAX / sizeof(T))
        return nullptr;
    void* block = allocator.AllocateInline(n * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, n * sizeof(T));
    T* elements = static_cast<T*>(block);
    for (size_t i = 0; i < n; ++i)
        new (elements + i) T();
    return elements;
}

// One record from the allocator, a copy of value (default when none); null when there is no room.
template<class T>
T* NewRecord(Allocator& allocator, const T& value = T())
{
    void* block = allocator.AllocateInline(sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
    return block != nullptr ? new (block) T(value) : nullptr;
}

// Destroys a record made by NewRecord (or any one block of the allocator) and gives its block back;
// null ignored.
template<class T>
void DeleteRecord(T* record, Allocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

template<class T>
struct OffsetArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() { return m_Data.Get(); }
    const T* data() const { return m_Data.Get(); }
    T* begin() { return data(); }
    T* end() { return data() + m_Count; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_Count; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_Count - 1]; }
    const T& back() const { return data()[m_Count - 1]; }
    operator std::span<const T>() const { return {data(), m_Count}; }

    void clear()
    {
        m_Count = 0;
        m_Data.Set(nullptr);
    }
    // A new block of n default elements (the old one stays with its allocator); false, and empty,
    // when it cannot be had.
    bool Resize(Allocator& allocator, size_t n)
    {
        T* elements = NewArray<T>(allocator, n);
        m_Data.Set(elements);
        m_Count = elements != nullptr ? uint32_t(n) : 0;
        return elements != nullptr || n == 0;
    }
    bool Assign(Allocator& allocator, std::span<const T> values)
    {
        if (!Resize(allocator, values.size()))
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            data()[i] = values[i];
        return true;
    }
    bool Assign(Allocator& allocator, std::initializer_list<T> values)
    {
        return Assign(allocator, std::span<const T>(values.begin(), values.size()));
    }
    bool Assign(Allocator& allocator, size_t n, const T& value)
    {
        if (!Resize(allocator, n))
            return false;
        for (T& element : *this)
            element = value;
        return true;
    }
    // A new block each time: for building, not for long lists.
    bool PushBack(Allocator& allocator, const T& value)
    {
        const OffsetArray old = *this;
        if (!Resize(allocator, old.size() + 1))
        {
            *this = old;
            return false;
        }
        for (size_t i = 0; i < old.size(); ++i)
            data()[i] = old[i];
        back() = value;
        return true;
    }
};

// Reads as its records; a null slot (left by a builder) must not be read.
template<class T>
struct RecordArray
{
    uint32_t m_Count = 0;
    OffsetPtr<OffsetPtr<T>> m_Data;

    template<class Record>
    struct Iterator
    {
        const OffsetPtr<T>* slot;
        Record& operator*() const { return *slot->Get(); }
        Record* operator->() const { return slot->Get(); }
        Iterator& operator++()
        {
            ++slot;
            return *this;
        }
        bool operator==(const Iterator& other) const { return slot == other.slot; }
    };

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    OffsetPtr<T>* Slots() const { return m_Data.Get(); }
    Iterator<T> begin() { return {Slots()}; }
    Iterator<T> end() { return {Slots() + m_Count}; }
    Iterator<const T> begin() const { return {Slots()}; }
    Iterator<const T> end() const { return {Slots() + m_Count}; }
    T& operator[](size_t i) { return *Slots()[i]; }
    const T& operator[](size_t i) const { return *Slots()[i]; }
    T& at(size_t i) { return (*this)[i]; }
    const T& at(size_t i) const { return (*this)[i]; }
    T& back() { return (*this)[m_Count - 1]; }
    const T& back() const { return (*this)[m_Count - 1]; }

    // n new default records (the old ones stay with their allocator); false, and empty, when they
    // cannot be had.
    bool Resize(Allocator& allocator, size_t n)
    {
        OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(allocator, n);
        m_Data.Set(slots);
        m_Count = slots != nullptr ? uint32_t(n) : 0;
        for (size_t i = 0; i < m_Count; ++i)
        {
            T* record = NewRecord<T>(allocator);
            if (record == nullptr)
            {
                m_Count = 0;
                m_Data.Set(nullptr);
                return false;
            }
            slots[i].Set(record);
        }
        return slots != nullptr || n == 0;
    }
    // Copies of the records (each shares what the original points at).
    bool Assign(Allocator& allocator, std::span<const T> records)
    {
        if (!Resize(allocator, records.size()))
            return false;
        for (size_t i = 0; i < records.size(); ++i)
            (*this)[i] = records[i];
        return true;
    }
    bool Assign(Allocator& allocator, std::initializer_list<T> records)
    {
        return Assign(allocator, std::span<const T>(records.begin(), records.size()));
    }
    // The records the pointers name (a null one leaves its slot null); they are not copied.
    bool Point(Allocator& allocator, std::span<T* const> records)
    {
        OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(allocator, records.size());
        if (slots == nullptr && !records.empty())
            return false;
        m_Data.Set(slots);
        m_Count = uint32_t(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            slots[i].Set(records[i]);
        return true;
    }
    // A new pointer block each time: for building, not for long lists.
    bool PushBack(Allocator& allocator, const T& record)
    {
        T* copy = NewRecord<T>(allocator, record);
        OffsetPtr<T>* slots = copy != nullptr ? NewArray<OffsetPtr<T>>(allocator, m_Count + 1) : nullptr;
        if (slots == nullptr)
            return false;
        for (size_t i = 0; i < m_Count; ++i)
            slots[i] = Slots()[i];
        slots[m_Count].Set(copy);
        m_Data.Set(slots);
        ++m_Count;
        return true;
    }
};
} // namespace memory
} // namespace velkran

// The stored form: a "vector" of the elements (of "OffsetPtr" nodes for records).
template<class T>
struct SerializeTraits<velkran::memory::OffsetArray<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    // An empty array (most of a record's) is taken where the record is read, without a call.
    template<class TransferFunction>
    __attribute__((always_inline)) static void Transfer(velkran::memory::OffsetArray<T>& data,
                                                        TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TakeEmptyArray(); })
        {
            if (transfer.TakeEmptyArray())
            {
                data.clear();
                return;
            }
            OffsetPtrArrayTransfer<T> view(data.m_Data, data.m_Count,
                                           static_cast<velkran::memory::Allocator*>(transfer.GetUserData()));
            if (transfer.TakeArrayInBlock(view))
                return;
        }
        TransferStored(data, transfer);
    }
    template<class TransferFunction>
    __attribute__((noinline)) static void TransferStored(velkran::memory::OffsetArray<T>& data,
                                                         TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer<T> view(data.m_Data, data.m_Count,
                                       static_cast<velkran::memory::Allocator*>(transfer.GetUserData()));
        SerializeTraits<OffsetPtrArrayTransfer<T>>::Transfer(view, transfer);
    }
};

template<class T>
struct SerializeTraits<velkran::memory::RecordArray<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    __attribute__((always_inline)) static void Transfer(velkran::memory::RecordArray<T>& data,
                                                        TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TakeEmptyArray(); })
        {
            if (transfer.TakeEmptyArray())
            {
                data.m_Count = 0;
                data.m_Data.Set(nullptr);
                return;
            }
            OffsetPtrArrayTransfer<OffsetPtr<T>> view(data.m_Data, data.m_Count,
                                                      static_cast<velkran::memory::Allocator*>(transfer.GetUserData()));
            if (transfer.TakeArrayInBlock(view))
                return;
        }
        TransferStored(data, transfer);
    }
    template<class TransferFunction>
    __attribute__((noinline)) static void TransferStored(velkran::memory::RecordArray<T>& data,
                                                         TransferFunction& transfer)
    {
        auto* allocator = static_cast<velkran::memory::Allocator*>(transfer.GetUserData());
        OffsetPtrArrayTransfer<OffsetPtr<T>> view(data.m_Data, data.m_Count, allocator);
        SerializeTraits<OffsetPtrArrayTransfer<OffsetPtr<T>>>::Transfer(view, transfer);
        if (transfer.IsReading())
            FillSkippedRecords(data, allocator);
    }
    // An element the safe reader found no stored form for is not read, and its slot stays null:
    // it gets a default record as any other element would; without room for one the array is
    // left empty, so nothing walks a null slot.
    static void FillSkippedRecords(velkran::memory::RecordArray<T>& data, velkran::memory::Allocator* allocator)
    {
        OffsetPtr<T>* slots = data.Slots();
        for (size_t i = 0; i < data.size(); ++i)
        {
            if (!slots[i].IsNull())
                continue;
            T* record = allocator != nullptr ? velkran::memory::NewRecord<T>(*allocator) : nullptr;
            if (record == nullptr)
            {
                data.m_Count = 0;
                data.m_Data.Set(nullptr);
                return;
            }
            slots[i].Set(record);
        }
    }
};

template<class T>
struct MinimumStreamedSize<velkran::memory::OffsetArray<T>>
{
    static constexpr size_t value = 4;
};
template<class T>
struct MinimumStreamedSize<velkran::memory::RecordArray<T>>
{
    static constexpr size_t value = 4;
};
