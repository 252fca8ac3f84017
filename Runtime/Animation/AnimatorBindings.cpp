// Internal calls of TavloEngine.Animator: the component's settings, its root motion and avatar
// transform, its controller, its manual
// step, name hashes, controller parameters by name or hash, its layers' names, weights and whether
// they are in a transition, their state, clip and transition information, the controller's state
// machine behaviours, jumps and fades to states, and a human avatar's body, IK goals, hints and
// look-at, target matching, the recorder and the clips' statistics. A failed parameter call
// raises nothing and answers the cleared value.
#include "Runtime/Animation/AnimatorBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The native Animator; a null or destroyed wrapper raises NullReferenceException (empty message).
Animator& Self(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<Animator*>(native);
}

} // namespace

int ScriptingNameHash(MonoString* name)
{
    if (name == nullptr)
        return 0;
    const std::string text = MonoStringToCpp(name);
    return Animator::ScriptingStringToCRC32(text.c_str(), text.size());
}

namespace
{
void WriteClipInfos(const std::vector<AnimatorClipInfo>& infos, MonoArray* items)
{
    for (size_t i = 0; i < infos.size(); ++i)
    {
        MonoAnimatorClipInfo mono;
        AnimatorClipInfoToMono(infos[i], mono);
        memcpy(scripting_array_element_ptr(items, int(i), int(sizeof mono)), &mono, sizeof mono);
    }
}
} // namespace

MonoArray* ClipInfoArray(const std::vector<AnimatorClipInfo>& infos)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorClipInfo;
    MonoArray* array =
        klass != nullptr ? scripting_array_new(klass, int(sizeof(MonoAnimatorClipInfo)), infos.size()) : nullptr;
    if (array != nullptr)
        WriteClipInfos(infos, array);
    return array;
}

void FillClipInfoList(const std::vector<AnimatorClipInfo>& infos, MonoObject* list)
{
    const int count = int(infos.size());
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(MonoAnimatorClipInfo)), count);
    if (items == nullptr)
        Scripting::RaiseNullExceptionObject(nullptr);
    WriteClipInfos(infos, items);
    Scripting::FinishListFill(list, count, false);
}

void AnimatorControllerParameterToMono(const AnimatorControllerParameter& parameter,
                                       MonoAnimatorControllerParameter& mono)
{
    mono.m_Name = scripting_string_new(parameter.m_Name.c_str(), int(parameter.m_Name.size()));
    mono.m_Type = parameter.m_Type;
    mono.m_DefaultFloat = parameter.m_DefaultFloat;
    mono.m_DefaultInt = parameter.m_DefaultInt;
    mono.m_DefaultBool = parameter.m_DefaultBool;
}

void AnimatorControllerParameterToCpp(const MonoAnimatorControllerParameter& mono,
                                      AnimatorControllerParameter& parameter)
{
    parameter.m_Name = mono.m_Name != nullptr ? scripting_cpp_string_for(mono.m_Name).c_str() : "";
    parameter.m_Type = mono.m_Type;
    parameter.m_DefaultFloat = mono.m_DefaultFloat;
    parameter.m_DefaultInt = mono.m_DefaultInt;
    parameter.m_DefaultBool = mono.m_DefaultBool;
}

MonoArray* ParameterArray(const std::vector<AnimatorControllerParameter>& parameters)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    MonoArray* array =
        klass != nullptr ? scripting_array_new(klass, int(sizeof(MonoObject*)), parameters.size()) : nullptr;
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& parameter = parameters[i];
        MonoObject* record = scripting_object_new(klass);
        if (record == nullptr)
            continue;
        MonoAnimatorControllerParameter mono;
        AnimatorControllerParameterToMono(parameter, mono);
        SetManagedReferenceField(record, klass, "m_Name", reinterpret_cast<MonoObject*>(mono.m_Name));
        SetManagedValueField(record, klass, "m_Type", mono.m_Type);
        SetManagedValueField(record, klass, "m_DefaultFloat", mono.m_DefaultFloat);
        SetManagedValueField(record, klass, "m_DefaultInt", mono.m_DefaultInt);
        SetManagedValueField(record, klass, "m_DefaultBool", mono.m_DefaultBool);
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), record);
    }
    return array;
}

