#pragma once
// SafeBinaryRead: reads an object whose stored layout (the file's type tree) differs from the running
// class's. It runs the class's ordinary Transfer and, for every field asked for, finds the field in
// the stored tree by name (starting at the last field found, then from the first child with the
// rename tables), works out where its bytes lie and reads them there. Missing fields keep their
// values, stored fields nobody asks for are walked over, changed field types go through the
// converter table, and class versions are compared with the stored node versions.
//
// The caller opens the object itself with BeginTransfer("Base", its type name, null, true) (see
// TransferRoot), runs the fields, then EndTransfer. Stored counts are checked against the bytes
// left: a negative or absurd count is corruption (one message, the reader's flag set, the container
// left empty). One reader per thread; the converter and rename tables are read without a lock.
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Persistence/Transfer/TypeConversions.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

// One open field.
struct SafeReadFrame
{
    static constexpr size_t kNoChild = ~size_t(0);
    // The field's own first child, looked up only when the field is searched (most are leaves).
    static constexpr size_t kFirstChild = ~size_t(0) - 1;

    TypeTreeIterator type;
    const char* expectedTypeName = nullptr;
    int64_t bytePosition = 0;
    int32_t version = 1;
    // The last child found, as a node index of the stored tree (kNoChild when the field has no
    // children, kFirstChild until looked up), and its byte position: the next search starts there.
    int64_t cachedBytePosition = 0;
    size_t cachedChild = kNoChild;
};

// One open array.
struct ArrayReadCursor
{
    // The stored array node the cursor was opened for: only its "data" children are elements.
    size_t arrayNode = ~size_t(0);
    int32_t elementCounter = 0;
    int64_t cachedBytePosition = -1;
    int32_t cachedIndex = 2147483647;
};

// One basic field as a reader reusing itself over objects of one stored layout found it: asked for
// by this name and type name (the same texts, at the same addresses) in the frame of node parent
// whose last child found was from, it is stored child, delta bytes past from's position (then
// aligned to 4 when alignAfter: positions are absolute, so the padding differs between objects).
struct SafeReadPlanStep
{
    const char* name = nullptr;
    const char* typeName = nullptr;
    const char* childName = nullptr;
    size_t parent = 0;
    size_t from = 0;
    size_t child = 0;
    int64_t delta = 0;
    bool alignAfter = false;
};

// The fields a reader found over one stored layout, with the layout they were found in (as it was
// then). Readers on one thread hand it on to each other (see SafeBinaryRead's constructor), so a
// reader made for each object of a file replays what the readers before it found.
struct SafeReadPlan
{
    SafeReadPlan();

    const TypeTree* tree = nullptr;
    size_t root = 0;
    const TypeTreeNode* nodesAt = nullptr;
    const char* stringsAt = nullptr;
    dynamic_array<TypeTreeNode> nodes;
    dynamic_array<char> strings;
    dynamic_array<SafeReadPlanStep> steps;
    // The layout of the previous Init: a plan is recorded only when a second object follows.
    const TypeTree* lastTree = nullptr;
    size_t lastRoot = 0;
};

