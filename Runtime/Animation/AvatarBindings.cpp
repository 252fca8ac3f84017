// Internal calls of TavloEngine.Avatar, HumanTrait, HumanPoseHandler and AvatarBuilder: a script
// asks an avatar and the humanoid vocabulary, builds avatars from a hierarchy and reads or poses a
// humanoid hierarchy through a pose handler it owns.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationWrapperLookup.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanDescriptionScripting.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// A null managed string becomes an empty one, so in AvatarBuilder_BuildGenericAvatar a null root
// motion name means the same as no name.
std::string StringOf(MonoString* text)
{
    return text != nullptr ? MonoStringToCpp(text) : std::string();
}

// Makes a new managed array on every call, so a script that changes the array it got does not
// alter the native name table. The element size is that of a pointer because a managed string
// array holds references, and an empty list gives an array of length zero.
MonoArray* StringArray(const std::vector<std::string>& names)
{
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i), MonoStringNew(names[i]));
    return array;
}

// ---- Avatar
bool Avatar_get_isValid(MonoObject* self)
{
    return ResolvedWrappedNative<Avatar>(self).IsValid();
}
// An avatar that is not valid answers false here without IsHuman being asked.
bool Avatar_get_isHuman(MonoObject* self)
{
    if (!ResolvedWrappedNative<Avatar>(self).IsValid())
        return false;
    // Looked up again: the avatar is read after the check above only through a live wrapper.
    return ResolvedWrappedNative<Avatar>(self).IsHuman();
}
void Avatar_SetMuscleMinMax(MonoObject* self, int muscle, float minimum, float maximum)
{
    ResolvedWrappedNative<Avatar>(self).SetMuscleMinMax(muscle, minimum, maximum);
}
void Avatar_SetParameter(MonoObject* self, int parameter, float value)
{
    ResolvedWrappedNative<Avatar>(self).SetParameter(parameter, value);
}
float Avatar_GetAxisLength(MonoObject* self, int bone)
{
    return ResolvedWrappedNative<Avatar>(self).GetAxisLength(bone);
}
// In the INTERNAL_CALL functions structs travel by pointer: inputs are read through their pointers
// and the result is written through the last one, `value`. The order and types of the parameters
// must match the managed declaration, as the function is registered by bare address.
void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int bone, Quaternionf* value)
{
    *value = ResolvedWrappedNative<Avatar>(self).GetPreRotation(bone);
}
void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int bone, Quaternionf* value)
{
    *value = ResolvedWrappedNative<Avatar>(self).GetPostRotation(bone);
}
// The two rotations are inputs that are only read; `value` is the one that is written.
void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int bone, Quaternionf* parentRotation, Quaternionf* rotation,
                                     Quaternionf* value)
{
    *value = ResolvedWrappedNative<Avatar>(self).GetZYPostQ(bone, *parentRotation, *rotation);
}
void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int bone, Vector3f* muscles, Quaternionf* value)
{
    *value = ResolvedWrappedNative<Avatar>(self).GetZYRoll(bone, *muscles);
}
void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int bone, Vector3f* value)
{
    *value = ResolvedWrappedNative<Avatar>(self).GetLimitSign(bone);
}

// ---- HumanTrait
int HumanTrait_get_MuscleCount()
{
    return HumanTrait::kMuscleCount;
}
MonoArray* HumanTrait_get_MuscleName()
{
    return StringArray(HumanTrait::GetMuscleName());
}
int HumanTrait_get_BoneCount()
{
    return HumanTrait::kBoneCount;
}
MonoArray* HumanTrait_get_BoneName()
{
    return StringArray(HumanTrait::GetBoneName());
}
int HumanTrait_MuscleFromBone(int bone, int axis)
{
    return HumanTrait::MuscleFromBone(bone, axis);
}
int HumanTrait_BoneFromMuscle(int muscle)
{
    return HumanTrait::BoneFromMuscle(muscle);
}
bool HumanTrait_RequiredBone(int bone)
{
    return HumanTrait::RequiredBone(bone);
}
int HumanTrait_get_RequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}
// Here the avatar is an ordinary argument of a static call, not the object called on, yet it is
// resolved in the same way as `self` in the Avatar calls.
bool HumanTrait_HasCollider(MonoObject* avatar, int bone)
{
    return HumanTrait::HasCollider(ResolvedWrappedNative<Avatar>(avatar), bone);
}
float HumanTrait_GetMuscleDefaultMin(int muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}
float HumanTrait_GetMuscleDefaultMax(int muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}
int HumanTrait_GetParentBone(int bone)
{
    return HumanTrait::GetParent(bone);
}

