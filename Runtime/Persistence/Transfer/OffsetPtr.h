#pragma once
// OffsetPtr: the pointer of relocatable records, a signed 64-bit distance from the pointer member's
// own address to its target (0 is null). A block made only of offset pointers, counts and plain
// values stays valid when copied byte for byte as a whole. OffsetPtrArrayTransfer presents an
// array held as (32-bit count, offset pointer to the first element) to a transfer.
//
// The blob writer and sizer lay the records out in one block. The other back-ends visit a record
// through its pointer as a node "data" below the pointer's node; readers allocate what they read
// from the velkran::memory::Allocator in the transfer's user data (a null pointer gets a default
// record, an array a zeroed block of the stored count) and never free what was there before, which
// the allocator owns. Writers and the generator visit a default record in place of a null one.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/VelkranAllocator.h"

#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<class T>
class OffsetPtr
{
public:
    using value_type = T;

    OffsetPtr() = default;
    // A copy points where the original does (its distance is its own).
    OffsetPtr(const OffsetPtr& other) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset =
            target != nullptr ? int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this)) : 0;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    int64_t GetOffset() const { return m_Offset; }

    static const char* GetTypeString() { return "OffsetPtr"; }

private:
    int64_t m_Offset = 0;
};

// For readers: the record a pointer is read into, a null one first given a default record from
// the allocator in the transfer's user data; null when there is no allocator or no room.
template<class T, class TransferFunction>
__attribute__((always_inline)) inline T* ReadTargetOf(OffsetPtr<T>& data, TransferFunction& transfer)
{
    if (data.IsNull())
    {
        auto* allocator = static_cast<velkran::memory::Allocator*>(transfer.GetUserData());
        if (void* block = allocator != nullptr ? allocator->AllocateInline(sizeof(T), alignof(T)) : nullptr)
            data.Set(new (block) T());
    }
    return data.Get();
}

template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TransferOffsetPtr(data); })
            transfer.TransferOffsetPtr(data);
        else
        {
            if (transfer.IsReading())
                ReadTargetOf(data, transfer);
            if (data.IsNull())
            {
                // Nothing to keep it in: the stored record is still read (or written) past.
                T scratch{};
                transfer.Transfer(scratch, "data");
                return;
            }
            transfer.Transfer(*data, "data");
        }
    }
};

template<class T>
struct OffsetPtrTarget
{
};
template<class T>
struct OffsetPtrTarget<OffsetPtr<T>>
{
    using type = T;
};

// The bytes of a default Record made once, padding 0: made on the spot before each copy, its
// stores would stall the wide loads that copy it.
template<class Record>
__attribute__((always_inline)) inline const unsigned char* DefaultRecordBytes()
{
    struct Bytes
    {
        alignas(Record) unsigned char bytes[sizeof(Record)];
        Bytes()
        {
            std::memset(bytes, 0, sizeof(Record));
            new (bytes) Record();
        }
    };
    static const Bytes kDefault;
    return kDefault.bytes;
}

template<class T>
class OffsetPtrArrayTransfer
{
public:
    using value_type = T;

    using iterator = T*;

    OffsetPtrArrayTransfer(OffsetPtr<T>& data, uint32_t& count, velkran::memory::Allocator* allocator = nullptr)
        : m_Data(&data), m_Count(&count), m_Allocator(allocator)
    {
    }

    OffsetPtr<T>& Data() const { return *m_Data; }
    uint32_t& Count() const { return *m_Count; }
    size_t size() const { return *m_Count; }
    T* begin() const { return m_Data->Get(); }
    T* end() const { return m_Data->Get() + *m_Count; }

    // For readers: the array empties (its block stays with the allocator).
    void clear()
    {
        *m_Count = 0;
        m_Data->Set(nullptr);
    }
    // For readers, once the stored count passed their check: a new block of n default elements
    // (offset pointers null, vectors zero in every lane). Empty when n is 0 or no block can be had.
    void resize(size_t n)
    {
        T* elements = NewBlock(n);
        if (elements == nullptr)
            return;
        std::memset(static_cast<void*>(elements), 0, n * sizeof(T));
        for (size_t i = 0; i < n; ++i)
            new (elements + i) T();
        Hold(elements, n);
    }

    // For the streamed reader, which writes every element: an array it fills as one block needs no
    // zeroing first, and an array of records gets its records in one block too, all read into in
    // place (records it fills whole from their stored bytes are not given defaults first). Empty
    // when n is 0 or the blocks cannot be had.
    __attribute__((always_inline)) void ResizeForStreamedRead(size_t n, bool filledAsBlock)
    {
        if constexpr (requires { typename OffsetPtrTarget<T>::type; })
        {
            using Record = typename OffsetPtrTarget<T>::type;
            T* slots = NewBlock(n);
            void* block =
                slots != nullptr && n <= SIZE_MAX / sizeof(Record)
                    ? m_Allocator->AllocateInline(n * sizeof(Record), alignof(Record) < 8 ? 8 : alignof(Record))
                    : nullptr;
            if (block == nullptr)
                return;
            // Every record starts as one default record copied byte for byte (its lanes and
            // padding 0, its pointers null, so the copy is valid anywhere), not constructed one by one.
            Record* records = static_cast<Record*>(block);
            if (std::is_trivially_copyable_v<Record> && filledAsBlock)
            {
            }
            else if constexpr (std::is_trivially_destructible_v<Record>)
            {
                const unsigned char* defaultRecord = DefaultRecordBytes<Record>();
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(static_cast<void*>(records + i), defaultRecord, sizeof(Record));
            }
            else
            {
                std::memset(block, 0, n * sizeof(Record));
                for (size_t i = 0; i < n; ++i)
                    new (records + i) Record();
            }
            // One loop: the null each slot is made with is not stored apart from its target.
            for (size_t i = 0; i < n; ++i)
                (new (slots + i) T())->Set(records + i);
            Hold(slots, n);
        }
        else if (filledAsBlock && std::is_trivially_copyable_v<T>)
        {
            if (T* elements = NewBlock(n))
                Hold(elements, n);
        }
        else
            resize(n);
    }

private:
    // The array emptied, then an uninitialised block for n elements; null when n is 0 or no block
    // can be had.
    T* NewBlock(size_t n)
    {
        clear();
        if (n == 0 || m_Allocator == nullptr || n > SIZE_MAX / sizeof(T) || n > UINT32_MAX)
            return nullptr;
        return static_cast<T*>(m_Allocator->AllocateInline(n * sizeof(T), alignof(T)));
    }
    void Hold(T* elements, size_t n)
    {
        m_Data->Set(elements);
        *m_Count = uint32_t(n);
    }

    OffsetPtr<T>* m_Data;
    uint32_t* m_Count;
    velkran::memory::Allocator* m_Allocator;
};

template<class T>
struct SerializeTraits<OffsetPtrArrayTransfer<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(OffsetPtrArrayTransfer<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

// Transfers the array held in (pointer member, count member) under the pointer member's name; readers
// allocate it from the allocator in the transfer's user data.
#define TRANSFER_OFFSET_PTR_ARRAY(type, pointer, count)                                                                \
    {                                                                                                                  \
        OffsetPtrArrayTransfer<type> pointer##Array(pointer, count,                                                    \
                                                    static_cast<velkran::memory::Allocator*>(transfer.GetUserData())); \
        transfer.Transfer(pointer##Array, #pointer);                                                                   \
    }
