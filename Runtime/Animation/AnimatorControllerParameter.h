#pragma once
// A controller parameter as scripts see it: its name, its kind (the value types of the controller's
// value layout: float 1, int 3, bool 4, trigger 9) and its default. The controller's queries build
// one per parameter; a stored one round-trips with the transfer back-ends. The setters that change
// a value tell the owning controller, whose users then rebuild from it; the typed defaults refuse
// (logged, no object) a record of another kind. Main thread.
#include <cstdint>
#include <string>

#include "Runtime/Animation/Playables/AnimatorStateInfo.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/PPtr.h"

class AnimatorController;

enum AnimatorControllerParameterType : int32_t
{
    AnimatorControllerParameterTypeFloat = 1,
    AnimatorControllerParameterTypeInt = 3,
    AnimatorControllerParameterTypeBool = 4,
    AnimatorControllerParameterTypeTrigger = 9
};

struct AnimatorControllerParameter
{
    core::string m_Name;
    int32_t m_Type = AnimatorControllerParameterTypeFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    // The controller the parameter belongs to; only the setters use it.
    PPtr<AnimatorController> m_Controller;

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name);
    int32_t GetType() const { return m_Type; }
    void SetType(int32_t type);
    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);
    // Loaded when it is not in memory; null for none or one that cannot be had.
    AnimatorController* GetController() const { return m_Controller; }
    // Tells nobody.
    void SetController(AnimatorController* controller) { m_Controller = controller; }

    static const char* GetTypeString() { return "AnimatorControllerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
        transfer.Transfer(m_DefaultInt, "m_DefaultInt");
        transfer.Transfer(m_DefaultBool, "m_DefaultBool");
        transfer.Align();
        transfer.Transfer(m_Controller, "m_Controller");
    }

private:
    void NotifyController() const;
};

// The managed AnimatorClipInfo, as managed arrays store it by value (8 bytes).
struct MonoAnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};
static_assert(sizeof(MonoAnimatorClipInfo) == 8, "the managed struct's layout");
// A clip information as scripts receive it: the clip's identifier becomes 0 once the clip is gone
// (a clip not in memory is loaded to tell).
void AnimatorClipInfoToMono(const AnimatorClipInfo& info, MonoAnimatorClipInfo& mono);
