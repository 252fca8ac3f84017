// Batched rays of the physics kit: queued with their filter data, cast one after another through
// the scene's own ray (the Bullet world's rayTest) with the pre-filter deciding each shape met.
#include <cstdlib>
#include <new>

#include "Kits/PhysX/PxVehicle.h"

namespace physx
{
namespace
{
PxFoundation* FoundationOf(PxScene& scene)
{
    return &scene.getPhysics().getFoundation();
}

// The pre-filter on the candidate's query filter data: only blocking shapes count.
class PreFilterCallback : public PxQueryFilterCallback
{
public:
    PreFilterCallback(const PxBatchQuery& query, const PxFilterData& data) : m_Query(query), m_Data(data) {}
    bool accept(const PxShape& shape, const PxRigidActor&) override
    {
        const PxBatchQueryPreFilterShader filter = m_Query.getPreFilterShader();
        if (filter == nullptr)
            return true;
        // The filter may write hit flags here, but the variable is local and dropped on return, so
        // nothing it writes reaches the ray's result.
        uint16_t flags = PxHitFlag::eDEFAULT;
        // eTOUCH fails this comparison just as eNONE does, so a shape the filter only wants
        // touched doesn't stop the ray or appear in its result.
        return filter(m_Data, shape.getQueryFilterData(), m_Query.getFilterShaderData(),
                      m_Query.getFilterShaderDataSize(), flags) == PxQueryHitType::eBLOCK;
    }

private:
    const PxBatchQuery& m_Query;
    PxFilterData m_Data;
};
} // namespace

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    // A null result buffer passes only with a size of zero; such a query is created without ray
    // storage and refuses each ray queued on it.
    if (!desc.isValid())
    {
        FoundationOf(scene)->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                   "PxScene::createBatchQuery: the description is not valid");
        return nullptr;
    }
    void* memory =
        FoundationOf(scene)->getAllocator().allocate(sizeof(PxBatchQuery), "PxBatchQuery", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    PxBatchQuery* query = new (memory) PxBatchQuery(scene, desc);
    const uint32_t capacity = desc.queryMemory.raycastResultBufferSize;
    if (capacity > 0)
    {
        query->m_Rays = static_cast<PxBatchQuery::Ray*>(FoundationOf(scene)->getAllocator().allocate(
            sizeof(PxBatchQuery::Ray) * capacity, "PxBatchQuery rays", __FILE__, __LINE__));
        if (query->m_Rays == nullptr)
        {
            query->release();
            return nullptr;
        }
        // Set only once the storage exists, so a non-zero capacity means m_Rays can be written.
        query->m_Capacity = capacity;
    }
    return query;
}

void PxBatchQuery::release()
{
    // Fetched before the destructor runs, because m_Scene can't be read afterwards while the
    // allocator is still needed to give back the object's own memory.
    PxAllocatorCallback& allocator = FoundationOf(m_Scene)->getAllocator();
    if (m_Rays != nullptr)
        allocator.deallocate(m_Rays);
    this->~PxBatchQuery();
    allocator.deallocate(this);
}

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, uint16_t maxTouchHits,
                           uint16_t hitFlags, const PxFilterData& filterData, void* userData)
{
    (void)maxTouchHits, (void)hitFlags;
    // Ray storage is sized once at creation, while setUserMemory can swap the result buffer later,
    // so the smaller limit wins: created for 8 and swapped to 4, the fifth ray is refused; swapped
    // to 16, the ninth is.
    if (m_Queued >= m_Capacity || m_Queued >= m_Desc.queryMemory.raycastResultBufferSize)
    {
        FoundationOf(m_Scene)->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                                     "PxBatchQuery::raycast: the result buffer is full");
        return;
    }
    m_Rays[m_Queued++] = Ray{origin, unitDirection, distance, filterData, userData};
}

void PxBatchQuery::execute()
{
    PxRaycastQueryResult* results = m_Desc.queryMemory.userRaycastResultBuffer;
    for (uint32_t i = 0; i < m_Queued && results != nullptr; ++i)
    {
        const Ray& ray = m_Rays[i];
        PxRaycastQueryResult& result = results[i];
        // Clears what an earlier run left in the caller's storage, so a miss reads as eSUCCESS
        // with hasBlock false.
        result = PxRaycastQueryResult();
        result.userData = ray.userData;
        PreFilterCallback filter(*this, ray.filterData);
        PxRaycastHit hit;
        if (m_Scene.raycast(ray.origin, ray.direction, ray.distance, hit, &filter))
        {
            result.block = hit;
            result.hasBlock = true;
        }
        result.queryStatus = PxBatchQueryStatus::eSUCCESS;
    }
    // Emptied even when there is no result buffer: those rays are lost, and the next one queued
    // takes result 0 again.
    m_Queued = 0;
}
} // namespace physx
