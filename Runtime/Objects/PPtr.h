#pragma once
// PPtr<T>: a reference to an object by its instance identifier. Dereferencing looks the identifier
// up in the object table and, when the object is not in memory, loads it through the persistent
// manager; an identifier whose object is of another class reads as null. Main thread (or under the
// object-creation lock), like every identifier look-up.
//
// Stored as "m_FileID" (int32) and "m_PathID" (int64). When the pass reads or writes a serialized
// file (instruction flag kTransferSerializedFile) the pair is a file-local reference converted through
// the persistent manager; otherwise m_FileID holds the instance identifier itself and m_PathID is 0
// (ignored when read).
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class RemapPPtrTransfer;

namespace PPtrDetail
{
// "PPtr<" + className + ">", interned for the process; the common string's own pointer when the
// name is one of the common strings (type trees store those by offset). Null while className is null.
const char* InternPPtrTypeName(const char* className);

// Identifier to object: the table first, then the persistent manager; null for 0.
Object* InstanceIDToObject(int instanceID);

template<class TransferFunction>
constexpr bool IsRemapTransfer = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
} // namespace PPtrDetail

// The type name of a reference to class T in type trees ("PPtr<Transform>").
template<class T>
const char* GetPPtrTypeString()
{
    // The loading thread may ask while the main thread does; interning gives one pointer per name.
    static std::atomic<const char*> s_TypeName{nullptr};
    const char* name = s_TypeName.load(std::memory_order_acquire);
    if (name == nullptr)
    {
        name = PPtrDetail::InternPPtrTypeName(TypeOf<T>()->GetName());
        if (name == nullptr)
            return "PPtr<>";
        s_TypeName.store(name, std::memory_order_release);
    }
    return name;
}

// Moves one reference's instance identifier through any streamed, type-tree or safe-reading pass:
// written and read as the (m_FileID, m_PathID) pair. The remapping pass is the caller's (it differs
// between PPtr and ImmediatePtr).
template<class TransferFunction>
void TransferPPtrInstanceID(int& instanceID, TransferFunction& transfer)
{
    const bool serializedFile = transfer.NeedsInstanceIDRemapping();
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (transfer.IsWriting() && serializedFile)
    {
        LocalSerializedObjectIdentifier local;
        InstanceIDToLocalSerializedObjectIdentifier(instanceID, local);
        fileID = local.localSerializedFileIndex;
        pathID = local.localIdentifierInFile;
    }
    transfer.Transfer(fileID, "m_FileID", TransferMetaFlags(kHideInEditorMetaFlag));
    transfer.Transfer(pathID, "m_PathID", TransferMetaFlags(kHideInEditorMetaFlag));
    if (transfer.IsReading())
    {
        if (serializedFile)
        {
            LocalSerializedObjectIdentifier local;
            local.localSerializedFileIndex = fileID;
            local.localIdentifierInFile = pathID;
            instanceID = 0;
            LocalSerializedObjectIdentifierToInstanceID(local, instanceID);
        }
        else
            instanceID = fileID;
    }
}

// A reference held only as an instance identifier, through every pass including the remapping one:
// what PPtr does, for holders whose target class is not linked beside them.
template<class TransferFunction>
void TransferInstanceIDReference(int& instanceID, TransferFunction& transfer)
{
    if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
        transfer.TransferInstanceID(instanceID);
    else
        TransferPPtrInstanceID(instanceID, transfer);
}

template<class T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object != nullptr ? static_cast<const Object*>(object)->GetInstanceID() : 0) {}
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    template<class U>
        requires std::is_convertible_v<U*, T*>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
    }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? static_cast<const Object*>(object)->GetInstanceID() : 0;
        return *this;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Loads the object when it is not in memory; null when it cannot be found or is not a T.
    T* GetPtr() const { return dynamic_pptr_cast<T>(PPtrDetail::InstanceIDToObject(m_InstanceID)); }
    operator T*() const { return GetPtr(); }
    T* operator->() const { return GetPtr(); }
    T& operator*() const { return *GetPtr(); }

    // The same reference seen as another class (no check; dereferencing checks the class).
    template<class U>
    PPtr<U> StaticCast() const
    {
        return PPtr<U>(m_InstanceID);
    }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }
    // By identifier, without loading (else a comparison with a pointer would be ambiguous).
    friend bool operator==(const PPtr& a, const T* b) { return a == PPtr(b); }
    friend bool operator==(const T* a, const PPtr& b) { return PPtr(a) == b; }
    friend bool operator!=(const PPtr& a, const T* b) { return !(a == b); }
    friend bool operator!=(const T* a, const PPtr& b) { return !(a == b); }
    friend bool operator==(const PPtr& a, T* b) { return a == PPtr(b); }
    friend bool operator==(T* a, const PPtr& b) { return PPtr(a) == b; }
    friend bool operator!=(const PPtr& a, T* b) { return !(a == PPtr(b)); }
    friend bool operator!=(T* a, const PPtr& b) { return !(PPtr(a) == b); }

    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(m_InstanceID, transfer);
    }

private:
    int m_InstanceID = 0;
};

template<class T, class U>
T* dynamic_pptr_cast(const PPtr<U>& reference)
{
    return dynamic_pptr_cast<T>(PPtrDetail::InstanceIDToObject(reference.GetInstanceID()));
}

template<class T>
struct MinimumStreamedSize<PPtr<T>>
{
    static constexpr size_t value = 12;
};
