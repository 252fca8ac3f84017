#pragma once
// RemapPPtrTransfer: visits every object reference a class transfers, handing its instance
// identifier and the OR of the enclosing fields' meta flags to a ReferenceFunctor, and with
// write-back stores the functor's answer in the reference. Fields without references cost nothing.
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

class ReferenceFunctor
{
public:
    virtual int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~ReferenceFunctor() = default;
};

class RemapPPtrTransfer : public ::TransferBase
{
public:
    RemapPPtrTransfer(TransferInstructionFlags flags, bool readPPtrs)
        : ::TransferBase(flags), m_MetaFlags(kMemTempAlloc), m_ReadPPtrs(readPPtrs)
    {
        m_MetaFlags.reserve(4);
        m_MetaFlags.push_back(kNoTransferFlags);
    }

    void SetGenerateIDFunctor(ReferenceFunctor* functor) { m_GenerateIDFunctor = functor; }
    ReferenceFunctor* GetGenerateIDFunctor() const { return m_GenerateIDFunctor; }
    bool IsReadingPPtr() const { return m_ReadPPtrs; }
    bool IsWritingPPtr() const { return true; }
    bool IsRemapPPtrTransfer() const { return true; }

    void PushMetaFlag(TransferMetaFlags flags)
    {
        m_MetaFlags.push_back(TransferMetaFlags(uint32_t(flags) | uint32_t(m_CachedMetaFlags)));
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    void PopMetaFlag()
    {
        m_MetaFlags.pop_back();
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    void AddMetaFlag(TransferMetaFlags flags)
    {
        m_MetaFlags.back() = TransferMetaFlags(uint32_t(m_MetaFlags.back()) | uint32_t(flags));
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    TransferMetaFlags GetMetaFlags() const { return m_CachedMetaFlags; }
    size_t GetMetaFlagDepth() const { return m_MetaFlags.size(); }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType())
        {
            if (m_FieldDepth++ == 0)
                m_TopLevelField = name;
            if (metaFlags != kNoTransferFlags)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != kNoTransferFlags)
                PopMetaFlag();
            --m_FieldDepth;
        }
    }
    // While a reference is visited: the name of the field of the transferred class (base classes'
    // fields included) that holds it, however deep inside that field it sits. A functor that follows
    // only some of a class's fields asks this.
    const char* GetTopLevelFieldName() const { return m_TopLevelField; }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if (metaFlags != kNoTransferFlags)
            PushMetaFlag(metaFlags);
        data.T::Transfer(*this);
        if (metaFlags != kNoTransferFlags)
            PopMetaFlag();
    }

    // The one place a reference meets the functor; reference types call it from their Transfer.
    // A remapper without a functor visits and keeps every identifier.
    void TransferInstanceID(int32_t& instanceID)
    {
        if (m_GenerateIDFunctor == nullptr)
            return;
        const int remapped = m_GenerateIDFunctor->GenerateInstanceID(instanceID, m_CachedMetaFlags);
        if (m_ReadPPtrs)
            instanceID = remapped;
    }

    template<class T>
    void TransferBasicData(T&)
    {
    }
    void Align() {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        using Element = std::remove_const_t<typename Container::value_type>;
        if constexpr (!SerializeTraits<Element>::IsBasicType())
        {
            for (auto& element : data)
                Transfer(const_cast<Element&>(element), "data", metaFlags);
        }
    }
    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        using Key = std::remove_const_t<typename Map::key_type>;
        for (auto& entry : data)
        {
            // Keys are visited but never rewritten: that would break the map's order.
            Key key = entry.first;
            Transfer(key, "first", metaFlags);
            Transfer(entry.second, "second", metaFlags);
        }
    }
    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        using Key = std::remove_const_t<typename Set::key_type>;
        for (const Key& entry : data)
        {
            Key key = entry;
            Transfer(key, "data", metaFlags);
        }
    }
    void TransferTypeless(uint32_t*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(uint32_t, void*, int = 0) {}
    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo&, void*, uint32_t) {}

private:
    [[maybe_unused]] int32_t m_Reserved = 0;
    ReferenceFunctor* m_GenerateIDFunctor = nullptr;
    dynamic_array<TransferMetaFlags> m_MetaFlags;
    TransferMetaFlags m_CachedMetaFlags = kNoTransferFlags;
    const char* m_TopLevelField = nullptr;
    int m_FieldDepth = 0;
    bool m_ReadPPtrs;
};
