// The controller node: a controller made from a clip loops that clip in one state named by the
// clip's name hash; each machine reports its enter messages once, then its update; time follows
// the Animator's speed, the state's speed and its speed parameter; a layer that names a machine or
// motion set the controller lacks makes the whole controller invalid, with one warning.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AnimatorControllerPlayableTests
{
namespace va = velkran::animation;
namespace sm = velkran::statemachine;

struct ConsoleEntry
{
    std::string message;
    uint32_t mode;
    int instanceID;
    bool operator==(const ConsoleEntry&) const = default;
};
std::vector<ConsoleEntry> s_ConsoleEntries;
void RecordConsoleEntry(const char* message, int, const char*, int, uint32_t mode, int instanceID, int,
                        LogEntryCallback)
{
    const std::string text = message;
    s_ConsoleEntries.push_back(ConsoleEntry{text.substr(0, text.find('\n')), mode, instanceID});
}
void PrintTo(const ConsoleEntry& entry, std::ostream* out)
{
    *out << '"' << entry.message << "\" mode " << entry.mode << " object " << entry.instanceID;
}

class AnimatorControllerPlayableTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clip->SetName("abc");
        auto muscle = va::MuscleClipBlob();
        muscle->m_StopTime = 2.0f; // a clip of two seconds
        m_Clip->SetMuscleClip(std::move(muscle), 64, AnimationClip::ClipBindingConstant());
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Controller->SetName("Hero");
        m_Controller->SetAnimationClips({m_Clip});
        m_Playable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    }
    void TearDown() override
    {
        GetDirectorManager().ScheduleForDestruction(m_Playable);
        GetDirectorManager().DestroyPendingPlayables();
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        RuntimeStartupTest::TearDown();
    }
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
};

TEST_F(AnimatorControllerPlayableTest, AClipsControllerLoopsItInOneStateThatEntersOnceThenUpdates)
{
    const va::ControllerConstant* constant = m_Controller->GetAsset();
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(1u, constant->m_LayerArray.size());
    ASSERT_EQ(1u, constant->m_StateMachineArray.size());
    const sm::StateConstant& state = constant->m_StateMachineArray[0].m_StateConstantArray.at(0);
    EXPECT_EQ(0x352441C2u, state.m_NameID) << "the CRC-32 of the clip's name";
    EXPECT_EQ(0x352441C2u, state.m_FullPathID);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_EQ(1.0f, state.m_Speed);

    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    // A layer mixer with layer 0's transition node at full weight: the state's mixer, the
    // destination's, a pose; each mixer a clip node (one leaf) and a pose.
    ASSERT_EQ(1u, m_Playable->GetInputs().size());
    EXPECT_EQ(1.0f, m_Playable->GetInputs()[0].weight);
    const auto* layers = dynamic_cast<const AnimationLayerMixerPlayable*>(m_Playable->GetInputs()[0].input);
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(1u, layers->GetInputs().size());
    EXPECT_EQ(1.0f, layers->GetInputs()[0].weight) << "layer 0 at full weight";
    const Playable* transition = layers->GetInputs()[0].input;
    ASSERT_EQ(transition, m_Playable->GetLayerTransitionPlayable(0));
    ASSERT_EQ(3u, transition->GetInputs().size());
    for (int port = 0; port < 2; ++port)
    {
        const Playable* mixer = transition->GetInputs()[size_t(port)].input;
        ASSERT_NE(nullptr, dynamic_cast<const AnimationMixerPlayable*>(mixer)) << port;
        ASSERT_EQ(2u, mixer->GetInputs().size()) << port;
        EXPECT_NE(nullptr, dynamic_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input)) << port;
        EXPECT_NE(nullptr, dynamic_cast<const AnimationPosePlayable*>(mixer->GetInputs()[1].input)) << port;
    }
    EXPECT_NE(nullptr, dynamic_cast<const AnimationPosePlayable*>(transition->GetInputs()[2].input));
    const Playable* clipNode = transition->GetInputs()[0].input->GetInputs()[0].input;
    m_Playable->m_Speed = 1.5f;
    const uint32_t expected[] = {sm::kStateEnterMessage, sm::kStateUpdateMessage, sm::kStateUpdateMessage};
    for (int step = 0; step < 3; ++step)
    {
        m_Playable->UpdateGraph(0.5f);
        EXPECT_EQ(expected[step], m_Playable->GetStateMachineOutput(0)->m_CurrentMessage) << step;
    }
    // Normalised over the clip's two seconds, at the Animator's speed 1.5.
    EXPECT_FLOAT_EQ(3 * 0.5f * 1.5f / 2.0f, m_Playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
    EXPECT_FLOAT_EQ(3 * 0.5f * 1.5f, m_Playable->GetStateTime());
    EXPECT_FLOAT_EQ(3 * 0.5f * 1.5f, float(clipNode->GetTime())) << "the clip node's time";
    EXPECT_EQ(sm::kStateUpdateMessage, static_cast<const AnimationClipPlayable*>(clipNode)->m_StateMachineMessage);
    EXPECT_EQ(1.0f, transition->GetInputs()[0].input->GetInputs()[0].weight) << "the state's clip weighs whole";
}

TEST_F(AnimatorControllerPlayableTest, AStateMovesByItsSpeedAndItsSpeedParameter)
{
    va::ControllerConstant constant = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    sm::StateConstant& state = constant.m_StateMachineArray[0].m_StateConstantArray[0];
    state.m_Speed = 2.0f;
    state.m_SpeedParamID = 77;
    velkran::ValueConstant parameter;
    parameter.m_ID = 77;
    parameter.m_Type = velkran::kFloatType;
    constant.m_Values.Assign(TestControllerBlocks(), {parameter});
    EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_FloatValues = {0.25f}; });
    m_Controller->SetAsset(constant);
    m_Playable->SetAnimatorController(m_Controller);
    m_Playable->UpdateGraph(1.0f);
    EXPECT_FLOAT_EQ(2.0f * 0.25f, m_Playable->GetStateTime());
    EXPECT_FLOAT_EQ(0.25f, m_Playable->GetStateMachineMemory(0)->m_CurrentStateSpeedModifier);
}

