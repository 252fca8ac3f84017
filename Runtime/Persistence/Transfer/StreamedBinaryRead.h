#pragma once
// StreamedBinaryRead: reads the streamed form (no tags, fields in Transfer order) through a
// CachedReader, in little-endian order or, with kSwap, byte-reversing every multi-byte value.
// Stored counts are checked against the bytes left in the object's range: a negative or absurd
// count is corruption (one message, the reader's flag set, the container left empty).
#include <cstring>
#include <iterator>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

template<class T>
class OffsetPtr;
template<class T>
inline constexpr bool kIsOffsetPtr = false;
template<class T>
inline constexpr bool kIsOffsetPtr<OffsetPtr<T>> = true;

template<bool kSwap>
class StreamedBinaryRead : public ::TransferBase
{
public:
    explicit StreamedBinaryRead(TransferInstructionFlags flags = kNoTransferInstructionFlags,
                                MemLabelId label = kMemDefault)
        : ::TransferBase(flags), m_MemLabel(label)
    {
    }

    CachedReader& GetCachedReader() { return m_Cache; }
    void SetMemLabel(MemLabelId label) { m_MemLabel = label; }
    bool IsReading() const { return true; }

    template<class T>
    __attribute__((always_inline)) void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        // A plain field is read where it is named, not through a call.
        if constexpr (std::is_arithmetic_v<T>)
            TransferBasicData(data);
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        data.T::Transfer(*this);
    }

    // Inline wherever a field is read: a call per field was most of a record's read.
    template<class T>
    __attribute__((always_inline)) void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t value = 0;
            m_Cache.Read(&value, 1);
            data = value != 0;
        }
        else if constexpr (kSwap)
        {
            T value;
            m_Cache.Read(&value, sizeof(T));
            SwapEndianBytes(value);
            data = value;
        }
        else
        {
            // Straight into the field: through a local, a float went from an integer register to
            // the stack and back into a vector register before its store.
            m_Cache.Read(&data, sizeof(T));
        }
    }

    // Plain fields stored back to back, with no count or alignment between them: when all lie in
    // the locked block they are taken with one bounds check, else read one by one.
    template<class... T>
    __attribute__((always_inline)) void TransferPlainRun(T&... fields) requires(std::is_arithmetic_v<T>&&...)
    {
        constexpr size_t kSize = (sizeof(T) + ...);
        const uint8_t* stored = kSwap ? nullptr : m_Cache.TakeInBlock(kSize);
        if (stored == nullptr) [[unlikely]]
        {
            (TransferBasicData(fields), ...);
            return;
        }
        size_t offset = 0;
        (TakePlain(fields, stored, offset), ...);
    }

    // The next size stored bytes in place, for a caller that recognises a record's whole stored
    // form in them and then calls SkipPeeked(size); null when they do not all lie in the locked
    // block from a 4-byte boundary of it, after damage, or in the byte-swapping reader.
    __attribute__((always_inline)) const uint8_t* PeekStoredRun(size_t size) const
    {
        return kSwap ? nullptr : m_Cache.PeekAlignedInBlock(size);
    }
    __attribute__((always_inline)) void SkipPeeked(size_t size) { m_Cache.Skip(size); }

    // A stored count of 0 read past when it lies in the locked block: the container is then
    // empty, as TransferSTLStyleArray would leave it. False, nothing read, otherwise.
    __attribute__((always_inline)) bool TakeEmptyArray()
    {
        if (m_Cache.GetCachedBytesAvailable() < sizeof(int32_t))
            return false;
        int32_t count;
        memcpy(&count, m_Cache.GetCachedBytes(), sizeof(count));
        if (count != 0)
            return false;
        m_Cache.Skip(sizeof(count));
        return true;
    }

    // An array stored as its bytes (plain values, or records stored as their bytes, each behind its
    // pointer) whose count and elements lie in the locked block: its blocks made (nothing zeroed or
    // given defaults first) and the elements copied from the stored bytes at once. False, nothing
    // read, for any other array or place, or when a block cannot be had (TransferSTLStyleArray
    // then reads it, and meets the same lack).
    template<class Container>
    __attribute__((always_inline)) bool TakeArrayInBlock(Container& data)
    {
        using Element = std::remove_const_t<typename Container::value_type>;
        constexpr size_t kStoredSize = []
        {
            if constexpr (kSwap || !std::contiguous_iterator<typename Container::iterator>)
                return size_t(0);
            else if constexpr (kReadsArrayAsBlock<Container>)
                return sizeof(Element);
            else if constexpr (!kIsOffsetPtr<Element>)
                return size_t(0);
            else if constexpr (StoredAsInMemory<typename Element::value_type>::value)
                return sizeof(typename Element::value_type);
            else
                return size_t(0);
        }();
        if constexpr (kStoredSize == 0)
            return false;
        else
        {
            const size_t available = m_Cache.GetCachedBytesAvailable();
            if (available < sizeof(int32_t))
                return false;
            int32_t count;
            memcpy(&count, m_Cache.GetCachedBytes(), sizeof(count));
            if (count <= 0 || size_t(count) > (available - sizeof(int32_t)) / kStoredSize)
                return false;
            data.ResizeForStreamedRead(size_t(count), true);
            if (data.size() != size_t(count))
                return false;
            const uint8_t* stored = m_Cache.GetCachedBytes() + sizeof(int32_t);
            if constexpr (kReadsArrayAsBlock<Container>)
                memcpy(static_cast<void*>(&*data.begin()), stored, size_t(count) * kStoredSize);
            else
                CopyStoredRecords(&*data.begin(), stored, count);
            m_Cache.Skip(sizeof(int32_t) + size_t(count) * kStoredSize);
            return true;
        }
    }

    void ReadDirect(void* destination, int size) { m_Cache.Read(destination, size_t(size)); }
    void Align() { m_Cache.Align4Read(); }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = std::remove_const_t<typename Container::value_type>;
        int32_t count = 0;
        if (!ReadCount(count, MinimumStreamedSize<Element>::value))
        {
            data.clear();
            return;
        }
        if constexpr (requires { data.set_memory_label(m_MemLabel); })
        {
            if (!data.owns_data() || data.capacity() == 0)
                data.set_memory_label(m_MemLabel);
        }
        // A container that can size itself for this reader's fill (every element or byte written
        // below) skips the work the general resize does for readers that may leave some unset.
        if constexpr (requires { data.ResizeForStreamedRead(size_t(count), kReadsArrayAsBlock<Container>); })
            data.ResizeForStreamedRead(size_t(count), kReadsArrayAsBlock<Container>);
        else
            ResizeForStoredArray(data, size_t(count));
        if (data.size() != size_t(count))
        {
            // An allocator that had no block for the elements: they are not read into nothing.
            data.clear();
            m_Cache.StopForLackOfMemory();
            return;
        }
        if (count == 0)
            return;
        if constexpr (!kSwap && StoredAsInMemory<Element>::value &&
                      std::contiguous_iterator<typename Container::iterator>)
        {
            static_assert(kReadsArrayAsBlock<Container>);
            ReadDirect(&*data.begin(), int(size_t(count) * sizeof(Element)));
        }
        else if constexpr (SerializeTraits<Element>::IsBasicType() && !std::is_same_v<Element, bool> &&
                           std::contiguous_iterator<typename Container::iterator>)
        {
            // Plain data in one read; the swapping reader then reverses each element in place.
            Element* elements = &*data.begin();
            ReadDirect(elements, int(size_t(count) * sizeof(Element)));
            if constexpr (kSwap && sizeof(Element) > 1)
            {
                for (int32_t i = 0; i < count; ++i)
                    SwapEndianBytes(elements[i]);
            }
        }
        else if constexpr (!kSwap && kIsOffsetPtr<Element> && std::contiguous_iterator<typename Container::iterator>)
        {
            using Record = typename Element::value_type;
            if constexpr (StoredAsInMemory<Record>::value)
            {
                // Records stored as their bytes, each behind its pointer: one bounds check for all
                // of them when they lie in the locked block, else read one by one.
                if (const uint8_t* stored = m_Cache.TakeInBlock(size_t(count) * sizeof(Record)))
                {
                    CopyStoredRecords(&*data.begin(), stored, count);
                    return;
                }
            }
            for (auto& element : data)
                Transfer(element, "data");
        }
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Pair = std::pair<typename Map::key_type, typename Map::mapped_type>;
        data.clear();
        int32_t count = 0;
        if (!ReadCount(count, MinimumStreamedSize<Pair>::value))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Pair entry{};
            Transfer(entry, "data");
            data.insert(std::move(entry));
        }
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Key = typename Set::key_type;
        data.clear();
        int32_t count = 0;
        if (!ReadCount(count, MinimumStreamedSize<Key>::value))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Key key{};
            Transfer(key, "data");
            data.insert(std::move(key));
        }
    }

    void TransferTypeless(uint32_t* size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        int32_t count = 0;
        *size = ReadCount(count, 1) ? uint32_t(count) : 0;
    }

    // Aligns whatever the count: the writer pads after a count of 0 too.
    void TransferTypelessData(uint32_t size, void* data, int = 0)
    {
        if (size != 0)
        {
            if (data)
                m_Cache.Read(data, size);
            else
                m_Cache.Skip(size);
        }
        m_Cache.Align4Read();
    }

    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo& info, void*, uint32_t)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
        Align();
    }

