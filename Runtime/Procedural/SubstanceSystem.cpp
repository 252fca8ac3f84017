#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
std::atomic<SubstanceSystem*> s_SubstanceSystem{nullptr};
}

bool SubstanceSystem::IsProcessing() const
{
    return processingCount.load(std::memory_order_acquire) > 0 || queuedCount.load(std::memory_order_acquire) > 0 ||
           integrationCount.load(std::memory_order_acquire) > 0;
}

void SubstanceSystem::Update(bool)
{
}

SubstanceSystem* GetSubstanceSystemPtr()
{
    return s_SubstanceSystem.load(std::memory_order_acquire);
}

void SetSubstanceSystemPtr(SubstanceSystem* system)
{
    s_SubstanceSystem.store(system, std::memory_order_release);
}