// ---- HumanPoseHandler: the managed object's first field holds the native handler it owns.
HumanPoseHandler*& HandlerField(MonoObject* self)
{
    // The address just past the object header is that of the first field. Returning a reference
    // lets the constructor and Dispose write the field as well as read it. There is no null test
    // here, so `self` must be checked before the call.
    return *reinterpret_cast<HumanPoseHandler**>(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize);
}
// Gives null both for a null object and for one whose handler is already disposed, so callers need
// one test for the two cases.
HumanPoseHandler* HandlerOf(MonoObject* self)
{
    return self != nullptr ? HandlerField(self) : nullptr;
}
// The null check has to come first, because the field is then written through `self`. The avatar
// and the root are handed to the handler as pointers.
void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root)
{
    Scripting::RaiseIfNull(self);
    HandlerField(self) =
        TAVLO_NEW(HumanPoseHandler, kMemAnimation)(WrappedNative<Avatar>(avatar), WrappedNative<Transform>(root));
}
// Clearing the field after the delete makes a second Dispose do nothing and lets the pose calls
// find null instead of a freed handler.
void HumanPoseHandler_Dispose(MonoObject* self)
{
    if (HumanPoseHandler* handler = HandlerOf(self))
    {
        TAVLO_DELETE(handler, kMemAnimation);
        HandlerField(self) = nullptr;
    }
}
// The muscle values: the array must hold all of them, or the call raises and changes nothing.
float* Muscles(MonoArray* muscles)
{
    // The length is compared before the element address is taken. A longer array is accepted,
    // since the callers pass kMuscleCount as the count and not the length of the array. The
    // pointer returned leads into the managed array itself, with no copy between.
    if (scripting_array_length_safe(muscles) < HumanPoseHandler::kMuscleCount)
        Scripting::RaiseArgumentException("The muscle array must hold %d values", int(HumanPoseHandler::kMuscleCount));
    return static_cast<float*>(scripting_array_element_ptr(muscles, 0, sizeof(float)));
}
bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(MonoObject* self, Vector3f* bodyPosition,
                                                          Quaternionf* bodyRotation, MonoArray* muscles)
{
    // The handler is tested before the array, so a disposed handler returns false even when the
    // muscle array is too short. Otherwise a short array raises while the arguments are evaluated,
    // before GetHumanPose has run, and the body position and rotation keep their values.
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return false;
    return handler->GetHumanPose(*bodyPosition, *bodyRotation, Muscles(muscles), HumanPoseHandler::kMuscleCount);
}
bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(MonoObject* self, Vector3f* bodyPosition,
                                                          Quaternionf* bodyRotation, MonoArray* muscles)
{
    // The checks run in the same order as for reading a pose: a disposed handler gives false, a
    // short array raises, and the handler is called after both.
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return false;
    return handler->SetHumanPose(*bodyPosition, *bodyRotation, Muscles(muscles), HumanPoseHandler::kMuscleCount);
}

// ---- AvatarBuilder
GameObject& BuiltObject(MonoObject* go)
{
    // Turns a null game object into a managed exception, so the builders can work with a
    // reference. The raise does not return, which is why the dereference below it needs no further
    // test.
    GameObject* gameObject = WrappedNative<GameObject>(go);
    if (gameObject == nullptr)
        Scripting::RaiseNullException("go is null");
    return *gameObject;
}