// Fault: a layer's stored machine and motion-set indices were used unchecked, so a layer naming a
// machine the controller lacks read past its machines.
TEST_F(AnimatorControllerPlayableTest, ALayerNamingAMachineOrMotionSetThatIsNotThereInvalidatesTheController)
{
    const struct
    {
        const char* name;
        uint32_t machine;
        uint32_t motionSet;
        bool valid;
    } cases[] = {{"machine past the end", 5, 0, false},
                 {"motion set past the machine's", 0, 3, false},
                 {"no machine", sm::kNone, 0, true},
                 {"both in range", 0, 0, true}};
    const va::ControllerConstant base = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    for (const auto& c : cases)
    {
        va::ControllerConstant constant = base;
        va::LayerConstant second;
        second.m_StateMachineIndex = c.machine;
        second.m_StateMachineMotionSetIndex = c.motionSet;
        constant.m_LayerArray.PushBack(TestControllerBlocks(), second);
        m_Controller->SetAsset(constant);
        LogCapture log;
        m_Playable->SetAnimatorController(m_Controller);
        EXPECT_EQ(c.valid, m_Playable->IsInitialized()) << c.name;
        const std::vector<LogCapture::Line> lines = log.Lines();
        if (c.valid)
        {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << log.Text();
            // The layer mixer's two ports: the layers' transition nodes, none for a layer without a
            // machine.
            const bool machine = c.machine != sm::kNone;
            ASSERT_EQ(1u, m_Playable->GetInputs().size()) << c.name;
            const Playable* layers = m_Playable->GetInputs()[0].input;
            ASSERT_NE(nullptr, layers) << c.name;
            ASSERT_EQ(2u, layers->GetInputs().size()) << c.name << ": port i is layer i";
            EXPECT_EQ(!machine, layers->GetInputs()[1].input == nullptr) << c.name;
            EXPECT_EQ(0.0f, layers->GetInputs()[1].weight) << c.name;
            m_Playable->UpdateGraph(0.5f);
        }
        else
        {
            ASSERT_EQ(1u, lines.size()) << c.name << ": " << log.Text();
            EXPECT_EQ("The Animator Controller (Hero) you have used is not valid. Animations will not play",
                      lines[0].text.substr(0, lines[0].text.find('\n')))
                << c.name;
            EXPECT_EQ(kLogTypeWarning, lines[0].type) << c.name;
            for (const Playable::InputPort& port : m_Playable->GetInputs())
                EXPECT_EQ(nullptr, port.input) << c.name << ": no graph";
            m_Playable->UpdateGraph(0.5f); // nothing to run
        }
        GetDirectorManager().DestroyPendingPlayables();
    }
}
} // namespace AnimatorControllerPlayableTests

namespace AnimatorControllerPlayableTests
{
// The layers are the layer mixer's inputs: each update weights them (layer 0 whole, a later one
// by its weight, clamped) and marks the additive ones; each record points at its layer's body mask.
// A weight set between updates counts at once.
TEST_F(AnimatorControllerPlayableTest, TheLayerMixerTakesEachLayersWeightBlendingModeAndBodyMask)
{
    va::ControllerConstant constant = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    constant.m_LayerArray[0].m_DefaultWeight = 0.5f;
    constant.m_LayerArray[0].m_BodyMask[0] = 0xffffffffu;
    va::LayerConstant upper = constant.m_LayerArray[0];
    upper.m_StateMachineMotionSetIndex = 1;
    upper.m_LayerBlendingMode = 1;
    upper.m_DefaultWeight = 0.25f;
    upper.m_BodyMask[0] = 0x6u;
    upper.m_BodyMask[2] = 0x2u;
    constant.m_StateMachineArray[0].m_MotionSetCount = 2;
    constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(),
                                                                                                 {0, 0});
    constant.m_LayerArray.Assign(TestControllerBlocks(), {constant.m_LayerArray[0], upper});
    m_Controller->SetAsset(constant);
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    ASSERT_EQ(1u, m_Playable->GetInputs().size());
    auto* layers = dynamic_cast<AnimationLayerMixerPlayable*>(m_Playable->GetInputs()[0].input);
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(2u, layers->GetInputs().size());
    EXPECT_EQ(m_Playable->GetLayerTransitionPlayable(0), layers->GetInputs()[0].input);
    EXPECT_EQ(m_Playable->GetLayerTransitionPlayable(1), layers->GetInputs()[1].input);
    m_Playable->UpdateGraph(0.1f);
    EXPECT_EQ(1.0f, layers->GetInputs()[0].weight) << "layer 0 counts whole whatever its weight";
    EXPECT_EQ(0.25f, layers->GetInputs()[1].weight);
    const AnimationLayerMixerPlayable::LayerParameters* records[2] = {layers->GetParameters(0),
                                                                      layers->GetParameters(1)};
    ASSERT_NE(nullptr, records[0]);
    ASSERT_NE(nullptr, records[1]);
    EXPECT_FALSE(records[0]->m_Additive);
    EXPECT_TRUE(records[1]->m_Additive);
    ASSERT_NE(nullptr, records[1]->m_HumanMask);
    EXPECT_EQ(0x6u, records[1]->m_HumanMask->m_Words[0]);
    EXPECT_EQ(0x2u, records[1]->m_HumanMask->m_Words[2]);
    ASSERT_NE(nullptr, records[0]->m_HumanMask);
    EXPECT_EQ(0xffffffffu, records[0]->m_HumanMask->m_Words[0]);
    EXPECT_FALSE(records[1]->m_RootMotion) << "an additive layer moves no root";
    m_Playable->SetLayerWeight(1, 0.75f);
    EXPECT_EQ(0.75f, layers->GetInputs()[1].weight);
    m_Playable->SetLayerWeight(1, 3.0f);
    EXPECT_EQ(1.0f, layers->GetInputs()[1].weight);
    m_Playable->SetLayerWeight(1, -1.0f);
    m_Playable->UpdateGraph(0.1f);
    EXPECT_EQ(0.0f, layers->GetInputs()[1].weight);
}