namespace
{

// After a failed call by name: the binding resolves the Animator again and validates.
void ValidateString(MonoObject* self, int result, MonoString* name)
{
    if (result != Animator::kParameterIsValid)
        Self(self).ValidateParameterString(result, MonoStringToCpp(name).c_str());
}

void ValidateID(MonoObject* self, int result, int id)
{
    if (result != Animator::kParameterIsValid)
        Self(self).ValidateParameterID(result, id);
}

bool Animator_get_isInitialized(MonoObject* self)
{
    return Self(self).IsInitialized();
}
float Animator_get_speed(MonoObject* self)
{
    return Self(self).GetSpeed();
}
void Animator_set_speed(MonoObject* self, float speed)
{
    Self(self).SetSpeed(speed);
}
int Animator_get_updateMode(MonoObject* self)
{
    return Self(self).GetUpdateMode();
}
void Animator_set_updateMode(MonoObject* self, int mode)
{
    Self(self).SetUpdateMode(mode);
}
int Animator_get_cullingMode(MonoObject* self)
{
    return Self(self).GetCullingMode();
}
void Animator_set_cullingMode(MonoObject* self, int mode)
{
    Self(self).SetCullingMode(mode);
}
bool Animator_get_applyRootMotion(MonoObject* self)
{
    return Self(self).GetApplyRootMotion();
}
void Animator_set_applyRootMotion(MonoObject* self, bool value)
{
    Self(self).SetApplyRootMotion(value);
}
bool Animator_get_hasTransformHierarchy(MonoObject* self)
{
    return Self(self).GetHasTransformHierarchy();
}

// Root motion and the avatar transform.
bool Animator_get_isHuman(MonoObject* self)
{
    return Self(self).IsHuman();
}
bool Animator_get_hasRootMotion(MonoObject* self)
{
    return Self(self).HasRootMotion();
}
float Animator_get_humanScale(MonoObject* self)
{
    return Self(self).GetHumanScale();
}
void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetDeltaPosition();
}
void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetDeltaRotation();
}
void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetVelocity();
}
void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetAngularVelocity();
}
void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetAvatarPosition();
}
void Animator_INTERNAL_set_rootPosition(MonoObject* self, Vector3f* value)
{
    Self(self).SetAvatarPosition(*value);
}
void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetAvatarRotation();
}
void Animator_INTERNAL_set_rootRotation(MonoObject* self, Quaternionf* value)
{
    Self(self).SetAvatarRotation(*value);
}
bool Animator_get_linearVelocityBlending(MonoObject* self)
{
    return Self(self).GetLinearVelocityBlending();
}
void Animator_set_linearVelocityBlending(MonoObject* self, bool value)
{
    Self(self).SetLinearVelocityBlending(value);
}
bool Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return Self(self).GetAllowConstantClipSamplingOptimization();
}
void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, bool value)
{
    Self(self).SetAllowConstantClipSamplingOptimization(value);
}
float Animator_get_gravityWeight(MonoObject* self)
{
    return Self(self).GetGravityWeight();
}
void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetPivotPosition();
}
void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetTargetPosition();
}
void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetTargetRotation();
}
void Animator_ApplyBuiltinRootMotion(MonoObject* self)
{
    Self(self).ApplyBuiltinRootMotion();
}
bool Animator_get_isOptimizable(MonoObject* self)
{
    return Self(self).IsOptimizable();
}
bool Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self)
{
    return Self(self).IsRootTranslationOrRotationControllerByCurves();
}
MonoObject* Animator_get_avatarRoot(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetAvatarRoot());
}
MonoObject* Animator_GetBoneTransform(MonoObject* self, int humanBone)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetBoneTransform(humanBone));
}
bool Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    Animator& animator = Self(self);
    Object* native = transform != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(transform) : nullptr;
    return animator.IsBoneTransform(native != nullptr && native->Is<Transform>() ? static_cast<Transform*>(native)
                                                                                 : nullptr);
}
bool Animator_get_layersAffectMassCenter(MonoObject* self)
{
    return Self(self).GetLayersAffectMassCenter();
}
void Animator_set_layersAffectMassCenter(MonoObject* self, bool value)
{
    Self(self).SetLayersAffectMassCenter(value);
}
float Animator_get_feetPivotActive(MonoObject* self)
{
    return Self(self).GetFeetPivotActive();
}
void Animator_set_feetPivotActive(MonoObject* self, float value)
{
    Self(self).SetFeetPivotActive(value);
}
bool Animator_get_stabilizeFeet(MonoObject* self)
{
    return Self(self).GetStabilizeFeet();
}
void Animator_set_stabilizeFeet(MonoObject* self, bool value)
{
    Self(self).SetStabilizeFeet(value);
}
bool Animator_get_logWarnings(MonoObject* self)
{
    return Self(self).GetLogWarnings();
}
void Animator_set_logWarnings(MonoObject* self, bool value)
{
    Self(self).SetLogWarnings(value);
}
float Animator_get_leftFeetBottomHeight(MonoObject* self)
{
    return Self(self).GetLeftFeetBottomHeight();
}
float Animator_get_rightFeetBottomHeight(MonoObject* self)
{
    return Self(self).GetRightFeetBottomHeight();
}
bool Animator_CheckIfInIKPassInternal(MonoObject* self)
{
    return Self(self).IsInIKPass();
}
MonoObject* Animator_get_avatar(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetAvatar());
}
// A null or destroyed avatar, or another kind of object, takes the avatar away.
void Animator_set_avatar(MonoObject* self, MonoObject* avatar)
{
    Object* native = avatar != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(avatar) : nullptr;
    Self(self).SetAvatar(dynamic_cast<Avatar*>(native));
}
float Animator_get_pivotWeight(MonoObject* self)
{
    return Self(self).GetPivotWeight();
}
// True for a parameter a curve drives; a failed lookup is validated as the parameter calls' are.
bool Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    const int result = Self(self).ParameterControlledByCurve(ScriptingNameHash(name));
    if (result != Animator::kParameterIsControlledByCurve)
        ValidateString(self, result, name);
    return result == Animator::kParameterIsControlledByCurve;
}
bool Animator_IsParameterControlledByCurveID(MonoObject* self, int id)
{
    const int result = Self(self).ParameterControlledByCurve(id);
    if (result != Animator::kParameterIsControlledByCurve)
        ValidateID(self, result, id);
    return result == Animator::kParameterIsControlledByCurve;
}
// Never raises, whatever the Animator and the transform.
bool Animator_IsControlled(MonoObject*, MonoObject*)
{
    return false;
}
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetRuntimeAnimatorController());
}
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    Object* native = controller != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(controller) : nullptr;
    Self(self).SetRuntimeAnimatorController(dynamic_cast<RuntimeAnimatorController*>(native));
}
void Animator_Rebind(MonoObject* self)
{
    Self(self).Rebind(true);
}
void Animator_Update(MonoObject* self, float deltaTime)
{
    Self(self).UpdateWithDelta(deltaTime);
}
int Animator_StringToHash(MonoString* name)
{
    return ScriptingNameHash(name);
}

