#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/CommonStringTable.h"

namespace
{
// Byte equality of two texts, inline: names are short and compared for every field.
inline bool TextEqual(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Names and type names: the same common string, or equal text.
inline bool NamesEqual(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (Tavlo::CommonString::IsInBuffer(a) && Tavlo::CommonString::IsInBuffer(b))
        return false;
    return TextEqual(a, b);
}

// Inline views of the stored tree's flat node array, used on every field lookup.
inline const TypeTreeNode& NodeOf(const TypeTreeIterator& it)
{
    return it.GetTree()->Nodes()[it.GetPosition()];
}

inline const char* StringOf(const TypeTree& tree, uint32_t reference)
{
    if (reference & TypeTreeNode::kCommonStringBit)
    {
        const uint32_t offset = reference & ~TypeTreeNode::kCommonStringBit;
        return offset < uint32_t(Tavlo::CommonString::BufferEnd - Tavlo::CommonString::BufferBegin)
                   ? Tavlo::CommonString::BufferBegin + offset
                   : nullptr;
    }
    const dynamic_array<char>& strings = tree.StringBuffer();
    return reference < strings.size() ? strings.data() + reference : nullptr;
}

inline const char* NameOf(const TypeTreeIterator& it)
{
    return StringOf(*it.GetTree(), NodeOf(it).m_NameStrOffset);
}

inline const char* TypeNameOf(const TypeTreeIterator& it)
{
    return StringOf(*it.GetTree(), NodeOf(it).m_TypeStrOffset);
}

inline TypeTreeIterator ChildrenOf(const TypeTreeIterator& it)
{
    const dynamic_array<TypeTreeNode>& nodes = it.GetTree()->Nodes();
    const size_t position = it.GetPosition();
    if (position + 1 >= nodes.size() || nodes[position + 1].m_Depth != nodes[position].m_Depth + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(it.GetTree(), position + 1);
}

inline TypeTreeIterator NextOf(const TypeTreeIterator& it)
{
    const dynamic_array<TypeTreeNode>& nodes = it.GetTree()->Nodes();
    const int depth = nodes[it.GetPosition()].m_Depth;
    for (size_t p = it.GetPosition() + 1; p < nodes.size(); ++p)
    {
        const int d = nodes[p].m_Depth;
        if (d <= depth)
            return d == depth ? TypeTreeIterator(it.GetTree(), p) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

inline bool HasVariableLayout(const TypeTreeNode& node)
{
    return node.m_ByteSize == -1 || (node.m_MetaFlag & (kMetaAlignAfter | kMetaChildAligned)) != 0;
}

inline bool Contains(const AllowNameConversions::NameSet* names, const char* name)
{
    return names != nullptr && name != nullptr && names->find(name) != names->end();
}

const char kInvalidElementCount[] = "[Invalid element count!]";
} // namespace

void Walk(const TypeTreeIterator& type, CachedReader& reader, int64_t& position, bool swap)
{
    const TypeTreeNode& node = NodeOf(type);
    if (node.m_ByteSize != -1 && (node.m_MetaFlag & kMetaChildAligned) == 0)
        position += node.m_ByteSize;
    else if (node.m_IsArray)
    {
        int32_t count = 0;
        reader.SetPosition(size_t(position));
        reader.Read(&count, sizeof(count));
        if (swap)
            SwapEndianBytes(count);
        position += 4;
        const TypeTreeIterator sizeNode = ChildrenOf(type);
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : NextOf(sizeNode);
        if (!element.IsNull() && count != 0)
        {
            const TypeTreeNode& elementNode = NodeOf(element);
            // A negative count, or one the remaining bytes cannot hold, would walk backwards or far
            // outside the object.
            const int64_t left = int64_t(reader.GetBytesLeft());
            const int64_t minimum = elementNode.m_ByteSize > 0 ? elementNode.m_ByteSize : 1;
            if (count < 0 || int64_t(count) > left / minimum)
            {
                reader.ReportCorruptedData(kInvalidElementCount);
                position += left;
            }
            else if (HasVariableLayout(elementNode))
            {
                for (int32_t i = 0; i < count && !reader.HasOutOfBoundsError(); ++i)
                    Walk(element, reader, position, swap);
            }
            else
                position += int64_t(count) * elementNode.m_ByteSize;
        }
    }
    else
    {
        for (TypeTreeIterator child = ChildrenOf(type); !child.IsNull(); child = NextOf(child))
            Walk(child, reader, position, swap);
    }
    if (node.m_MetaFlag & kMetaAlignAfter)
        position = (position + 3) & ~int64_t(3);
}

SafeBinaryRead::SafeBinaryRead() : m_StackInfo(kMemTempAlloc), m_PositionInArray(kMemTempAlloc)
{
    m_StackInfo.reserve(64);
    m_PositionInArray.reserve(64);
}

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& storedRoot, int64_t bytePosition, int64_t byteSize,
                                   TransferInstructionFlags flags, MemLabelId label)
{
    m_OldBaseType = storedRoot;
    m_BaseBytePosition = bytePosition;
    m_BaseByteSize = byteSize;
    m_Flags = flags;
    m_MemLabel = label;
    m_NameConversions = nullptr;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_CurrentStackInfo = nullptr;
    m_CurrentPositionInArray = nullptr;
    m_FullSearchCount = 0;
    // A reader's corruption flag outlives InitRead; every object starts clean.
    m_Cache = CachedReader();
    return m_Cache;
}

void SafeBinaryRead::Init(SafeBinaryRead& other)
{
    const int64_t position = other.m_CurrentStackInfo->bytePosition;
    Init(other.m_CurrentStackInfo->type, position, other.m_BaseBytePosition + other.m_BaseByteSize - position,
         other.m_Flags, other.m_MemLabel);
    m_NameConversions = other.m_NameConversions;
    m_Cache.InitRead(*other.m_Cache.GetCacher(), size_t(position), size_t(m_BaseByteSize));
}

void SafeBinaryRead::Walk(const TypeTreeIterator& type, int64_t& position)
{
    ::Walk(type, m_Cache, position, ConvertEndianess());
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    if (!m_StackInfo.empty())
        m_StackInfo[0].expectedTypeName = typeName;
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter,
                                  bool isCompound)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_StackInfo.empty())
    {
        if (!NamesEqual(name, NameOf(m_OldBaseType)))
            ErrorString("name != m_OldBaseType.Name ()");
        SafeReadFrame& root = *m_StackInfo.emplace_back();
        root.type = m_OldBaseType;
        root.bytePosition = m_BaseBytePosition;
        root.expectedTypeName = typeName;
        root.cachedIterator = ChildrenOf(m_OldBaseType);
        root.cachedBytePosition = m_BaseBytePosition;
        m_CurrentStackInfo = &root;
        return kMatchesType;
    }

    SafeReadFrame& frame = *m_CurrentStackInfo;
    // Fast search: from the last child found.
    TypeTreeIterator child = frame.cachedIterator;
    int64_t position = frame.cachedBytePosition;
    while (!child.IsNull() && !NamesEqual(NameOf(child), name))
    {
        Walk(child, position);
        child = NextOf(child);
    }
    if (child.IsNull())
    {
        // Full search from the first child, accepting former names of the field.
        ++m_FullSearchCount;
        const AllowNameConversions::NameSet* global = nullptr;
        const AllowNameConversions::NameSet* local = nullptr;
        if (frame.expectedTypeName != nullptr && name != nullptr)
        {
            global = GetAllowNameConversions(GetGlobalAllowNameConversions(), frame.expectedTypeName, name);
            local = GetAllowNameConversions(m_NameConversions, frame.expectedTypeName, name);
        }
        child = ChildrenOf(frame.type);
        position = frame.bytePosition;
        while (!child.IsNull())
        {
            const char* childName = NameOf(child);
            if (NamesEqual(childName, name) || Contains(local, childName) || Contains(global, childName))
                break;
            Walk(child, position);
            child = NextOf(child);
        }
        if (child.IsNull())
            return kNotFound;
    }
    frame.cachedIterator = child;
    frame.cachedBytePosition = position;

    const TypeTreeNode& childNode = NodeOf(child);
    if (NodeOf(frame.type).m_IsArray && !(child == ChildrenOf(frame.type)))
    {
        ArrayReadCursor& cursor = *m_CurrentPositionInArray;
        const int32_t index = cursor.elementCounter;
        if (HasVariableLayout(childNode))
        {
            int64_t elementPosition = position;
            int32_t at = 0;
            if (cursor.cachedIndex <= index)
            {
                elementPosition = cursor.cachedBytePosition;
                at = cursor.cachedIndex;
            }
            for (; at < index && !m_Cache.HasOutOfBoundsError(); ++at)
                Walk(child, elementPosition);
            cursor.cachedIndex = index;
            cursor.cachedBytePosition = elementPosition;
            position = elementPosition;
        }
        else
            position += int64_t(index) * childNode.m_ByteSize;
        ++cursor.elementCounter;
    }

    // The frame array may move when it grows; keep the current pointer fresh.
    SafeReadFrame& pushed = *m_StackInfo.emplace_back();
    pushed.type = child;
    pushed.bytePosition = position;
    pushed.expectedTypeName = typeName;
    pushed.cachedIterator = ChildrenOf(child);
    pushed.cachedBytePosition = position;
    m_CurrentStackInfo = &pushed;

    const char* storedTypeName = TypeNameOf(child);
    if (isCompound || NamesEqual(typeName, storedTypeName))
        return HasVariableLayout(childNode) ? kMatchesType : kFastPathMatchesType;
    if (converter != nullptr)
        *converter = FindConverter(storedTypeName, typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    m_StackInfo.pop_back();
    m_CurrentStackInfo = m_StackInfo.empty() ? nullptr : &m_StackInfo.back();
    m_DidReadLastProperty = true;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    ConversionFunction converter = nullptr;
    const int result = BeginTransfer("size", Tavlo::CommonString::gLiteral_int, &converter, false);
    if (result == kNeedConversion)
    {
        if (converter != nullptr)
            converter(&size, *this);
    }
    else if (result != kNotFound)
        TransferBasicData(size);
    if (result != kNotFound)
        EndTransfer();
    ArrayReadCursor& cursor = *m_PositionInArray.emplace_back();
    cursor = ArrayReadCursor();
    m_CurrentPositionInArray = &cursor;
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    m_PositionInArray.pop_back();
    m_CurrentPositionInArray = m_PositionInArray.empty() ? nullptr : &m_PositionInArray.back();
    EndTransfer();
}

int64_t SafeBinaryRead::StoredElementSize() const
{
    const TypeTreeIterator sizeNode = ChildrenOf(m_CurrentStackInfo->type);
    const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : NextOf(sizeNode);
    if (element.IsNull())
        return 1;
    const int32_t size = NodeOf(element).m_ByteSize;
    return size > 0 ? size : 1;
}

bool SafeBinaryRead::CheckElementCount(int32_t count, int64_t minimumSize)
{
    // The count's own position tells how much of the object is left after it.
    const int64_t arrayStart = m_CurrentStackInfo->bytePosition + 4;
    const int64_t end = m_BaseBytePosition + m_BaseByteSize;
    const int64_t left = end > arrayStart ? end - arrayStart : 0;
    if (count >= 0 && int64_t(count) <= left / minimumSize)
        return true;
    m_Cache.ReportCorruptedData(kInvalidElementCount);
    return false;
}

void SafeBinaryRead::ReadElementsDirect(void* destination, int32_t count, size_t elementSize)
{
    m_Cache.Read(destination, size_t(count) * elementSize);
    if (!ConvertEndianess() || elementSize == 1)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i, bytes += elementSize)
    {
        switch (elementSize)
        {
            case 2: SwapEndianBytes(*reinterpret_cast<uint16_t*>(bytes)); break;
            case 4: SwapEndianBytes(*reinterpret_cast<uint32_t*>(bytes)); break;
            case 8: SwapEndianBytes(*reinterpret_cast<uint64_t*>(bytes)); break;
            default: break;
        }
    }
}

void SafeBinaryRead::SetFixedStrideElement(int64_t position)
{
    SafeReadFrame& frame = *m_CurrentStackInfo;
    frame.bytePosition = position;
    frame.cachedBytePosition = position;
    frame.cachedIterator = ChildrenOf(frame.type);
    ++m_CurrentPositionInArray->elementCounter;
}

void SafeBinaryRead::TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *size = 0;
        return;
    }
    *size = CheckElementCount(count, 1) ? uint32_t(count) : 0;
    // Leaves the cached reader just after the stored count, where the bytes follow.
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessData(uint32_t size, void* data, int)
{
    if (size != 0 && data != nullptr)
        m_Cache.Read(data, size);
}

void SafeBinaryRead::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t)
{
    ConversionFunction converter = nullptr;
    const int result = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (result == kNotFound)
        return;
    if (result == kNeedConversion)
    {
        if (converter != nullptr)
            converter(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    EndTransfer();
}