private:
    // Records stored as their bytes, each into the record its pointer names.
    template<class Record>
    __attribute__((always_inline)) static void CopyStoredRecords(OffsetPtr<Record>* elements, const uint8_t* stored,
                                                                 int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (Record* record = elements[i].Get())
                memcpy(static_cast<void*>(record), stored + size_t(i) * sizeof(Record), sizeof(Record));
        }
    }

    template<class T>
    __attribute__((always_inline)) static void TakePlain(T& field, const uint8_t* stored, size_t& offset)
    {
        if constexpr (std::is_same_v<T, bool>)
            field = stored[offset] != 0;
        else
            memcpy(&field, stored + offset, sizeof(T));
        offset += sizeof(T);
    }

    // Reads a 32-bit count; false (after reporting corruption) when it breaks the readers' one rule
    // (CachedReader::CheckElementCount: elements of size 0 store nothing).
    __attribute__((always_inline)) bool ReadCount(int32_t& count, size_t minimumElementSize)
    {
        TransferBasicData(count);
        if (m_Cache.HasOutOfBoundsError() || !m_Cache.CheckElementCount(count, minimumElementSize))
        {
            count = 0;
            return false;
        }
        return true;
    }

    // Whether TransferSTLStyleArray fills the container's elements with one read of all their bytes.
    template<class Container>
    static constexpr bool kReadsArrayAsBlock = []
    {
        using Element = std::remove_const_t<typename Container::value_type>;
        if constexpr (!std::contiguous_iterator<typename Container::iterator>)
            return false;
        else
            return (!kSwap && StoredAsInMemory<Element>::value) ||
                   (SerializeTraits<Element>::IsBasicType() && !std::is_same_v<Element, bool>);
    }();

    MemLabelId m_MemLabel;
    CachedReader m_Cache;
};
