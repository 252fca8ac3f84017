// The kit's process objects: foundation, SDK, materials, the light task's reference counting and
// the extensions' start and stop.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
// The count starts at 1, the caller's own reference, which holds the task back until the caller
// drops it. Each task also holds one reference on its continuation: with two tasks before it the
// continuation stands at 3, and is submitted when both have released and its own reference is
// gone. Set up the continuation first, because the store of 1 would wipe out references already
// added.
void PxLightCpuTask::setContinuation(PxTaskManager& manager, PxLightCpuTask* continuation)
{
    m_TaskManager = &manager;
    m_Continuation = continuation;
    m_RefCount.store(1, std::memory_order_release);
    if (continuation != nullptr)
        continuation->addReference();
}

void PxLightCpuTask::removeReference()
{
    // fetch_sub returns the value before the subtraction, so 1 means the count has just reached
    // zero. One thread alone sees that, so the task is submitted once.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_TaskManager != nullptr)
        m_TaskManager->getCpuDispatcher()->submitTask(*this);
}

void PxLightCpuTask::release()
{
    // The pointer is cleared before the reference is dropped, because the drop may start the
    // continuation on another thread at once; a second release then finds null and does nothing.
    PxLightCpuTask* continuation = m_Continuation;
    m_Continuation = nullptr;
    if (continuation != nullptr)
        continuation->removeReference();
}

void PxFoundation::error(PxErrorCode code, const char* file, int line, const char* format, ...) const
{
    if ((uint32_t(code) & m_ErrorLevel) == 0)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts longer messages to 511 characters and the terminator.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_Errors.reportError(code, text, file, line);
}

void PxFoundation::release()
{
    // The reference is taken out first, as the member holding it ends with the destructor.
    // Placement new made the object, so it is destroyed by hand.
    PxAllocatorCallback& allocator = m_Allocator;
    this->~PxFoundation();
    allocator.deallocate(this);
}

PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (version != PX_PHYSICS_VERSION)
    {
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "Wrong version: foundation version does not match",
                           __FILE__, __LINE__);
        return nullptr;
    }
    // The process objects live in memory from the foundation's allocator: when it has none to
    // give, they are not made.
    void* memory = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        errors.reportError(PxErrorCode::eOUT_OF_MEMORY, "PxCreateFoundation: out of memory", __FILE__, __LINE__);
        return nullptr;
    }
    return new (memory) PxFoundation(allocator, errors);
}

PxPhysics* PxCreateBasePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                         "Wrong version: physics version is 0x%08x, tried to create 0x%08x", PX_PHYSICS_VERSION,
                         version);
        return nullptr;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(scale.length > 0.0f) || !(scale.speed > 0.0f) || !(scale.mass > 0.0f))
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "Invalid tolerances scale");
        return nullptr;
    }
    void* memory = foundation.getAllocator().allocate(sizeof(PxPhysics), "PxPhysics", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        foundation.error(PxErrorCode::eOUT_OF_MEMORY, __FILE__, __LINE__, "PxCreateBasePhysics: out of memory");
        return nullptr;
    }
    return new (memory) PxPhysics(foundation, scale);
}

bool PxInitExtensions(PxPhysics&)
{
    return true;
}

void PxCloseExtensions()
{
}

void PxPhysics::release()
{
    while (!m_Joints.empty())
        m_Joints.back()->release();
    // Drops only the list's reference to each material; one with other references lives until
    // those go too.
    const std::vector<PxMaterial*> materials = m_Materials;
    m_Materials.clear();
    for (PxMaterial* material : materials)
        material->releaseReference();
    PxAllocatorCallback& allocator = m_Foundation.getAllocator();
    this->~PxPhysics();
    allocator.deallocate(this);
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    PxMaterial* material = new PxMaterial();
    material->m_Physics = this;
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    m_Materials.push_back(material);
    return material;
}

uint32_t PxPhysics::getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start) const
{
    // With five materials, start 4 and size 2, one is written and 1 returned; a start past the end
    // gives 0.
    uint32_t written = 0;
    for (uint32_t i = start; i < m_Materials.size() && written < size; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

void PxMaterial::release()
{
    // Leaving the list first keeps PxPhysics::release from dropping this same reference again.
    auto& list = m_Physics->m_Materials;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    releaseReference();
}

void PxMaterial::releaseReference()
{
    if (--m_References == 0)
        delete this;
}
} // namespace physx
