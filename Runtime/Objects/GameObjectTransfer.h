#pragma once
// The stored forms of GameObject and Tavlo::Component, written against the transfer interface of
// the engine's streamed readers and writers:
//   IsReading(), IsWriting(), GetFlags(), Transfer(value, name) for plain values,
//   TransferBytes(data, size), Align() (to 4 bytes), GetBytesLeft() (bytes that remain to be read;
//   writers answer SIZE_MAX), MarkFailed() (the data cannot be trusted; stop), IsVersionSmallerOrEqual(version).
// Included by GameObject.h; not meant to be included on its own.
#include <cstddef>
#include <cstdint>

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"


namespace GameObjectTransferDetail
{
// An object reference on disk: int32 m_FileID, int64 m_PathID (12 bytes).
enum : size_t
{
    kStoredReferenceSize = 12
};

template<class TransferFunction>
void WriteReference(TransferFunction& transfer, int instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (transfer.GetFlags() & kTransferSerializedFile)
    {
        LocalSerializedObjectIdentifier local;
        InstanceIDToLocalSerializedObjectIdentifier(instanceID, local);
        fileID = local.localSerializedFileIndex;
        pathID = local.localIdentifierInFile;
    }
    transfer.Transfer(fileID, "m_FileID");
    transfer.Transfer(pathID, "m_PathID");
}

// Reads a reference and resolves it to an object (a shell when it is not loaded yet).
template<class TransferFunction>
Object* ReadReference(TransferFunction& transfer)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    transfer.Transfer(fileID, "m_FileID");
    transfer.Transfer(pathID, "m_PathID");
    int instanceID = fileID;
    const uint32_t flags = transfer.GetFlags();
    if (flags & kTransferSerializedFile)
    {
        LocalSerializedObjectIdentifier local;
        local.localSerializedFileIndex = fileID;
        local.localIdentifierInFile = pathID;
        instanceID = 0;
        LocalSerializedObjectIdentifierToInstanceID(local, instanceID);
    }
    return PreallocateObjectFromPersistentManager(instanceID, (flags & kTransferSerializedFile) != 0 &&
                                                                  (flags & kTransferLoadingThread) != 0);
}
} // namespace GameObjectTransferDetail

template<class TransferFunction>
void Tavlo::Component::Transfer(TransferFunction& transfer)
{
    if (transfer.GetFlags() & kTransferCloning)
        return;
    if (transfer.IsWriting())
        GameObjectTransferDetail::WriteReference(transfer, m_GameObject.GetInstanceID());
    else
        m_GameObject = dynamic_pptr_cast<GameObject>(GameObjectTransferDetail::ReadReference(transfer));
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    using namespace GameObjectTransferDetail;
    const bool cloning = (transfer.GetFlags() & kTransferCloning) != 0;
    if (transfer.IsWriting())
    {
        if (!cloning)
        {
            int32_t count = int32_t(m_Component.size());
            transfer.Transfer(count, "size");
            for (const ComponentPair& pair : m_Component)
                WriteReference(transfer, pair.component.GetInstanceID());
        }
        transfer.Transfer(m_Layer, "m_Layer");
        int32_t length = int32_t(strlen(m_Name.c_str()));
        transfer.Transfer(length, "size");
        transfer.TransferBytes(const_cast<char*>(m_Name.c_str()), size_t(length));
        transfer.Align();
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
        return;
    }

    // Reading. Counts and lengths come from outside: each must fit in what is left.
    const bool oldLayout = transfer.IsVersionSmallerOrEqual(4);
    if (oldLayout || !cloning)
    {
        int32_t count = 0;
        transfer.Transfer(count, "size");
        const size_t entrySize = oldLayout ? sizeof(int32_t) + kStoredReferenceSize : kStoredReferenceSize;
        if (count < 0 || size_t(count) > transfer.GetBytesLeft() / entrySize)
        {
            ErrorStringObject("The component list of the game object does not fit in its data.", GetInstanceID());
            transfer.MarkFailed();
            return;
        }
        m_Component.clear();
        if (!oldLayout)
        {
            ComponentPair empty{0, nullptr};
            m_Component.resize_initialized(size_t(count), empty, kExactResize);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            if (oldLayout)
            {
                int32_t oldClassID = 0;
                transfer.Transfer(oldClassID, "first");
            }
            Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(ReadReference(transfer));
            if (oldLayout)
            {
                // Old files may hold references to components that no longer exist: drop them.
                if (component != nullptr)
                {
                    ComponentPair pair{component->GetCachedTypeIndex(), component};
                    m_Component.push_back(pair);
                }
                continue;
            }
            m_Component[size_t(i)].component = component;
            m_Component[size_t(i)].typeIndex = component != nullptr ? component->GetCachedTypeIndex() : 0;
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    int32_t length = 0;
    transfer.Transfer(length, "size");
    if (length < 0 || size_t(length) > transfer.GetBytesLeft())
    {
        ErrorStringObject("The name of the game object does not fit in its data.", GetInstanceID());
        transfer.MarkFailed();
        return;
    }
    dynamic_array<char> name(kMemTempAlloc);
    name.resize_initialized(size_t(length) + 1, '\0', kExactResize);
    transfer.TransferBytes(name.data(), size_t(length));
    transfer.Align();
    m_Name.assign(name.data(), kMemString);
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = 1;
}
