/*
 * Changes to a record's name, kind or default invalidate the controller it points to, and a
 * default is handed out only for the kind it belongs to. The typed accessors share two templates
 * that check the kind and log a mismatch; the setting one returns whether it stored anything, and
 * only then does the caller notify. The last function copies a clip information into its managed
 * layout.
 */
#include "Runtime/Animation/AnimatorControllerParameter.h"

#include <cstring>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// A trigger keeps its default in m_DefaultBool too, so both kinds pass the bool accessors.
bool IsBoolKind(int32_t type)
{
    return type == AnimatorControllerParameterTypeBool || type == AnimatorControllerParameterTypeTrigger;
}
} // namespace

void AnimatorControllerParameter::NotifyController() const
{
    if (AnimatorController* controller = m_Controller)
        controller->OnInvalidateAnimatorController();
}

void AnimatorControllerParameter::SetName(const char* name)
{
    // The text is compared, so name must not be null. Passing back GetName() ends here, before the
    // string would be assigned from its own buffer.
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name = name;
    NotifyController();
}

void AnimatorControllerParameter::SetType(int32_t type)
{
    if (type == m_Type)
        return;
    // The stored defaults stay: a float of 2.5 switched to int reads m_DefaultInt, and 2.5 is back
    // once the type is float again.
    m_Type = type;
    NotifyController();
}

namespace
{
const char kNotFloat[] = "DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
const char kNotInt[] = "DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
const char kNotBool[] = "DefaultBool for a Parameter that is not of type "
                        "AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";

// A typed default: refused (logged) for another kind; on a get, the kind's zero.
template<class T>
T GetTyped(const T& member, bool kindMatches, const char* what)
{
    if (kindMatches)
        return member;
    std::string message = "Can't get ";
    message += what;
    ErrorString(message.c_str());
    return T();
}

// True when value was stored (it differed: a NaN always does).
template<class T>
bool SetTyped(T& member, T value, bool kindMatches, const char* what)
{
    if (!kindMatches)
    {
        std::string message("Can't set ");
        message += what;
        ErrorString(message.c_str());
        return false;
    }
    // 0.0f and -0.0f compare equal, so writing one over the other stores nothing and notifies
    // nobody.
    if (value == member)
        return false;
    member = value;
    return true;
}
} // namespace

float AnimatorControllerParameter::GetDefaultFloat() const
{
    return GetTyped(m_DefaultFloat, m_Type == AnimatorControllerParameterTypeFloat, kNotFloat);
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (SetTyped(m_DefaultFloat, value, m_Type == AnimatorControllerParameterTypeFloat, kNotFloat))
        NotifyController();
}

int32_t AnimatorControllerParameter::GetDefaultInt() const
{
    return GetTyped(m_DefaultInt, m_Type == AnimatorControllerParameterTypeInt, kNotInt);
}

void AnimatorControllerParameter::SetDefaultInt(int32_t value)
{
    if (SetTyped(m_DefaultInt, value, m_Type == AnimatorControllerParameterTypeInt, kNotInt))
        NotifyController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    return GetTyped(m_DefaultBool, IsBoolKind(m_Type), kNotBool);
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (SetTyped(m_DefaultBool, value, IsBoolKind(m_Type), kNotBool))
        NotifyController();
}

void AnimatorClipInfoToMono(const AnimatorClipInfo& info, MonoAnimatorClipInfo& mono)
{
    mono.m_Weight = info.m_Weight;
    // An identifier of 0 skips the lookup. One that no longer resolves becomes 0 but keeps its
    // weight, so a lost clip at 0.3 arrives as (0, 0.3).
    mono.m_ClipInstanceID = info.m_ClipInstanceID != 0 && PPtr<AnimationClip>(info.m_ClipInstanceID).GetPtr() == nullptr
                                ? 0
                                : info.m_ClipInstanceID;
}
