#pragma once
// BlobSize: the transfer kind that computes the size and alignment a record takes in a blob under
// a pointer width, without writing: each value at its natural alignment, offset pointers 8 or 4
// bytes, an array a 32-bit count and an offset pointer; a nested record starts at its alignment
// (its largest field's) and is padded to it, as the record lies in memory.
#include <algorithm>
#include <cstddef>

#include "Runtime/Persistence/Transfer/OffsetPtr.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

inline size_t AlignBlobOffset(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

class BlobSize : public ::TransferBase
{
public:
    explicit BlobSize(bool use64BitPointers, TransferInstructionFlags flags = kNoTransferInstructionFlags)
        : ::TransferBase(flags), m_PointerSize(use64BitPointers ? 8 : 4)
    {
    }

    size_t GetSize() const { return AlignBlobOffset(m_Size, m_Alignment); }
    size_t GetAlignment() const { return m_Alignment; }
    size_t GetPointerSize() const { return m_PointerSize; }

    template<class T>
    void Transfer(T& data, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
            AddValue(sizeof(T), sizeof(T));
        else
        {
            BlobSize inner(m_PointerSize == 8, m_Flags);
            SerializeTraits<T>::Transfer(data, inner);
            // Vector records declared 16-aligned (four float lanes) keep that alignment in a blob.
            const size_t alignment = std::max(inner.GetAlignment(), alignof(T) >= 16 ? alignof(T) : size_t(1));
            AddValue(AlignBlobOffset(inner.GetSize(), alignment), alignment);
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        BlobSize inner(m_PointerSize == 8, m_Flags);
        data.T::Transfer(inner);
        AddValue(inner.GetSize(), inner.GetAlignment());
    }
    template<class T>
    void TransferBasicData(T&)
    {
        AddValue(sizeof(T), sizeof(T));
    }
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>&)
    {
        AddValue(m_PointerSize, m_PointerSize);
    }
    template<class T>
    void TransferSTLStyleArray(OffsetPtrArrayTransfer<T>&, TransferMetaFlags = kNoTransferFlags)
    {
        AddValue(4, 4);
        AddValue(m_PointerSize, m_PointerSize);
    }
    void Align() {}

private:
    void AddValue(size_t size, size_t alignment)
    {
        m_Size = AlignBlobOffset(m_Size, alignment) + size;
        m_Alignment = std::max(m_Alignment, alignment);
    }

    size_t m_PointerSize;
    size_t m_Size = 0;
    size_t m_Alignment = 1;
};

struct BlobLayout
{
    size_t size;
    size_t alignment;
};

template<class T>
BlobLayout GetBlobLayout(T& data, bool use64BitPointers)
{
    BlobSize sizer(use64BitPointers);
    sizer.Transfer(data);
    return BlobLayout{sizer.GetSize(), sizer.GetAlignment()};
}