// A layer with a skeleton mask writes only the transform values the mask holds: its record in the
// layer mixer points at that mask of the controller's clip set; a layer without one limits nothing.
// Before, every layer wrote every value.
TEST_F(AnimatorControllerPlayableTest, ALayersRecordTakesTheValueMaskOfItsSkeletonMask)
{
    constexpr uint32_t kArm = 100, kHand = 200;
    auto muscle = va::MuscleClipBlob();
    muscle->m_StopTime = 1.0f;
    muscle->m_DenseCurveCount = 6;
    AnimationClip::ClipBindingConstant bindings;
    for (const uint32_t path : {kArm, kHand})
    {
        GenericBinding binding;
        binding.classID = 4;
        binding.path = path;
        binding.attribute = kBindPosition;
        bindings.genericBindings.push_back(binding);
    }
    m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);

    va::ControllerConstant constant = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    va::LayerConstant upper = constant.m_LayerArray[0];
    upper.m_StateMachineMotionSetIndex = 1;
    TestSubRecord(upper.m_SkeletonMask).m_Data.Assign(TestControllerBlocks(), {{kArm, 1.0f}, {kHand, 0.0f}});
    constant.m_StateMachineArray[0].m_MotionSetCount = 2;
    constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(),
                                                                                                 {0, 0});
    constant.m_LayerArray.Assign(TestControllerBlocks(), {constant.m_LayerArray[0], upper});
    m_Controller->SetAsset(constant);
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    const auto* layers = dynamic_cast<const AnimationLayerMixerPlayable*>(m_Playable->GetInputs()[0].input);
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(2u, layers->GetInputs().size());
    EXPECT_EQ(nullptr, layers->GetParameters(0)->m_ValueMask) << "no skeleton mask: every value";
    const velkran::ValueArrayMask* mask = layers->GetParameters(1)->m_ValueMask;
    ASSERT_NE(nullptr, mask);
    // The set's positions go by path: the arm's first, the hand's second.
    EXPECT_EQ((std::vector<uint8_t>{1, 0}),
              std::vector<uint8_t>(mask->m_PositionValues.data(),
                                   mask->m_PositionValues.data() + mask->m_PositionValues.size()));
}

// Requests find their layer and state as scripts give them; the ones the node cannot carry out are
// warned about and leave the machine without a pending request.
TEST_F(AnimatorControllerPlayableTest, ARequestFindsItsLayerAndStateOrIsWarnedAbout)
{
    va::ControllerConstant constant = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    const uint32_t state = constant.m_StateMachineArray[0].m_StateConstantArray[0].m_NameID;
    va::LayerConstant synchronized = constant.m_LayerArray[0];
    synchronized.m_StateMachineMotionSetIndex = 1;
    constant.m_StateMachineArray[0].m_MotionSetCount = 2;
    constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(),
                                                                                                 {0, 0});
    va::LayerConstant empty;
    constant.m_LayerArray.Assign(TestControllerBlocks(), {constant.m_LayerArray[0], synchronized, empty});
    m_Controller->SetAsset(constant);
    const struct
    {
        const char* name;
        int layer;
        uint32_t hash;
        float time;
        std::vector<std::string> warnings;
        bool requested;
    } cases[] = {
        {"by name, any layer", -1, state, 0.5f, {}, true},
        {"the current state, any layer", -1, 0, 0.5f, {}, true},
        {"keeping the time of the state playing", 0, state, -INFINITY, {}, false},
        {"no such state",
         -1,
         12345,
         0.0f,
         {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"},
         false},
        {"a layer past the last", 3, state, 0.0f, {"Invalid Layer Index '3'"}, false},
        {"a synchronized layer", 1, state, 0.0f, {"Calling Animator.GotoState on Synchronize layer"}, false},
        {"a layer without a machine", 2, state, 0.0f, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Playable->SetAnimatorController(m_Controller);
        ASSERT_TRUE(m_Playable->IsInitialized());
        m_Playable->UpdateGraph(0.1f);
        LogCapture log;
        m_Playable->GotoState(c.layer, int(c.hash), c.time, 0.0f, 0.0f);
        std::vector<std::string> warnings;
        for (const LogCapture::Line& line : log.Lines())
            warnings.push_back(line.text.substr(0, line.text.find('\n')));
        EXPECT_EQ(c.warnings, warnings);
        EXPECT_EQ(c.requested, m_Playable->GetStateMachineMemory(0)->m_ActiveGotoState);
        m_Playable->UpdateGraph(0.1f);
        if (c.requested)
        {
            EXPECT_NEAR(0.5f, m_Playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, 1e-6f);
        }
        GetDirectorManager().DestroyPendingPlayables();
    }
}

// Halfway into a fade each state's clip weighs the state's share of it: the one at the fade's input 0
// that input's weight, the other the rest. A layer is found by the hash of its name's first 127
// bytes, so a longer name finds the layer named by its head.
TEST_F(AnimatorControllerPlayableTest, ClipsWeighTheirStatesShareOfTheFadeAndLayersGoByTheirNamesHead)
{
    auto* open =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto muscle = va::MuscleClipBlob();
    muscle->m_StopTime = 1.0f;
    open->SetMuscleClip(std::move(muscle), 64, AnimationClip::ClipBindingConstant());
    TestControllerDescription description;
    description.transitionDuration = 0.4f;
    SetTestController(*m_Controller, description, {m_Clip, open});
    const std::string longName = "Upper Body " + std::string(189, 'x');
    va::ControllerConstant constant = MakeTestControllerConstant(description, TestControllerBlocks());
    constant.m_LayerArray[0].m_Binding = CRC32(longName.data(), 127);
    m_Controller->SetAsset(constant);
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    EXPECT_EQ(0, m_Playable->GetLayerIndex(longName));
    EXPECT_EQ(0, m_Playable->GetLayerIndex(longName.substr(0, 127)));
    EXPECT_EQ(-1, m_Playable->GetLayerIndex(longName.substr(0, 126)));
    EXPECT_EQ(-1, m_Playable->GetLayerIndex("Base Layer"));

    m_Playable->UpdateGraph(0.1f);
    EXPECT_EQ(1, m_Playable->SetParameter(AnimatorNameID("Open"), AnimatorControllerPlayable::kParameterTrigger, 1.0));
    m_Playable->UpdateGraph(0.1f);
    m_Playable->UpdateGraph(0.1f);
    ASSERT_TRUE(m_Playable->IsInTransition(0));
    const std::vector<Playable::InputPort>& fade = m_Playable->GetLayerTransitionPlayable(0)->GetInputs();
    ASSERT_GE(fade.size(), 2u);
    const float w0 = fade[0].weight;
    EXPECT_GT(w0, 0.0f);
    EXPECT_LT(w0, 1.0f);
    std::vector<AnimatorClipInfo> current, next;
    m_Playable->GetAnimatorClipInfo(0, true, current);
    m_Playable->GetAnimatorClipInfo(0, false, next);
    ASSERT_EQ(1u, current.size());
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(m_Clip->GetInstanceID(), current[0].m_ClipInstanceID);
    EXPECT_EQ(open->GetInstanceID(), next[0].m_ClipInstanceID);
    EXPECT_FLOAT_EQ(w0, current[0].m_Weight);
    EXPECT_FLOAT_EQ(1.0f - w0, next[0].m_Weight);
    GetDirectorManager().ScheduleForDestruction(m_Playable);
    GetDirectorManager().DestroyPendingPlayables();
    m_Playable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    DestroySingleObject(open);
}

TEST_F(AnimatorControllerPlayableTest, StateAndTransitionInformationIsThereOnlyForTheStatesTheLayerHas)
{
    m_Playable->SetAnimatorController(m_Controller);
    m_Playable->UpdateGraph(0.5f);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(int32_t(0x352441C2u), info.m_FullPath);
    EXPECT_FLOAT_EQ(0.25f, info.m_NormalizedTime);
    EXPECT_FLOAT_EQ(2.0f, info.m_Length);
    EXPECT_EQ(1, info.m_Loop);
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, 1, info)) << "no next state outside a transition";
    m_Controller->SetIDName(0x352441C2u, "Base Layer.abc");
    EXPECT_EQ("Base Layer.abc", m_Playable->GetAnimatorStateName(0, true));
    EXPECT_EQ("", m_Playable->GetAnimatorStateName(0, false));
    AnimatorTransitionInfo transition;
    transition.m_Name = 77;
    EXPECT_FALSE(m_Playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(77, transition.m_Name) << "left as the caller filled it";
    LogCapture log;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(4, 0, info));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ("", m_Playable->GetAnimatorStateName(4, true));
    EXPECT_EQ(2u, log.Count()) << "an invalid layer is warned about";
}
// In a fade the next state's record reads its slot (time, length, speed factor); once the fade ends the
// state left is the exit state: normalized time 1, the length and speed factor of the exit slot.
TEST_F(AnimatorControllerPlayableTest, TheNextAndTheExitStatesRecordsReadTheirOwnSlots)
{
    TestControllerDescription description;
    description.transitionDuration = 0.2f;
    SetTestController(*m_Controller, description, {m_Clip, m_Clip});
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    m_Playable->UpdateGraph(0.1f);
    ASSERT_EQ(1, m_Playable->SetParameter(AnimatorNameID("Open"), AnimatorControllerPlayable::kParameterTrigger, 1.0));
    m_Playable->UpdateGraph(0.1f);
    ASSERT_TRUE(m_Playable->IsInTransition(0));
    const sm::StateMachineMemory& memory = *m_Playable->GetStateMachineMemory(0);
    AnimatorStateInfo next;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(int32_t(AnimatorNameID("Base Layer.Open")), next.m_FullPath);
    EXPECT_EQ(memory.m_NextStatePreviousTime, next.m_NormalizedTime);
    EXPECT_EQ(memory.m_NextStateDuration, next.m_Length);
    EXPECT_EQ(memory.m_NextStateSpeedModifier, next.m_SpeedMultiplier);
    for (int frame = 0; frame < 5 && m_Playable->IsInTransition(0); ++frame)
        m_Playable->UpdateGraph(0.1f);
    ASSERT_FALSE(m_Playable->IsInTransition(0));
    AnimatorStateInfo exit;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 2, exit));
    EXPECT_EQ(int32_t(AnimatorNameID("Base Layer.Idle")), exit.m_FullPath);
    EXPECT_EQ(int32_t(AnimatorNameID("Idle")), exit.m_Name);
    EXPECT_EQ(1.0f, exit.m_NormalizedTime);
    EXPECT_EQ(memory.m_ExitStateDuration, exit.m_Length);
    EXPECT_GT(exit.m_Length, 0.0f);
    EXPECT_EQ(memory.m_ExitStateSpeedModifier, exit.m_SpeedMultiplier);
    EXPECT_EQ(1, exit.m_Loop);
}

