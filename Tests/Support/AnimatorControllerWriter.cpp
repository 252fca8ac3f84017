/*
 * Assembles small animator controllers and looping clips in memory, for tests and for the sample
 * game's door. A controller constant is built record by record in an allocator, handed over with
 * SetAsset, and followed by the names behind its CRC identifiers. The clip fillers sample a motion
 * at 30 frames a second into dense curves, wrap those in a muscle clip blob and pass it to the
 * clip with its bindings. Bindings and curves are matched by order, so a change to one needs the
 * same change to the other. The blend controller starts from the plain constant and edits its
 * trees, transitions and parameters.
 */
#include "Tests/Support/AnimatorControllerWriter.h"

#include <zlib.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/StateMachine.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Tests/Support/MakeSampleGameScene.h"

// Hashes just the bytes of the name, without a terminator and with case kept, so "Open" and "open"
// get different identifiers. A state and a trigger with the same name share one identifier.
uint32_t AnimatorNameID(const std::string& name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
}

// Builds the states first, then the transitions that refer to them by index, then the layer and
// the parameters. Nested arrays are filled before the record holding them is assigned to its
// parent, because changes to the local record afterwards are not meant to reach the parent.
velkran::animation::ControllerConstant MakeTestControllerConstant(const TestControllerDescription& description,
                                                                  velkran::memory::Allocator& allocator)
{
    namespace va = velkran::animation;
    namespace sm = velkran::statemachine;
    sm::StateMachineConstant machine;
    machine.m_StateConstantArray.Resize(allocator, description.stateNames.size());
    for (size_t i = 0; i < description.stateNames.size(); ++i)
    {
        va::BlendTreeNodeConstant leaf;
        // State i plays clip i, so the controller's clip list must follow the order of stateNames.
        leaf.m_ClipID = uint32_t(i);
        leaf.m_Duration = 1.0f;
        va::BlendTreeConstant tree;
        tree.m_NodeArray.Assign(allocator, {leaf});
        sm::StateConstant& state = machine.m_StateConstantArray[i];
        state.m_BlendTreeConstantIndexArray.Assign(allocator, {0});
        state.m_BlendTreeConstantArray.Assign(allocator, {tree});
        // The full path carries the layer's name, for example "Base Layer.Open", while m_NameID
        // hashes plain "Open". Code that looks a state up by path must hash the long form.
        const std::string path = "Base Layer." + description.stateNames[i];
        state.m_NameID = AnimatorNameID(description.stateNames[i]);
        state.m_PathID = state.m_FullPathID = AnimatorNameID(path);
        state.m_SpeedParamID = AnimatorNameID("Speed");
        state.m_Loop = true;
        state.m_Mirror = description.mirrored;
    }
    // Starts at 1 because state 0 is the source of these transitions. With names Idle, Open and
    // Shut, state 0 gets transitions to 1 and 2, in that order and on the same trigger; one name
    // gives no transitions.
    for (size_t i = 1; i < machine.m_StateConstantArray.size(); ++i)
    {
        sm::ConditionConstant condition;
        condition.m_ConditionMode = sm::kConditionModeIf;
        condition.m_EventID = AnimatorNameID(description.trigger);
        sm::TransitionConstant transition;
        transition.m_ConditionConstantArray.Assign(allocator, {condition});
        transition.m_DestinationState = uint32_t(i);
        transition.m_TransitionDuration = description.transitionDuration;
        transition.m_HasFixedDuration = true;
        transition.m_FullPathID = AnimatorNameID(description.stateNames[0] + " -> " + description.stateNames[i]);
        machine.m_StateConstantArray[0].m_TransitionConstantArray.PushBack(allocator, transition);
        if (description.returnTrigger.empty())
            continue;
        // The way back copies the duration settings of the way out and replaces the condition, the
        // destination and the path identifier, so both directions take equally long.
        sm::TransitionConstant back = transition;
        condition.m_EventID = AnimatorNameID(description.returnTrigger);
        back.m_ConditionConstantArray.Assign(allocator, {condition});
        back.m_DestinationState = 0;
        back.m_FullPathID = AnimatorNameID(description.stateNames[i] + " -> " + description.stateNames[0]);
        machine.m_StateConstantArray[i].m_TransitionConstantArray.PushBack(allocator, back);
    }
    va::LayerConstant layer;
    layer.m_StateMachineIndex = 0;
    layer.m_StateMachineMotionSetIndex = 0;
    layer.m_BodyMask[0] = layer.m_BodyMask[1] = 0xFFFFFFFFu;
    layer.m_BodyMask[2] = 3u;
    layer.m_Binding = AnimatorNameID("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    va::ControllerConstant constant;
    constant.m_LayerArray.Assign(allocator, {layer});
    constant.m_StateMachineArray.Assign(allocator, {machine});
    // The last number of each entry is its position among the defaults of its own type, not in
    // this list. The trigger and "Speed" are therefore both 0: one is the first bool, the other
    // the first float.
    constant.m_Values.Assign(allocator, {{AnimatorNameID(description.trigger), velkran::kTriggerType, 0},
                                         {AnimatorNameID("Speed"), velkran::kFloatType, 0}});
    velkran::ValueArray defaults;
    defaults.m_BoolValues = {0};
    defaults.m_FloatValues = {1.0f};
    // The return trigger is the second bool, index 1, so a second bool default must be added with
    // it. The append and the push_back belong together.
    if (!description.returnTrigger.empty())
    {
        constant.m_Values.Append(allocator, {AnimatorNameID(description.returnTrigger), velkran::kTriggerType, 1});
        defaults.m_BoolValues.push_back(0);
    }
    constant.m_DefaultValues.Assign(allocator, defaults);
    return constant;
}

// Registers both the short and the full name of each state, since the constant holds hashes of
// both and a hash can't be turned back into text. Repeated names, such as a state and a trigger
// both called "Open", give the same pair again.
void SetTestController(AnimatorController& controller, const TestControllerDescription& description,
                       const std::vector<AnimationClip*>& clips)
{
    controller.SetAnimationClips(clips);
    // Declared ahead of the constant built from it, so the records are still there while SetAsset
    // reads them.
    velkran::memory::ChainedAllocator allocator;
    controller.SetAsset(MakeTestControllerConstant(description, allocator));
    std::vector<std::string> names = {"Base Layer", "Speed", description.trigger};
    if (!description.returnTrigger.empty())
        names.push_back(description.returnTrigger);
    for (const std::string& state : description.stateNames)
    {
        names.push_back(state);
        names.push_back("Base Layer." + state);
    }
    for (const std::string& name : names)
        controller.SetIDName(AnimatorNameID(name), name.c_str());
}

namespace
{
// Fills clip with count dense curves behind the given bindings, sampled at 30 frames a second over
// seconds (sample(t, out) writes the curves at the share t of the way), looping; finish, when
// given, completes the muscle clip before the clip takes it.
template<class Sample>
void FillDenseClip(AnimationClip& clip, const std::vector<GenericBinding>& bindings, int count, float seconds,
                   Sample sample, const std::function<void(velkran::animation::ClipMuscleConstant&)>& finish = nullptr)
{
    constexpr float kRate = 30.0f;
    // Adds half a frame to round to the nearest count, then one for the closing frame: 1 second
    // gives int(30.5) + 1 = 31 frames, and 0 seconds gives a single frame.
    const int frames = int(seconds * kRate + 0.5f) + 1;
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = frames;
    dense.m_CurveCount = uint32_t(count);
    dense.m_SampleRate = kRate;
    std::vector<float> values(size_t(count), 0.0f);
    for (int f = 0; f < frames; ++f)
    {
        // Dividing by frames - 1 makes the last frame land exactly on t = 1; a single frame takes
        // t = 0 and avoids dividing by zero. The samples are stored frame by frame, with all
        // curves of one frame side by side.
        sample(frames > 1 ? float(f) / float(frames - 1) : 0.0f, values.data());
        dense.m_SampleArray.insert(dense.m_SampleArray.end(), values.begin(), values.end());
    }
    auto muscle = velkran::animation::MuscleClipBlob();
    // Each curve's start and stop values: its first and last frames.
    for (int i = 0; i < count; ++i)
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {dense.m_SampleArray[size_t(i)], values[size_t(i)]});
    // The start values come from the first count samples, and the stop values from the buffer,
    // which still holds the last frame after the sampling loop.
    muscle.SetClip(curves);
    muscle->m_StopTime = seconds;
    muscle->m_LoopTime = true;
    // Must run before the blob is moved into the clip below, as the blob is no longer usable here
    // after that.
    if (finish)
        finish(*muscle);
    AnimationClip::ClipBindingConstant constant;
    constant.genericBindings = bindings;
    clip.SetMuscleClip(std::move(muscle), 4096, constant);
}

// The same with the curves bound to the animated object's own transform attribute.
template<class Sample>
void FillRootClip(AnimationClip& clip, uint32_t attribute, int count, float seconds, Sample sample)
{
    GenericBinding binding;
    binding.path = 0; // the Animator's own transform
    binding.attribute = attribute;
    binding.classID = 4;
    FillDenseClip(clip, {binding}, count, seconds, sample);
}
} // namespace

