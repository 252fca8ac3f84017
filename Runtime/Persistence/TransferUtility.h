#pragma once
// Serializing single objects to and from memory, copying one object's serialized state onto another
// of the same class, and collecting the objects an object strongly references. All run on the
// caller's thread; failures are logged as errors and leave partial results in place.
#include <set>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class Object;

// Replaces bytes with the object's streamed form.
void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& bytes,
                         TransferInstructionFlags flags = kNoTransferInstructionFlags);
// Reads the object's fields from bytes with the plain streamed reader; the object is not woken.
template<bool kSwap = false>
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& bytes,
                          TransferInstructionFlags flags = kNoTransferInstructionFlags);
// CheckConsistency, then the default AwakeFromLoad.
void CompletedReadObjectFromVector(Object& object);

// Copies the serialized state of source onto destination, which must be of the same class (and,
// for per-object layouts, of the same layout); then wakes destination.
void CopySerialized(Object& source, Object& destination);
// As CopySerialized, unless both already serialize to the same bytes.
void CopySerializedIfDifferent(Object& source, Object& destination);

// The object and everything reachable from it through strong references, each once.
void CollectPPtrs(Object& object, std::set<int>& instanceIDs);
// The same as objects, in ascending identifier order.
void CollectPPtrs(Object& object, std::vector<Object*>& objects);

// Follows every non-zero strong reference once, loading objects that are not in memory.
class IDCollectorFunctor : public ReferenceFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int>& instanceIDs) : m_InstanceIDs(instanceIDs) {}
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<int>& m_InstanceIDs;
};