float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    float value = 0.0f;
    ValidateString(self, Self(self).GetFloat(ScriptingNameHash(name), value), name);
    return value;
}
float Animator_GetFloatID(MonoObject* self, int id)
{
    float value = 0.0f;
    ValidateID(self, Self(self).GetFloat(id, value), id);
    return value;
}
void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    ValidateString(self, Self(self).SetFloat(ScriptingNameHash(name), value), name);
}
void Animator_SetFloatID(MonoObject* self, int id, float value)
{
    ValidateID(self, Self(self).SetFloat(id, value), id);
}
int Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    int value = 0;
    ValidateString(self, Self(self).GetInteger(ScriptingNameHash(name), value), name);
    return value;
}
int Animator_GetIntegerID(MonoObject* self, int id)
{
    int value = 0;
    ValidateID(self, Self(self).GetInteger(id, value), id);
    return value;
}
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int value)
{
    ValidateString(self, Self(self).SetInteger(ScriptingNameHash(name), value), name);
}
void Animator_SetIntegerID(MonoObject* self, int id, int value)
{
    ValidateID(self, Self(self).SetInteger(id, value), id);
}
bool Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    bool value = false;
    ValidateString(self, Self(self).GetBool(ScriptingNameHash(name), value), name);
    return value;
}
bool Animator_GetBoolID(MonoObject* self, int id)
{
    bool value = false;
    ValidateID(self, Self(self).GetBool(id, value), id);
    return value;
}
void Animator_SetBoolString(MonoObject* self, MonoString* name, bool value)
{
    ValidateString(self, Self(self).SetBool(ScriptingNameHash(name), value), name);
}
void Animator_SetBoolID(MonoObject* self, int id, bool value)
{
    ValidateID(self, Self(self).SetBool(id, value), id);
}
void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    ValidateString(self, Self(self).SetFloatDamp(ScriptingNameHash(name), value, dampTime, deltaTime), name);
}
void Animator_SetFloatIDDamp(MonoObject* self, int id, float value, float dampTime, float deltaTime)
{
    ValidateID(self, Self(self).SetFloatDamp(id, value, dampTime, deltaTime), id);
}
void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    ValidateString(self, Self(self).SetTrigger(ScriptingNameHash(name)), name);
}
void Animator_SetTriggerID(MonoObject* self, int id)
{
    ValidateID(self, Self(self).SetTrigger(id), id);
}
void Animator_ResetTriggerString(MonoObject* self, MonoString* name)
{
    ValidateString(self, Self(self).ResetTrigger(ScriptingNameHash(name)), name);
}
void Animator_ResetTriggerID(MonoObject* self, int id)
{
    ValidateID(self, Self(self).ResetTrigger(id), id);
}