void FillTransformClip(AnimationClip& clip, uint32_t path, uint32_t attribute, float seconds,
                       const std::function<void(float t, float* out)>& sample)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = 4;
    // A rotation is a quaternion with four curves; every other attribute is given three. The
    // callback must write exactly that many floats, because the buffer behind out has no more
    // room.
    FillDenseClip(clip, {binding}, attribute == kBindRotation ? 4 : 3, seconds, sample);
}

void FillRootMotionBoneClip(AnimationClip& clip, uint32_t path, const Vector3f& boneFrom, const Vector3f& boneTo,
                            const Vector3f& motionFrom, const Vector3f& motionTo, float seconds)
{
    GenericBinding position;
    position.path = path;
    position.attribute = kBindPosition;
    position.classID = 4;
    std::vector<GenericBinding> bindings = {position};
    // The motion's translation, muscle-clip values 0-2: curves 3-5 after the bone's three.
    for (uint32_t i = 0; i < 3; ++i)
    {
        GenericBinding motion;
        motion.attribute = i;
        motion.classID = 95;
        motion.customType = kBindMuscle;
        bindings.push_back(motion);
    }
    // Six curves in binding order: the bone's x, y, z at 0-2 and the motion's at 3-5. The second
    // callback points muscle values 0-2 at curves 3-5, so the offset 3 must agree in both
    // callbacks.
    FillDenseClip(
        clip, bindings, 6, seconds,
        [&](float t, float* out)
        {
            const Vector3f bone = boneFrom + (boneTo - boneFrom) * t;
            const Vector3f motion = motionFrom + (motionTo - motionFrom) * t;
            for (int i = 0; i < 3; ++i)
            {
                out[i] = bone[i];
                out[3 + i] = motion[i];
            }
        },
        [](velkran::animation::ClipMuscleConstant& muscle)
        {
            for (int i = 0; i < 3; ++i)
                muscle.m_IndexArray[i] = 3 + i;
        });
}

void FillPositionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds)
{
    FillRootClip(clip, kBindPosition, 3, seconds,
                 [&](float t, float* out)
                 {
                     out[0] = from.x + (to.x - from.x) * t;
                     out[1] = from.y + (to.y - from.y) * t;
                     out[2] = from.z + (to.z - from.z) * t;
                 });
}

void FillRotationClip(AnimationClip& clip, const Vector3f& axis, float degrees, float seconds)
{
    FillRotationClip(clip, axis, 0.0f, degrees, seconds);
}

// Interpolates the angle and builds a quaternion from it for each frame, so a turn beyond 180
// degrees keeps its direction. The axis may have any length except zero, which would divide by
// zero.
void FillRotationClip(AnimationClip& clip, const Vector3f& axis, float fromDegrees, float toDegrees, float seconds)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    FillRootClip(clip, kBindRotation, 4, seconds,
                 [&](float t, float* out)
                 {
                     const float degrees = fromDegrees + (toDegrees - fromDegrees) * t;
                     // Degrees to half the angle in radians, hence 360 and not 180. A turn of 90
                     // degrees about (0, 2, 0) gives half = 0.785 and s = 0.707 / 2, so y and w
                     // both come out near 0.707.
                     const float half = degrees * 3.14159265358979f / 360.0f;
                     const float s = std::sin(half) / length;
                     out[0] = axis.x * s;
                     out[1] = axis.y * s;
                     out[2] = axis.z * s;
                     out[3] = std::cos(half);
                 });
}