// Before the controller is built every parameter call answers 8. Bool and trigger calls reach
// either kind (a trigger is a bool value), and a trigger's stored
// default never shows in its record; a state is there by its name, its path or its full path.
TEST_F(AnimatorControllerPlayableTest, BoolCallsReachTriggersAndAStateIsThereByAnyOfItsIdentifiers)
{
    TestControllerDescription description;
    SetTestController(*m_Controller, description, {m_Clip, m_Clip});
    va::ControllerConstant constant = MakeTestControllerConstant(description, TestControllerBlocks());
    EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_BoolValues[0] = 1; });
    sm::StateConstant& open = constant.m_StateMachineArray[0].m_StateConstantArray[1];
    open.m_PathID = AnimatorNameID("Doors.Open");
    m_Controller->SetAsset(constant);
    const uint32_t trigger = AnimatorNameID("Open"), speed = AnimatorNameID("Speed");
    double unread = -1.0;
    EXPECT_EQ(8, m_Playable->GetParameter(trigger, AnimatorControllerPlayable::kParameterBool, unread));
    EXPECT_EQ(0.0, unread);
    EXPECT_EQ(8, m_Playable->SetParameter(trigger, AnimatorControllerPlayable::kParameterBool, 1.0));
    EXPECT_EQ(8, m_Playable->ParameterControlledByCurve(trigger));
    EXPECT_FALSE(m_Playable->HasParameter(trigger));
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    EXPECT_TRUE(m_Playable->HasParameter(trigger));
    EXPECT_FALSE(m_Playable->HasParameter(AnimatorNameID("Close")));
    using Kind = AnimatorControllerPlayable::ParameterKind;
    const struct
    {
        Kind kind;
        uint32_t id;
        double written;
        int answer;
    } writes[] = {
        {AnimatorControllerPlayable::kParameterBool, trigger, 0.0, 1},
        {AnimatorControllerPlayable::kParameterTrigger, trigger, 1.0, 1},
        {AnimatorControllerPlayable::kParameterBool, trigger, 0.0, 1},
        {AnimatorControllerPlayable::kParameterFloat, trigger, 1.0, 2},
        {AnimatorControllerPlayable::kParameterInt, trigger, 1.0, 2},
        {AnimatorControllerPlayable::kParameterBool, speed, 1.0, 2},
        {AnimatorControllerPlayable::kParameterTrigger, speed, 1.0, 2},
    };
    double state = 1.0; // the stored default
    for (const auto& w : writes)
    {
        SCOPED_TRACE(testing::Message() << "kind " << int(w.kind) << " id " << w.id << " value " << w.written);
        EXPECT_EQ(w.answer, m_Playable->SetParameter(w.id, w.kind, w.written));
        if (w.answer == 1)
            state = w.written;
        for (Kind read : {AnimatorControllerPlayable::kParameterBool, AnimatorControllerPlayable::kParameterTrigger})
        {
            double value = -1.0;
            EXPECT_EQ(1, m_Playable->GetParameter(trigger, read, value));
            EXPECT_EQ(state, value);
        }
    }
    double refused = -1.0;
    EXPECT_EQ(2, m_Playable->GetParameter(speed, AnimatorControllerPlayable::kParameterBool, refused));
    EXPECT_EQ(0.0, refused) << "a refused read leaves 0";
    const std::vector<AnimatorControllerParameter> parameters = m_Playable->GetParameters();
    ASSERT_EQ(2u, parameters.size());
    EXPECT_EQ(int32_t(velkran::kTriggerType), parameters[0].m_Type);
    EXPECT_FALSE(parameters[0].m_DefaultBool) << "a trigger keeps the record's default";

    for (uint32_t id : {open.m_NameID, open.m_PathID, open.m_FullPathID})
        EXPECT_TRUE(m_Playable->HasState(0, int(id))) << id;
    EXPECT_FALSE(m_Playable->HasState(0, int(AnimatorNameID("Doors"))));
}

