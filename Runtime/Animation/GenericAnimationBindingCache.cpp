#include "Runtime/Animation/GenericAnimationBindingCache.h"

namespace TavloEngine
{
namespace Animation
{
int BindGeneric(const GenericBinding&, Transform&, BoundCurve&)
{
    return -1;
}

int BindPPtrGeneric(const GenericBinding&, Transform&, BoundCurve&)
{
    return -1;
}

GenericAnimationBindingCache& GenericAnimationBindingCache::Get()
{
    static GenericAnimationBindingCache cache;
    return cache;
}

void GenericAnimationBindingCache::RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingCount)
        return;
    m_CustomRegistrations.emplace_back(classID, customType);
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* GenericAnimationBindingCache::GetCustomBinding(int customType) const
{
    return customType >= 0 && customType < kCustomBindingCount ? m_CustomBindings[customType] : nullptr;
}
} // namespace Animation
} // namespace TavloEngine