// Edits the plain constant instead of building one from nothing. Walk, Rest and Spin are states 0,
// 1 and 2, and clips must hold four entries because Walk alone uses two.
void SetBlendTestController(AnimatorController& controller, const std::vector<AnimationClip*>& clips)
{
    namespace va = velkran::animation;
    namespace sm = velkran::statemachine;
    TestControllerDescription description;
    description.stateNames = {"Walk", "Rest", "Spin"};
    description.trigger = "Rest";
    velkran::memory::ChainedAllocator allocator;
    va::ControllerConstant constant = MakeTestControllerConstant(description, allocator);
    sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
    // Walk: a 1D node over "Mix" with clips 0 and 1 at 0 and 1; Rest and Spin play clips 2 and 3.
    va::BlendTreeNodeConstant mix;
    mix.m_BlendType = va::kBlend1d;
    mix.m_BlendEventID = AnimatorNameID("Mix");
    // Children are positions in the tree's node array, so this relies on the order {mix, first,
    // second} assigned below.
    mix.m_ChildIndices.Assign(allocator, {1, 2});
    va::Blend1dDataConstant thresholds;
    thresholds.m_ChildThresholdArray.Assign(allocator, {0.0f, 1.0f});
    mix.m_Blend1dData.Set(velkran::memory::NewRecord(allocator, thresholds));
    // Copied out before the node array is replaced; the copy already plays clip 0, and the second
    // leaf differs from it just in its clip.
    va::BlendTreeNodeConstant first = machine.m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray[0];
    va::BlendTreeNodeConstant second = first;
    second.m_ClipID = 1;
    machine.m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray.Assign(allocator, {mix, first, second});
    machine.m_StateConstantArray[1].m_BlendTreeConstantArray[0].m_NodeArray[0].m_ClipID = 2;
    machine.m_StateConstantArray[2].m_BlendTreeConstantArray[0].m_NodeArray[0].m_ClipID = 3;
    velkran::memory::RecordArray<sm::TransitionConstant>& transitions =
        machine.m_StateConstantArray[0].m_TransitionConstantArray;
    // The plain constant put Rest's transition at 0 and Spin's at 1, both on the trigger "Rest".
    // Spin's gets its own trigger, and the two are put back in reverse order, so that Spin comes
    // first and counts as an earlier transition that may interrupt the one to Rest.
    sm::TransitionConstant toRest = transitions[0];
    toRest.m_TransitionDuration = 0.5f;
    toRest.m_InterruptionSource = kInterruptionSourceSource;
    toRest.m_OrderedInterruption = true;
    sm::TransitionConstant toSpin = transitions[1];
    sm::ConditionConstant spin = toSpin.m_ConditionConstantArray[0];
    spin.m_EventID = AnimatorNameID("Spin");
    toSpin.m_ConditionConstantArray.Assign(allocator, {spin});
    toSpin.m_TransitionDuration = 0.2f;
    transitions.Assign(allocator, {toSpin, toRest});
    // "Spin" becomes bool 1 after "Rest", and "Mix" float 1 after "Speed". The defaults below
    // follow those positions: floats {1, 0} mean Speed 1 and Mix 0.
    constant.m_Values.Append(allocator, {AnimatorNameID("Spin"), velkran::kTriggerType, 1});
    constant.m_Values.Append(allocator, {AnimatorNameID("Mix"), velkran::kFloatType, 1});
    velkran::ValueArray defaults;
    defaults.m_BoolValues = {0, 0};
    defaults.m_FloatValues = {1.0f, 0.0f};
    constant.m_DefaultValues.Assign(allocator, defaults);
    SetTestController(controller, description, clips);
    // Has to follow SetTestController, which sets the clips and names but also installs the
    // unedited constant; this call replaces that one.
    controller.SetAsset(constant);
    for (const char* name : {"Spin", "Mix"})
        controller.SetIDName(AnimatorNameID(name), name);
}

