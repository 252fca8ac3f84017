// A stored animator controller read the ways the loader reads it (streamed in either byte order,
// or the safe reader against its own layout or a stored one), woken, run by a controller node for
// a few updates with every parameter set, and destroyed. Seeds: two states with a trigger, a
// cycle of selectors with any-state transitions under each interruption source, a synced layer
// over a second motion set, each blend type, and the layouts of older states and nodes, whose
// conversions the safe reader runs. The input is FuzzRecord.h's.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/BlendTree.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Fuzz/FuzzController.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AnimatorControllerWriter.h"

namespace va = velkran::animation;
namespace sm = velkran::statemachine;

namespace
{
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The layout with every node of type typeName at version (older data).
void SetVersions(TypeTree& tree, const TypeTreeIterator& at, const char* typeName, int16_t version)
{
    for (TypeTreeIterator child = at.Children(); child; child = child.Next())
    {
        if (std::string(child.Type()) == typeName)
            tree.NodeOf(child).m_Version = version;
        SetVersions(tree, child, typeName, version);
    }
}

void WriteOlderLayoutSeeds(const std::string& folder, const std::string& name, AnimatorController& controller)
{
    const struct
    {
        const char* suffix;
        int16_t state;
        int16_t node;
    } versions[] = {{"-state1-node1", 1, 1}, {"-state2-node2", 2, 2}};
    for (const auto& version : versions)
    {
        TypeTree tree;
        GenerateTypeTree(controller, tree, kNoTransferInstructionFlags);
        SetVersions(tree, tree.Root(), "StateConstant", version.state);
        SetVersions(tree, tree.Root(), "BlendTreeNodeConstant", version.node);
        fuzz::Bytes seed{fuzz::kRecordSafeStoredLayout};
        fuzz::Append(seed, fuzz::StoredLayout(tree));
        fuzz::Append(seed, fuzz::WriteRecord<false>(controller));
        fuzz::WriteSeed(folder, name + version.suffix, seed);
    }
}

void WriteSeedsFor(const std::string& folder, const std::string& name, AnimatorController& controller)
{
    fuzz::WriteRecordSeeds(folder, name, controller);
    WriteOlderLayoutSeeds(folder, name, controller);
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    std::vector<AnimationClip*> clips;
    for (int c = 0; c < 4; ++c)
        clips.push_back(Produce<AnimationClip>());
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetName("Seed");

    TestControllerDescription description;
    description.returnTrigger = "Close";
    SetTestController(*controller, description, {clips[0], clips[1]});
    WriteSeedsFor(folder, "two-states", *controller);

    // Selectors that lead back to one another, reached from the second state at its exit time,
    // and an any-state transition that its source or destination may interrupt, ordered or not.
    for (const int32_t interruption : {1, 2, 3, 4})
    {
        SetTestController(*controller, description, {clips[0], clips[1]});
        va::ControllerConstant routed = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
        sm::StateMachineConstant& machine = routed.m_StateMachineArray[0];
        sm::SelectorStateConstant first, second;
        sm::SelectorTransitionConstant toSecond, back;
        toSecond.m_Destination = sm::kSelectorStateEncodeKey + 1;
        back.m_Destination = sm::kSelectorStateEncodeKey + 0;
        first.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toSecond});
        second.m_TransitionConstantArray.Assign(TestControllerBlocks(), {back});
        machine.m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {first, second});
        sm::TransitionConstant toSelector;
        toSelector.m_DestinationState = sm::kSelectorStateEncodeKey;
        toSelector.m_HasExitTime = true;
        toSelector.m_ExitTime = 0.5f;
        toSelector.m_TransitionDuration = 0.25f;
        toSelector.m_CanTransitionToSelf = true;
        toSelector.m_InterruptionSource = interruption;
        toSelector.m_OrderedInterruption = interruption % 2 == 0;
        machine.m_StateConstantArray[1].m_TransitionConstantArray.PushBack(TestControllerBlocks(), toSelector);
        sm::TransitionConstant any = toSelector;
        any.m_DestinationState = 1;
        any.m_HasExitTime = false;
        any.m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                            {{sm::kConditionModeIf, AnimatorNameID("Close"), 0.0f, 0.0f}});
        machine.m_AnyStateTransitionConstantArray.Assign(TestControllerBlocks(), {any});
        controller->SetAsset(routed);
        WriteSeedsFor(folder, "selector-cycle-interruption" + std::to_string(interruption), *controller);
    }

    // A second layer synced to the first's machine, playing its second motion set.
    va::ControllerConstant synced = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
    sm::StateMachineConstant& machine = synced.m_StateMachineArray[0];
    machine.m_MotionSetCount = 2;
    for (sm::StateConstant& state : machine.m_StateConstantArray)
        state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0, 0});
    va::LayerConstant layer = synced.m_LayerArray[0];
    layer.m_StateMachineMotionSetIndex = 1;
    layer.m_SyncedLayerAffectsTiming = true;
    layer.m_Binding = AnimatorNameID("Synced");
    layer.m_DefaultWeight = 1.0f;
    layer.m_LayerBlendingMode = 1;
    synced.m_LayerArray.PushBack(TestControllerBlocks(), layer);
    controller->SetAsset(synced);
    WriteSeedsFor(folder, "synced-layer", *controller);

    // Each blend type at the walk state's root, over its two children.
    SetBlendTestController(*controller, clips);
    WriteSeedsFor(folder, "blend-1d", *controller);
    for (const uint32_t type : {va::kBlendSimpleDirectional2d, va::kBlendFreeformDirectional2d,
                                va::kBlendFreeformCartesian2d, va::kBlendDirect})
    {
        SetBlendTestController(*controller, clips);
        va::ControllerConstant blended = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
        va::BlendTreeNodeConstant& root =
            blended.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray[0];
        root.m_BlendType = type;
        TestSubRecord(root.m_Blend1dData).m_ChildThresholdArray.clear();
        if (type == va::kBlendDirect)
        {
            TestSubRecord(root.m_BlendDirectData)
                .m_ChildBlendEventIDArray.Assign(TestControllerBlocks(),
                                                 {AnimatorNameID("Mix"), AnimatorNameID("Speed")});
            TestSubRecord(root.m_BlendDirectData).m_NormalizedBlendValues = true;
        }
        else
        {
            root.m_BlendEventYID = AnimatorNameID("Speed");
            TestSubRecord(root.m_Blend2dData)
                .m_ChildPositionArray.Assign(TestControllerBlocks(), {Vector2f(0.0f, 1.0f), Vector2f(1.0f, 0.0f)});
            if (type != va::kBlendSimpleDirectional2d)
                va::PrecomputeFreeform(type, TestSubRecord(root.m_Blend2dData), TestControllerBlocks());
        }
        controller->SetAsset(blended);
        WriteSeedsFor(folder, "blend-type" + std::to_string(type), *controller);
    }

    // Degenerate trees: a 1D node whose thresholds are equal, and 2D nodes whose children both
    // stand at the origin.
    const auto walkRoot = [](va::ControllerConstant& constant) -> va::BlendTreeNodeConstant&
    { return constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray[0]; };
    SetBlendTestController(*controller, clips);
    va::ControllerConstant equal = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
    TestSubRecord(walkRoot(equal).m_Blend1dData).m_ChildThresholdArray.Assign(TestControllerBlocks(), {0.5f, 0.5f});
    controller->SetAsset(equal);
    WriteSeedsFor(folder, "blend-1d-equal-thresholds", *controller);
    for (const uint32_t type :
         {va::kBlendSimpleDirectional2d, va::kBlendFreeformDirectional2d, va::kBlendFreeformCartesian2d})
    {
        SetBlendTestController(*controller, clips);
        va::ControllerConstant origin = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
        va::BlendTreeNodeConstant& root = walkRoot(origin);
        root.m_BlendType = type;
        root.m_BlendEventYID = AnimatorNameID("Speed");
        TestSubRecord(root.m_Blend1dData).m_ChildThresholdArray.clear();
        TestSubRecord(root.m_Blend2dData)
            .m_ChildPositionArray.Assign(TestControllerBlocks(), {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)});
        if (type != va::kBlendSimpleDirectional2d)
            va::PrecomputeFreeform(type, TestSubRecord(root.m_Blend2dData), TestControllerBlocks());
        controller->SetAsset(origin);
        WriteSeedsFor(folder, "blend-type" + std::to_string(type) + "-at-origin", *controller);
    }

    // The two-state machine's transition under a condition of every mode, exit time and none
    // among them.
    for (uint32_t mode = 0; mode <= 7; ++mode)
    {
        SetTestController(*controller, description, {clips[0], clips[1]});
        va::ControllerConstant conditioned =
            velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
        sm::TransitionConstant& transition =
            conditioned.m_StateMachineArray[0].m_StateConstantArray[0].m_TransitionConstantArray[0];
        transition.m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                                   {{mode, AnimatorNameID("Open"), 0.5f, 0.0f}});
        controller->SetAsset(conditioned);
        WriteSeedsFor(folder, "condition-mode" + std::to_string(mode), *controller);
    }
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    AnimatorController* controller = Produce<AnimatorController>();
    if (controller == nullptr)
        return 0;
    if (fuzz::ReadRecord(*controller, input))
        fuzz::RunController(*controller);
    DestroySingleObject(controller);
    return 0;
}
