#pragma once
// GenerateTypeTreeTransfer: the transfer kind that records, instead of moving bytes, what a class's
// Transfer would move: one type-tree node per field with names, type names, sizes, versions, meta
// flags and, for fields inside the described object (or its script instance), byte offsets.
// One thread; no failure paths.
#include <type_traits>

#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

class GenerateTypeTreeTransfer : public ::TransferBase
{
public:
    GenerateTypeTreeTransfer(TypeTree& tree, TransferInstructionFlags flags, const void* objectBase, int objectSize);

    void SetScriptingObject(const void* instance, int size)
    {
        m_ScriptInstance = static_cast<const char*>(instance);
        m_ScriptInstanceSize = size;
    }

    void BeginTransfer(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    void Align();

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    // A base class transferred as a unit: its fields go straight into the active node.
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        data.T::Transfer(*this);
    }

    template<class T>
    void TransferBasicData(T&)
    {
        m_Tree->NodeOf(m_Active).m_ByteSize = int32_t(sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container&, TransferMetaFlags metaFlags)
    {
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        using Element = std::remove_const_t<typename Container::value_type>;
        Element element{};
        Transfer(element, "data", TransferMetaFlags(StoredElementMetaFlags<Element>::value));
        EndArrayTransfer();
    }

    template<class Map>
    void TransferSTLStyleMap(Map&, TransferMetaFlags metaFlags)
    {
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        Transfer(element, "data");
        EndArrayTransfer();
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags)
    {
        TransferSTLStyleArray(data, metaFlags);
    }

    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t, void*, int = 0) {}
    void TransferResourceImage(ActiveResourceImage image, const char* name, StreamingInfo& info, void* data,
                               uint32_t size);

    void AssertContainsNoPPtr(const TypeTreeIterator&) {}
    void AssertOptimizeTransfer(int) {}

    TypeTreeIterator GetActiveNode() const { return m_Active; }

private:
    TypeTree* m_Tree;
    TypeTreeIterator m_Active;
    const char* m_ObjectBase;
    int m_ObjectSize;
    const char* m_ScriptInstance = nullptr;
    int m_ScriptInstanceSize = 0;
    int m_NextIndex = 0;
};

// Replaces tree with the layout of object's class T: the root "Base" of type T's name.
template<class T>
void GenerateTypeTree(T& object, TypeTree& tree, TransferInstructionFlags flags, int objectSize = int(sizeof(T)),
                      const void* scriptInstance = nullptr, int scriptInstanceSize = 0)
{
    tree = TypeTree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, flags, &object, objectSize);
    if (scriptInstance)
        transfer.SetScriptingObject(scriptInstance, scriptInstanceSize);
    transfer.BeginTransfer(kTransferNameIdentifierBase, SerializeTraits<T>::GetTypeString(), &object, kNoTransferFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
}
