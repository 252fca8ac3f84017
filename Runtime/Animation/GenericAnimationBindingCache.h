#pragma once
// Resolving clip bindings on a hierarchy: component, script and custom-handler targets.
//
// Least real so far: nothing resolves yet; every binding stays unbound. The handlers other modules
// register for properties plain memory cannot reach are kept (codes 0-30), ready for the resolution.
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"

class Transform;

namespace TavloEngine
{
namespace Animation
{
// A float curve's target on the transform found at the binding's path: the bound value's type
// identifier, or -1 when it cannot be bound (the curve is left as it was).
int BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
// The same for an object-reference curve.
int BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);

class GenericAnimationBindingCache
{
public:
    static constexpr int kCustomBindingCount = 31;
    static GenericAnimationBindingCache& Get();

    // Remembers (class, code) and puts the handler in the code's slot; a code outside 0-30 is refused.
    void RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int customType) const;
    const std::vector<std::pair<int, int>>& GetCustomRegistrations() const { return m_CustomRegistrations; }

private:
    IAnimationBinding* m_CustomBindings[kCustomBindingCount] = {};
    std::vector<std::pair<int, int>> m_CustomRegistrations;
};
} // namespace Animation
} // namespace TavloEngine