// Every warning is a warning (512); those about parameters and layers name the controller, the
// go-to warnings nothing.
TEST_F(AnimatorControllerPlayableTest, ParameterAndLayerWarningsNameTheControllerAndGoToWarningsNothing)
{
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    const int id = m_Controller->GetInstanceID();
    s_ConsoleEntries.clear();
    RegisterLogToConsole(&RecordConsoleEntry);
    {
        LogCapture quiet;
        m_Playable->ValidateParameterID(2 | 4 | 8 | 16, -7);
        m_Playable->ValidateParameterString(1, "Speed");
        EXPECT_EQ(0.0f, m_Playable->GetLayerWeight(3));
        m_Playable->GotoState(-1, 12345, 0.0f, 0.0f, 0.0f);
    }
    UnregisterLogToConsole(&RecordConsoleEntry);
    const std::vector<ConsoleEntry> expected = {
        {"Parameter type 'Hash -7' does not match.", 512, id},
        {"Parameter 'Hash -7' does not exist.", 512, id},
        {"Animator has not been initialized.", 512, id},
        {"Parameter 'Hash -7' is controlled by a curve.", 512, id},
        {"Invalid Layer Index '3'", 512, id},
        {"Animator.GotoState: State could not be found", 512, 0},
        {"Invalid Layer Index '-1'", 512, id},
    };
    EXPECT_EQ(expected, s_ConsoleEntries);
}

// A state is found by any of its three identifiers in the layer's own motion set, the last state
// that matches winning; the answer is the tree and the workspace its machine evaluates in, and a
// layer or state that is not there leaves what the caller holds.
TEST_F(AnimatorControllerPlayableTest, AStatesBlendTreeIsFoundByItsNamePathOrFullPathInTheLayersMotionSet)
{
    va::ControllerConstant constant = velkran::animation::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
    machine.m_MotionSetCount = 2;
    sm::StateConstant& first = machine.m_StateConstantArray[0];
    first.m_NameID = 11;
    first.m_PathID = 22;
    first.m_FullPathID = 33;
    first.m_BlendTreeConstantArray.PushBack(TestControllerBlocks(), first.m_BlendTreeConstantArray[0]);
    first.m_BlendTreeConstantArray[1].m_NodeArray.PushBack(TestControllerBlocks(),
                                                           first.m_BlendTreeConstantArray[0].m_NodeArray[0]);
    first.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0, 1}); // set 1 plays a tree of two nodes
    sm::StateConstant second = first; // a later state of the same name, no tree in set 1
    second.m_PathID = 44;
    second.m_FullPathID = 55;
    second.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0, -1});
    machine.m_StateConstantArray.PushBack(TestControllerBlocks(), second);
    va::LayerConstant synchronized = constant.m_LayerArray[0];
    synchronized.m_StateMachineMotionSetIndex = 1;
    va::LayerConstant empty;
    constant.m_LayerArray.Assign(TestControllerBlocks(), {constant.m_LayerArray[0], synchronized, empty});
    m_Controller->SetAsset(constant);
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    const va::BlendTreeConstant* const sentinelTree =
        &constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantArray[0];
    va::BlendTreeWorkspace sentinelWorkspace;
    const struct
    {
        const char* name;
        int layer;
        uint32_t hash;
        int state; // -1: outputs untouched
        int tree;  // in that state, -1: none
    } cases[] = {
        {"by path", 0, 22, 0, 0},
        {"by full path", 1, 33, 0, 1},
        {"by name: the later state overwrites", 1, 11, 1, -1},
        {"by name in set 0", 0, 11, 1, 0},
        {"by the later state's path", 0, 44, 1, 0},
        {"no such state", 0, 99, -1, -1},
        {"a layer without a machine", 2, 22, -1, -1},
        {"a layer past the last", 3, 22, -1, -1},
        {"a negative layer", -1, 22, -1, -1},
    };
    const sm::StateMachineConstant& played = m_Controller->GetAsset()->m_StateMachineArray[0];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const va::BlendTreeConstant* tree = sentinelTree;
        va::BlendTreeWorkspace* workspace = &sentinelWorkspace;
        LogCapture log;
        m_Playable->GetRootBlendTreeConstantAndWorkspace(c.layer, c.hash, tree, workspace);
        EXPECT_EQ(0u, log.Count()) << log.Text();
        if (c.state < 0)
        {
            EXPECT_EQ(sentinelTree, tree);
            EXPECT_EQ(&sentinelWorkspace, workspace);
            continue;
        }
        const sm::StateConstant& state = played.m_StateConstantArray[size_t(c.state)];
        EXPECT_EQ(c.tree < 0 ? nullptr : &state.m_BlendTreeConstantArray[size_t(c.tree)], tree);
        EXPECT_NE(&sentinelWorkspace, workspace);
        EXPECT_NE(nullptr, workspace);
    }
}

