#include "Tests/Support/AnimatorControllerWriter.h"

#include <zlib.h>

#include <memory>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Math/Vector3.h"

uint32_t AnimatorNameID(const std::string& name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
}

velkran::animation::ControllerConstant MakeTestControllerConstant(const TestControllerDescription& description)
{
    namespace va = velkran::animation;
    namespace sm = velkran::statemachine;
    sm::StateMachineConstant machine;
    for (size_t i = 0; i < description.stateNames.size(); ++i)
    {
        va::BlendTreeNodeConstant leaf;
        leaf.m_ClipID = uint32_t(i);
        leaf.m_Duration = 1.0f;
        va::BlendTreeConstant tree;
        tree.m_NodeArray = {leaf};
        sm::StateConstant state;
        state.m_BlendTreeConstantIndexArray = {0};
        state.m_BlendTreeConstantArray = {tree};
        const std::string path = "Base Layer." + description.stateNames[i];
        state.m_NameID = AnimatorNameID(description.stateNames[i]);
        state.m_PathID = state.m_FullPathID = AnimatorNameID(path);
        state.m_SpeedParamID = AnimatorNameID("Speed");
        state.m_Loop = true;
        machine.m_StateConstantArray.push_back(state);
    }
    for (size_t i = 1; i < machine.m_StateConstantArray.size(); ++i)
    {
        sm::ConditionConstant condition;
        condition.m_ConditionMode = sm::kConditionModeIf;
        condition.m_EventID = AnimatorNameID(description.trigger);
        sm::TransitionConstant transition;
        transition.m_ConditionConstantArray = {condition};
        transition.m_DestinationState = uint32_t(i);
        transition.m_TransitionDuration = description.transitionDuration;
        transition.m_HasFixedDuration = true;
        transition.m_FullPathID = AnimatorNameID(description.stateNames[0] + " -> " + description.stateNames[i]);
        machine.m_StateConstantArray[0].m_TransitionConstantArray.push_back(transition);
    }
    va::LayerConstant layer;
    layer.m_StateMachineIndex = 0;
    layer.m_StateMachineMotionSetIndex = 0;
    layer.m_BodyMask[0] = layer.m_BodyMask[1] = 0xFFFFFFFFu;
    layer.m_BodyMask[2] = 3u;
    layer.m_Binding = AnimatorNameID("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    va::ControllerConstant constant;
    constant.m_LayerArray = {layer};
    constant.m_StateMachineArray = {machine};
    constant.m_Values.m_ValueArray = {{AnimatorNameID(description.trigger), velkran::kTriggerType, 0},
                                      {AnimatorNameID("Speed"), velkran::kFloatType, 0}};
    constant.m_DefaultValues.m_BoolValues = {0};
    constant.m_DefaultValues.m_FloatValues = {1.0f};
    return constant;
}

void SetTestController(AnimatorController& controller, const TestControllerDescription& description,
                       const std::vector<AnimationClip*>& clips)
{
    controller.SetAnimationClips(clips);
    controller.SetAsset(MakeTestControllerConstant(description));
    std::vector<std::string> names = {"Base Layer", "Speed", description.trigger};
    for (const std::string& state : description.stateNames)
    {
        names.push_back(state);
        names.push_back("Base Layer." + state);
    }
    for (const std::string& name : names)
        controller.SetIDName(AnimatorNameID(name), name.c_str());
}

void FillPositionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds)
{
    constexpr float kRate = 30.0f;
    const int frames = int(seconds * kRate + 0.5f) + 1;
    velkran::animation::Clip curves;
    velkran::animation::DenseClip& dense = curves.m_DenseClip;
    dense.m_FrameCount = frames;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = kRate;
    for (int f = 0; f < frames; ++f)
    {
        const float t = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
        dense.m_SampleArray.push_back(from.x + (to.x - from.x) * t);
        dense.m_SampleArray.push_back(from.y + (to.y - from.y) * t);
        dense.m_SampleArray.push_back(from.z + (to.z - from.z) * t);
    }
    auto muscle = std::make_unique<velkran::animation::ClipMuscleConstant>();
    muscle->SetClip(std::move(curves));
    muscle->m_StopTime = seconds;
    muscle->m_LoopTime = true;
    AnimationClip::ClipBindingConstant bindings;
    GenericBinding position;
    position.path = 0; // the Animator's own transform
    position.attribute = kBindPosition;
    position.classID = 4;
    bindings.genericBindings.push_back(position);
    clip.SetMuscleClip(std::move(muscle), 4096, bindings);
}
