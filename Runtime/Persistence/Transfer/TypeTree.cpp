/*
 * Holds the layout of a serialized type as a flat array of nodes in depth-first order, where a
 * node's depth alone tells its parent, children and siblings. Iterators are a tree and a position
 * and find their way by comparing depths. Type and name strings are references into either the
 * shared common buffer or the tree's own one. Trees are read from a flat blob or an older
 * recursive form, depending on the file version, and written as a blob. Comparison and path
 * lookups walk the result through the iterators.
 */
#include "Runtime/Persistence/Transfer/TypeTree.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/CommonStringTable.h"

namespace
{
inline uint16_t Swap16(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t Swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Swapping twice restores the value, so reading and writing share this. m_Depth and m_IsArray are
// handled as single bytes and have no order to reverse.
void SwapNode(TypeTreeNode& node)
{
    node.m_Version = int16_t(Swap16(uint16_t(node.m_Version)));
    node.m_TypeStrOffset = Swap32(node.m_TypeStrOffset);
    node.m_NameStrOffset = Swap32(node.m_NameStrOffset);
    node.m_ByteSize = int32_t(Swap32(uint32_t(node.m_ByteSize)));
    node.m_Index = int32_t(Swap32(uint32_t(node.m_Index)));
    node.m_MetaFlag = Swap32(node.m_MetaFlag);
}

// The offset must be where a string starts, so the byte before it has to be a terminator.
// StringsEqual depends on this when it compares common strings by pointer.
bool IsValidCommonReference(uint32_t offset)
{
    using namespace Tavlo::CommonString;
    const size_t size = size_t(BufferEnd - BufferBegin);
    if (offset >= size)
        return false;
    return offset == 0 || BufferBegin[offset - 1] == '\0';
}

// A terminator must follow within the buffer, otherwise reading the string later would run past
// its end.
bool IsValidOwnReference(uint32_t offset, const char* strings, uint32_t size)
{
    return offset < size && memchr(strings + offset, 0, size - offset) != nullptr;
}

// Two common strings are equal exactly when their pointers are, provided the buffer holds each
// text once; the characters are compared only when at least one string lies elsewhere. Null equals
// only null.
bool StringsEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (Tavlo::CommonString::IsInBuffer(a) && Tavlo::CommonString::IsInBuffer(b))
        return a == b;
    return strcmp(a, b) == 0;
}
} // namespace

// ---- iterator

const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    return m_Tree ? &m_Tree->GetNode(m_Position) : nullptr;
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree ? m_Tree->GetString(GetNode()->m_NameStrOffset) : nullptr;
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree ? m_Tree->GetString(GetNode()->m_TypeStrOffset) : nullptr;
}

