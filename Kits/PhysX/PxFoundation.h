#pragma once
// The kit's foundation pieces: its version, error codes and the error callback, the allocator
// callback, and the task interface its scenes run their steps through.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kits/PhysX/PxMath.h"

namespace physx
{
constexpr uint32_t PX_PHYSICS_VERSION = 0x03030300;

// Error codes of the error callback.
enum class PxErrorCode : int
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode code, const char* message, const char* file, int line) = 0;
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    // 16-byte aligned memory, or null.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

// Tasks. A task is run once and then released; a light task runs when its reference count drops
// to zero, which submits it to the dispatcher of its task manager.
class PxCpuDispatcher;
class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void release() = 0;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }

private:
    PxCpuDispatcher* m_Dispatcher;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    // Before use: the task manager, and the task that waits for this one (may be null).
    void setContinuation(PxTaskManager& manager, PxLightCpuTask* continuation);
    PxLightCpuTask* getContinuation() const { return m_Continuation; }
    void addReference() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    // Dropping the last reference submits the task to the dispatcher.
    void removeReference();
    int32_t getReference() const { return m_RefCount.load(std::memory_order_acquire); }
    // Releasing a task drops the reference it holds on its continuation.
    void release() override;

protected:
    PxTaskManager* m_TaskManager = nullptr;
    PxLightCpuTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_RefCount{0};
};
} // namespace physx
