/*
 * Reads and writes the controller's parameters by identifier, and copies animated curve values
 * into them. The typed getters and setters all end in GetParameter or SetParameter, which carry
 * values as double and rely on FindParameter for the checks and the storage slot. Result codes
 * travel back unchanged, 1 meaning the parameter was found and accepted. Live values sit in
 * m_Values, split by kind, while m_Constant holds the descriptions and defaults.
 * m_ParameterCurves, indexed like the parameter list, marks the parameters that a curve drives:
 * setters refuse those, and WriteCurveDrivenParameters fills them instead.
 */
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

// The slot is written only when the result is kValid, so callers must test the code before using
// it. The curve test comes before the type test: writing the wrong kind to a curve-driven
// parameter gives 16, not 2.
int AnimatorControllerPlayable::FindParameter(uint32_t id, ParameterKind kind, bool write, uint32_t& slot) const
{
    // Other methods here use these codes as bare numbers (1, 4, 8, 16), so a change has to be made
    // in all of them.
    constexpr int kValid = 1, kMismatch = 2, kMissing = 4, kNotInitialized = 8, kCurve = 16;
    if (!IsInitialized())
        return kNotInitialized;
    const int found = velkran::FindValueIndex(m_Constant->m_Values.get(), id);
    if (found < 0)
        return kMissing;
    // Only writes are refused; a read still returns what the curve last stored. A negative entry,
    // or a position past the end of the array, means no curve.
    if (write && size_t(found) < m_ParameterCurves.size() && m_ParameterCurves[size_t(found)] >= 0)
        return kCurve;
    const velkran::ValueConstant& parameter = m_Constant->m_Values->m_ValueArray[size_t(found)];
    // A trigger is a bool value: either call reaches either kind.
    const bool boolean = parameter.m_Type == velkran::kBoolType || parameter.m_Type == velkran::kTriggerType;
    if (kind == kParameterFloat ? parameter.m_Type != velkran::kFloatType
        : kind == kParameterInt ? parameter.m_Type != velkran::kInt32Type
                                : !boolean)
        return kMismatch;
    // The position in the parameter list and the slot differ: m_Index counts within the values of
    // one kind, so the parameter at position 2 may well use slot 0.
    slot = parameter.m_Index;
    // The stored constant was checked: the slot lies inside its kind's values.
    return kValid;
}

// Needs no kind, so it never reports a mismatch: 16 for curve-driven, 1 for an ordinary parameter.
int AnimatorControllerPlayable::ParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized())
        return 8;
    const int found = velkran::FindValueIndex(m_Constant->m_Values.get(), id);
    if (found < 0)
        return 4;
    return size_t(found) < m_ParameterCurves.size() && m_ParameterCurves[size_t(found)] >= 0 ? 16 : 1;
}

// Stores into m_Values directly, because SetParameter would refuse exactly these parameters with
// 16.
void AnimatorControllerPlayable::WriteCurveDrivenParameters(const AnimationPlayableEvaluationConstant& constant,
                                                            const AnimationNodeState& output)
{
    if (m_Constant == nullptr || constant.m_ValuesConstant == nullptr || output.m_Values == nullptr)
        return;
    const auto evaluated = std::span<const velkran::ValueConstant>(constant.m_ValuesConstant->m_ValueArray);
    const auto parameters = std::span<const velkran::ValueConstant>(m_Constant->m_Values->m_ValueArray);
    const velkran::ValueSection<float>& floats = output.m_Values->m_FloatValues;
    for (size_t i = 0; i < m_ParameterCurves.size() && i < parameters.size(); ++i)
    {
        const int32_t binding = m_ParameterCurves[i];
        if (binding < 0)
            continue;
        const velkran::ValueConstant& parameter = parameters[i];
        // The controller's own set lays its curves out by binding; a graph that evaluates other
        // values finds the curve by the parameter's identifier.
        int entry = size_t(binding) < evaluated.size() && evaluated[size_t(binding)].m_ID == parameter.m_ID &&
                            evaluated[size_t(binding)].m_Type == velkran::kFloatType
                        ? binding
                        : -1;
        // The binding was rejected because that position is out of range, holds another identifier
        // or is not a float. Without the identifier test, a graph with a different layout would
        // feed an unrelated value into the parameter.
        if (entry < 0)
        {
            entry = velkran::FindValueIndex(constant.m_ValuesConstant, parameter.m_ID);
            // With no float value under this identifier, the parameter keeps what it had.
            if (entry < 0 || evaluated[size_t(entry)].m_Type != velkran::kFloatType)
                continue;
        }
        const uint32_t from = evaluated[size_t(entry)].m_Index;
        if (from >= floats.size())
            continue;
        const float value = floats[from];
        // The curve is always float, so it is converted to the parameter's type: 2.9 becomes 2 for
        // an int, since the cast drops the fraction, and 0.1 becomes 1 for a bool or trigger.
        if (parameter.m_Type == velkran::kFloatType && parameter.m_Index < m_Values.m_FloatValues.size())
            m_Values.m_FloatValues[parameter.m_Index] = value;
        else if (parameter.m_Type == velkran::kInt32Type && parameter.m_Index < m_Values.m_IntValues.size())
            m_Values.m_IntValues[parameter.m_Index] = int32_t(value);
        else if ((parameter.m_Type == velkran::kBoolType || parameter.m_Type == velkran::kTriggerType) &&
                 parameter.m_Index < m_Values.m_BoolValues.size())
            m_Values.m_BoolValues[parameter.m_Index] = value != 0.0f ? 1 : 0;
    }
}

