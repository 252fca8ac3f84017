/*
 * Answers layer, state and parameter queries and passes changes on to the controller nodes that
 * the Animator plays. Most reads ask the first node that CollectControllerPlayables gathers, while
 * writes go to every gathered node, so a value set here also reaches nodes that the getters do not
 * consult. The typed parameter accessors funnel through GetParameter and SetParameter, which carry
 * the value as a double and return a status code. Hash names, controller constants, workspaces,
 * behaviours and blend trees come from m_ControllerPlayable instead, and need a controller to be
 * set as well.
 */
#include "Runtime/Animation/Animator.h"

#include <cmath>

#include <zlib.h>

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Velkran/Damping.h"

AnimatorControllerPlayable* Animator::GetFirstControllerPlayable() const
{
    // The gathered list is a shared member that even this const method hands out to be filled, so
    // a loop over m_ControllerPlayables must not call a getter that comes through here.
    CollectControllerPlayables(m_ControllerPlayables);
    return m_ControllerPlayables.empty() ? nullptr : m_ControllerPlayables.front();
}

int Animator::GetLayerCount() const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr ? node->GetLayerCount() : 0;
}

float Animator::GetLayerWeight(int layer) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    // -1 tells "no controller node" apart from a real weight of 0.
    return node != nullptr ? node->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int layer, float weight)
{
    // Goes to each gathered node, not just to the one GetLayerWeight reads; with none gathered the
    // call does nothing.
    CollectControllerPlayables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
        node->SetLayerWeight(layer, weight);
}

bool Animator::IsInTransition(int layer) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->IsInTransition(layer);
}

void Animator::GotoState(int layer, int stateHash, float normalizedTime, float transitionDuration, float transitionTime)
{
    GotoStateOnEveryNode(layer, stateHash, normalizedTime, transitionDuration, transitionTime, false);
}

void Animator::GotoStateInFixedTime(int layer, int stateHash, float fixedTime, float transitionDuration,
                                    float transitionTime)
{
    GotoStateOnEveryNode(layer, stateHash, fixedTime, transitionDuration, transitionTime, true);
}

// One body serves both time units: fixedTime only picks the node method, and time is passed on
// unconverted. Without a controller or an own node nothing happens, even if other controller nodes
// could be gathered.
void Animator::GotoStateOnEveryNode(int layer, int stateHash, float time, float transitionDuration,
                                    float transitionTime, bool fixedTime)
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    CollectControllerPlayables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
    {
        if (fixedTime)
            node->GotoStateInFixedTime(layer, stateHash, time, transitionDuration, transitionTime);
        else
            node->GotoState(layer, stateHash, time, transitionDuration, transitionTime);
    }
}

bool Animator::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    // Without a node the short circuit leaves info as the caller passed it, so it may be read only
    // after a true result.
    return node != nullptr && node->GetAnimatorStateInfo(layer, which, info);
}

std::string Animator::GetAnimatorStateName(int layer, bool current) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr ? node->GetAnimatorStateName(layer, current) : std::string();
}

std::string Animator::ResolveHash(int id) const
{
    // Asks the Animator's own node, not the first gathered one, so the hash is looked up there
    // even when another node answers the state queries.
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(id)
                                                                     : std::string();
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->GetAnimatorTransitionInfo(layer, info);
}

namespace
{
using Kind = AnimatorControllerPlayable::ParameterKind;
// One controller node's answer (8 while its controller is not built).
int NodeGetParameter(const AnimatorControllerPlayable& node, int id, int kind, double& value)
{
    return node.GetParameter(uint32_t(id), Kind(kind), value);
}
} // namespace

int Animator::GetParameter(int id, int kind, double& value) const
{
    // Cleared before the checks, so an early return hands back 0 and not the caller's old number.
    value = 0.0;
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    if (node == nullptr)
        return kAnimatorHasNoControllerPlayable;
    const int code = NodeGetParameter(*node, id, kind, value);
    // Whatever a failing node left in value is dropped: any code other than kParameterIsValid
    // comes with 0. The typed getters rely on this, as they convert the number without looking at
    // the code.
    if (code != kParameterIsValid)
        value = 0.0;
    return code;
}

int Animator::SetParameter(int id, int kind, double value)
{
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    CollectControllerPlayables(m_ControllerPlayables);
    // The nodes' codes are joined bit by bit, so answers of 2 and 4 come back as 6 and need not
    // equal any single node's code. If no node was gathered the result is 0.
    int code = 0;
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
        code |= node->SetParameter(uint32_t(id), Kind(kind), value);
    return code;
}

bool Animator::HasParameter(int id) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->HasParameter(uint32_t(id));
}

int Animator::GetFloat(int id, float& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterFloat, stored);
    // Written on failure too, as 0, because GetParameter clears stored.
    value = float(stored);
    return result;
}