// Each clip holds one fixed angle from start to end, so the visible swing comes from the
// transition blending between the two poses. The trigger "Open" is the description's default.
void FillSampleGameDoor(AnimationClip& shut, AnimationClip& open, AnimatorController& controller)
{
    const Vector3f upright(0.0F, 1.0F, 0.0F);
    shut.SetName("Door Closed");
    FillRotationClip(shut, upright, 0.0F, 0.0F, kSampleGameDoorSeconds);
    open.SetName("Door Open");
    FillRotationClip(open, upright, kSampleGameDoorSwingDegrees, kSampleGameDoorSwingDegrees, kSampleGameDoorSeconds);
    controller.SetName("Door Controller");
    TestControllerDescription states;
    states.stateNames = {"Closed", "Open"};
    states.clipDurations = {kSampleGameDoorSeconds, kSampleGameDoorSeconds};
    states.transitionDuration = kSampleGameDoorSeconds;
    states.returnTrigger = "Close";
    SetTestController(controller, states, {&shut, &open});
}

void AddTestStateBehaviour(AnimatorController& controller, uint32_t stateFullPathID, int layer,
                           MonoBehaviour& behaviour)
{
    AnimatorController::StateMachineBehaviourVectorDescription description =
        controller.GetStateMachineBehaviourVectorDescription();
    std::vector<PPtr<MonoBehaviour>> behaviours = controller.GetBehaviours();
    AnimatorController::StateKey key;
    key.m_StateID = stateFullPathID;
    key.m_LayerIndex = layer;
    // The index list keeps each state's entries together: the new one goes after the state's last.
    AnimatorController::StateRange& range = description.m_StateMachineBehaviourRanges[key];
    if (range.m_Count == 0)
        range.m_StartIndex = uint32_t(description.m_StateMachineBehaviourIndices.size());
    const uint32_t at = range.m_StartIndex + range.m_Count;
    // Stores the index the behaviour will have once it is pushed below. With ranges A {0, 2} and B
    // {2, 1} over indices [0, 1, 2], adding to A inserts 3 at position 2, giving [0, 1, 3, 2]; B
    // then starts at 3 and A counts 3.
    description.m_StateMachineBehaviourIndices.insert(description.m_StateMachineBehaviourIndices.begin() + at,
                                                      uint32_t(behaviours.size()));
    for (auto& [otherKey, other] : description.m_StateMachineBehaviourRanges)
    {
        if (&other != &range && other.m_Count != 0 && other.m_StartIndex >= at)
            ++other.m_StartIndex;
    }
    ++range.m_Count;
    behaviours.push_back(PPtr<MonoBehaviour>(&behaviour));
    controller.SetStateMachineBehaviours(description, behaviours);
}

// Writes the root's path as muscle values and binds those, not a transform, which is why it fills
// m_IndexArray itself. The start and stop values are taken straight from the arguments.
void FillRootMotionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds)
{
    constexpr float kRate = 30.0f;
    const int frames = int(seconds * kRate + 0.5f) + 1;
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = frames;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = kRate;
    for (int f = 0; f < frames; ++f)
    {
        const float t = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
        const Vector3f at = from + (to - from) * t;
        dense.m_SampleArray.insert(dense.m_SampleArray.end(), {at.x, at.y, at.z});
    }
    auto muscle = velkran::animation::MuscleClipBlob();
    muscle.SetClip(curves);
    muscle->m_StopTime = seconds;
    muscle->m_LoopTime = true;
    muscle->m_KeepOriginalPositionY = false;
    AnimationClip::ClipBindingConstant bindings;
    // The root's translation, muscle-clip values 7-9: curves 0-2, from `from` at the start to `to`
    // at the stop.
    for (int i = 0; i < 3; ++i)
    {
        muscle->m_IndexArray[7 + i] = i;
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {from[i], to[i]});
        GenericBinding binding;
        binding.attribute = uint32_t(7 + i);
        binding.classID = 95;
        binding.customType = kBindMuscle;
        bindings.genericBindings.push_back(binding);
    }
    clip.SetMuscleClip(std::move(muscle), 4096, bindings);
}

// One curve per binding, so sample must write bindings.size() floats, in the order of the
// bindings.
void FillFieldClip(AnimationClip& clip, const std::vector<GenericBinding>& bindings, float seconds,
                   const std::function<void(float t, float* out)>& sample)
{
    FillDenseClip(clip, bindings, int(bindings.size()), seconds, sample);
}

velkran::memory::ChainedAllocator& TestControllerBlocks()
{
    // Created on the first call, so it can be used during the start-up of other sources, whatever
    // their order.
    static velkran::memory::ChainedAllocator blocks;
    return blocks;
}