class SafeBinaryRead : public ::TransferBase
{
public:
    // BeginTransfer's answers.
    enum : int
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2, // same type, fixed size, no alignment: arrays step by a stride
        kNeedConversion = -1
    };

    // A reader takes the plan the last reader of its thread left behind and leaves its own when it
    // goes; a plan is only ever replayed over the layout it was recorded over (see StartObjectPlan).
    SafeBinaryRead();
    ~SafeBinaryRead();
    // The frame stacks may live inside the reader, and frames point into them.
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // The caller InitReads the returned reader over [bytePosition, bytePosition + byteSize).
    CachedReader& Init(const TypeTreeIterator& storedRoot, int64_t bytePosition, int64_t byteSize,
                       TransferInstructionFlags flags, MemLabelId label = kMemDefault);
    // A reader for the rest of other's current field, over other's cacher.
    void Init(SafeBinaryRead& other);

    bool IsReading() const { return true; }
    bool ConvertEndianess() const { return (uint32_t(m_Flags) & kTransferSwapEndian) != 0; }
    CachedReader& GetCachedReader() { return m_Cache; }
    size_t GetCurrentBytePosition() const { return size_t(m_CurrentStackInfo->bytePosition); }
    const TypeTreeIterator& GetCurrentStoredType() const { return m_CurrentStackInfo->type; }
    bool LastFieldWasRead() const { return m_DidReadLastProperty; }
    void SetNameConversions(AllowNameConversions* table) { m_NameConversions = table; }
    void SetMemLabel(MemLabelId label) { m_MemLabel = label; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    // Times the full search (with renames) ran; classes reading in stored order never need it.
    int GetFullSearchCount() const { return m_FullSearchCount; }
    // Basic fields of the current object read through a recorded plan (see below).
    size_t GetReplayedFieldCount() const { return m_PlanCursor; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool isCompound);
    void EndTransfer()
    {
        m_StackInfo.pop_back();
        m_CurrentStackInfo = m_StackInfo.empty() ? nullptr : &m_StackInfo.back();
        m_DidReadLastProperty = true;
    }
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int version) { m_CurrentStackInfo->version = version; }
    bool IsCurrentVersion() const
    {
        return m_CurrentStackInfo->type.GetNode()->m_Version == m_CurrentStackInfo->version;
    }
    bool IsOldVersion(int version) const { return m_CurrentStackInfo->type.GetNode()->m_Version == version; }
    bool IsVersionSmallerOrEqual(int version) const { return m_CurrentStackInfo->type.GetNode()->m_Version <= version; }
    void OverrideRootTypeName(const char* typeName);

    // Advances position over one stored field without reading its values.
    void Walk(const TypeTreeIterator& type, int64_t& position);

    // Alignment is part of the stored positions; nothing to do.
    void Align() {}

    // Opens the object as the root field, transfers it and closes it.
    template<class T>
    void TransferRoot(T& object, const char* typeName = SerializeTraits<T>::GetTypeString())
    {
        if (BeginTransfer(kTransferNameIdentifierBase, typeName, nullptr, true) == kNotFound)
            return;
        object.Transfer(*this);
        EndTransfer();
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::IsBasicType() && std::is_arithmetic_v<T>)
        {
            if (m_PlanState == kPlanReplaying && ReadPlannedField(data, name, typeName))
                return;
            // A class asking out of stored order misses here every time: it stops trying.
            if (m_FastPathMisses < kFastPathMissLimit)
            {
                if (ReadNextBasicField(data, name, typeName))
                {
                    m_FastPathMisses = 0;
                    return;
                }
                ++m_FastPathMisses;
            }
        }
        ConversionFunction converter = nullptr;
        const int result = BeginTransfer(name, typeName, &converter, !SerializeTraits<T>::IsBasicType());
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        data.T::Transfer(*this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        ReadBasicAt(data, m_CurrentStackInfo->bytePosition);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags);
    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags = kNoTransferFlags);
    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags = kNoTransferFlags);

    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags = kNoTransferFlags);
    // Reads size bytes where the cached reader stands (after TransferTypeless); no skip, no align.
    void TransferTypelessData(uint32_t size, void* data, int = 0);
    void TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t);