// Unlike GetFloat, this reads the last sample and not a node. Prepare() runs ahead of the checks,
// and its own result is not looked at: the graph and the sample are tested directly afterwards.
int Animator::GetFloatFromSample(int id, float& value)
{
    value = 0.0f;
    Prepare();
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    if (m_LastSample == nullptr || m_LastSample->parameterConstant->m_ValueArray.m_Count == 0)
        return kAnimatorNotInitialized;
    const int found = velkran::FindValueIndex(m_LastSample->parameterConstant.get(), uint32_t(id));
    if (found < 0)
        return kParameterDoesNotExist;
    // Two indices are at work: found is the position in the list of parameters of all types,
    // m_Index the slot within the array of one type. With found = 3 and m_Index = 1 the value is
    // m_FloatValues[1].
    const velkran::ValueConstant& entry = m_LastSample->parameterConstant->m_ValueArray[size_t(found)];
    const velkran::ValueArray& parameters = m_LastSample->parameters;
    // A parameter of another type, or a slot past the sampled floats, leaves value at 0 while the
    // code still says that the id exists.
    if (entry.m_Type == velkran::kFloatType && entry.m_Index < parameters.m_FloatValues.size())
        value = parameters.m_FloatValues[entry.m_Index];
    return kParameterIsValid;
}

int Animator::SetFloat(int id, float value)
{
    return SetParameter(id, Kind::kParameterFloat, value);
}

int Animator::SetFloatDamp(int id, float target, float dampTime, float deltaTime)
{
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    velkran::dynamics::ScalDamp damp;
    damp.m_DampTime = dampTime;
    // With a dampTime of 0 or less the damper starts on the target, so there is no distance left
    // to smooth.
    damp.m_Value = target;
    if (dampTime > 0.0f)
    {
        // From the parameter's value (0 when no node can read it; the last that can otherwise), a
        // damper's step towards the target.
        float current = 0.0f;
        // The nodes are asked one by one through NodeGetParameter, since GetParameter would gather
        // into the very list being walked.
        CollectControllerPlayables(m_ControllerPlayables);
        for (const AnimatorControllerPlayable* node : m_ControllerPlayables)
        {
            double read = 0.0;
            if (NodeGetParameter(*node, id, Kind::kParameterFloat, read) == kParameterIsValid)
                current = float(read);
        }
        damp.m_Value = current;
    }
    damp.Evaluate(target, deltaTime);
    // One result goes to every node. If two nodes hold 0.2 and 0.6, both receive the step that
    // starts from 0.6, so their values become equal.
    return SetFloat(id, damp.m_Value);
}

int Animator::GetInteger(int id, int& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterInt, stored);
    // A double holds every 32-bit integer exactly, so the trip through SetParameter and back loses
    // nothing.
    value = int(stored);
    return result;
}

int Animator::SetInteger(int id, int value)
{
    return SetParameter(id, Kind::kParameterInt, value);
}

int Animator::GetBool(int id, bool& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterBool, stored);
    // Any stored number other than 0 reads as true; SetBool itself sends only 1 or 0.
    value = stored != 0.0;
    return result;
}

int Animator::SetBool(int id, bool value)
{
    return SetParameter(id, Kind::kParameterBool, value ? 1.0 : 0.0);
}

int Animator::ParameterControlledByCurve(int id) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    if (node == nullptr)
        return kAnimatorHasNoControllerPlayable;
    return node->ParameterControlledByCurve(uint32_t(id));
}

int Animator::SetTrigger(int id)
{
    // Arming and disarming are the same write with 1 or 0, so ResetTrigger reaches the same nodes
    // as this call.
    return SetParameter(id, Kind::kParameterTrigger, 1.0);
}

int Animator::ResetTrigger(int id)
{
    return SetParameter(id, Kind::kParameterTrigger, 0.0);
}

// Hashes the bytes with zlib's CRC-32 and returns the same 32 bits as a signed int, which the
// parameter calls cast back to uint32_t. "123456789" gives 0xCBF43926, returned as -873187034. The
// length is explicit, so name needs no terminator; a null or empty name gives 0.
int Animator::ScriptingStringToCRC32(const char* name, size_t length)
{
    if (name == nullptr || length == 0)
        return 0;
    return int(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(length))));
}

const velkran::animation::ControllerConstant* Animator::GetControllerConstant() const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerConstant()
                                                                     : nullptr;
}

velkran::animation::ControllerWorkspace* Animator::GetControllerWorkspace() const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerWorkspace()
                                                                     : nullptr;
}

TavloEngine::Animation::AnimationSetBindings* Animator::GetAnimationSetBindings() const
{
    // Only the controller asset is needed here, so the bindings can be had without any node.
    RuntimeAnimatorController* controller = m_Controller;
    return controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
}

const std::vector<int>& Animator::GetStateMachineBehaviours() const
{
    // The method returns a reference, so the empty answer must outlive the call; a temporary
    // vector would dangle.
    static const std::vector<int> s_None;
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetStateMachineBehaviours()
                                                                     : s_None;
}

// tree and workspace are written only through the own node. Without a controller or node they keep
// what the caller put in, so set them to null before calling.
void Animator::GetRootBlendTreeConstantAndWorkspace(int layer, int stateHash,
                                                    const velkran::animation::BlendTreeConstant*& tree,
                                                    velkran::animation::BlendTreeWorkspace*& workspace) const
{
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->GetRootBlendTreeConstantAndWorkspace(layer, uint32_t(stateHash), tree, workspace);
}