int Animator_get_layerCount(MonoObject* self)
{
    return Self(self).GetLayerCount();
}
float Animator_GetLayerWeight(MonoObject* self, int layer)
{
    return Self(self).GetLayerWeight(layer);
}
void Animator_SetLayerWeight(MonoObject* self, int layer, float weight)
{
    Self(self).SetLayerWeight(layer, weight);
}
bool Animator_IsInTransition(MonoObject* self, int layer)
{
    return Self(self).IsInTransition(layer);
}

// The records come zero-filled; a state or transition that is not there leaves them so.
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int layer)
{
    AnimatorStateInfo info;
    Self(self).GetAnimatorStateInfo(layer, 0, info);
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int layer)
{
    AnimatorStateInfo info;
    Self(self).GetAnimatorStateInfo(layer, 1, info);
    return info;
}
AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(MonoObject* self, int layer)
{
    AnimatorTransitionInfo info;
    Self(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}
void Animator_CrossFadeInFixedTime(MonoObject* self, int hash, float duration, int layer, float fixedTime)
{
    Self(self).GotoStateInFixedTime(layer, hash, fixedTime, duration, 0.0f);
}
void Animator_CrossFade(MonoObject* self, int hash, float duration, int layer, float normalizedTime)
{
    Self(self).GotoState(layer, hash, normalizedTime, duration, 0.0f);
}
void Animator_PlayInFixedTime(MonoObject* self, int hash, int layer, float fixedTime)
{
    Self(self).GotoStateInFixedTime(layer, hash, fixedTime, 0.0f, 0.0f);
}
void Animator_Play(MonoObject* self, int hash, int layer, float normalizedTime)
{
    Self(self).GotoState(layer, hash, normalizedTime, 0.0f, 0.0f);
}

bool Animator_get_fireEvents(MonoObject* self)
{
    return Self(self).GetFireEvents();
}
void Animator_set_fireEvents(MonoObject* self, bool value)
{
    Self(self).SetFireEvents(value);
}

// Layers, states and clips: defaults without a controller node.
MonoString* Animator_GetLayerName(MonoObject* self, int layer)
{
    const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable();
    return scripting_string_new(node != nullptr ? node->GetLayerName(layer).c_str() : "");
}
int Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable();
    return node != nullptr ? node->GetLayerIndex(name != nullptr ? MonoStringToCpp(name) : std::string()) : -1;
}
bool Animator_HasState(MonoObject* self, int layer, int stateID)
{
    const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable();
    return node != nullptr && node->HasState(layer, stateID);
}
MonoString* Animator_ResolveHash(MonoObject* self, int id)
{
    return scripting_string_new(Self(self).ResolveHash(id).c_str());
}

