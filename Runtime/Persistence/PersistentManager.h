#pragma once
// The persistent manager: owner of the serialized files and of the identifiers of loaded objects.
// Until serialized files can be read it answers "not available" to every question; a hook (set by
// tests, later by the file layer) may serve objects and sees every call.
#include <cstdint>

#include "Runtime/Objects/ObjectDefines.h"

enum UnpersistMode
{
    kDontDestroyFromFile = 0,
    kDestroyFromFile = 1
};

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// What a source of serialized objects answers. Every method has the "nothing here" default.
class PersistentManagerHook
{
public:
    virtual ~PersistentManagerHook() = default;
    virtual Object* ReadObject(int, AwakeFromLoadMode) { return nullptr; }
    virtual Object* PreallocateObjectThreaded(int) { return nullptr; }
    virtual Object* GetPartiallyLoadedObject(int) { return nullptr; }
    virtual bool IsObjectAvailable(int) { return false; }
    virtual void MakeObjectUnpersistent(int, UnpersistMode) {}
    virtual bool InstanceIDToLocalSerializedObjectIdentifier(int, LocalSerializedObjectIdentifier&) { return false; }
    virtual bool LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier&, int&)
    {
        return false;
    }
    virtual int GetInstanceIDFromPathAndFileID(const char*, int64_t) { return 0; }
    virtual void LoadObjectsThreaded(const int*, int) {}
    virtual int LoadFileCompletely(const char*) { return 1; }
};

class PersistentManager
{
public:
    Object* ReadObject(int instanceID, AwakeFromLoadMode mode);
    Object* PreallocateObjectThreaded(int instanceID);
    Object* GetPartiallyLoadedObject(int instanceID);
    bool IsObjectAvailable(int instanceID);
    // Clears the persistent bit of an object in memory (and tells the file layer).
    void MakeObjectUnpersistent(int instanceID, UnpersistMode mode);
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                     int& instanceID);
    void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    // The identifier of object localID of the file at path; 0 when there is none.
    int GetInstanceIDFromPathAndFileID(const char* path, int64_t localID);
    void LoadObjectsThreaded(const int* instanceIDs, int count);
    // 0 on success, an error code otherwise.
    int LoadFileCompletely(const char* path);

    // Not owned; null restores the "not available" answers.
    void SetHook(PersistentManagerHook* hook) { m_Hook = hook; }

private:
    PersistentManagerHook* m_Hook = nullptr;
};

PersistentManager& GetPersistentManager();