// A clip with events that a state plays hands its window to the Animator with the state that
// played it and the clip's share of it: what the events' methods learn of who fired them.
TEST_F(AnimatorControllerPlayableTest, AClipsEventWindowCarriesItsStateAndItsShareOfIt)
{
    AnimationEvent event;
    event.time = 0.75f;
    event.functionName = "Step";
    m_Clip->GetEvents().push_back(event);
    m_Playable->SetAnimatorController(m_Controller);
    m_Playable->UpdateGraph(0.5f);
    m_Playable->UpdateGraph(0.5f);
    std::vector<AnimationClipEventInfo> infos;
    m_Playable->TakeEventInfos(infos);
    ASSERT_FALSE(infos.empty());
    const AnimationClipEventInfo& info = infos.back();
    EXPECT_EQ(m_Clip, info.clip);
    EXPECT_EQ(int32_t(0x352441C2u), info.stateInfo.m_FullPath) << "the state named by the clip";
    EXPECT_EQ(2.0f, info.stateInfo.m_Length);
    EXPECT_EQ(1, info.stateInfo.m_Loop);
    EXPECT_EQ(m_Clip->GetInstanceID(), info.clipInfo.m_ClipInstanceID);
    EXPECT_EQ(1.0f, info.clipInfo.m_Weight);
}
} // namespace AnimatorControllerPlayableTests

namespace AnimatorControllerPlayableTests
{
void CollectSubtree(const Playable& node, std::vector<const Playable*>& nodes)
{
    for (const Playable::InputPort& port : node.GetInputs())
    {
        if (port.input == nullptr)
            continue;
        nodes.push_back(port.input);
        CollectSubtree(*port.input, nodes);
    }
}

// A layout of one position and two floats, with its defaults: each value array of it is two
// sections, each mask two.
struct EvaluationLayout
{
    velkran::ValueArrayConstantHolder values{
        {1, velkran::kPositionType, 0}, {2, velkran::kFloatType, 0}, {3, velkran::kFloatType, 1}};
    velkran::ValueArray defaults = velkran::CreateValueArray(*values);
    AnimationPlayableEvaluationConstant constant;
    EvaluationLayout()
    {
        defaults.m_FloatValues = {0.5f, 0.25f};
        constant.m_ValuesConstant = values.get();
        constant.m_DefaultValues = &defaults;
    }
};
// What allocating a one-layer graph for that layout takes of its allocator: the layer mixer's node
// state of its layer and each of the three pose nodes' (the state, its values and mask records,
// and their two sections each); each of the three mixers' input values and mask (two sections
// each).
constexpr size_t kOneLayerWorkspaceSections = 4 * 3 + 2 * (2 + 3 * 2 + 3 * 2);

// A controller's nodes come from its own allocator, in one block; a rebuilt graph's old nodes
// give their block back once the director deleted them, and the allocator goes with the node.
TEST_F(AnimatorControllerPlayableTest, AControllersNodesLieInItsOwnAllocatorAndGoWithIt)
{
    const size_t allocatorsBefore = PlayableAllocator::GetLiveAllocatorCount();
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    const PlayableAllocator* allocator = m_Playable->GetPlayableAllocator();
    ASSERT_NE(nullptr, allocator);
    EXPECT_EQ(allocatorsBefore + 1, PlayableAllocator::GetLiveAllocatorCount());
    std::vector<const Playable*> nodes;
    CollectSubtree(*m_Playable, nodes);
    // The layer mixer, a transition node, two state mixers with a clip node each, three pose nodes.
    ASSERT_EQ(9u, nodes.size());
    for (const Playable* node : nodes)
    {
        EXPECT_EQ(allocator, node->GetOwnAllocator());
        EXPECT_TRUE(allocator->Contains(dynamic_cast<const void*>(node)));
    }
    // The nodes, the controller input with its go-to request, the memory (one block, its own
    // image: its pieces went back once it was flattened), and the workspace with its pointer array,
    // the machine's output and its motion set weights.
    EXPECT_EQ(16u, allocator->GetLiveAllocationCount());
    const va::ControllerMemoryState memory = m_Playable->GetControllerMemoryState();
    ASSERT_NE(nullptr, memory.m_Image);
    EXPECT_TRUE(allocator->Contains(memory.m_Image));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory.m_Image) % 16);
    EXPECT_EQ(1u, allocator->GetBlockCount()) << "the graph lies in one block";

    m_Playable->SetAnimatorController(m_Controller);
    EXPECT_EQ(25u, allocator->GetLiveAllocationCount())
        << "the old nodes wait for the director's stage; the old input, memory and workspace went at once";
    GetDirectorManager().DestroyPendingPlayables();
    EXPECT_EQ(16u, allocator->GetLiveAllocationCount());
    EXPECT_EQ(1u, allocator->GetBlockCount()) << "the old graph's block went back";

    // The playing clip node's sampling memory and output lie there too, and go with the nodes.
    m_Playable->UpdateGraph(0.1f);
    EXPECT_EQ(18u, allocator->GetLiveAllocationCount());

    // The mixers', pose nodes' and controller's working values too; evaluating takes no more.
    const EvaluationLayout layout;
    m_Playable->AnimationPlayableAllocateRecursive(layout.constant);
    EXPECT_EQ(18u + kOneLayerWorkspaceSections, allocator->GetLiveAllocationCount());
    m_Playable->AnimationPlayableAllocateRecursive(layout.constant);
    EXPECT_EQ(18u + kOneLayerWorkspaceSections, allocator->GetLiveAllocationCount()) << "made again, not kept twice";
    velkran::ValueArray values = layout.defaults;
    velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*layout.values);
    AnimationNodeState output;
    output.m_Values = &values;
    output.m_Mask = &mask;
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Playable->UpdateGraph(0.1f);
        AnimationPlayableEvaluateBegin(output);
        m_Playable->ProcessAnimation(layout.constant, output);
        AnimationPlayableEvaluateEnd(layout.constant, output);
    }
    EXPECT_EQ(18u + kOneLayerWorkspaceSections, allocator->GetLiveAllocationCount());
    EXPECT_EQ(0.5f, values.m_FloatValues[0]) << "unwritten: the default";
    GetDirectorManager().ScheduleForDestruction(m_Playable);
    GetDirectorManager().DestroyPendingPlayables();
    m_Playable = nullptr;
    EXPECT_EQ(allocatorsBefore, PlayableAllocator::GetLiveAllocatorCount());
}

