/*
 * Moves an object's serialized state through byte buffers in memory, and builds copying, comparing
 * and reference collection on that. A copy writes the source into a temporary buffer, reads it
 * into the destination and only then wakes the destination. Collection is a recursion between two
 * parts: a remap transfer hands an object's references to the functor, and the functor starts a
 * new transfer on each object it meets for the first time. The caller's set of identifiers is both
 * the result and the record of what was visited.
 */
#include "Runtime/Persistence/TransferUtility.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/MemoryCacheReader.h"
#include "Runtime/Persistence/MemoryCacheWriter.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags)
{
    // Old content must go first, since the check at the end compares the writer's position with
    // the whole size of bytes.
    bytes.clear_dealloc();
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWrite<false> transfer;
    CachedWriter& writer = transfer.Init(flags, BuildTargetSelection::NoTarget());
    writer.InitWrite(memory);
    object.VirtualRedirectTransfer(transfer);
    // CompleteWriting stands first in the condition so that it runs even when the writer has
    // already failed.
    const bool completed = writer.CompleteWriting() && !writer.HasFailed();
    if (!completed || writer.GetPosition() != bytes.size())
        ErrorString("Error while writing serialized data.");
}

template<bool kSwap>
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags)
{
    MemoryCacheReader memory(bytes);
    StreamedBinaryRead<kSwap> transfer(flags, object.GetMemoryLabel());
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(memory, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    const bool failed = reader.HasOutOfBoundsError();
    // Only running past the end is reported; an object that consumes less than the buffer holds
    // passes silently.
    if (reader.End() > bytes.size() || failed)
        ErrorString("Error while reading serialized data.");
}
// The template body lives in this source file, so callers elsewhere link against these two
// instantiations.
template void ReadObjectFromVector<false>(Object&, const dynamic_array<uint8_t>&, TransferInstructionFlags);
template void ReadObjectFromVector<true>(Object&, const dynamic_array<uint8_t>&, TransferInstructionFlags);

void CompletedReadObjectFromVector(Object& object)
{
    object.CheckConsistency();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetCachedTypeIndex() != destination.GetCachedTypeIndex())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Here one class can have several layouts, so equal type indices are not enough. The trees are
    // generated with the same flags as the copy below, so they describe the bytes that will really
    // be streamed.
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kTransferCloning);
        GenerateTypeTree(destination, destinationTree, kTransferCloning);
        if (!IsStreamedBinaryCompatible(sourceTree, destinationTree))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(source, bytes, kTransferCloning);
    ReadObjectFromVector<false>(destination, bytes, kTransferCloning);
    // Waking comes last, when all fields hold their new values.
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CopySerializedIfDifferent(Object& source, Object& destination)
{
    dynamic_array<uint8_t> sourceBytes(kMemTempAlloc);
    dynamic_array<uint8_t> destinationBytes(kMemTempAlloc);
    WriteObjectToVector(source, sourceBytes, kTransferCloning);
    WriteObjectToVector(destination, destinationBytes, kTransferCloning);
    // Sizes are compared first so memcmp stays inside both buffers; the empty test keeps it from
    // getting null pointers.
    if (sourceBytes.size() == destinationBytes.size()
        && (sourceBytes.empty() || memcmp(sourceBytes.data(), destinationBytes.data(), sourceBytes.size()) == 0))
        return;
    CopySerialized(source, destination);
}

// Returns the identifier unchanged on every path, so the remap transfer serves purely as a walk
// over the references.
int IDCollectorFunctor::GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kMetaStrongReference) == 0 || instanceID == 0)
        return instanceID;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    // An identifier that cannot be resolved to an object stays out of the set.
    if (object == nullptr)
        return instanceID;
    // Inserting before descending is what ends cycles: with A -> B -> A, the second visit to A
    // finds it present and returns.
    if (m_InstanceIDs.insert(instanceID).second)
    {
        RemapPPtrTransfer transfer(kNoTransferInstructionFlags, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
    }
    return instanceID;
}

void CollectPPtrs(Object& object, std::set<int>& instanceIDs)
{
    IDCollectorFunctor collector(instanceIDs);
    // The strong flag lets the starting object pass the functor's own filter, so it lands in the
    // set too.
    collector.GenerateInstanceID(object.GetInstanceID(), kMetaStrongReference);
}

void CollectPPtrs(Object& object, std::vector<Object*>& objects)
{
    std::set<int> instanceIDs;
    CollectPPtrs(object, instanceIDs);
    // Appends without clearing objects; identifiers that no longer resolve are skipped.
    for (int instanceID : instanceIDs)
    {
        if (instanceID == 0)
            continue;
        Object* found = Object::IDToPointer(instanceID);
        if (found == nullptr)
            found = ReadObjectFromPersistentManager(instanceID);
        if (found != nullptr)
            objects.push_back(found);
    }
}
