#pragma once
// RuntimeStatic<T>: one lazily created process-wide instance of T, created by the ordered
// start-up (or on first use) and destroyed by the ordered clean-up. Declare it as a static
// object; its constructor registers with RegisterRuntimeInitializeAndCleanup. Destroying an
// instance that never came to exist does nothing. Creation on first use is not locked: the first
// use must come from one thread.
#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

enum RuntimeStaticCreation
{
    kRuntimeStaticCreateAtInitialization, // made by RuntimeInitialize
    kRuntimeStaticCreateOnFirstUse        // made by the first EnsureInitialized
};

template<typename T>
class RuntimeStatic
{
public:
    explicit RuntimeStatic(MemLabelIdentifier label, size_t alignment = alignof(T) > 16 ? alignof(T) : 16,
                           const char* areaName = nullptr, const char* objectName = nullptr,
                           RuntimeStaticCreation creation = kRuntimeStaticCreateAtInitialization, int order = 0)
        : m_Label(label), m_Alignment(alignment)
    {
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
        RegisterRuntimeInitializeAndCleanup::Register(
            creation == kRuntimeStaticCreateAtInitialization ? &StaticInitialize : nullptr, &StaticDestroy, order,
            this);
    }
    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    static void StaticInitialize(void* holder)
    {
        RuntimeStatic* self = static_cast<RuntimeStatic*>(holder);
        if (self->m_Instance == nullptr)
            self->Initialize();
    }
    static void StaticDestroy(void* holder) { static_cast<RuntimeStatic*>(holder)->Destroy(); }

    void Initialize()
    {
        void* block = malloc_internal(sizeof(T), int(m_Alignment), m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        if (block != nullptr)
            m_Instance = new (block) T();
    }
    // A holder whose instance was never made has nothing to destroy.
    void Destroy()
    {
        if (m_Instance == nullptr)
            return;
        T* instance = m_Instance;
        m_Instance = nullptr;
        instance->~T();
        free_alloc_internal(instance, m_Label);
    }

    // Null until created.
    T* Get() const { return m_Instance; }
    bool IsInitialized() const { return m_Instance != nullptr; }
    T* EnsureInitialized()
    {
        if (m_Instance == nullptr)
            Initialize();
        return m_Instance;
    }
    T* operator->() { return EnsureInitialized(); }
    T& operator*() { return *EnsureInitialized(); }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    static void CopyName(char (&out)[32], const char* name)
    {
        out[0] = 0;
        if (name != nullptr)
        {
            strncpy(out, name, sizeof(out) - 1);
            out[sizeof(out) - 1] = 0;
        }
    }

    T* m_Instance = nullptr;
    MemLabelIdentifier m_Label;
    size_t m_Alignment;
    char m_AreaName[32];
    char m_ObjectName[32];
};