std::vector<AnimatorClipInfo> ClipInfos(MonoObject* self, int layer, bool current)
{
    std::vector<AnimatorClipInfo> infos;
    if (const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable())
        node->GetAnimatorClipInfo(layer, current, infos);
    return infos;
}
int ClipInfoCount(MonoObject* self, int layer, bool current)
{
    const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable();
    return node != nullptr ? node->GetAnimatorClipInfoCount(layer, current) : 0;
}
int Animator_GetCurrentAnimatorClipInfoCount(MonoObject* self, int layer)
{
    return ClipInfoCount(self, layer, true);
}
int Animator_GetNextAnimatorClipInfoCount(MonoObject* self, int layer)
{
    return ClipInfoCount(self, layer, false);
}
MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int layer)
{
    return ClipInfoArray(ClipInfos(self, layer, true));
}
MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int layer)
{
    return ClipInfoArray(ClipInfos(self, layer, false));
}
void Animator_GetAnimatorClipInfoInternal(MonoObject* self, int layer, bool current, MonoObject* list)
{
    if (list == nullptr)
        Scripting::RaiseNullExceptionObject(nullptr);
    FillClipInfoList(ClipInfos(self, layer, current), list);
}

// The controller's state machine behaviours of a class, the Animator's own clones among them.
MonoClass* BehaviourClass(MonoObject* type)
{
    Scripting::RaiseIfNull(type);
    return scripting_class_from_systemtypeinstance(type);
}
MonoObject* Animator_GetBehaviour(MonoObject* self, MonoObject* type)
{
    MonoClass* klass = BehaviourClass(type);
    const AnimatorControllerPlayable* node = Self(self).GetControllerPlayable();
    return Scripting::ScriptingWrapperFor(node != nullptr ? node->GetBehaviour(klass) : nullptr);
}
MonoArray* Animator_GetBehaviours(MonoObject* self, MonoObject* type)
{
    MonoClass* klass = BehaviourClass(type);
    const AnimatorControllerPlayable* node = Self(self).GetControllerPlayable();
    const std::vector<int> ids = node != nullptr ? node->GetBehaviours(klass) : std::vector<int>();
    std::vector<MonoObject*> wrappers;
    for (int id : ids)
    {
        MonoObject* wrapper = Scripting::GetScriptingWrapperForInstanceID(id);
        Scripting::RaiseIfNull(wrapper);
        wrappers.push_back(wrapper);
    }
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), wrappers.size());
    for (size_t i = 0; array != nullptr && i < wrappers.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), wrappers[i]);
    return array;
}

std::vector<AnimatorControllerParameter> Parameters(MonoObject* self)
{
    const AnimatorControllerPlayable* node = Self(self).GetFirstControllerPlayable();
    return node != nullptr ? node->GetParameters() : std::vector<AnimatorControllerParameter>();
}
MonoArray* Animator_get_parameters(MonoObject* self)
{
    return ParameterArray(Parameters(self));
}
int Animator_get_parameterCount(MonoObject* self)
{
    return int(Parameters(self).size());
}

