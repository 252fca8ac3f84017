// Reading one stored object: the layout comparison (once per type entry; never for objects whose
// layout is their own), the choice between the streamed and the safe reader, and the report of a
// consumed size that disagrees with the stored one.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"

namespace
{
enum : int
{
    kMonoBehaviourClassID = 114,
    kBuiltinResourcesHideFlags = 63
};

ScriptingSerializationCallbacks s_ScriptingCallbacks;

template<bool kSwap>
size_t ReadStreamed(Object& object, CacheReaderBase& file, size_t start, size_t size, TransferInstructionFlags flags,
                    const ResourceImageGroup* resourceImages)
{
    StreamedBinaryRead<kSwap> transfer(flags, object.GetMemoryLabel());
    CachedReader& cache = transfer.GetCachedReader();
    cache.InitRead(file, start, size);
    if (resourceImages != nullptr)
        cache.InitResourceImages(*resourceImages);
    object.VirtualRedirectTransfer(transfer);
    return cache.End() - start;
}
} // namespace

void SetScriptingSerializationCallbacks(const ScriptingSerializationCallbacks& callbacks)
{
    s_ScriptingCallbacks = callbacks;
}

const ScriptingSerializationCallbacks& GetScriptingSerializationCallbacks()
{
    return s_ScriptingCallbacks;
}

void OutOfBoundsReadingError(int classID, int expectedSize, int readSize, Object& object)
{
    if (classID == kMonoBehaviourClassID)
    {
        core::string description = "script unknown or not yet loaded";
        const int scriptID =
            s_ScriptingCallbacks.getScriptInstanceID != nullptr ? s_ScriptingCallbacks.getScriptInstanceID(object) : 0;
        Object* script = scriptID != 0 ? InstanceIDToObjectPartiallyLoadedThreadSafe(scriptID, true) : nullptr;
        if (script != nullptr && s_ScriptingCallbacks.getScriptFullClassName != nullptr)
            description = FormatString("probably %s?", s_ScriptingCallbacks.getScriptFullClassName(*script).c_str());
        ErrorStringObject(FormatString("A script behaviour (%s) has a different serialization layout when loading. "
                                       "(Read %d bytes but expected %d bytes)\nDid you #ifdef TAVLO_EDITOR a section "
                                       "of your serialized properties in any of your scripts?",
                                       description.c_str(), readSize, expectedSize)
                              .c_str(),
                          object.GetInstanceID());
        return;
    }
    const char* name = Object::ClassIDToString(classID);
    ErrorStringObject(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
                                   "bytes)",
                                   name != nullptr ? name : "", readSize, expectedSize)
                          .c_str(),
                      object.GetInstanceID());
}

void SerializedFile::ReadObject(int64_t id, ObjectCreationMode creationMode, bool isPersistent,
                                const TypeTree** typeTreeOut, bool* didSafeReadOut, Object& object)
{
    if (didSafeReadOut != nullptr)
        *didSafeReadOut = false;
    const auto* entry = Find(id);
    if (entry == nullptr || m_ReadFile == nullptr)
        return;
    const ObjectInfo& info = entry->second;
    Type& type = m_Types[info.typeID];

    // An object whose layout depends on data of its own (a behaviour's fields are its script's)
    // cannot share one comparison with the other objects of its type; nor can it be compared before
    // the read at all, since the read itself binds the script whose fields follow. With a stored
    // tree it is read by the safe reader, which matches the fields by name and leaves a field the
    // stored tree lacks as it is.
    const bool layoutKnownOnlyByReading = m_HasTypeTrees && object.GetNeedsPerObjectTypeTree();
    if (m_HasTypeTrees && type.m_IsComparable && type.m_EqualState == -1 && !layoutKnownOnlyByReading)
    {
        TypeTree current(kMemTypeTree);
        GenerateTypeTree(object, current, TransferInstructionFlags(m_Options | kTransferGenerateForComparison));
        type.CompareAgainstNewType(&current);
    }

    uint32_t flags = m_Options | kTransferSerializedFile;
    if (m_SwapEndian)
        flags |= kTransferSwapEndian;
    if (creationMode == kCreateObjectFromNonMainThread)
        flags |= kTransferLoadingThread;
    object.SetIsPersistent(isPersistent);

    const size_t start = size_t(m_ReadOffset) + info.byteStart;
    const size_t size = info.byteSize;
    if (type.m_OldType != nullptr && (type.m_EqualState != 0 || layoutKnownOnlyByReading))
    {
        SafeBinaryRead transfer;
        CachedReader& cache = transfer.Init(type.m_OldType->Root(), int64_t(start), int64_t(size),
                                            TransferInstructionFlags(flags), object.GetMemoryLabel());
        cache.InitRead(*m_ReadFile, start, size);
        object.Reset();
        object.VirtualRedirectTransfer(transfer);
        const size_t consumed = cache.End() - start;
        if (consumed > size)
            OutOfBoundsReadingError(type.m_PersistentTypeID, int(size), int(consumed), object);
        if (didSafeReadOut != nullptr)
            *didSafeReadOut = true;
    }
    else
    {
        const size_t consumed =
            m_SwapEndian ? ReadStreamed<true>(object, *m_ReadFile, start, size, TransferInstructionFlags(flags), nullptr)
                         : ReadStreamed<false>(object, *m_ReadFile, start, size, TransferInstructionFlags(flags),
                                               &m_ResourceImageGroup);
        if (consumed != size)
            OutOfBoundsReadingError(type.m_PersistentTypeID, int(size), int(consumed), object);
    }

    if (typeTreeOut != nullptr)
        *typeTreeOut = type.m_OldType;
    if (m_Options & kTransferIsBuiltinResourcesFile)
        object.SetHideFlags(kBuiltinResourcesHideFlags);
}
