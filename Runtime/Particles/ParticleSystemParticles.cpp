#include "Runtime/Particles/ParticleSystemParticles.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
const int kStreamAlignment = 16;
} // namespace

ParticleSystemParticles::ParticleSystemParticles() = default;

ParticleSystemParticles::~ParticleSystemParticles()
{
    for (int i = kParticleStreamCount - 1; i >= 0; --i)
        if (m_Streams[i] != nullptr)
            free_internal(m_Streams[i]);
}

bool ParticleSystemParticles::Release()
{
    if (refCount.fetch_add(-1, std::memory_order_seq_cst) != 1)
        return false;
    TAVLO_DELETE(this, kMemParticles);
    return true;
}

bool ParticleSystemParticles::GrowTo(size_t capacity)
{
    // Every stream of the new capacity is had before any is replaced, so a refusal changes nothing.
    if (capacity > std::numeric_limits<size_t>::max() / sizeof(float))
        return false;
    void* blocks[kParticleStreamCount] = {};
    for (int i = 0; i < kParticleStreamCount; ++i)
    {
        if (!IsStreamPresent(i))
            continue;
        blocks[i] = malloc_internal(capacity * sizeof(float), kStreamAlignment, kMemDynamicArray,
                                    kAllocateOptionMayFail, __FILE__, __LINE__);
        if (blocks[i] == nullptr)
        {
            for (int j = 0; j < i; ++j)
                if (blocks[j] != nullptr)
                    free_internal(blocks[j]);
            return false;
        }
    }
    for (int i = 0; i < kParticleStreamCount; ++i)
    {
        if (blocks[i] == nullptr)
            continue;
        if (m_Streams[i] != nullptr)
        {
            if (m_Size != 0)
                memcpy(blocks[i], m_Streams[i], m_Size * sizeof(float));
            free_internal(m_Streams[i]);
        }
        m_Streams[i] = blocks[i];
    }
    m_Capacity = capacity;
    return true;
}

bool ParticleSystemParticles::array_reserve(size_t n)
{
    return n <= m_Capacity || GrowTo(n);
}

bool ParticleSystemParticles::array_resize(size_t n)
{
    if (n == m_Size)
        return true;
    if (n > m_Capacity && !GrowTo(n))
        return false;
    m_Size = n;
    return true;
}

void ParticleSystemParticles::element_assign(size_t dst, size_t src)
{
    for (int i = 0; i < kParticleStreamCount; ++i)
        if (m_Streams[i] != nullptr && IsStreamPresent(i))
            static_cast<uint32_t*>(m_Streams[i])[dst] = static_cast<const uint32_t*>(m_Streams[i])[src];
}

void ParticleSystemParticles::SetUsesEmitAccumulator(int n)
{
    if (n > 2)
        n = 2;
    while (m_NumEmitAccumulators < n)
    {
        const int stream = kParticleEmitAccumulator0 + m_NumEmitAccumulators;
        void* block = nullptr;
        if (m_Capacity != 0)
        {
            block = malloc_internal(m_Capacity * sizeof(float), kStreamAlignment, kMemDynamicArray,
                                    kAllocateOptionMayFail, __FILE__, __LINE__);
            if (block == nullptr)
                return;
            memset(block, 0, m_Capacity * sizeof(float));
        }
        m_Streams[stream] = block;
        ++m_NumEmitAccumulators;
    }
}