// A new avatar from the hierarchy; a refusal is logged and the avatar, not valid, returned all the same.
MonoObject* BuildAvatarForScript(GameObject& gameObject, const HumanDescription& description,
                                 AvatarBuilder::Options options)
{
    // The new avatar is reset before the build and awakened after it, so AwakeFromLoad sees
    // whatever asset the build has set. Both steps also run when the build is refused, because the
    // script gets the object in that case too.
    auto* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    avatar->Reset();
    const std::string error = AvatarBuilder::BuildAvatar(*avatar, gameObject, description, options);
    if (!error.empty())
        ErrorString(error.c_str());
    avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(avatar);
}
MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* go, MonoHumanDescription* managed)
{
    // Resolved first: raising unwinds past this frame, which then must hold nothing to free.
    GameObject& gameObject = BuiltObject(go);
    // With a null managed description the default-constructed one is used as it stands, and the
    // checks in BuildAvatar decide whether it will do.
    HumanDescription description;
    if (managed != nullptr)
        HumanDescriptionFromMono(*managed, description);
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kHumanoid;
    // Restricts the build to transforms named in the description's skeleton; a skeleton without
    // entries gives an empty filter, which keeps every transform.
    options.useSkeletonNames = true;
    return BuildAvatarForScript(gameObject, description, options);
}
MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionName)
{
    // Resolved before the description exists, for the same reason as in the human build: a raise
    // must not skip the destructor of a live local.
    GameObject& gameObject = BuiltObject(go);
    HumanDescription description;
    // Twist and stretch are cleared because they belong to the human solver; for a generic avatar
    // the build reads the root motion settings of the description instead.
    description.m_ArmTwist = description.m_ForeArmTwist = description.m_UpperLegTwist = description.m_LegTwist = 0.0f;
    description.m_ArmStretch = description.m_LegStretch = 0.0f;
    description.m_RootMotionBoneName = StringOf(rootMotionName).c_str();
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kGeneric;
    return BuildAvatarForScript(gameObject, description, options);
}

// One row of a registration table: the full managed name of a method and the address of the native
// function that serves it.
struct Call
{
    const char* name;
    const void* function;
};
// CALL(Avatar, get_isValid) yields the name "TavloEngine.Avatar::get_isValid" and the address of
// Avatar_get_isValid. A native function must therefore be named class, underscore, method, or its
// row does not compile. The cast drops the signature, so the compiler cannot check it against the
// managed side.
#define CALL(klass, name)                                                                                              \
    {                                                                                                                  \
        "TavloEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)                               \
    }
const Call s_AvatarCalls[] = {
    CALL(Avatar, get_isValid),
    CALL(Avatar, get_isHuman),
    CALL(Avatar, SetMuscleMinMax),
    CALL(Avatar, SetParameter),
    CALL(Avatar, GetAxisLength),
    CALL(Avatar, INTERNAL_CALL_GetPreRotation),
    CALL(Avatar, INTERNAL_CALL_GetPostRotation),
    CALL(Avatar, INTERNAL_CALL_GetZYPostQ),
    CALL(Avatar, INTERNAL_CALL_GetZYRoll),
    CALL(Avatar, INTERNAL_CALL_GetLimitSign),
    CALL(HumanTrait, get_MuscleCount),
    CALL(HumanTrait, get_MuscleName),
    CALL(HumanTrait, get_BoneCount),
    CALL(HumanTrait, get_BoneName),
    CALL(HumanTrait, MuscleFromBone),
    CALL(HumanTrait, BoneFromMuscle),
    CALL(HumanTrait, RequiredBone),
    CALL(HumanTrait, get_RequiredBoneCount),
    CALL(HumanTrait, HasCollider),
    CALL(HumanTrait, GetMuscleDefaultMin),
    CALL(HumanTrait, GetMuscleDefaultMax),
    CALL(HumanTrait, GetParentBone),
};
const Call s_AvatarBuilderCalls[] = {
    CALL(AvatarBuilder, INTERNAL_CALL_BuildHumanAvatarMono),
    CALL(AvatarBuilder, BuildGenericAvatar),
};
const Call s_HumanPoseHandlerCalls[] = {
    CALL(HumanPoseHandler, Dispose),
    CALL(HumanPoseHandler, Internal_HumanPoseHandler),
    CALL(HumanPoseHandler, INTERNAL_CALL_Internal_GetHumanPose),
    CALL(HumanPoseHandler, INTERNAL_CALL_Internal_SetHumanPose),
};
#undef CALL

// The array length is deduced from the argument, so a row added to a table is registered without a
// count to keep in step.
template<size_t N>
void Register(const Call (&calls)[N])
{
    for (const Call& call : calls)
        scripting_add_internal_call(call.name, call.function);
}
} // namespace

// Each table has its own export function, so the three groups can be registered independently of
// one another.
void ExportAvatarBuilderBindings()
{
    Register(s_AvatarBuilderCalls);
}
void ExportAvatarBindings()
{
    Register(s_AvatarCalls);
}
void ExportHumanPoseHandlerBindings()
{
    Register(s_HumanPoseHandlerCalls);
}