// A controller node deleted outright (a native owner's, on the stack or the heap) is no longer
// anyone's input, but its layers' nodes still fed into it and held its allocator: the whole graph,
// with the working values an evaluation allocated, was lost with the node. They now go to the
// director's next stage, and the allocator with them.
TEST_F(AnimatorControllerPlayableTest, AControllerDeletedOutrightGivesItsNodesAndAllocatorBack)
{
    const size_t allocatorsBefore = PlayableAllocator::GetLiveAllocatorCount();
    const size_t pendingBefore = GetDirectorManager().GetPendingDestructionCount();
    const EvaluationLayout layout;
    {
        AnimatorControllerPlayable onTheStack;
        onTheStack.SetAnimatorController(m_Controller);
        ASSERT_TRUE(onTheStack.IsInitialized());
        onTheStack.AnimationPlayableAllocateRecursive(layout.constant);
    }
    auto* onTheHeap = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    onTheHeap->SetAnimatorController(m_Controller);
    ASSERT_TRUE(onTheHeap->IsInitialized());
    onTheHeap->AnimationPlayableAllocateRecursive(layout.constant);
    Playable::Delete(onTheHeap);
    EXPECT_EQ(allocatorsBefore + 2, PlayableAllocator::GetLiveAllocatorCount()) << "held by their nodes";
    EXPECT_EQ(pendingBefore + 2 * 9, GetDirectorManager().GetPendingDestructionCount())
        << "each node's nine layer nodes wait for the director's stage";
    GetDirectorManager().DestroyPendingPlayables();
    EXPECT_EQ(allocatorsBefore, PlayableAllocator::GetLiveAllocatorCount());
}

// The running node's memory is its own image: a snapshot is that block byte for byte (its two flags
// set), reads back as the live state where it was copied, and gives it back to the node.
TEST_F(AnimatorControllerPlayableTest, ASnapshotIsTheLiveMemoryByteForByteAndRestoresIt)
{
    SetTestController(*m_Controller, TestControllerDescription(), {m_Clip, m_Clip});
    m_Playable->SetAnimatorController(m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    ASSERT_EQ(1, m_Playable->SetParameter(AnimatorNameID("Speed"), AnimatorControllerPlayable::kParameterFloat, 0.5));
    ASSERT_EQ(1, m_Playable->SetParameter(AnimatorNameID("Open"), AnimatorControllerPlayable::kParameterTrigger, 1.0));
    m_Playable->UpdateGraph(0.1f);
    m_Playable->UpdateGraph(0.1f);
    const sm::StateMachineMemory live = *m_Playable->GetStateMachineMemory(0);
    ASSERT_TRUE(live.m_InTransition);

    const va::ControllerMemoryState state = m_Playable->GetControllerMemoryState();
    ASSERT_NE(nullptr, state.m_Image);
    BlobWrite::container blob(kMemTempAlloc);
    ASSERT_TRUE(va::WriteControllerMemoryBlob(state, blob));
    ASSERT_EQ(state.m_ImageSize, blob.size());
    EXPECT_EQ(0, std::memcmp(blob.data(), state.m_Image, offsetof(va::ControllerMemory, m_FirstEval)));
    EXPECT_EQ(0, std::memcmp(blob.data() + sizeof(va::ControllerMemory),
                             reinterpret_cast<const uint8_t*>(state.m_Image) + sizeof(va::ControllerMemory),
                             blob.size() - sizeof(va::ControllerMemory)));
    const auto* snapshot = reinterpret_cast<const va::ControllerMemory*>(blob.data());
    EXPECT_EQ(m_Playable->GetFirstEvaluationState(), snapshot->m_FirstEval);

    // Another machine's progress and another speed, then the snapshot back.
    const va::ControllerMemoryContents read = va::ReadControllerMemoryBlob(*snapshot);
    ASSERT_EQ(1u, read.m_StateMachines.size());
    EXPECT_EQ(live.m_TransitionTime, read.m_StateMachines[0].m_TransitionTime);
    EXPECT_NE(read.m_Values.m_FloatValues.end(),
              std::find(read.m_Values.m_FloatValues.begin(), read.m_Values.m_FloatValues.end(), 0.5f));
    for (int frame = 0; frame < 10; ++frame)
        m_Playable->UpdateGraph(0.1f);
    ASSERT_EQ(1, m_Playable->SetParameter(AnimatorNameID("Speed"), AnimatorControllerPlayable::kParameterFloat, 2.0));
    ASSERT_NE(live.m_TransitionTime, m_Playable->GetStateMachineMemory(0)->m_TransitionTime);
    m_Playable->SetRecorderData(*snapshot);
    EXPECT_EQ(live.m_TransitionTime, m_Playable->GetStateMachineMemory(0)->m_TransitionTime);
    EXPECT_EQ(live.m_InTransition, m_Playable->GetStateMachineMemory(0)->m_InTransition);
    double speed = 0.0;
    ASSERT_EQ(1, m_Playable->GetParameter(AnimatorNameID("Speed"), AnimatorControllerPlayable::kParameterFloat, speed));
    EXPECT_EQ(0.5, speed);
}

// The allocator outlives its owner while it still holds memory (old nodes the director deletes
// after the controller), and is freed with the last of it.
TEST(PlayableAllocatorTest, ItIsFreedWithItsLastAllocationOnceItsOwnerLetGo)
{
    const size_t before = PlayableAllocator::GetLiveAllocatorCount();
    PlayableAllocator* allocator = PlayableAllocator::Create(64);
    ASSERT_NE(nullptr, allocator);
    void* first = allocator->Allocate(40, 8);
    void* second = allocator->Allocate(100, 64); // past the block size: a block of its own
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(second) % 64);
    EXPECT_EQ(2u, allocator->GetBlockCount());
    allocator->Deallocate(first);
    EXPECT_EQ(1u, allocator->GetBlockCount()) << "the emptied older block went back";
    allocator->Release();
    EXPECT_EQ(before + 1, PlayableAllocator::GetLiveAllocatorCount());
    allocator->Deallocate(second);
    EXPECT_EQ(before, PlayableAllocator::GetLiveAllocatorCount());
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a freed node's memory and a block's unused space are unaddressable,
// as the system heap's would be, though the block itself is still held.
TEST(PlayableAllocatorTest, FreedAndUnusedMemoryIsUnaddressableUnderTheSanitizer)
{
    PlayableAllocator* allocator = PlayableAllocator::Create(256);
    ASSERT_NE(nullptr, allocator);
    auto* kept = static_cast<uint8_t*>(allocator->Allocate(32, 16));
    auto* freed = static_cast<uint8_t*>(allocator->Allocate(32, 16));
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, freed);
    EXPECT_EQ(nullptr, __asan_region_is_poisoned(kept, 32));
    EXPECT_TRUE(__asan_address_is_poisoned(freed + 32)) << "past the last allocation";
    allocator->Deallocate(freed);
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
    EXPECT_TRUE(__asan_address_is_poisoned(freed + 31));
    EXPECT_EQ(nullptr, __asan_region_is_poisoned(kept, 32));
    allocator->Deallocate(kept);
    allocator->Release();
}
#endif

