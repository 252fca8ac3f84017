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
} // namespace Animation
} // namespace TavloEngine
