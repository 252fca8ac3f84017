/*
 * Turns an object into a stream of bytes by walking its fields. Transfer hands each value to
 * SerializeTraits, which is given this writer to call back, and basic values end in
 * TransferBasicData, which passes their bytes to the one CachedWriter held here. Containers put a
 * 32-bit count before their elements. Init sets the flags and target and returns that
 * CachedWriter. No names or type strings reach the stream, so the order of the calls alone fixes
 * the layout.
 */
#pragma once
// StreamedBinaryWrite: writes the streamed form through a CachedWriter, in little-endian order or,
// with kSwap, byte-reversing every multi-byte value.
#include <iterator>
#include <type_traits>

#include "Runtime/Persistence/CachedWriter.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

struct BuildTargetSelection
{
    int32_t platform = -2;
    int32_t subTarget = 0;
    static BuildTargetSelection NoTarget() { return BuildTargetSelection(); }
};

template<bool kSwap>
class StreamedBinaryWrite : public ::TransferBase
{
public:
    // Leaves the contents of m_Cache alone and returns it by reference, so the caller can still
    // set it up before the first Transfer.
    CachedWriter& Init(TransferInstructionFlags flags, BuildTargetSelection target = BuildTargetSelection())
    {
        m_Flags = flags;
        m_Target = target;
        m_UserData = nullptr;
        return m_Cache;
    }
    // Copies the given writer in first, then resets the rest through the other Init, so writing
    // goes through the copy in m_Cache and not through the caller's object.
    CachedWriter& Init(const CachedWriter& from, TransferInstructionFlags flags, BuildTargetSelection target)
    {
        m_Cache = from;
        return Init(flags, target);
    }

    CachedWriter& GetCachedWriter() { return m_Cache; }
    BuildTargetSelection GetBuildTarget() const { return m_Target; }
    bool IsWriting() const { return true; }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    // The qualified call picks T's own Transfer even when the object's class declares another one
    // that hides it.
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        data.T::Transfer(*this);
    }

    template<class T>
    void TransferBasicData(const T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A bool is stored as exactly one byte, 0 or 1, whatever its size in memory.
            const uint8_t value = data ? 1 : 0;
            m_Cache.Write(&value, 1);
        }
        else
        {
            // Swapping is done on a copy, because the object being written must keep its own byte
            // order.
            T value = data;
            if constexpr (kSwap)
                SwapEndianBytes(value);
            m_Cache.Write(&value, sizeof(T));
        }
    }

    void Align() { m_Cache.Align4Write(); }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = std::remove_const_t<typename Container::value_type>;
        const int32_t count = int32_t(data.size());
        TransferBasicData(count);
        // The block path needs elements that lie side by side and are stored as they are. Bools
        // are kept out so that each one still passes through the 0 or 1 conversion.
        if constexpr (SerializeTraits<Element>::IsBasicType() && !std::is_same_v<Element, bool> &&
                      std::contiguous_iterator<typename Container::iterator>)
        {
            // No element to address in an empty container.
            const Element* elements = count != 0 ? &*data.begin() : nullptr;
            // One-byte elements have nothing to reverse, so they take the plain block write even
            // with kSwap.
            if constexpr (kSwap && sizeof(Element) > 1)
                WriteSwapped(elements, size_t(count));
            else if (count != 0)
                m_Cache.Write(elements, size_t(count) * sizeof(Element));
        }
        else
        {
            // Set elements are const while Transfer takes a mutable reference, hence the cast.
            for (auto& element : data)
                Transfer(const_cast<Element&>(element), "data");
        }
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags = kNoTransferFlags)
    {
        const int32_t count = int32_t(data.size());
        TransferBasicData(count);
        for (auto& entry : data)
        {
            Transfer(const_cast<std::remove_const_t<typename Map::key_type>&>(entry.first), "first");
            Transfer(entry.second, "second");
        }
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferSTLStyleArray(data, metaFlags);
    }

    // Writes the length only; the bytes follow from TransferTypelessData, which does not store a
    // length itself.
    void TransferTypeless(uint32_t* size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        TransferBasicData(*size);
    }
    void TransferTypelessData(uint32_t size, void* data, int = 0)
    {
        if (size != 0)
            m_Cache.Write(data, size);
        // Runs for size 0 too, so the padding does not depend on whether there was any data.
        m_Cache.Align4Write();
    }

    // Stores where the data lies, not the data: the pointer and the last argument are ignored.
    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo& info, void*, uint32_t)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
        Align();
    }

private:
    // Reversed through a small buffer, written a buffer at a time.
    template<class Element>
    void WriteSwapped(const Element* elements, size_t count)
    {
        // For 4-byte elements a chunk is 1024, so 2500 of them go out as 1024, 1024 and 452. With
        // a count of 0 the loop never runs and the null pointer is not touched.
        constexpr size_t kChunk = 4096 / sizeof(Element);
        Element buffer[kChunk];
        for (size_t done = 0; done < count;)
        {
            const size_t n = count - done < kChunk ? count - done : kChunk;
            for (size_t i = 0; i < n; ++i)
            {
                buffer[i] = elements[done + i];
                SwapEndianBytes(buffer[i]);
            }
            m_Cache.Write(buffer, n * sizeof(Element));
            done += n;
        }
    }

    CachedWriter m_Cache;
    BuildTargetSelection m_Target;
};
