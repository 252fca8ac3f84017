#include "Runtime/Persistence/PersistentManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"

namespace
{
// The manager is made on first use; the standard converters it owns are in place from start-up
// (after the converter table itself, order 0) so that no file is read without them.
void InitializePersistentManagerConverters(void*)
{
    InitializeStdConverters<SafeBinaryRead>();
}
void CleanupPersistentManagerConverters(void*)
{
    CleanupStdConverters();
}
RegisterRuntimeInitializeAndCleanup s_PersistentManagerConverters(InitializePersistentManagerConverters,
                                                                  CleanupPersistentManagerConverters, 1);
} // namespace

Object* PersistentManager::ReadObject(int instanceID, AwakeFromLoadMode mode)
{
    return m_Hook != nullptr ? m_Hook->ReadObject(instanceID, mode) : nullptr;
}

Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    if (m_Hook != nullptr)
        return m_Hook->PreallocateObjectThreaded(instanceID);
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    return object;
}

Object* PersistentManager::GetPartiallyLoadedObject(int instanceID)
{
    return m_Hook != nullptr ? m_Hook->GetPartiallyLoadedObject(instanceID) : nullptr;
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    return m_Hook != nullptr && m_Hook->IsObjectAvailable(instanceID);
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, UnpersistMode mode)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    if (m_Hook != nullptr)
        m_Hook->MakeObjectUnpersistent(instanceID, mode);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                                    LocalSerializedObjectIdentifier& identifier)
{
    if (m_Hook == nullptr || !m_Hook->InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier))
        identifier = LocalSerializedObjectIdentifier();
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                                    int& instanceID)
{
    if (m_Hook == nullptr || !m_Hook->LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID))
        instanceID = 0;
}

void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
}

int PersistentManager::GetInstanceIDFromPathAndFileID(const char* path, int64_t localID)
{
    return m_Hook != nullptr ? m_Hook->GetInstanceIDFromPathAndFileID(path, localID) : 0;
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count)
{
    if (m_Hook != nullptr)
        m_Hook->LoadObjectsThreaded(instanceIDs, count);
}

int PersistentManager::LoadFileCompletely(const char* path)
{
    return m_Hook != nullptr ? m_Hook->LoadFileCompletely(path) : 1;
}

PersistentManager& GetPersistentManager()
{
    static PersistentManager s_Manager;
    return s_Manager;
}
