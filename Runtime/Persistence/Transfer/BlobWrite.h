#pragma once
// BlobWrite: the transfer kind that lays a record and everything its offset pointers reach out as
// one contiguous, relocatable block appended to a byte array. Each pointed-to record gets its own
// region at the end of the growing output, aligned as its pointer asks; the pointer field stores the
// distance from itself to that region. Records are laid out as they lie in memory under the
// target's pointer width (BlobSize), values byte-reversed when the flags ask for the other byte
// order. One writer per blob, one thread; the writer has no failure path.
#include <cstring>
#include <deque>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/Transfer/BlobSize.h"
#include "Runtime/Persistence/Transfer/BuildTarget.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

class BlobWrite : public ::TransferBase
{
public:
    using container = dynamic_array<uint8_t, 16>;

    struct TypeContext
    {
        size_t dataStart;   // the block's start in the output
        size_t writeOffset; // where the next field goes, inside the block
        const void* source; // the record the block was pushed for
        size_t size;
    };

    // What TransferPtrImpl leaves for ReduceCopyImpl; all kNullReduceData for a null pointer.
    struct ReduceCopyData
    {
        size_t ptrPosition;
        size_t dataStart;
        size_t blobSize;
    };
    enum : size_t
    {
        kNullReduceData = 0xFFFFF
    };

    BlobWrite(container& output, TransferInstructionFlags flags, BuildTargetPlatform platform);

    // The root and every pointed-to record call Push for their own block; the block is the output's
    // size raised to alignment, zero-filled to size bytes.
    void Push(size_t size, const void* source, size_t alignment);
    void Pop() { m_Context.pop_back(); }
    // Writes a pointer field of the current block aimed at where the next block will be pushed.
    void TransferPtrImpl(bool isNotNull, ReduceCopyData* reduce, size_t alignment);
    // With reduce-copy on, folds the data just written into an earlier identical copy.
    void ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment);
    void WritePtrValueAtLocation(size_t position, int64_t value);

    bool HasOffsetPtrWithDebugPtr() const { return false; }
    bool AllowDataLayoutValidation() const { return m_Use64Ptr; }
    void ValidateSerializedLayout(const void*, const char*) {}
    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }
    bool GetReduceCopy() const { return m_ReduceCopy; }
    bool Uses64BitPointers() const { return m_Use64Ptr; }
    BuildTargetPlatform GetBuildTargetPlatform() const { return m_Platform; }
    bool IsWriting() const { return true; }
    size_t GetContextDepth() const { return m_Context.size(); }
    const TypeContext& GetTopContext() const { return m_Context.back(); }

    static bool DoesBuildTargetSupportBlobification(BuildTargetPlatform platform, TransferInstructionFlags flags);
    static bool IsBuildTarget64BitBlob(BuildTargetPlatform platform);

    template<class T>
    void Transfer(T& data, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
    {
        const bool pushed = PushIfRequested(data);
        if constexpr (SerializeTraits<T>::IsBasicType())
            TransferBasicData(data);
        else
            TransferRecord(data, [&](BlobWrite& self) { SerializeTraits<T>::Transfer(data, self); });
        if (pushed)
            Pop();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        TransferRecord(data, [&](BlobWrite& self) { data.T::Transfer(self); });
    }

    template<class T>
    void TransferBasicData(const T& data)
    {
        StoreValue(data);
    }

    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer)
    {
        T* target = pointer.Get();
        const size_t alignment = target != nullptr ? GetBlobLayout(*target, m_Use64Ptr).alignment : 1;
        ReduceCopyData reduce;
        AlignWriteOffset(PointerSize());
        TransferPtrImpl(target != nullptr, &reduce, alignment);
        if (target != nullptr)
            Transfer(*target, "data");
        ReduceCopyImpl(reduce, alignment);
    }

    // An array: its count, then an offset pointer to one block holding every element.
    template<class T>
    void TransferSTLStyleArray(OffsetPtrArrayTransfer<T>& array, TransferMetaFlags = kNoTransferFlags)
    {
        const uint32_t count = array.Count();
        T* elements = array.Data().Get();
        StoreValue(count);
        const bool hasData = count != 0 && elements != nullptr;
        T sample{};
        const BlobLayout layout = GetBlobLayout(hasData ? elements[0] : sample, m_Use64Ptr);
        ReduceCopyData reduce;
        AlignWriteOffset(PointerSize());
        TransferPtrImpl(hasData, &reduce, layout.alignment);
        if (hasData)
        {
            Push(layout.size * count, elements, layout.alignment);
            for (uint32_t i = 0; i < count; ++i)
            {
                m_Context.back().writeOffset = layout.size * i;
                Transfer(elements[i], "data");
            }
            Pop();
        }
        ReduceCopyImpl(reduce, layout.alignment);
    }

    void Align() {}

private:
    size_t PointerSize() const { return m_Use64Ptr ? 8 : 4; }
    static size_t AlignUp(size_t value, size_t alignment) { return AlignBlobOffset(value, alignment); }

    // The output position of the current block's write offset raised to alignment.
    void AlignWriteOffset(size_t alignment)
    {
        TypeContext& context = m_Context.back();
        context.writeOffset = AlignUp(context.dataStart + context.writeOffset, alignment) - context.dataStart;
    }

    template<class T>
    bool PushIfRequested(T& data)
    {
        if (!m_Push)
            return false;
        BlobLayout layout = GetBlobLayout(data, m_Use64Ptr);
        if (m_Context.empty())
        {
            layout.size = AlignUp(layout.size, 16);
            layout.alignment = 16;
        }
        Push(layout.size, &data, layout.alignment);
        return true;
    }

    template<class T, class Fields>
    void TransferRecord(T& data, Fields fields)
    {
        const size_t alignment = GetBlobLayout(data, m_Use64Ptr).alignment;
        AlignWriteOffset(alignment);
        fields(*this);
        AlignWriteOffset(alignment);
    }

    template<class T>
    void StoreValue(const T& data)
    {
        static_assert(std::is_arithmetic_v<T>, "only plain values are stored directly");
        AlignWriteOffset(sizeof(T));
        T value = data;
        if constexpr (std::is_same_v<T, bool>)
        {
            const uint8_t byte = data ? 1 : 0;
            memcpy(&value, &byte, 1);
        }
        else if (m_SwapEndian)
            SwapEndianBytes(value);
        TypeContext& context = m_Context.back();
        memcpy(m_Output.data() + context.dataStart + context.writeOffset, &value, sizeof(T));
        context.writeOffset += sizeof(T);
    }

    container& m_Output;
    BuildTargetPlatform m_Platform;
    bool m_Push = true;
    bool m_ReduceCopy = false;
    bool m_Use64Ptr;
    bool m_SwapEndian;
    std::deque<TypeContext> m_Context;
};
