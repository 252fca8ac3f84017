/*
 * Builds a type tree by walking a class's fields: each BeginTransfer adds a node below the active
 * one, or fills the root when none is active, and the matching EndTransfer closes it and adds its
 * size to the parent. Sizes therefore come up from the leaves, while meta flags pass down as nodes
 * open. Begin and end calls must pair up, since m_Active alone records where the walk stands.
 */
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

GenerateTypeTreeTransfer::GenerateTypeTreeTransfer(
    TypeTree& tree, TransferInstructionFlags flags, const void* objectBase, int objectSize)
    : ::TransferBase(flags), m_Tree(&tree), m_ObjectBase(static_cast<const char*>(objectBase)), m_ObjectSize(objectSize)
{
}

void GenerateTypeTreeTransfer::BeginTransfer(
    const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    uint32_t meta = metaFlags;
    if (m_Active)
    {
        // Children take over the parent's flags, so what lies under an unindexed field is
        // unindexed too. kMetaChildAligned is left out because it tells of a node's own contents
        // and travels upwards in EndTransfer.
        meta |= m_Active.GetNode()->m_MetaFlag & ~uint32_t(kMetaChildAligned);
        node = m_Tree->AddChild(m_Active);
    }
    else
        node = m_Tree->Root();

    TypeTreeNode& n = m_Tree->NodeOf(node);
    n.m_MetaFlag = meta;
    n.m_ByteSize = 0;
    const bool unindexed = (meta & kMetaUnindexed) && (uint32_t(m_Flags) & kTransferSkipUnindexed);
    n.m_Index = unindexed ? -1 : m_NextIndex++;
    m_Tree->AssignTypeString(node, typeName);
    m_Tree->AssignNameString(node, name);

    if (data && m_ObjectBase)
    {
        const char* address = static_cast<const char*>(data);
        // An address outside the object, such as a temporary array element, gets no offset unless
        // it lies in the script instance; there the top bit marks it, so offset 16 is kept as
        // 0x80000010.
        const int32_t offset = int32_t(uint32_t(uintptr_t(address) - uintptr_t(m_ObjectBase)));
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree->AssignByteOffset(node, uint32_t(offset));
        else if (m_ScriptInstance && address >= m_ScriptInstance && address - m_ScriptInstance < m_ScriptInstanceSize)
            m_Tree->AssignByteOffset(node, uint32_t(address - m_ScriptInstance) | 0x80000000u);
    }
    m_Active = node;
}

void GenerateTypeTreeTransfer::EndTransfer()
{
    const TypeTreeIterator closed = m_Active;
    const TypeTreeIterator parent = closed.Father();
    m_Active = parent;
    if (!parent)
        return;
    const TypeTreeNode& child = *closed.GetNode();
    TypeTreeNode& p = m_Tree->NodeOf(parent);
    // -1 means no fixed size and it sticks: children of 4 and 8 bytes make 12, but a single -1
    // among them makes the parent -1.
    p.m_ByteSize = (p.m_ByteSize == -1 || child.m_ByteSize == -1) ? -1 : p.m_ByteSize + child.m_ByteSize;
    if (child.m_MetaFlag & kMetaChildAligned)
        p.m_MetaFlag |= kMetaChildAligned;
}

void GenerateTypeTreeTransfer::BeginArrayTransfer(
    const char* name, const char* typeName, int32_t& size, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree->NodeOf(m_Active).m_IsArray = 1;
    BeginTransfer("size", "int", &size, kNoTransferFlags);
    m_Tree->NodeOf(m_Active).m_ByteSize = 4;
    EndTransfer();
}

void GenerateTypeTreeTransfer::EndArrayTransfer()
{
    // Replaces the sum of the count and one element, which says nothing of the real length, before
    // EndTransfer hands the size to the parent.
    m_Tree->NodeOf(m_Active).m_ByteSize = -1;
    EndTransfer();
}

void GenerateTypeTreeTransfer::SetVersion(int version)
{
    if (m_Active)
        m_Tree->NodeOf(m_Active).m_Version = int16_t(version);
}

void GenerateTypeTreeTransfer::Align()
{
    if (!m_Active)
        return;
    TypeTreeIterator child = m_Active.Children();
    if (!child)
        return;
    // The padding goes on the last child recorded so far, so Align must come right after the field
    // it follows.
    m_Tree->NodeOf(child.Last()).m_MetaFlag |= kMetaAlignAfter;
    m_Tree->NodeOf(m_Active).m_MetaFlag |= kMetaChildAligned;
}

void GenerateTypeTreeTransfer::TransferTypeless(uint32_t*, const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    m_Tree->NodeOf(m_Active).m_IsArray = 1;
    BeginTransfer("size", "int", nullptr, kNoTransferFlags);
    m_Tree->NodeOf(m_Active).m_ByteSize = 4;
    EndTransfer();
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    m_Tree->NodeOf(m_Active).m_ByteSize = 1;
    EndTransfer();
    m_Tree->NodeOf(m_Active).m_ByteSize = -1;
    EndTransfer();
    Align();
}

void GenerateTypeTreeTransfer::TransferResourceImage(
    ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t)
{
    BeginTransfer(name, "StreamingInfo", &info, kNoTransferFlags);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
