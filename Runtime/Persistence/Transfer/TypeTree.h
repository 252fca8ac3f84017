#pragma once
// TypeTree: the serialized layout of one class, as a flat depth-first array of 24-byte nodes, the
// tree's own strings, and optional in-memory byte offsets per node. String references with bit 31
// set point into the shared common-string buffer. A tree is built by one thread and afterwards may
// be read by several; it has no lock.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

struct TypeTreeNode
{
    enum : uint32_t
    {
        kCommonStringBit = 0x80000000u
    };

    int16_t m_Version = 1;
    uint8_t m_Depth = 0;
    uint8_t m_IsArray = 0;
    uint32_t m_TypeStrOffset = 0;
    uint32_t m_NameStrOffset = 0;
    int32_t m_ByteSize = -1;
    int32_t m_Index = -1;
    uint32_t m_MetaFlag = 0;
};
static_assert(sizeof(TypeTreeNode) == 24, "the node is stored as is");

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t position) : m_Tree(tree), m_Position(position) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetPosition() const { return m_Position; }

    const TypeTreeNode* GetNode() const;
    // Null when the reference resolves to nothing.
    const char* Name() const;
    const char* Type() const;
    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Father() const;
    TypeTreeIterator Last() const;
    uint32_t ByteOffset() const;
    void DebugPrint(core::string& text, int indent) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Position == o.m_Position; }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Position = 0;
};

class TypeTree
{
public:
    enum : uint32_t
    {
        kNoByteOffset = 0xFFFFFFFFu
    };

    explicit TypeTree(MemLabelId label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);
    TypeTree& operator=(TypeTree&& other);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    TypeTreeNode& GetNode(size_t position) { return m_Nodes[position]; }
    const TypeTreeNode& GetNode(size_t position) const { return m_Nodes[position]; }
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<uint32_t>& ByteOffsets() const { return m_ByteOffsets; }
    // Resolves a string reference; null when it names nothing.
    const char* GetString(uint32_t reference) const;

    TypeTreeNode& NodeOf(const TypeTreeIterator& it) { return m_Nodes[it.GetPosition()]; }

    TypeTreeIterator AddChild(const TypeTreeIterator& parent) { return AddChild(parent.GetPosition()); }
    TypeTreeIterator AddChild(size_t parentPosition);
    void AssignTypeString(const TypeTreeIterator& it, const char* text);
    void AssignNameString(const TypeTreeIterator& it, const char* text);
    void AssignByteOffset(const TypeTreeIterator& it, uint32_t value);
    void AppendChildren(const TypeTreeIterator& source);
    void AppendChildrenRange(const TypeTreeIterator& source, int first, int end, bool copyRoot);

    // Appends the blob form to bytes.
    void BlobWrite(dynamic_array<uint8_t>& bytes, bool swap) const;
    // Reads the blob form at cursor; on success advances it. Refuses truncated or inconsistent
    // data (string references, depths) and leaves the tree unchanged then.
    bool BlobRead(const uint8_t*& cursor, const uint8_t* end, int version, bool swap);

    void DumpToConsole() const;
    void Reset();

private:
    friend bool ReadTypeTreeRecursive(TypeTree&, const uint8_t*&, const uint8_t*, int, bool);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<uint32_t> m_ByteOffsets;

    friend uint32_t CreateString(const char* text, dynamic_array<char>& buffer);
};

uint32_t CreateString(const char* text, dynamic_array<char>& buffer);
void RecurseCopy(TypeTree& tree, const TypeTreeIterator& target, const TypeTreeIterator& source);
int GetTypeChildrenCount(const TypeTreeIterator& it);
void RecalculateTypeTreeByteSize(TypeTree& tree, const TypeTreeIterator& node, int& counter);

// Reads a stored tree in the form the serialized-file version uses and advances cursor.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swap);
void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& bytes, bool swap);
bool ReadVersionedTypeTreeFromVector(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap);

bool IsStreamedBinaryCompatible(const TypeTree& a, const TypeTree& b);
bool IsStreamedBinaryCompatibleAndIndices(const TypeTree& a, const TypeTree& b);

int FindTypeTreeSeperator(const char* text);
TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path);
int GetContainerArraySize(const TypeTreeIterator& it, const void* data);
TypeTreeIterator GetContainerElementType(const TypeTreeIterator& container);
void GetTypePath(const TypeTreeIterator& it, core::string& text);
core::string ExtractPPtrClassName(const TypeTreeIterator& it);
core::string ExtractMonoPPtrClassName(const TypeTreeIterator& it);