// A refused block is a graph not built: logged once, nothing of it kept, the node uninitialised;
// the next rebuild with memory builds it whole. The same for the sampling memory of the clip the
// machine starts (a clip of two dense curves: its memory, its output, the output's values).
TEST_F(AnimatorControllerPlayableTest, AGraphWhoseMemoryIsRefusedIsNotBuiltAndLeavesNothing)
{
    auto muscle = va::MuscleClipBlob();
    muscle->m_StopTime = 2.0f;
    va::ClipDraft curves;
    curves.m_DenseClip = {2, 2, 1.0f, 0.0f, {1.0f, 2.0f, 3.0f, 4.0f}};
    muscle.SetClip(curves);
    m_Clip->SetMuscleClip(std::move(muscle), 64, AnimationClip::ClipBindingConstant());
    enum When
    {
        kBuilding,  // while the graph is built
        kUpdating,  // while the machine assigns its clip
        kAllocating // while the graph's working values are made for a layout
    };
    struct Case
    {
        std::string name;
        int granted;
        When when;
    };
    std::vector<Case> cases = {
        // clang-format off
        {"the graph's block", 0, kBuilding},
        {"the controller input", 1, kBuilding},
        {"its go-to requests", 2, kBuilding},
        {"the controller memory", 3, kBuilding},
        {"its machine pointers", 4, kBuilding},
        {"its layer weights", 5, kBuilding},
        {"its values", 6, kBuilding},
        {"its machine", 7, kBuilding},
        {"the machine's motion set weights", 8, kBuilding},
        {"the memory's image", 9, kBuilding},
        {"the controller workspace", 10, kBuilding},
        {"its output pointers", 11, kBuilding},
        {"the machine's output", 12, kBuilding},
        {"the motion set weights", 13, kBuilding},
        {"the first clip node", 17, kBuilding},
        {"the last pose node", 22, kBuilding},
        {"the clip's sampling memory", 0, kUpdating},
        {"the clip output's values", 2, kUpdating},
        // clang-format on
    };
    // Each one refused in turn of what a layout's working values take: the layer mixer's, then
    // the mixers' and pose nodes' in the graph's order (the clip nodes have no clip yet).
    for (int k = 0; k < int(kOneLayerWorkspaceSections); ++k)
        cases.push_back({"allocation " + std::to_string(k) + " of the working values", k, kAllocating});
    const EvaluationLayout layout;
    for (const auto& c : cases)
    {
        LogCapture log;
        if (c.when != kBuilding)
        {
            m_Playable->SetAnimatorController(m_Controller);
            ASSERT_TRUE(m_Playable->IsInitialized()) << c.name;
        }
        PlayableAllocator::RefuseAfter(c.granted);
        if (c.when == kUpdating)
            m_Playable->UpdateGraph(0.5f);
        else if (c.when == kAllocating)
        {
            PlayableAllocator::RefuseOneAfter(c.granted);
            m_Playable->AnimationPlayableAllocateRecursive(layout.constant);
            PlayableAllocator::RefuseAfter(-1);
            m_Playable->UpdateGraph(0.5f); // drops the graph
        }
        else
            m_Playable->SetAnimatorController(m_Controller);
        PlayableAllocator::RefuseAfter(-1);
        EXPECT_FALSE(m_Playable->IsInitialized()) << c.name;
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << c.name << ": " << log.Text();
        EXPECT_EQ("The Animator Controller (Hero) could not have the memory for its graph. Animations will not play",
                  lines[0].text.substr(0, lines[0].text.find('\n')))
            << c.name;
        EXPECT_EQ(kLogTypeError, lines[0].type) << c.name;
        for (const Playable::InputPort& port : m_Playable->GetInputs())
            EXPECT_EQ(nullptr, port.input) << c.name << ": no graph";
        m_Playable->UpdateGraph(0.5f); // nothing to run
        GetDirectorManager().DestroyPendingPlayables();
        ASSERT_NE(nullptr, m_Playable->GetPlayableAllocator());
        EXPECT_EQ(0u, m_Playable->GetPlayableAllocator()->GetLiveAllocationCount()) << c.name << ": every node freed";

        m_Playable->SetAnimatorController(m_Controller);
        EXPECT_TRUE(m_Playable->IsInitialized()) << c.name;
        EXPECT_EQ(16u, m_Playable->GetPlayableAllocator()->GetLiveAllocationCount()) << c.name;
        m_Playable->UpdateGraph(0.5f);
        EXPECT_TRUE(m_Playable->IsInitialized()) << c.name;
        EXPECT_EQ(19u, m_Playable->GetPlayableAllocator()->GetLiveAllocationCount()) << c.name;
        m_Playable->SetAnimatorController(nullptr);
        GetDirectorManager().DestroyPendingPlayables();
    }
}
} // namespace AnimatorControllerPlayableTests