// In depth-first order a first child sits right behind its parent, one level deeper. With depths
// 0, 1, 2, 1 the node at position 1 has a child at 2, while the node at 2 has none because the
// next depth is 1.
TypeTreeIterator TypeTreeIterator::Children() const
{
    if (!m_Tree || m_Position + 1 >= m_Tree->GetNodeCount())
        return TypeTreeIterator();
    if (m_Tree->GetNode(m_Position + 1).m_Depth != m_Tree->GetNode(m_Position).m_Depth + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(m_Tree, m_Position + 1);
}

// Deeper nodes belong to this node's subtree and are skipped. The first node at the same depth is
// the sibling, and a shallower one means the parent's children have ended. With depths 0, 1, 2, 1,
// going on from position 1 passes 2 and yields 3.
TypeTreeIterator TypeTreeIterator::Next() const
{
    if (!m_Tree)
        return TypeTreeIterator();
    const int depth = m_Tree->GetNode(m_Position).m_Depth;
    for (size_t p = m_Position + 1; p < m_Tree->GetNodeCount(); ++p)
    {
        const int d = m_Tree->GetNode(p).m_Depth;
        if (d <= depth)
            return d == depth ? TypeTreeIterator(m_Tree, p) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    if (!m_Tree)
        return TypeTreeIterator();
    // The nearest earlier node one level up is the parent. The root has nothing before it, so the
    // loop does not run and the result is an empty iterator.
    const int depth = m_Tree->GetNode(m_Position).m_Depth;
    for (size_t p = m_Position; p-- > 0;)
    {
        if (m_Tree->GetNode(p).m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, p);
    }
    return TypeTreeIterator();
}

// Gives the last sibling from here on, which is this node itself when no other follows.
TypeTreeIterator TypeTreeIterator::Last() const
{
    if (!m_Tree)
        return TypeTreeIterator();
    TypeTreeIterator last = *this;
    for (TypeTreeIterator it = Next(); it; it = it.Next())
        last = it;
    return last;
}

// Offsets are kept apart from the nodes and may cover only the first of them; a position beyond
// the array counts as having none.
uint32_t TypeTreeIterator::ByteOffset() const
{
    if (!m_Tree || m_Position >= m_Tree->ByteOffsets().size())
        return TypeTree::kNoByteOffset;
    return m_Tree->ByteOffsets()[m_Position];
}

void TypeTreeIterator::DebugPrint(core::string& text, int indent) const
{
    if (!m_Tree)
        return;
    const TypeTreeNode& node = *GetNode();
    for (int i = 0; i < indent; ++i)
        text.append("\t");
    // The fixed buffer takes only the numeric parts. Names and types are appended directly, so
    // their length is not limited by it.
    char line[128];
    text.append(Name() ? Name() : "");
    text.append(" Type:");
    text.append(Type() ? Type() : "");
    snprintf(line, sizeof(line), " ByteSize:%d MetaFlag:%u", int(node.m_ByteSize), unsigned(node.m_MetaFlag));
    text.append(line);
    if (node.m_IsArray)
        text.append(" IsArray");
    snprintf(line, sizeof(line), " (node index: %zu)\n", m_Position);
    text.append(line);
    for (TypeTreeIterator child = Children(); child; child = child.Next())
        child.DebugPrint(text, indent + 1);
}

// ---- tree

TypeTree::TypeTree(MemLabelId label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // A tree has a root from the start. Root access, AddChild and the iterators rely on that,
    // which is why Reset puts one back and BlobRead refuses a count of zero.
    m_Nodes.push_back(TypeTreeNode());
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Nodes(other.m_Nodes.get_memory_label())
    , m_StringBuffer(other.m_StringBuffer.get_memory_label())
    , m_ByteOffsets(other.m_ByteOffsets.get_memory_label())
{
    *this = other;
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Nodes.assign(other.m_Nodes.begin(), other.m_Nodes.end());
        m_StringBuffer.assign(other.m_StringBuffer.begin(), other.m_StringBuffer.end());
        m_ByteOffsets.assign(other.m_ByteOffsets.begin(), other.m_ByteOffsets.end());
    }
    return *this;
}

// Copies too: the label of each side stays with its arrays.
TypeTree& TypeTree::operator=(TypeTree&& other)
{
    return *this = static_cast<const TypeTree&>(other);
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(TypeTreeNode());
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// One bit of the reference selects the buffer and the rest is the offset: 12 alone is byte 12 of
// the tree's own strings, and 12 with kCommonStringBit is byte 12 of the common ones. An offset
// outside its buffer gives null. A pointer into the own buffer is valid only until that buffer
// grows.
const char* TypeTree::GetString(uint32_t reference) const
{
    if (reference & TypeTreeNode::kCommonStringBit)
    {
        const uint32_t offset = reference & ~TypeTreeNode::kCommonStringBit;
        if (offset >= uint32_t(Tavlo::CommonString::BufferEnd - Tavlo::CommonString::BufferBegin))
            return nullptr;
        return Tavlo::CommonString::BufferBegin + offset;
    }
    return reference < m_StringBuffer.size() ? m_StringBuffer.data() + reference : nullptr;
}

// The node goes to the end of the array whatever the parent, so the parent must be the last node
// or one of its ancestors. After depths 0, 1, 2 a child of position 0 is fine, but once a second
// node of depth 1 follows, a child meant for position 1 would land under that one. Appending may
// also move the array, which invalidates node references held by the caller.
TypeTreeIterator TypeTree::AddChild(size_t parentPosition)
{
    TypeTreeNode node;
    node.m_Depth = uint8_t(m_Nodes[parentPosition].m_Depth + 1);
    m_Nodes.push_back(node);
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

void TypeTree::AssignTypeString(const TypeTreeIterator& it, const char* text)
{
    m_Nodes[it.GetPosition()].m_TypeStrOffset = CreateString(text, m_StringBuffer);
}

void TypeTree::AssignNameString(const TypeTreeIterator& it, const char* text)
{
    m_Nodes[it.GetPosition()].m_NameStrOffset = CreateString(text, m_StringBuffer);
}

void TypeTree::AssignByteOffset(const TypeTreeIterator& it, uint32_t value)
{
    // The array grows only as far as needed, and the positions skipped on the way are marked as
    // having no offset.
    if (m_ByteOffsets.size() <= it.GetPosition())
        m_ByteOffsets.resize_initialized(it.GetPosition() + 1, kNoByteOffset);
    m_ByteOffsets[it.GetPosition()] = value;
}

// Returns a reference for the text, preferring the common buffer, then an equal string already
// stored, and appending only when neither has it. Null is stored as the empty string.
uint32_t CreateString(const char* text, dynamic_array<char>& buffer)
{
    if (text == nullptr)
        text = "";
    if (const char* common = GetCommonStringTable().FindCommonString(text))
        return uint32_t(common - Tavlo::CommonString::BufferBegin) | TypeTreeNode::kCommonStringBit;
    const size_t length = strlen(text);
    // Only whole stored strings match. In a buffer holding "ab" and "cde", the text "cde" gives 3,
    // while "de" is appended at 7.
    for (size_t p = 0; p < buffer.size();)
    {
        // The length is bounded because a buffer taken over by BlobRead need not end in a
        // terminator; only the strings that nodes refer to were checked.
        const size_t storedLength = strnlen(buffer.data() + p, buffer.size() - p);
        if (storedLength == length && memcmp(buffer.data() + p, text, length) == 0)
            return uint32_t(p);
        p += storedLength + 1;
    }
    const size_t offset = buffer.size();
    // Doubling the capacity keeps a long run of small additions from reallocating each time.
    if (buffer.capacity() < offset + length + 1)
        buffer.reserve(std::max(buffer.capacity() * 2, offset + length + 1));
    buffer.resize_uninitialized(offset + length + 1);
    memcpy(buffer.data() + offset, text, length + 1);
    return uint32_t(offset);
}

// Copies a node and its subtree. Strings are created anew in the target, since an offset into the
// source's own buffer means nothing there. The target must be at the end of its tree, as AddChild
// requires, and its node reference is not used once children are added.
void RecurseCopy(TypeTree& tree, const TypeTreeIterator& target, const TypeTreeIterator& source)
{
    const TypeTreeNode& from = *source.GetNode();
    TypeTreeNode& to = tree.NodeOf(target);
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_IsArray = from.m_IsArray;
    to.m_Version = from.m_Version;
    to.m_MetaFlag = from.m_MetaFlag;
    tree.AssignTypeString(target, source.Type());
    tree.AssignNameString(target, source.Name());
    for (TypeTreeIterator child = source.Children(); child; child = child.Next())
    {
        TypeTreeIterator added = tree.AddChild(target);
        RecurseCopy(tree, added, child);
    }
}

void TypeTree::AppendChildren(const TypeTreeIterator& source)
{
    AppendChildrenRange(source, 0, 0x7FFFFFFF, false);
}

void TypeTree::AppendChildrenRange(const TypeTreeIterator& source, int first, int end, bool copyRoot)
{
    // A source inside this tree would move under our feet as we append.
    TypeTree sourceCopy(kMemTempAlloc);
    TypeTreeIterator from = source;
    // The copy keeps the same positions, so the source position is valid in it unchanged.
    if (source.GetTree() == this)
    {
        sourceCopy = *this;
        from = TypeTreeIterator(&sourceCopy, source.GetPosition());
    }
    if (copyRoot)
    {
        const TypeTreeNode& s = *from.GetNode();
        TypeTreeNode& root = m_Nodes[0];
        root.m_ByteSize = s.m_ByteSize;
        root.m_Index = s.m_Index;
        root.m_IsArray = s.m_IsArray;
        root.m_Version = s.m_Version;
        root.m_MetaFlag = s.m_MetaFlag;
        AssignTypeString(Root(), from.Type());
        AssignNameString(Root(), from.Name());
    }
    int number = 0;
    // Children are counted from 0 and end is exclusive: first 1 and end 3 copy the second and
    // third. AppendChildren passes a range that takes them all.
    for (TypeTreeIterator child = from.Children(); child; child = child.Next(), ++number)
    {
        if (number >= first && number < end)
            RecurseCopy(*this, AddChild(size_t(0)), child);
    }
    // A root left without children keeps this -1, because the recalculation does not touch the
    // size of a leaf. With children, their sum replaces it.
    m_Nodes[0].m_ByteSize = -1;
    int counter = 0;
    RecalculateTypeTreeByteSize(*this, Root(), counter);
}

int GetTypeChildrenCount(const TypeTreeIterator& it)
{
    int count = 0;
    for (TypeTreeIterator child = it.Children(); child; child = child.Next())
        ++count;
    return count;
}

// Renumbers the nodes depth-first through the shared counter and derives each parent's size from
// its children, who are finished first. Leaves keep the size they have. Children of 4, 4 and 1
// bytes make 9; if one of them is -1, the parent becomes -1 too.
void RecalculateTypeTreeByteSize(TypeTree& tree, const TypeTreeIterator& node, int& counter)
{
    TypeTreeNode& n = tree.NodeOf(node);
    n.m_Index = counter++;
    TypeTreeIterator child = node.Children();
    if (!child)
        return;
    // Stored sizes may be anything: the sum is taken in 64 bits, and one a node cannot record (or a
    // negative child) makes the node vary in size.
    int64_t size = 0;
    for (; child; child = child.Next())
    {
        RecalculateTypeTreeByteSize(tree, child, counter);
        const int64_t childSize = child.GetNode()->m_ByteSize;
        // Once negative, the sum stays negative, so a later child cannot turn a variable size back
        // into a fixed one.
        size = (size < 0 || childSize < 0) ? -1 : size + childSize;
        if (size > std::numeric_limits<int32_t>::max())
            size = -1;
    }
    TypeTreeNode& again = tree.NodeOf(node);
    // An array's length is known only from the data, so its size varies even if its children are
    // fixed.
    again.m_ByteSize = again.m_IsArray ? -1 : int32_t(size);
}

// ---- blob form

void TypeTree::BlobWrite(dynamic_array<uint8_t>& bytes, bool swap) const
{
    // The blob is appended to what the caller already has: two 32-bit counts, then the nodes, then
    // the string bytes.
    const size_t start = bytes.size();
    const size_t total = 8 + m_Nodes.size() * sizeof(TypeTreeNode) + m_StringBuffer.size();
    bytes.resize_uninitialized(start + total);
    uint8_t* out = bytes.data() + start;
    uint32_t header[2] = {uint32_t(m_Nodes.size()), uint32_t(m_StringBuffer.size())};
    if (swap)
    {
        header[0] = Swap32(header[0]);
        header[1] = Swap32(header[1]);
    }
    memcpy(out, header, 8);
    out += 8;
    for (const TypeTreeNode& node : m_Nodes)
    {
        // The swap works on a copy because the tree itself is const and must keep its native
        // order.
        TypeTreeNode copy = node;
        if (swap)
            SwapNode(copy);
        memcpy(out, &copy, sizeof(copy));
        out += sizeof(copy);
    }
    if (!m_StringBuffer.empty())
        memcpy(out, m_StringBuffer.data(), m_StringBuffer.size());
}

// Checks everything before changing anything: on failure both the tree and the cursor are as they
// were, and on success the cursor stands just behind the blob. The version plays no part here.
bool TypeTree::BlobRead(const uint8_t*& cursor, const uint8_t* end, int, bool swap)
{
    if (cursor == nullptr || end < cursor || size_t(end - cursor) < 8)
        return false;
    uint32_t header[2];
    memcpy(header, cursor, 8);
    if (swap)
    {
        header[0] = Swap32(header[0]);
        header[1] = Swap32(header[1]);
    }
    const uint64_t nodeCount = header[0];
    const uint64_t stringSize = header[1];
    // Both counts come from the file. In 64 bits the product and sum of two 32-bit values cannot
    // wrap, so the comparison with the remaining bytes holds for any header.
    const uint64_t needed = 8 + nodeCount * sizeof(TypeTreeNode) + stringSize;
    if (nodeCount == 0 || needed > uint64_t(end - cursor))
        return false;

    dynamic_array<TypeTreeNode> nodes(m_Nodes.get_memory_label());
    nodes.resize_uninitialized(size_t(nodeCount));
    memcpy(nodes.data(), cursor + 8, size_t(nodeCount) * sizeof(TypeTreeNode));
    const char* strings = reinterpret_cast<const char*>(cursor + 8 + nodeCount * sizeof(TypeTreeNode));
    int previousDepth = -1;
    for (TypeTreeNode& node : nodes)
    {
        if (swap)
            SwapNode(node);
        // The first node must be the root at depth 0, and no later one may be. Going deeper is
        // allowed one level at a time, going back up by any amount: 0, 1, 2, 1 passes, while 0, 2
        // skips a level and 0, 1, 0 has a second root. The depth walks of the iterators count on
        // this.
        const bool depthOk = previousDepth < 0 ? node.m_Depth == 0 : (node.m_Depth >= 1 && node.m_Depth <= previousDepth + 1);
        if (!depthOk)
            return false;
        previousDepth = node.m_Depth;
        for (uint32_t reference : {node.m_TypeStrOffset, node.m_NameStrOffset})
        {
            const bool ok = (reference & TypeTreeNode::kCommonStringBit)
                                ? IsValidCommonReference(reference & ~TypeTreeNode::kCommonStringBit)
                                : IsValidOwnReference(reference, strings, uint32_t(stringSize));
            if (!ok)
                return false;
        }
    }
    m_Nodes = std::move(nodes);
    m_StringBuffer.resize_uninitialized(size_t(stringSize));
    if (stringSize)
        memcpy(m_StringBuffer.data(), strings, size_t(stringSize));
    cursor += needed;
    return true;
}

void TypeTree::DumpToConsole() const
{
    core::string text;
    Root().DebugPrint(text, 0);
    printf_console("%s\n", text.c_str());
}

// ---- recursive form

namespace
{
const char* const kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// Limits for the recursive form, so that a damaged count can neither demand endless children nor
// exhaust the stack.
enum : uint32_t
{
    kMaxChildren = 5000,
    kMaxDepth = 50
};

// Moves the cursor only on success and expects it not to be beyond the end. memcpy is used because
// the bytes may be unaligned.
template<bool kSwap>
bool ReadU32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (size_t(end - cursor) < 4)
        return false;
    memcpy(&value, cursor, 4);
    if (kSwap)
        value = Swap32(value);
    cursor += 4;
    return true;
}

// The text points into the input and is not copied, so it lives only as long as those bytes. The
// cursor goes to the byte behind the terminator.
bool ReadText(const uint8_t*& cursor, const uint8_t* end, const char*& text)
{
    const void* nul = memchr(cursor, 0, size_t(end - cursor));
    if (nul == nullptr)
        return false;
    text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}

// Reads one node and then its children in place, which gives the depth-first order AddChild needs.
// The node is addressed by position and fetched anew each time, since adding children may move the
// array. On failure the tree stays partly filled.
template<bool kSwap>
bool ReadTypeTreeImpl(TypeTree& tree, size_t position, const uint8_t*& cursor, const uint8_t* end, int version, int depth)
{
    const char* type;
    const char* name;
    if (!ReadText(cursor, end, type) || !ReadText(cursor, end, name))
        return false;
    // Older files name these two by their sized names; the running layout uses the C names.
    if (strcmp(type, "SInt32") == 0)
        type = Tavlo::CommonString::gLiteral_int;
    else if (strcmp(type, "UInt32") == 0)
        type = Tavlo::CommonString::gLiteral_unsigned_int;
    TypeTreeIterator it(&tree, position);
    tree.AssignTypeString(it, type);
    tree.AssignNameString(it, name);

    uint32_t value;
    if (!ReadU32<kSwap>(cursor, end, value))
        return false;
    tree.GetNode(position).m_ByteSize = int32_t(value);
    // Version 2 has four extra bytes here, which are passed over without being used.
    if (version == 2)
    {
        if (size_t(end - cursor) < 4)
            return false;
        cursor += 4;
    }
    // Version 3 stores neither index nor meta flags, so both keep the defaults of a new node.
    if (version != 3)
    {
        if (!ReadU32<kSwap>(cursor, end, value))
            return false;
        tree.GetNode(position).m_Index = int32_t(value);
    }
    if (!ReadU32<kSwap>(cursor, end, value))
        return false;
    tree.GetNode(position).m_IsArray = uint8_t(value & 0xFF);
    if (!ReadU32<kSwap>(cursor, end, value))
        return false;
    tree.GetNode(position).m_Version = int16_t(value & 0xFFFF);
    if (version != 3)
    {
        if (!ReadU32<kSwap>(cursor, end, value))
            return false;
        tree.GetNode(position).m_MetaFlag = value;
    }
    uint32_t childCount;
    if (!ReadU32<kSwap>(cursor, end, childCount))
        return false;
    // The root has depth 0, so nodes reach depth 49 at most: one at 48 may have children, one at
    // 49 may not.
    if (childCount > kMaxChildren || (childCount != 0 && depth + 1 >= int(kMaxDepth)))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i)
    {
        const size_t child = tree.AddChild(position).GetPosition();
        if (!ReadTypeTreeImpl<kSwap>(tree, child, cursor, end, version, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool ReadTypeTreeRecursive(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
{
    tree.Reset();
    if (cursor == nullptr || end < cursor)
        return false;
    return swap ? ReadTypeTreeImpl<true>(tree, 0, cursor, end, version, 0)
                : ReadTypeTreeImpl<false>(tree, 0, cursor, end, version, 0);
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
{
    // Versions 10 and from 12 on use the blob; 11 and those before 10 use the recursive form.
    if (version == 10 || version >= 12)
        return tree.BlobRead(cursor, end, version, swap);
    return ReadTypeTreeRecursive(tree, cursor, end, version, swap);
}

void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& bytes, bool swap)
{
    tree.BlobWrite(bytes, swap);
}

// The bytes begin with their own 32-bit version, which only selects fields within the recursive
// form; the blob is not used here. Empty input resets the tree and returns false without logging
// an error.
bool ReadVersionedTypeTreeFromVector(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    if (cursor == end)
    {
        tree.Reset();
        return false;
    }
    uint32_t version;
    const bool ok = swap ? ReadU32<true>(cursor, end, version) : ReadU32<false>(cursor, end, version);
    if (!ok)
        return false;
    return ReadTypeTreeRecursive(tree, cursor, end, int(version), swap);
}

// ---- comparison

namespace
{
// Two layouts match when size, version, name, type and children agree in order. Of the meta flags
// only kMetaAlignAfter counts, as it affects where the following data lies; the others do not
// change the stored bytes.
bool NodesCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b, bool indices)
{
    const TypeTreeNode& na = *a.GetNode();
    const TypeTreeNode& nb = *b.GetNode();
    if (na.m_ByteSize != nb.m_ByteSize || uint16_t(na.m_Version) != uint16_t(nb.m_Version))
        return false;
    if ((na.m_MetaFlag & kMetaAlignAfter) != (nb.m_MetaFlag & kMetaAlignAfter))
        return false;
    if (indices && na.m_Index != nb.m_Index)
        return false;
    if (!StringsEqual(a.Name(), b.Name()) || !StringsEqual(a.Type(), b.Type()))
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    for (; ca && cb; ca = ca.Next(), cb = cb.Next())
    {
        if (!NodesCompatible(ca, cb, indices))
            return false;
    }
    // Both must have run out together, otherwise one node has more children than the other.
    return !ca && !cb;
}
} // namespace

bool IsStreamedBinaryCompatible(const TypeTree& a, const TypeTree& b)
{
    return NodesCompatible(a.Root(), b.Root(), false);
}

bool IsStreamedBinaryCompatibleAndIndices(const TypeTree& a, const TypeTree& b)
{
    return NodesCompatible(a.Root(), b.Root(), true);
}

// ---- lookups

int FindTypeTreeSeperator(const char* text)
{
    int n = 0;
    while (text[n] != '\0' && text[n] != '.')
        ++n;
    return n;
}

// Follows a dotted path downwards. For "m_Pos.x" the first part is 5 characters long, and the
// terminator test at name[5] keeps "m_Position" from matching. The first child with the right name
// decides: if the rest of the path fails below it, later siblings are not tried.
TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path)
{
    const int length = FindTypeTreeSeperator(path);
    for (TypeTreeIterator child = it.Children(); child; child = child.Next())
    {
        const char* name = child.Name();
        if (name == nullptr || strncmp(name, path, size_t(length)) != 0 || name[length] != '\0')
            continue;
        if (path[length] == '.')
            return FindAttributeInTypeTreeNoArrays(child, path + length + 1);
        return child;
    }
    return TypeTreeIterator();
}

// The count is the 32-bit integer at the start of the data, in native byte order; memcpy allows
// any alignment.
int GetContainerArraySize(const TypeTreeIterator&, const void* data)
{
    int32_t count;
    memcpy(&count, data, sizeof(count));
    return count;
}

// Expects the container's first child to be the array, whose first child is the size and second
// the element. If a level is absent the result is an empty iterator.
TypeTreeIterator GetContainerElementType(const TypeTreeIterator& container)
{
    TypeTreeIterator array = container.Children();
    TypeTreeIterator size = array ? array.Children() : TypeTreeIterator();
    return size ? size.Next() : TypeTreeIterator();
}

void GetTypePath(const TypeTreeIterator& it, core::string& text)
{
    TypeTreeIterator father = it.Father();
    if (father)
    {
        text.append(" -> ");
        GetTypePath(father, text);
    }
    text.append(it.Name() ? it.Name() : "");
    text.append("(");
    text.append(it.Type() ? it.Type() : "");
    text.append(") ");
}

// For "PPtr<Mesh>", 10 characters long, it takes 4 from position 5, leaving out the prefix and the
// closing bracket. The test of type[5] ensures at least 6 characters, so the subtraction cannot
// wrap. Names starting with '$' are left to ExtractMonoPPtrClassName.
core::string ExtractPPtrClassName(const TypeTreeIterator& it)
{
    const char* type = it.Type();
    if (type == nullptr || strncmp(type, "PPtr<", 5) != 0 || type[5] == '\0' || type[5] == '$')
        return core::string();
    const size_t length = strlen(type);
    return core::string(type + 5, length - 6);
}

// Here the prefix includes the '$': "PPtr<$Foo>" has 10 characters and gives the 3 from position
// 6.
core::string ExtractMonoPPtrClassName(const TypeTreeIterator& it)
{
    const char* type = it.Type();
    if (type == nullptr || strncmp(type, "PPtr<$", 6) != 0 || type[6] == '\0')
        return core::string();
    const size_t length = strlen(type);
    return core::string(type + 6, length - 7);
}
