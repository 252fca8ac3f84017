#pragma once
// OffsetPtr: the pointer of relocatable records, a signed 64-bit distance from the pointer member's
// own address to its target (0 is null). A block made only of offset pointers, counts and plain
// values stays valid when copied byte for byte as a whole. OffsetPtrArrayTransfer presents an
// array held as (32-bit count, offset pointer to the first element) to a transfer.
#include <cstdint>

#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<class T>
class OffsetPtr
{
public:
    using value_type = T;

    OffsetPtr() = default;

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

template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferOffsetPtr(data);
    }
};

template<class T>
class OffsetPtrArrayTransfer
{
public:
    using value_type = T;

    OffsetPtrArrayTransfer(OffsetPtr<T>& data, uint32_t& count) : m_Data(&data), m_Count(&count) {}

    OffsetPtr<T>& Data() const { return *m_Data; }
    uint32_t& Count() const { return *m_Count; }
    size_t size() const { return *m_Count; }
    T* begin() const { return m_Data->Get(); }
    T* end() const { return m_Data->Get() + *m_Count; }

private:
    OffsetPtr<T>* m_Data;
    uint32_t* m_Count;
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

// Transfers the array held in (pointer member, count member) under the pointer member's name.
#define TRANSFER_OFFSET_PTR_ARRAY(type, pointer, count)                                                                \
    {                                                                                                                  \
        OffsetPtrArrayTransfer<type> pointer##Array(pointer, count);                                                   \
        transfer.Transfer(pointer##Array, #pointer);                                                                   \
    }