private:
    template<class T>
    void ReadBasicAt(T& data, int64_t at)
    {
        // Fields read in stored order follow each other: no repositioning then.
        const size_t position = size_t(at);
        if (m_Cache.GetPosition() != position)
            m_Cache.SetPosition(position);
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t value = 0;
            m_Cache.Read(&value, 1);
            data = value != 0;
        }
        else
        {
            m_Cache.Read(&data, sizeof(T));
            if (ConvertEndianess())
                SwapEndianBytes(data);
        }
    }

    // A basic field asked for where the last field found leaves off (the stored order) is read
    // here without opening a frame for it: the same stored field, position and bytes as the
    // search, transfer and EndTransfer would give, and the same cached child left behind. Anything
    // else (a walk that would read stored counts, a field further on or missing, another type, an
    // array's elements, the root) returns false with nothing changed, for the full path.
    template<class T>
    bool ReadNextBasicField(T& data, const char* name, const char* typeName);
    // Readers Init'ed again over the same stored layout (same tree, same root, same nodes and
    // strings at the same addresses; this reader or the ones before it on its thread) record the
    // basic fields ReadNextBasicField finds for the object after, and replay them for the objects
    // after that: the next step applies when the
    // field is asked for by the same name and type name pointers in the same frame state, and the
    // name still equals the stored one (a name buffer reused with other text does not match). The
    // first difference ends the replay for that object; everything then takes the ordinary path.
    template<class T>
    bool ReadPlannedField(T& data, const char* name, const char* typeName);
    void RecordPlanStep(const char* name, const char* typeName, size_t parent, size_t from, size_t child, int64_t delta,
                        bool alignAfter);
    void StartObjectPlan(const TypeTreeIterator& storedRoot);
    bool PlanFitsTree() const;
    // Names and type names: the same common string, or equal text (two different common strings
    // are different names).
    bool NamesMatch(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        if (size_t(a - m_CommonBegin) < m_CommonSize && size_t(b - m_CommonBegin) < m_CommonSize)
            return false;
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        return *a == *b;
    }
    // A stored count is sound by the readers' one rule (CachedReader::CheckElementCount), counted
    // from the reader's real position; otherwise corruption is reported.
    bool CheckElementCount(int32_t count, int64_t minimumSize);
    int64_t StoredElementSize() const;
    void ReadElementsDirect(void* destination, int32_t count, size_t elementSize);
    void SetFixedStrideElement(int64_t position);
    // Views of the stored tree's flat arrays, taken once per Init: every field lookup uses them.
    size_t FirstChild(size_t node) const
    {
        return node + 1 < m_NodeCount && m_Nodes[node + 1].m_Depth == m_Nodes[node].m_Depth + 1
                   ? node + 1
                   : SafeReadFrame::kNoChild;
    }
    size_t NextSibling(size_t node) const
    {
        const int depth = m_Nodes[node].m_Depth;
        for (size_t p = node + 1; p < m_NodeCount; ++p)
        {
            const int d = m_Nodes[p].m_Depth;
            if (d <= depth)
                return d == depth ? p : SafeReadFrame::kNoChild;
        }
        return SafeReadFrame::kNoChild;
    }
    const char* StoredString(uint32_t reference) const
    {
        if (reference & TypeTreeNode::kCommonStringBit)
        {
            const uint32_t offset = reference & ~TypeTreeNode::kCommonStringBit;
            return offset < m_CommonSize ? m_CommonBegin + offset : nullptr;
        }
        return reference < m_StringsSize ? m_Strings + reference : nullptr;
    }
    const char* NodeName(size_t node) const { return StoredString(m_Nodes[node].m_NameStrOffset); }
    const char* NodeTypeName(size_t node) const { return StoredString(m_Nodes[node].m_TypeStrOffset); }
    // Walk over one node: plain arithmetic for a fixed-size one, the full walk otherwise.
    void WalkNode(size_t node, int64_t& position);
    // The slow parts of BeginTransfer, kept out of its fast path.
    int BeginRootTransfer(const char* name, const char* typeName);
    size_t FullSearch(const SafeReadFrame& frame, const char* name, int64_t& position);
    void PositionArrayElement(size_t element, int64_t& position);
    int ConvertedField(size_t child, const char* typeName, ConversionFunction* converter);

    MemLabelId m_MemLabel = kMemDefault;
    CachedReader m_Cache;
    int64_t m_BaseBytePosition = 0;
    int64_t m_BaseByteSize = 0;
    TypeTreeIterator m_OldBaseType;
    const TypeTree* m_Tree = nullptr;
    const TypeTreeNode* m_Nodes = nullptr;
    size_t m_NodeCount = 0;
    const char* m_Strings = nullptr;
    size_t m_StringsSize = 0;
    // The common-string buffer, kept at hand for the name comparisons of every lookup.
    const char* m_CommonBegin;
    size_t m_CommonSize;
    SafeReadFrame* m_CurrentStackInfo = nullptr;
    ArrayReadCursor* m_CurrentPositionInArray = nullptr;
    dynamic_array<SafeReadFrame> m_StackInfo;
    dynamic_array<ArrayReadCursor> m_PositionInArray;
    // The stacks' first room, in the reader itself: a reader made for one object (as the file's
    // reader does) allocates nothing unless its fields nest deeper; deeper stacks keep their block.
    static constexpr size_t kInlineFrames = 16;
    static constexpr size_t kInlineArrays = 8;
    // Raw room: the stacks construct their elements in it as they are pushed, so making a reader
    // writes none of it.
    alignas(SafeReadFrame) unsigned char m_InlineFrames[kInlineFrames * sizeof(SafeReadFrame)];
    alignas(ArrayReadCursor) unsigned char m_InlineArrays[kInlineArrays * sizeof(ArrayReadCursor)];
    bool m_DidReadLastProperty = false;
    AllowNameConversions* m_NameConversions = nullptr;
    int m_FullSearchCount = 0;

    static constexpr uint8_t kFastPathMissLimit = 4;
    uint8_t m_FastPathMisses = 0;

    enum PlanState : uint8_t
    {
        kPlanOff,
        kPlanRecording,
        kPlanReplaying
    };
    PlanState m_PlanState = kPlanOff;
    size_t m_PlanCursor = 0;
    // The thread's spare plan while this reader holds it, else the reader's own.
    SafeReadPlan* m_Plan = nullptr;
    SafeReadPlan m_OwnPlan;
};