// A human avatar's body, goals, hints and look-at; indices pass through to the Animator.
void Animator_INTERNAL_CALL_GetBodyPositionInternal(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetBodyPosition();
}
void Animator_INTERNAL_CALL_SetBodyPositionInternal(MonoObject* self, const Vector3f* value)
{
    Self(self).SetBodyPosition(*value);
}
void Animator_INTERNAL_CALL_GetBodyRotationInternal(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetBodyRotation();
}
void Animator_INTERNAL_CALL_SetBodyRotationInternal(MonoObject* self, const Quaternionf* value)
{
    Self(self).SetBodyRotation(*value);
}
void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int goal, Vector3f* value)
{
    *value = Self(self).GetGoalPosition(goal);
}
void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int goal, const Vector3f* value)
{
    Self(self).SetGoalPosition(goal, *value);
}
void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int goal, Quaternionf* value)
{
    *value = Self(self).GetGoalRotation(goal);
}
void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int goal, const Quaternionf* value)
{
    Self(self).SetGoalRotation(goal, *value);
}
float Animator_GetIKPositionWeightInternal(MonoObject* self, int goal)
{
    return Self(self).GetGoalWeightPosition(goal);
}
void Animator_SetIKPositionWeightInternal(MonoObject* self, int goal, float weight)
{
    Self(self).SetGoalWeightPosition(goal, weight);
}
float Animator_GetIKRotationWeightInternal(MonoObject* self, int goal)
{
    return Self(self).GetGoalWeightRotation(goal);
}
void Animator_SetIKRotationWeightInternal(MonoObject* self, int goal, float weight)
{
    Self(self).SetGoalWeightRotation(goal, weight);
}
void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int hint, Vector3f* value)
{
    *value = Self(self).GetHintPosition(hint);
}
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int hint, const Vector3f* value)
{
    Self(self).SetHintPosition(hint, *value);
}
float Animator_GetHintWeightPositionInternal(MonoObject* self, int hint)
{
    return Self(self).GetHintWeightPosition(hint);
}
void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int hint, float weight)
{
    Self(self).SetHintWeightPosition(hint, weight);
}
void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, const Vector3f* value)
{
    const Vector3f position = *value;
    Self(self).SetLookAtPosition(position);
}
// Body, head and eyes scaled by the overall weight, the clamp not; the Animator is looked up
// again before each setter.
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float body, float head, float eyes, float clamp)
{
    Self(self).SetLookAtBodyWeight(body * weight);
    Self(self).SetLookAtHeadWeight(head * weight);
    Self(self).SetLookAtEyesWeight(eyes * weight);
    Self(self).SetLookAtClampWeight(clamp);
}
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int humanBone, const Quaternionf* value)
{
    Self(self).SetBoneLocalRotation(humanBone, *value);
}

struct MatchTargetWeightMask
{
    Vector3f m_PositionXYZWeight;
    float m_RotationWeight;
};
void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation,
                                        int target, const MatchTargetWeightMask* mask, float start, float end)
{
    Self(self).MatchTarget(*position, *rotation, target, mask->m_PositionXYZWeight, mask->m_RotationWeight, start, end);
}
void Animator_InterruptMatchTarget(MonoObject* self, bool complete)
{
    Self(self).InterruptMatchTarget(complete);
}
bool Animator_get_isMatchingTarget(MonoObject* self)
{
    return Self(self).IsMatchingTarget();
}
void Animator_SetTarget(MonoObject* self, int target, float normalizedTime)
{
    Self(self).SetTarget(target, normalizedTime);
}
void Animator_StartPlayback(MonoObject* self)
{
    Self(self).StartPlayback();
}
void Animator_StopPlayback(MonoObject* self)
{
    Self(self).StopPlayback();
}
float Animator_get_playbackTime(MonoObject* self)
{
    return Self(self).GetPlaybackTime();
}
void Animator_set_playbackTime(MonoObject* self, float time)
{
    Self(self).SetPlaybackTime(time);
}
void Animator_StartRecording(MonoObject* self, int frameCount)
{
    Self(self).StartRecording(frameCount);
}
void Animator_StopRecording(MonoObject* self)
{
    Self(self).StopRecording();
}
float Animator_get_recorderStartTime(MonoObject* self)
{
    return Self(self).GetRecorderStartTime();
}
// The recording's bounds are only read.
void Animator_set_recorderStartTime(MonoObject*, float)
{
}
float Animator_get_recorderStopTime(MonoObject* self)
{
    return Self(self).GetRecorderStopTime();
}
void Animator_set_recorderStopTime(MonoObject*, float)
{
}
int Animator_get_recorderMode(MonoObject* self)
{
    return Self(self).GetRecorderMode();
}
MonoString* Animator_GetStats(MonoObject* self)
{
    return scripting_string_new(Self(self).GetStats().c_str());
}

