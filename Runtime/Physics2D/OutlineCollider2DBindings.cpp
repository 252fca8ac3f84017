// Internal calls of the scripts' edge and polygon colliders (their points and paths) and of the
// constant force. Point lists cross as new managed Vector2 arrays; argument faults raise the managed
// argument exception or log, as each call says, and leave the collider as it was.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"

namespace
{
// A script's counts are bounded before anything that size is made.
constexpr int kMaximumScriptPaths = 1000000;
// The bound is inclusive: 100000 sides pass the test in CreatePrimitive and 100001 are refused.
// Both limits are also spelled out as digits in the error texts below, so changing a constant
// means changing its message too.
constexpr int kMaximumScriptPrimitiveSides = 100000;

// The bytes are copied straight across, so Vector2f and the managed Vector2 must share one layout.
// The script gets its own copy: editing the returned array does nothing to the collider until the
// array is assigned back.
MonoArray* NewVector2Array(const Vector2f* points, size_t count)
{
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().vector2, int(sizeof(Vector2f)), count);
    // With a count of zero, points is never read, which is why get_points may pass null for a
    // polygon without paths. If no array could be made, null is returned.
    if (array != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// The result points into the managed array's own storage, not at a copy, so callers use it at once
// and do not keep it. Null and empty arrays both give null, to go with a count of zero.
const Vector2f* Vector2Elements(MonoArray* array)
{
    return array != nullptr && scripting_array_length(array) > 0
               ? static_cast<const Vector2f*>(scripting_array_element_ptr(array, 0, sizeof(Vector2f)))
               : nullptr;
}

MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    const dynamic_array<Vector2f>& points = Binding2DSelf<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), points.size());
}

void EdgeCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    EdgeCollider2D& edge = Binding2DSelf<EdgeCollider2D>(self);
    // SetPoints itself judges the list. A refusal is logged and not raised, so the script carries
    // on after the assignment.
    if (!edge.SetPoints(Vector2Elements(points), scripting_array_length_safe(points)))
        ErrorString("Invalid points assigned to 2D edge collider.");
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const Polygon2D& outline = Binding2DSelf<PolygonCollider2D>(self).GetPoly();
    // A polygon without paths answers an empty array here, while GetPath(0) on the same polygon
    // raises. Paths after the first can be read only through GetPath.
    if (outline.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    const Polygon2D::TPath& path = outline.GetPath(0);
    return NewVector2Array(path.data(), path.size());
}

void PolygonCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    PolygonCollider2D& polygon = Binding2DSelf<PolygonCollider2D>(self);
    // The outline is edited in place through the reference from GetPoly, and RefreshPoly follows.
    // The other setters that edit through GetPoly keep the same order.
    polygon.GetPoly().SetPoints(Vector2Elements(points), scripting_array_length_safe(points));
    polygon.RefreshPoly();
}

void PolygonCollider2D_set_pathCount(MonoObject* self, int count)
{
    PolygonCollider2D& polygon = Binding2DSelf<PolygonCollider2D>(self);
    // The test precedes SetPathCount, so a refused count leaves the existing paths alone; 1000000
    // itself passes.
    if (count > kMaximumScriptPaths)
    {
        ErrorString("Cannot give a 2D polygon collider more than 1000000 paths.");
        return;
    }
    polygon.GetPoly().SetPathCount(count);
    polygon.RefreshPoly();
}

MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int index)
{
    const Polygon2D& outline = Binding2DSelf<PolygonCollider2D>(self).GetPoly();
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    // Both checks rely on the raise not returning, since GetPath(index) follows with no return
    // between. With two paths, 0 and 1 pass, 2 raises here and -1 raises above.
    if (index >= outline.GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    const Polygon2D::TPath& path = outline.GetPath(index);
    return NewVector2Array(path.data(), path.size());
}

void PolygonCollider2D_SetPath(MonoObject* self, int index, MonoArray* points)
{
    // The index is refused before the collider is looked at; the collider before the copy is made,
    // since a raised exception would leave the copy behind.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    PolygonCollider2D& polygon = Binding2DSelf<PolygonCollider2D>(self);
    Polygon2D::TPath path(kMemTempAlloc);
    const uint32_t count = scripting_array_length_safe(points);
    // A null or empty list skips both the resize and the copy, so SetPath receives an empty path.
    // Otherwise the new elements hold no defined values until the copy below fills all of them.
    if (count > 0 && !path.resize_uninitialized(count, kExactResize))
    {
        ErrorString("Cannot allocate the 2D polygon path.");
        return;
    }
    if (count > 0)
        std::memcpy(path.data(), Vector2Elements(points), count * sizeof(Vector2f));
    polygon.GetPoly().SetPath(index, path);
    polygon.RefreshPoly();
}

void PolygonCollider2D_CreatePrimitive(MonoObject* self, int sides, const Vector2f* scale, const Vector2f* offset)
{
    if (sides <= 2)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    // Written as a negated "greater than" so that NaN is refused too: NaN > 0 is false, whereas a
    // test for NaN <= 0 would have let it through.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    if (sides > kMaximumScriptPrimitiveSides)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with more than 100000 sides.");
        return;
    }
    // The collider is looked up only after the arguments have passed, so a bad argument is logged
    // even when the wrapper's component is gone.
    Binding2DSelf<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
}
} // namespace

void RegisterOutlineCollider2DInternalCalls()
{
    static const Binding2DCall kCalls[] = {
        {"TavloEngine.EdgeCollider2D::Reset",
         Binding2DIcall(+[](MonoObject* self) { Binding2DSelf<EdgeCollider2D>(self).Reset(); })},
        BINDING2D_GETTER(EdgeCollider2D, pointCount, int, GetPointCount),
        BINDING2D_GETTER(EdgeCollider2D, edgeCount, int, GetEdgeCount),
        {"TavloEngine.EdgeCollider2D::get_points", Binding2DIcall(&EdgeCollider2D_get_points)},
        {"TavloEngine.EdgeCollider2D::set_points", Binding2DIcall(&EdgeCollider2D_set_points)},

        {"TavloEngine.PolygonCollider2D::get_points", Binding2DIcall(&PolygonCollider2D_get_points)},
        {"TavloEngine.PolygonCollider2D::set_points", Binding2DIcall(&PolygonCollider2D_set_points)},
        {"TavloEngine.PolygonCollider2D::get_pathCount", Binding2DIcall(+[](MonoObject* self) {
             // The unary plus turns the lambda into a plain function pointer, which the
             // reinterpret_cast in Binding2DIcall needs.
             return Binding2DSelf<PolygonCollider2D>(self).GetPoly().GetPathCount();
         })},
        {"TavloEngine.PolygonCollider2D::set_pathCount", Binding2DIcall(&PolygonCollider2D_set_pathCount)},
        {"TavloEngine.PolygonCollider2D::GetTotalPointCount", Binding2DIcall(+[](MonoObject* self) {
             // The lambda's return type is deduced from this expression, so the cast is what makes
             // the call return an int.
             return int(Binding2DSelf<PolygonCollider2D>(self).GetPoly().GetTotalPointCount());
         })},
        {"TavloEngine.PolygonCollider2D::GetPath", Binding2DIcall(&PolygonCollider2D_GetPath)},
        {"TavloEngine.PolygonCollider2D::SetPath", Binding2DIcall(&PolygonCollider2D_SetPath)},
        {"TavloEngine.PolygonCollider2D::INTERNAL_CALL_CreatePrimitive",
         Binding2DIcall(&PolygonCollider2D_CreatePrimitive)},

        BINDING2D_STRUCT(ConstantForce2D, force, Vector2f, GetForce, SetForce),
        BINDING2D_STRUCT(ConstantForce2D, relativeForce, Vector2f, GetRelativeForce, SetRelativeForce),
        BINDING2D_PROPERTY(ConstantForce2D, torque, float, GetTorque, SetTorque),
    };
    for (const Binding2DCall& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}