// Walks a stored field through reader, byte-swapping stored counts when swap is set.
void Walk(const TypeTreeIterator& type, CachedReader& reader, int64_t& position, bool swap);

template<class T>
inline bool SafeBinaryRead::ReadNextBasicField(T& data, const char* name, const char* typeName)
{
    SafeReadFrame* const frame = m_CurrentStackInfo;
    if (frame == nullptr)
        return false;
    const size_t parent = frame->type.GetPosition();
    if (m_Nodes[parent].m_IsArray)
        return false;
    size_t child = frame->cachedChild;
    if (child == SafeReadFrame::kFirstChild)
        child = FirstChild(parent);
    if (child == SafeReadFrame::kNoChild)
        return false;
    int64_t position = frame->cachedBytePosition;
    int64_t passedSize = 0;
    bool passedAligned = false;
    if (!NamesMatch(NodeName(child), name))
    {
        // Step over the last field found, as the search would, when that is plain arithmetic.
        const TypeTreeNode& passed = m_Nodes[child];
        if (passed.m_ByteSize == -1 || (passed.m_MetaFlag & kMetaChildAligned) != 0)
            return false;
        passedSize = passed.m_ByteSize;
        passedAligned = (passed.m_MetaFlag & kMetaAlignAfter) != 0;
        position += passedSize;
        if (passedAligned)
            position = (position + 3) & ~int64_t(3);
        child = NextSibling(child);
        if (child == SafeReadFrame::kNoChild || !NamesMatch(NodeName(child), name))
            return false;
    }
    const char* storedType = NodeTypeName(child);
    if (!NamesMatch(typeName, storedType))
        return false;
    if (m_PlanState == kPlanRecording && typeName == storedType)
        RecordPlanStep(name, typeName, parent, frame->cachedChild, child, passedSize, passedAligned);
    frame->cachedChild = child;
    frame->cachedBytePosition = position;
    ReadBasicAt(data, position);
    m_DidReadLastProperty = true;
    return true;
}

template<class T>
inline bool SafeBinaryRead::ReadPlannedField(T& data, const char* name, const char* typeName)
{
    SafeReadFrame* const frame = m_CurrentStackInfo;
    if (m_PlanCursor < m_Plan->steps.size() && frame != nullptr)
    {
        const SafeReadPlanStep& step = m_Plan->steps[m_PlanCursor];
        if (step.name == name && step.typeName == typeName && step.from == frame->cachedChild &&
            step.parent == frame->type.GetPosition() && NamesMatch(step.childName, name))
        {
            ++m_PlanCursor;
            int64_t position = frame->cachedBytePosition + step.delta;
            if (step.alignAfter)
                position = (position + 3) & ~int64_t(3);
            frame->cachedChild = step.child;
            frame->cachedBytePosition = position;
            ReadBasicAt(data, position);
            m_DidReadLastProperty = true;
            return true;
        }
    }
    m_PlanState = kPlanOff;
    return false;
}