// A refused read leaves 0 in the value. Double holds each float and 32-bit integer exactly, so one
// signature serves all kinds without loss.
int AnimatorControllerPlayable::GetParameter(uint32_t id, ParameterKind kind, double& value) const
{
    value = 0.0;
    uint32_t slot = 0;
    const int code = FindParameter(id, kind, false, slot);
    if (code != 1)
        return code;
    if (kind == kParameterFloat)
        value = slot < m_Values.m_FloatValues.size() ? m_Values.m_FloatValues[slot] : 0.0;
    else if (kind == kParameterInt)
        value = slot < m_Values.m_IntValues.size() ? m_Values.m_IntValues[slot] : 0;
    else
        value = slot < m_Values.m_BoolValues.size() && m_Values.m_BoolValues[slot] != 0 ? 1.0 : 0.0;
    return code;
}

// Bools and triggers share m_BoolValues, where anything but zero is stored as 1.
int AnimatorControllerPlayable::SetParameter(uint32_t id, ParameterKind kind, double value)
{
    uint32_t slot = 0;
    const int code = FindParameter(id, kind, true, slot);
    if (code != 1)
        return code;
    if (kind == kParameterFloat && slot < m_Values.m_FloatValues.size())
        m_Values.m_FloatValues[slot] = float(value);
    else if (kind == kParameterInt && slot < m_Values.m_IntValues.size())
        m_Values.m_IntValues[slot] = int32_t(value);
    else if ((kind == kParameterBool || kind == kParameterTrigger) && slot < m_Values.m_BoolValues.size())
        m_Values.m_BoolValues[slot] = value != 0.0 ? 1 : 0;
    return code;
}

namespace
{
// A read of one kind: the value as that kind's type (0 when refused).
template<class T>
int ReadParameter(const AnimatorControllerPlayable& node, uint32_t id, AnimatorControllerPlayable::ParameterKind kind,
                  T& value)
{
    double read = 0.0;
    const int code = node.GetParameter(id, kind, read);
    // Assigned whatever the code, so a refused read overwrites what the caller had in the
    // variable.
    value = static_cast<T>(read);
    return code;
}
} // namespace

int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return ReadParameter(*this, id, kParameterFloat, value);
}

int AnimatorControllerPlayable::SetFloat(uint32_t id, const float& value)
{
    return SetParameter(id, kParameterFloat, value);
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return ReadParameter(*this, id, kParameterInt, value);
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, const int32_t& value)
{
    return SetParameter(id, kParameterInt, value);
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    return ReadParameter(*this, id, kParameterBool, value);
}

int AnimatorControllerPlayable::SetBool(uint32_t id, const bool& value)
{
    return SetParameter(id, kParameterBool, value ? 1.0 : 0.0);
}

int AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetParameter(id, kParameterTrigger, 0.0);
}

// Since FindParameter accepts either kind, this also sets a plain bool to true, and GetBool can
// read a trigger.
int AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetParameter(id, kParameterTrigger, 1.0);
}

// True for any type, and for curve-driven parameters that setters refuse.
bool AnimatorControllerPlayable::HasParameter(uint32_t id) const
{
    return IsInitialized() && velkran::FindValueIndex(m_Constant->m_Values.get(), id) >= 0;
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialized())
        return parameters;
    // Defaults come from the constant, so values changed through the setters do not show in the
    // list.
    const velkran::ValueArray defaults = m_Constant->m_DefaultValues.Values();
    for (const velkran::ValueConstant& value :
         std::span<const velkran::ValueConstant>(m_Constant->m_Values->m_ValueArray))
    {
        AnimatorControllerParameter parameter;
        parameter.m_Name = ResolveHash(int(value.m_ID)).c_str();
        parameter.m_Type = int32_t(value.m_Type);
        // The type picks the array that m_Index refers to. A trigger matches no branch, so its
        // default fields stay as constructed.
        if (value.m_Type == velkran::kFloatType && value.m_Index < defaults.m_FloatValues.size())
            parameter.m_DefaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == velkran::kInt32Type && value.m_Index < defaults.m_IntValues.size())
            parameter.m_DefaultInt = defaults.m_IntValues[value.m_Index];
        else if (value.m_Type == velkran::kBoolType && value.m_Index < defaults.m_BoolValues.size())
            parameter.m_DefaultBool = defaults.m_BoolValues[value.m_Index] != 0;
        parameters.push_back(parameter);
    }
    return parameters;
}
