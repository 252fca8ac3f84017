/*
 * Connects one float curve to the z of a rect transform's local position. The property path serves
 * as curve attribute and serialized path alike, and its CRC32 is what GenerateBinding stores and
 * BindValue recognises. Reads and writes check the target's type and hierarchy each time. A single
 * binding object is created and registered by the initialise call and lives until the cleanup.
 */
#include "Runtime/Animation/RectTransformAnimationBinding.h"

#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"

// Compared as text and hashed by PathHash, so a change here also changes the attribute value that
// bindings are matched by.
const char* kRectTransformSerializedPropertyPath = "m_LocalPosition.z";

namespace
{
RectTransformPropertyBinding* gBinding = nullptr;

enum : int
{
    kRectTransformClassID = 224,
    kRectTransformCustomBindingType = 28,
    kFloatValueType = 100002,
    kAwakeAfterAnimation = 16
};

uint32_t PathHash()
{
    return CRC32(kRectTransformSerializedPropertyPath, strlen(kRectTransformSerializedPropertyPath));
}

Transform* AsRectTransform(Object* target)
{
    const Tavlo::Type* rect = Tavlo::Type::FindTypeByPersistentTypeID(kRectTransformClassID);
    // The type test has to precede the cast below, which checks nothing itself. It also covers a
    // rect transform class that is not registered.
    if (target == nullptr || rect == nullptr || !target->GetType()->IsDerivedFrom(rect))
        return nullptr;
    return static_cast<Transform*>(target);
}
} // namespace

float RectTransformPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    Transform* rect = AsRectTransform(curve.targetObject);
    return rect != nullptr && rect->HasHierarchy() ? rect->GetLocalPosition().z : 0.0F;
}

void RectTransformPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Transform* rect = AsRectTransform(curve.targetObject);
    if (rect == nullptr || !rect->HasHierarchy())
        return;
    const Vector3f position = rect->GetLocalPosition();
    // An equal z skips both the write and the awake, so a curve holding its value costs only the
    // comparison.
    if (position.z == value)
        return;
    rect->SetLocalPositionWithoutNotification(Vector3f(position.x, position.y, value));
    // Comes after the write, so that the awake sees the new z.
    rect->AwakeFromLoad(kAwakeAfterAnimation);
}

bool RectTransformPropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                   GenericBinding& out) const
{
    if (isPPtrCurve || attribute != kRectTransformSerializedPropertyPath)
        return false;
    out.attribute = PathHash();
    return true;
}

int RectTransformPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve&) const
{
    // Only the hash is compared; -1 answers an attribute this binding does not know.
    return binding.attribute == PathHash() ? kFloatValueType : -1;
}

std::string RectTransformPropertyBinding::SerializedPropertyPathToCurveAttribute(Object&, const char* path) const
{
    return strcmp(path, kRectTransformSerializedPropertyPath) == 0 ? kRectTransformSerializedPropertyPath : "";
}

std::string RectTransformPropertyBinding::CurveAttributeToSerializedPath(const BoundCurve&) const
{
    return kRectTransformSerializedPropertyPath;
}

void InitializeRectTransformAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // A repeated call keeps the binding already registered. Without a module gBinding stays null,
    // so a later call can still create it.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = TAVLO_NEW(RectTransformPropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kRectTransformClassID, kRectTransformCustomBindingType, gBinding);
}

void CleanupRectTransformAnimationBindingInterface()
{
    if (gBinding != nullptr)
        TAVLO_DELETE(gBinding, kMemAnimation);
    // Cleared so that a second cleanup deletes nothing and a later initialise can create a new
    // binding.
    gBinding = nullptr;
}

RectTransformPropertyBinding* GetRectTransformAnimationBinding()
{
    return gBinding;
}