// AnimatorClipInfo's clip: never raises; null for a clip that is gone.
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int id)
{
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

#define ANIMATOR_CALL(name)                                                                                            \
    {                                                                                                                  \
        "TavloEngine.Animator::" #name, reinterpret_cast<const void*>(&Animator_##name)                                \
    }
const struct
{
    const char* name;
    const void* function;
} s_AnimatorCalls[] = {
    ANIMATOR_CALL(get_isInitialized),
    ANIMATOR_CALL(get_speed),
    ANIMATOR_CALL(set_speed),
    ANIMATOR_CALL(get_updateMode),
    ANIMATOR_CALL(set_updateMode),
    ANIMATOR_CALL(get_cullingMode),
    ANIMATOR_CALL(set_cullingMode),
    ANIMATOR_CALL(get_applyRootMotion),
    ANIMATOR_CALL(set_applyRootMotion),
    ANIMATOR_CALL(get_hasTransformHierarchy),
    ANIMATOR_CALL(get_isHuman),
    ANIMATOR_CALL(get_hasRootMotion),
    ANIMATOR_CALL(get_humanScale),
    ANIMATOR_CALL(INTERNAL_get_deltaPosition),
    ANIMATOR_CALL(INTERNAL_get_deltaRotation),
    ANIMATOR_CALL(INTERNAL_get_velocity),
    ANIMATOR_CALL(INTERNAL_get_angularVelocity),
    ANIMATOR_CALL(INTERNAL_get_rootPosition),
    ANIMATOR_CALL(INTERNAL_set_rootPosition),
    ANIMATOR_CALL(INTERNAL_get_rootRotation),
    ANIMATOR_CALL(INTERNAL_set_rootRotation),
    ANIMATOR_CALL(get_linearVelocityBlending),
    ANIMATOR_CALL(set_linearVelocityBlending),
    ANIMATOR_CALL(get_allowConstantClipSamplingOptimization),
    ANIMATOR_CALL(set_allowConstantClipSamplingOptimization),
    ANIMATOR_CALL(get_gravityWeight),
    ANIMATOR_CALL(INTERNAL_get_pivotPosition),
    ANIMATOR_CALL(INTERNAL_get_targetPosition),
    ANIMATOR_CALL(INTERNAL_get_targetRotation),
    ANIMATOR_CALL(ApplyBuiltinRootMotion),
    ANIMATOR_CALL(get_isOptimizable),
    ANIMATOR_CALL(get_isRootPositionOrRotationControlledByCurves),
    ANIMATOR_CALL(get_avatarRoot),
    ANIMATOR_CALL(GetBoneTransform),
    ANIMATOR_CALL(IsBoneTransform),
    ANIMATOR_CALL(get_layersAffectMassCenter),
    ANIMATOR_CALL(set_layersAffectMassCenter),
    ANIMATOR_CALL(get_feetPivotActive),
    ANIMATOR_CALL(set_feetPivotActive),
    ANIMATOR_CALL(get_stabilizeFeet),
    ANIMATOR_CALL(set_stabilizeFeet),
    ANIMATOR_CALL(get_logWarnings),
    ANIMATOR_CALL(set_logWarnings),
    ANIMATOR_CALL(get_leftFeetBottomHeight),
    ANIMATOR_CALL(get_rightFeetBottomHeight),
    ANIMATOR_CALL(CheckIfInIKPassInternal),
    ANIMATOR_CALL(IsControlled),
    ANIMATOR_CALL(get_pivotWeight),
    ANIMATOR_CALL(get_avatar),
    ANIMATOR_CALL(set_avatar),
    ANIMATOR_CALL(IsParameterControlledByCurveString),
    ANIMATOR_CALL(IsParameterControlledByCurveID),
    ANIMATOR_CALL(get_runtimeAnimatorController),
    ANIMATOR_CALL(set_runtimeAnimatorController),
    ANIMATOR_CALL(Rebind),
    ANIMATOR_CALL(Update),
    ANIMATOR_CALL(StringToHash),
    ANIMATOR_CALL(GetFloatString),
    ANIMATOR_CALL(GetFloatID),
    ANIMATOR_CALL(SetFloatString),
    ANIMATOR_CALL(SetFloatID),
    ANIMATOR_CALL(SetFloatStringDamp),
    ANIMATOR_CALL(SetFloatIDDamp),
    ANIMATOR_CALL(GetIntegerString),
    ANIMATOR_CALL(GetIntegerID),
    ANIMATOR_CALL(SetIntegerString),
    ANIMATOR_CALL(SetIntegerID),
    ANIMATOR_CALL(GetBoolString),
    ANIMATOR_CALL(GetBoolID),
    ANIMATOR_CALL(SetBoolString),
    ANIMATOR_CALL(SetBoolID),
    ANIMATOR_CALL(SetTriggerString),
    ANIMATOR_CALL(SetTriggerID),
    ANIMATOR_CALL(ResetTriggerString),
    ANIMATOR_CALL(ResetTriggerID),
    ANIMATOR_CALL(get_layerCount),
    ANIMATOR_CALL(GetLayerWeight),
    ANIMATOR_CALL(SetLayerWeight),
    ANIMATOR_CALL(IsInTransition),
    ANIMATOR_CALL(GetCurrentAnimatorStateInfo),
    ANIMATOR_CALL(GetNextAnimatorStateInfo),
    ANIMATOR_CALL(GetAnimatorTransitionInfo),
    ANIMATOR_CALL(CrossFadeInFixedTime),
    ANIMATOR_CALL(CrossFade),
    ANIMATOR_CALL(PlayInFixedTime),
    ANIMATOR_CALL(Play),
    ANIMATOR_CALL(get_fireEvents),
    ANIMATOR_CALL(set_fireEvents),
    ANIMATOR_CALL(GetLayerName),
    ANIMATOR_CALL(GetLayerIndex),
    ANIMATOR_CALL(HasState),
    ANIMATOR_CALL(ResolveHash),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfoCount),
    ANIMATOR_CALL(GetNextAnimatorClipInfoCount),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfo),
    ANIMATOR_CALL(GetNextAnimatorClipInfo),
    ANIMATOR_CALL(GetAnimatorClipInfoInternal),
    ANIMATOR_CALL(GetBehaviour),
    ANIMATOR_CALL(GetBehaviours),
    ANIMATOR_CALL(get_parameters),
    ANIMATOR_CALL(get_parameterCount),
    ANIMATOR_CALL(INTERNAL_CALL_GetBodyPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetBodyPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetBodyRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetBodyRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKRotationInternal),
    ANIMATOR_CALL(GetIKPositionWeightInternal),
    ANIMATOR_CALL(SetIKPositionWeightInternal),
    ANIMATOR_CALL(GetIKRotationWeightInternal),
    ANIMATOR_CALL(SetIKRotationWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKHintPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKHintPositionInternal),
    ANIMATOR_CALL(GetHintWeightPositionInternal),
    ANIMATOR_CALL(SetIKHintPositionWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetLookAtPositionInternal),
    ANIMATOR_CALL(SetLookAtWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetBoneLocalRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_MatchTarget),
    ANIMATOR_CALL(InterruptMatchTarget),
    ANIMATOR_CALL(get_isMatchingTarget),
    ANIMATOR_CALL(SetTarget),
    ANIMATOR_CALL(StartPlayback),
    ANIMATOR_CALL(StopPlayback),
    ANIMATOR_CALL(get_playbackTime),
    ANIMATOR_CALL(set_playbackTime),
    ANIMATOR_CALL(StartRecording),
    ANIMATOR_CALL(StopRecording),
    ANIMATOR_CALL(get_recorderStartTime),
    ANIMATOR_CALL(set_recorderStartTime),
    ANIMATOR_CALL(get_recorderStopTime),
    ANIMATOR_CALL(set_recorderStopTime),
    ANIMATOR_CALL(get_recorderMode),
    ANIMATOR_CALL(GetStats),
    {"TavloEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",
     reinterpret_cast<const void*>(&AnimatorClipInfo_ClipInstanceToScriptingObject)},
};
#undef ANIMATOR_CALL
} // namespace

void ExportAnimatorBindings()
{
    for (const auto& call : s_AnimatorCalls)
        scripting_add_internal_call(call.name, call.function);
}

void ExportAnimatorControllerParameterBindings()
{
}