template<class Container>
void SafeBinaryRead::TransferSTLStyleArray(Container& data, TransferMetaFlags)
{
    using Element = std::remove_const_t<typename Container::value_type>;
    int32_t size = int32_t(data.size());
    if (!BeginArrayTransfer(Tavlo::CommonString::gLiteral_Array, Tavlo::CommonString::gLiteral_Array, size))
        return;
    if (!CheckElementCount(size, StoredElementSize()))
    {
        data.clear();
        EndArrayTransfer();
        return;
    }
    if constexpr (requires { data.set_memory_label(m_MemLabel); })
    {
        if (!data.owns_data() || data.capacity() == 0)
            data.set_memory_label(m_MemLabel);
    }
    ResizeForStoredArray(data, size_t(size));
    if (data.size() != size_t(size))
    {
        // An allocator that had no block for the elements: they are passed over.
        data.clear();
        EndArrayTransfer();
        return;
    }

    if (size > 0)
    {
        const char* elementType = SerializeTraits<Element>::GetTypeString();
        constexpr bool kCompound = !SerializeTraits<Element>::IsBasicType();
        ConversionFunction converter = nullptr;
        const int result = BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, kCompound);
        m_CurrentPositionInArray->elementCounter = 0;
        if (result == kFastPathMatchesType)
        {
            const int64_t elementSize = m_CurrentStackInfo->type.GetNode()->m_ByteSize;
            const int64_t dataPosition = m_CurrentStackInfo->bytePosition;
            if constexpr (SerializeTraits<Element>::IsBasicType() && !std::is_same_v<Element, bool> &&
                          std::contiguous_iterator<typename Container::iterator>)
            {
                if (elementSize == int64_t(sizeof(Element)))
                {
                    m_Cache.SetPosition(size_t(dataPosition));
                    ReadElementsDirect(&*data.begin(), size, sizeof(Element));
                    EndTransfer();
                    EndArrayTransfer();
                    return;
                }
            }
            int64_t position = dataPosition;
            for (auto& element : data)
            {
                SetFixedStrideElement(position);
                SerializeTraits<Element>::Transfer(const_cast<Element&>(element), *this);
                position += elementSize;
            }
            EndTransfer();
        }
        else
        {
            if (result != kNotFound)
                EndTransfer();
            for (auto& element : data)
            {
                const int elementResult =
                    BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, kCompound);
                if (elementResult == kNotFound)
                    continue;
                if (elementResult > 0)
                    SerializeTraits<Element>::Transfer(const_cast<Element&>(element), *this);
                else if (converter != nullptr)
                    converter(&element, *this);
                EndTransfer();
            }
        }
    }
    EndArrayTransfer();
}

template<class Map>
void SafeBinaryRead::TransferSTLStyleMap(Map& data, TransferMetaFlags)
{
    using Pair = std::pair<typename Map::key_type, typename Map::mapped_type>;
    int32_t size = int32_t(data.size());
    if (!BeginArrayTransfer(Tavlo::CommonString::gLiteral_Array, Tavlo::CommonString::gLiteral_Array, size))
        return;
    data.clear();
    if (!CheckElementCount(size, StoredElementSize()))
    {
        EndArrayTransfer();
        return;
    }
    ConversionFunction converter = nullptr;
    for (int32_t i = 0; i < size; ++i)
    {
        Pair entry{};
        const int result =
            BeginTransfer(Tavlo::CommonString::gLiteral_data, SerializeTraits<Pair>::GetTypeString(), &converter, true);
        if (result == kNotFound)
            continue;
        if (result > 0)
            SerializeTraits<Pair>::Transfer(entry, *this);
        EndTransfer();
        data.insert(std::move(entry));
    }
    EndArrayTransfer();
}

template<class Set>
void SafeBinaryRead::TransferSTLStyleSet(Set& data, TransferMetaFlags)
{
    using Key = typename Set::key_type;
    int32_t size = int32_t(data.size());
    if (!BeginArrayTransfer(Tavlo::CommonString::gLiteral_Array, Tavlo::CommonString::gLiteral_Array, size))
        return;
    data.clear();
    if (!CheckElementCount(size, StoredElementSize()))
    {
        EndArrayTransfer();
        return;
    }
    ConversionFunction converter = nullptr;
    constexpr bool kCompound = !SerializeTraits<Key>::IsBasicType();
    for (int32_t i = 0; i < size; ++i)
    {
        Key key{};
        const int result = BeginTransfer(Tavlo::CommonString::gLiteral_data, SerializeTraits<Key>::GetTypeString(),
                                         &converter, kCompound);
        if (result == kNotFound)
            continue;
        if (result > 0)
            SerializeTraits<Key>::Transfer(key, *this);
        else if (converter != nullptr)
            converter(&key, *this);
        EndTransfer();
        data.insert(std::move(key));
    }
    EndArrayTransfer();
}
