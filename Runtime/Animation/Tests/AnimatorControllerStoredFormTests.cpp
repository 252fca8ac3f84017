// The controller's stored form: a constant with states, transitions, conditions, selectors, a
// one-dimensional blend tree, masks and parameters read back through the streamed, byte-swapping
// and safe readers and written again byte for byte, with its name table and clip list; a stored
// constant that cannot be walked is refused with one error and leaves an empty constant.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/BlendTree.h"
#include "Runtime/Animation/Velkran/ControllerConstantTransfer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AnimatorControllerStoredFormTests
{
namespace va = velkran::animation;
namespace sm = velkran::statemachine;

// A refused controller is still played by the Animator that holds it: the tree left has no layers
// and an empty parameter table, and a node updates over it and looks parameters up in it.
void ExpectPlaysNothing(AnimatorController& controller)
{
    // The ASSERT macros return from this helper alone, so a null asset or table ends the check
    // here instead of being dereferenced below, and the calling test goes on with its remaining
    // lines.
    ASSERT_NE(nullptr, controller.GetAsset());
    ASSERT_FALSE(controller.GetAsset()->m_Values.IsNull());
    EXPECT_EQ(0u, controller.GetAsset()->m_Values->m_ValueArray.m_Count);
    // The playable is created by hand in the director's memory label and no fixture list holds it,
    // so the two manager calls at the end must dispose of it before TearDown destroys the
    // controller it was given.
    AnimatorControllerPlayable* playable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    playable->SetAnimatorController(&controller);
    // A zero step comes first, so the node is updated once with no time passing before it advances
    // by 0.1 and then by 0.5.
    for (const float delta : {0.0f, 0.1f, 0.5f})
        playable->UpdateGraph(delta);
    // With an empty parameter table no identifier can match, so setting 7 has to find nothing and
    // change nothing. The update after it shows that the failed lookup left the node able to run.
    playable->SetParameter(7, AnimatorControllerPlayable::kParameterTrigger, 1.0);
    playable->UpdateGraph(0.1f);
    GetDirectorManager().ScheduleForDestruction(playable);
    GetDirectorManager().DestroyPendingPlayables();
}

// Fixture that owns two clips and the controllers a test creates, builds the reference controller,
// and reads stored bytes back through the streamed or the safe reader. Tests work with raw
// pointers, because the two member lists keep track of what TearDown destroys.
class AnimatorControllerStoredFormTest : public RuntimeStartupTest
{
protected:
    // The base class starts first and the engine second, since producing the clips needs the
    // object system. A failed engine start leaves SetUp before a clip is made.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Creation order matters: the clip list is handed to SetTestController as it stands and
        // leaves name clips by position, so clip 0 is "Idle" and clip 1 is "Open". An index of 2
        // therefore names nothing in tests that use this list.
        for (const char* name : {"Idle", "Open"})
        {
            auto* clip = static_cast<AnimationClip*>(
                Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
            clip->SetName(name);
            m_Clips.push_back(clip);
        }
    }
    // Controllers go before the clips they refer to, and both go before the base class shuts the
    // runtime down, because destroying objects still needs it.
    void TearDown() override
    {
        for (AnimatorController* controller : m_Controllers)
            DestroySingleObject(controller);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        RuntimeStartupTest::TearDown();
    }
    // Produces an empty controller and records it for TearDown. Callers must not destroy the
    // result themselves, or it would be destroyed twice.
    AnimatorController* NewController()
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Controllers.push_back(controller);
        return controller;
    }
    // The test game's two states, and more of every record kind: an any-state transition into an
    // entry selector, a second motion that blends two clips by "Speed".
    AnimatorController* FilledController()
    {
        AnimatorController* controller = NewController();
        controller->SetName("Door");
        SetTestController(*controller, TestControllerDescription(), m_Clips);
        // The edits are made on a deep copy held in the test blocks, since GetAsset gives the
        // controller's own constant. Nothing changed below reaches the controller until SetAsset
        // is called at the end.
        va::ControllerConstant constant = velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
        sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
        sm::SelectorTransitionConstant toIdle;
        toIdle.m_Destination = 0;
        // The four values are the mode, the parameter, the threshold and the exit time: the
        // selector leads to state 0 when "Speed" is greater than 2.5, and 0.75 is an exit time the
        // reading tests can recognise.
        toIdle.m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                               {{sm::kConditionModeGreater, AnimatorNameID("Speed"), 2.5f, 0.75f}});
        sm::SelectorStateConstant selector;
        selector.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toIdle});
        selector.m_FullPathID = AnimatorNameID("Base Layer.Entry");
        selector.m_IsEntry = true;
        machine.m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {selector});
        sm::TransitionConstant any;
        // States and selectors share one destination field. A plain number is a state index, while
        // the encode key plus an index is a selector, so key + 0 names the selector just assigned
        // and a bare 0 would name the "Idle" state.
        any.m_DestinationState = sm::kSelectorStateEncodeKey + 0;
        // The source 3 and the false flag differ from a new transition's values, where ordered
        // interruption is true. A reader that skipped these fields would be noticed by
        // ExpectFilledConstant.
        any.m_InterruptionSource = 3;
        any.m_OrderedInterruption = false;
        machine.m_AnyStateTransitionConstantArray.Assign(TestControllerBlocks(), {any});
        va::BlendTreeNodeConstant root;
        root.m_BlendEventID = AnimatorNameID("Speed");
        // Children must come later in the node array than their parent, so the root sits at 0 and
        // points at 1 and 2. The thresholds on the next line need one entry per child, here 0 for
        // the first clip and 1 for the second.
        root.m_ChildIndices.Assign(TestControllerBlocks(), {1, 2});
        TestSubRecord(root.m_Blend1dData).m_ChildThresholdArray.Assign(TestControllerBlocks(), {0.0f, 1.0f});
        va::BlendTreeNodeConstant a, b;
        a.m_ClipID = 0;
        b.m_ClipID = 1;
        // The second leaf gets a distinct value in several fields a leaf seldom needs, so that a
        // record copied whole and one read field by field can be compared in more than the clip
        // index.
        b.m_Mirror = true;
        b.m_BlendEventYID = AnimatorNameID("Turn");
        b.m_Duration = 2.0f;
        b.m_CycleOffset = 0.5f;
        TestSubRecord(b.m_BlendDirectData).m_NormalizedBlendValues = true;
        va::BlendTreeConstant tree;
        tree.m_NodeArray.Assign(TestControllerBlocks(), {root, a, b});
        // The state keeps its own tree at index 0 and gains this one at index 1. The index list is
        // then replaced by {1}, not extended, because the machine has one motion set and a state
        // must have exactly one motion per set.
        machine.m_StateConstantArray[1].m_BlendTreeConstantArray.PushBack(TestControllerBlocks(), tree);
        machine.m_StateConstantArray[1].m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {1});
        // The skeleton mask is a sub-record reached by an offset that may be null, and
        // TestSubRecord gives a writable one to fill. The single entry weights one bone path at
        // 0.5.
        TestSubRecord(constant.m_LayerArray[0].m_SkeletonMask)
            .m_Data.Assign(TestControllerBlocks(), {{AnimatorNameID("Root/Arm"), 0.5f}});
        constant.m_LayerArray[0].m_LayerBlendingMode = 1;
        // The default value goes in along with the parameter appended below: that parameter claims
        // slot 0 of the position values, and a parameter whose slot does not exist makes the whole
        // constant refused on reading. Slots are counted per kind, so this 0 does not clash with
        // slot 0 of the floats or bools.
        EditTestDefaults(constant.m_DefaultValues,
                         [&](velkran::ValueArray& v) { v.m_PositionValues = {Vector3f(1.0f, 2.0f, 3.0f)}; });
        constant.m_Values.Append(TestControllerBlocks(), {AnimatorNameID("Target"), velkran::kPositionType, 0});
        controller->SetAsset(constant);
        return controller;
    }
    // Reads a controller the way a load does: transfer first, then AwakeFromLoad. With kSwap set,
    // the bytes must have been written by the swapping writer. The small default block makes many
    // records straddle a block end, which forces the field-by-field path; a block larger than the
    // data selects the in-place one.
    template<bool kSwap>
    AnimatorController* ReadStreamed(const std::vector<uint8_t>& bytes, size_t blockSize = 16)
    {
        AnimatorController* controller = NewController();
        MemoryBlockSource source(bytes, blockSize);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        controller->VirtualRedirectTransfer(reader);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    // Reads the same streamed bytes, but guided by a type tree that describes how they were
    // stored. The tree has to match the bytes, so callers generate it from the controller they
    // wrote.
    AnimatorController* ReadSafe(const std::vector<uint8_t>& bytes, const TypeTree& tree)
    {
        AnimatorController* controller = NewController();
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        controller->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    // The position in this list is the clip index stored in blend tree leaves.
    std::vector<AnimationClip*> m_Clips;
    std::vector<AnimatorController*> m_Controllers;
};

// Checks the values FilledController and SetTestController put in, walking from the layer through
// the machine to the defaults. It takes a bare constant and no controller, so a byte copy of the
// tree can be checked as well. Sizes are asserted before elements are indexed, so a short array
// ends the check and is not read past its end.
void ExpectFilledConstant(const va::ControllerConstant* constant)
{
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(1u, constant->m_LayerArray.size());
    const va::LayerConstant& layer = constant->m_LayerArray[0];
    EXPECT_EQ(3u, layer.m_BodyMask[2]);
    EXPECT_EQ(1u, layer.m_LayerBlendingMode);
    EXPECT_EQ(AnimatorNameID("Base Layer"), layer.m_Binding);
    ASSERT_FALSE(layer.m_SkeletonMask.IsNull());
    ASSERT_EQ(1u, layer.m_SkeletonMask->m_Data.size());
    EXPECT_EQ(0.5f, layer.m_SkeletonMask->m_Data[0].m_Weight);
    ASSERT_EQ(1u, constant->m_StateMachineArray.size());
    const sm::StateMachineConstant& machine = constant->m_StateMachineArray[0];
    ASSERT_EQ(2u, machine.m_StateConstantArray.size());
    const sm::StateConstant& idle = machine.m_StateConstantArray[0];
    EXPECT_EQ(AnimatorNameID("Idle"), idle.m_NameID);
    EXPECT_TRUE(idle.m_Loop);
    ASSERT_EQ(1u, idle.m_TransitionConstantArray.size());
    const sm::TransitionConstant& open = idle.m_TransitionConstantArray[0];
    // Destination 1 is a plain state index and leads to the second state; a selector would carry
    // the encode key.
    EXPECT_EQ(1u, open.m_DestinationState);
    EXPECT_EQ(0.25f, open.m_TransitionDuration);
    EXPECT_EQ(0.9f, open.m_ExitTime);
    EXPECT_TRUE(open.m_HasFixedDuration);
    ASSERT_EQ(1u, open.m_ConditionConstantArray.size());
    EXPECT_EQ(AnimatorNameID("Open"), open.m_ConditionConstantArray[0].m_EventID);
    ASSERT_EQ(1u, machine.m_AnyStateTransitionConstantArray.size());
    EXPECT_EQ(3, machine.m_AnyStateTransitionConstantArray[0].m_InterruptionSource);
    EXPECT_FALSE(machine.m_AnyStateTransitionConstantArray[0].m_OrderedInterruption);
    ASSERT_EQ(1u, machine.m_SelectorStateConstantArray.size());
    EXPECT_TRUE(machine.m_SelectorStateConstantArray[0].m_IsEntry);
    EXPECT_EQ(2.5f, machine.m_SelectorStateConstantArray[0]
                        .m_TransitionConstantArray[0]
                        .m_ConditionConstantArray[0]
                        .m_EventThreshold);
    const sm::StateConstant& opened = machine.m_StateConstantArray[1];
    ASSERT_EQ(2u, opened.m_BlendTreeConstantArray.size());
    // Tree 1 is the blend that FilledController appended; tree 0 is the single motion the state
    // had from the start.
    const va::BlendTreeConstant& tree = opened.m_BlendTreeConstantArray[1];
    ASSERT_EQ(3u, tree.m_NodeArray.size());
    ASSERT_FALSE(tree.m_NodeArray[0].m_Blend1dData.IsNull());
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), ToVector(tree.m_NodeArray[0].m_Blend1dData->m_ChildThresholdArray));
    EXPECT_TRUE(tree.m_NodeArray[2].m_Mirror);
    EXPECT_EQ(1u, tree.m_NodeArray[2].m_ClipID);
    ASSERT_EQ(3u, constant->m_Values->m_ValueArray.m_Count);
    // A trigger keeps its default among the bool values. That is why the one trigger accounts for
    // the single 0 in m_BoolValues, and why a bool parameter on slot 0 would collide with it.
    EXPECT_EQ(uint32_t(velkran::kTriggerType), constant->m_Values->m_ValueArray[0].m_Type);
    EXPECT_EQ((std::vector<uint8_t>{0}), constant->m_DefaultValues.Values().m_BoolValues);
    EXPECT_EQ((std::vector<float>{1.0f}), constant->m_DefaultValues.Values().m_FloatValues);
    ASSERT_EQ(1u, constant->m_DefaultValues.Values().m_PositionValues.size());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), constant->m_DefaultValues.Values().m_PositionValues[0]);
}

void ExpectFilledController(AnimatorController& controller, const std::vector<AnimationClip*>& clips)
{
    // The vectors hold pointers, so this passes only if the stored references resolve to the very
    // same clip objects in the same order, not merely to clips of equal names.
    EXPECT_EQ(clips, controller.GetAnimationClips());
    EXPECT_EQ(std::string("Base Layer.Open"), controller.StringFromID(AnimatorNameID("Base Layer.Open")).c_str());
    // An identifier one past a known one is in no entry of the name table, and the lookup answers
    // with an empty string.
    EXPECT_TRUE(controller.StringFromID(AnimatorNameID("Base Layer.Open") + 1).empty());
    ExpectFilledConstant(controller.GetAsset());
}

// Hands out one fixed 16-aligned buffer front to back.
class ArenaAllocator : public velkran::memory::Allocator
{
public:
    // The capacity is the element count times the element size. Storage made of max_align_t gives
    // the start address the alignment that Allocate relies on, as it aligns offsets and not
    // addresses.
    explicit ArenaAllocator(std::vector<std::max_align_t>& storage)
        : m_Start(reinterpret_cast<uint8_t*>(storage.data())), m_Size(storage.size() * sizeof(std::max_align_t))
    {
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the used size up to the next multiple of the alignment, which must be a power of
        // two. With 20 bytes used and an alignment of 16, 35 masked by ~15 gives 32, so 12 bytes
        // of padding are skipped.
        const size_t at = (m_Used + alignment - 1) & ~(alignment - 1);
        // A request that does not fit returns null and leaves m_Used as it was, so a smaller
        // request may still succeed afterwards.
        if (at + size > m_Size)
            return nullptr;
        m_Used = at + size;
        return m_Start + at;
    }
    // Single allocations are not given back; the memory belongs to the vector passed in and goes
    // with it.
    void Deallocate(void*) override {}
    // The bytes from the start to the end of the last allocation, padding included, which is the
    // length a copy of the whole layout needs.
    size_t Used() const { return m_Used; }

private:
    // Borrowed from the caller's vector, which must outlive the allocator and must not be resized
    // meanwhile.
    uint8_t* m_Start;
    size_t m_Size;
    size_t m_Used = 0;
};

TEST_F(AnimatorControllerStoredFormTest, AFilledControllerReadsBackThroughEveryReaderAndRewritesByteForByte)
{
    AnimatorController* source = FilledController();
    // These unswapped bytes are the reference for the whole test: whichever reader is used, the
    // controller it yields is written again without swapping and compared with them.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(5, tree.Root().GetNode()->m_Version);
    // Capturing starts after the source is built and written, so the zero count at the end covers
    // the three reads, the checks and the rewrites.
    LogCapture log;
    // The stored size reserves the first block: the whole tree lands in it.
    const auto inOneBlock = [](AnimatorController& read)
    {
        const velkran::memory::ChainedAllocator& blocks = read.GetConstantAllocator();
        const va::ControllerConstant* constant = read.GetAsset();
        // One block in the chain already implies that the tree did not spill. The Contains checks
        // below add that the separately reached parts were taken from this allocator and not from
        // some other memory.
        EXPECT_EQ(1u, blocks.GetBlockCount());
        EXPECT_TRUE(blocks.Contains(constant));
        EXPECT_TRUE(blocks.Contains(constant->m_Values->m_ValueArray.data())) << "the parameter table too";
        EXPECT_TRUE(blocks.Contains(constant->m_DefaultValues.Get())) << "and the default values";
        EXPECT_TRUE(blocks.Contains(
            &constant->m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[1].m_NodeArray[2]));
    };
    {
        SCOPED_TRACE("streamed");
        AnimatorController* read = ReadStreamed<false>(bytes);
        ExpectFilledController(*read, m_Clips);
        inOneBlock(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("byte-swapped");
        // The source is written in the swapped order and read by the swapping reader. Comparing
        // the unswapped rewrite with the reference then catches a field swapped on one side and
        // not on the other.
        AnimatorController* read = ReadStreamed<true>(WriteStreamed<true>(*source));
        ExpectFilledController(*read, m_Clips);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("safe");
        // The layout was generated from the source itself, so stored and current fields agree here
        // and no conversion should take place. Conversions from older layouts are tested on single
        // records further down.
        AnimatorController* read = ReadSafe(bytes, tree);
        ExpectFilledController(*read, m_Clips);
        inOneBlock(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// A node without children and an array of conditions are taken whole where their bytes lie in one
// block, else field by field: every block size reads the same records and writes the same bytes.
TEST_F(AnimatorControllerStoredFormTest, LeafNodesAndConditionsReadTheSameWhereverABlockEnds)
{
    // The first state plays one clip: its one tree of one leaf is taken whole too.
    AnimatorController* source = FilledController();
    // Again a copy is edited and set back. The first state's only leaf gets a different value from
    // the blend's second leaf in clip, duration, cycle offset and parameter name, so mixing up the
    // two while reading would show.
    va::ControllerConstant constant = velkran::animation::DeepCopy(*source->GetAsset(), TestControllerBlocks());
    va::BlendTreeNodeConstant& single =
        constant.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray[0];
    single.m_BlendEventYID = AnimatorNameID("Lean");
    single.m_ClipID = 1;
    single.m_Duration = 3.0f;
    single.m_CycleOffset = 0.25f;
    single.m_Mirror = true;
    TestSubRecord(single.m_BlendDirectData).m_NormalizedBlendValues = true;
    source->SetAsset(constant);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    LogCapture log;
    // The sizes move the block ends across different fields of the same record: 20, 68, 100 and
    // 132 are not powers of two, so their ends drift from block to block. The last, 65536, is
    // large enough for the records to be taken in place.
    for (const size_t blockSize : {16, 20, 64, 68, 100, 132, 256, 1 << 16})
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        AnimatorController* read = ReadStreamed<false>(bytes, blockSize);
        ExpectFilledController(*read, m_Clips);
        const va::BlendTreeConstant& tree =
            read->GetAsset()->m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[1];
        const va::BlendTreeNodeConstant& leaf = tree.m_NodeArray[2];
        EXPECT_EQ(AnimatorNameID("Turn"), leaf.m_BlendEventYID);
        EXPECT_EQ(2.0f, leaf.m_Duration);
        EXPECT_EQ(0.5f, leaf.m_CycleOffset);
        // Even a childless node has its three blend sub-records after reading; they are empty, not
        // null. Code that walks a read node may therefore follow them, and both reading paths have
        // to keep to this.
        ASSERT_FALSE(leaf.m_Blend1dData.IsNull() || leaf.m_Blend2dData.IsNull() || leaf.m_BlendDirectData.IsNull());
        EXPECT_TRUE(leaf.m_BlendDirectData->m_NormalizedBlendValues);
        EXPECT_TRUE(leaf.m_Blend2dData->m_ChildNeighborListArray.empty());
        const sm::StateConstant& first = read->GetAsset()->m_StateMachineArray[0].m_StateConstantArray[0];
        ASSERT_EQ(1u, first.m_BlendTreeConstantArray.size());
        ASSERT_EQ(1u, first.m_BlendTreeConstantArray[0].m_NodeArray.size());
        const va::BlendTreeNodeConstant& only = first.m_BlendTreeConstantArray[0].m_NodeArray[0];
        EXPECT_EQ(AnimatorNameID("Lean"), only.m_BlendEventYID);
        EXPECT_EQ(1u, only.m_ClipID);
        EXPECT_EQ(3.0f, only.m_Duration);
        EXPECT_EQ(0.25f, only.m_CycleOffset);
        EXPECT_TRUE(only.m_Mirror);
        EXPECT_TRUE(only.m_ChildIndices.empty());
        ASSERT_FALSE(only.m_Blend1dData.IsNull() || only.m_Blend2dData.IsNull() || only.m_BlendDirectData.IsNull());
        EXPECT_TRUE(only.m_BlendDirectData->m_NormalizedBlendValues);
        const velkran::memory::ChainedAllocator& blocks = read->GetConstantAllocator();
        EXPECT_TRUE(blocks.Contains(&only) && blocks.Contains(only.m_Blend2dData.Get()));
        // The shift binds tighter than the comparison, so this tests for 65536. Sharing is checked
        // for this size alone, because it belongs to the in-place path.
        if (blockSize == 1 << 16)
        {
            // Childless nodes read in place share the read's empty sub-records (one per direct flag).
            EXPECT_EQ(only.m_Blend1dData.Get(), leaf.m_Blend1dData.Get());
            EXPECT_EQ(only.m_Blend2dData.Get(), leaf.m_Blend2dData.Get());
            EXPECT_EQ(only.m_BlendDirectData.Get(), leaf.m_BlendDirectData.Get());
            ASSERT_TRUE(tree.m_NodeArray[1].m_ChildIndices.empty());
            EXPECT_FALSE(tree.m_NodeArray[1].m_BlendDirectData->m_NormalizedBlendValues);
            // The middle leaf has the direct flag off while the other two have it on, so it must
            // point at the other shared record. Sharing a single record regardless of the flag
            // would turn normalised blending on for this leaf.
            EXPECT_NE(only.m_BlendDirectData.Get(), tree.m_NodeArray[1].m_BlendDirectData.Get());
        }
        const sm::ConditionConstant& condition = read->GetAsset()
                                                     ->m_StateMachineArray[0]
                                                     .m_SelectorStateConstantArray[0]
                                                     .m_TransitionConstantArray[0]
                                                     .m_ConditionConstantArray[0];
        EXPECT_EQ(uint32_t(sm::kConditionModeGreater), condition.m_ConditionMode);
        EXPECT_EQ(AnimatorNameID("Speed"), condition.m_EventID);
        EXPECT_EQ(0.75f, condition.m_ExitTime);
        // Sharing sub-records must not show in the stored form: a record reached from several
        // nodes is written out once for each of them, giving the original bytes.
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// The players trust a read constant's indices (the machine walk, the graph, the parameter slots):
// each kind of index that names nothing is refused where the constant is read.
// A constant larger than a block of the chain: its stored size, reserved before the read, holds
// the whole tree in one block; the size is written back as read.
TEST_F(AnimatorControllerStoredFormTest, TheStoredSizeIsReservedSoALargeTreeLandsInOneBlock)
{
    AnimatorController* source = NewController();
    TestControllerDescription description;
    description.returnTrigger = "Close";
    // The description arrives with states of its own, so names and durations are emptied together.
    // They are parallel lists, and the loop below adds one entry to each per state.
    description.stateNames.clear();
    description.clipDurations.clear();
    std::vector<AnimationClip*> clips;
    for (int s = 0; s < 40; ++s)
    {
        description.stateNames.push_back("State" + std::to_string(s));
        description.clipDurations.push_back(1.0f);
        // Clips alternate between the two the fixture owns: state 0 gets "Idle", state 1 "Open",
        // state 2 "Idle" again. The list has 40 entries over two objects, so there is a valid clip
        // index for each state.
        clips.push_back(m_Clips[size_t(s) % m_Clips.size()]);
    }
    SetTestController(*source, description, clips);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    LogCapture log;
    AnimatorController* read = ReadStreamed<false>(bytes);
    // An error would mean an empty constant, and the indexing below would then have no element to
    // reach, so the log and the sizes are asserted first.
    ASSERT_EQ(0u, log.Count()) << log.Text();
    ASSERT_EQ(1u, read->GetAsset()->m_StateMachineArray.size());
    ASSERT_EQ(40u, read->GetAsset()->m_StateMachineArray[0].m_StateConstantArray.size());
    const velkran::memory::ChainedAllocator& blocks = read->GetConstantAllocator();
    // This bound gives the next check its meaning. A tree that fits into a default block would
    // have a block count of 1 even without a reservation.
    EXPECT_GT(blocks.GetCapacity(), 4096u) << "more than one default block's worth";
    EXPECT_EQ(1u, blocks.GetBlockCount());
    EXPECT_EQ(bytes, WriteStreamed<false>(*read));
}

// The tree refers to itself only by offsets: laid out in one block, a byte copy of the block
// elsewhere reads the same once the original is overwritten.
TEST_F(AnimatorControllerStoredFormTest, ATreeInOneBlockReadsTheSameAfterAByteCopyElsewhere)
{
    AnimatorController* read = ReadStreamed<false>(WriteStreamed<false>(*FilledController()));
    std::vector<std::max_align_t> first(4096), second(4096);
    ArenaAllocator arena(first);
    // The copy into the arena places the records one after another in a single buffer. Its result
    // must be the first address of that buffer, because the cast at the end treats the start of
    // the second buffer as the root.
    const va::ControllerConstant* laid = va::CloneControllerConstant(*read->GetAsset(), arena);
    ASSERT_EQ(static_cast<const void*>(first.data()), static_cast<const void*>(laid)) << "the root leads the block";
    // Used() takes in the alignment padding, so the offsets between records stay the same in the
    // copy. The second buffer has the same element type, hence the same alignment.
    std::memcpy(second.data(), first.data(), arena.Used());
    // Filling the original with 0xAB turns a leftover absolute pointer into a visible failure: it
    // would still lead into the first buffer and read this pattern in place of the expected
    // values.
    std::memset(first.data(), 0xAB, arena.Used());
    ExpectFilledConstant(reinterpret_cast<const va::ControllerConstant*>(second.data()));
}

TEST_F(AnimatorControllerStoredFormTest, AStoredConstantWithAnIndexThatNamesNothingIsRefusedWithOneError)
{
    // Table of faults, each a small edit to an otherwise valid constant with two states, two
    // clips, one machine and one motion set, plus the reason the refusal must give. The edits
    // leave the rest consistent, so that the expected check is the one that fires.
    const struct
    {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*corrupt)(va::ControllerConstant&);
        const char* reason;
    } cases[] = {
        {"layer machine", [](va::ControllerConstant& c) { c.m_LayerArray[0].m_StateMachineIndex = 1; },
         "a layer names no state machine or motion set"},
        {"layer motion set", [](va::ControllerConstant& c) { c.m_LayerArray[0].m_StateMachineMotionSetIndex = 1; },
         "a layer names no state machine or motion set"},
        {"default state", [](va::ControllerConstant& c) { c.m_StateMachineArray[0].m_DefaultState = 2; },
         "a state machine's default state is not one of its states"},
        {"destination",
         [](va::ControllerConstant& c)
         { c.m_StateMachineArray[0].m_StateConstantArray[0].m_TransitionConstantArray[0].m_DestinationState = 2; },
         "a transition leads to no state"},
        {"selector destination",
         [](va::ControllerConstant& c)
         {
             // The encode key alone means selector 0. The basic test controller has no selectors,
             // so the smallest selector index is already out of range.
             c.m_StateMachineArray[0].m_StateConstantArray[0].m_TransitionConstantArray[0].m_DestinationState =
                 sm::kSelectorStateEncodeKey;
         },
         "a transition leads to no selector"},
        {"motion sets",
         [](va::ControllerConstant& c) {
             // No motion at all, while the machine has one motion set; the count is compared
             // before an entry could be looked up.
             c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantIndexArray.Assign(
                 TestControllerBlocks(), {});
         },
         "a state does not have one motion per motion set of its machine"},
        {"motion sets, one too many",
         [](va::ControllerConstant& c)
         {
             // Both entries name tree 0, which exists, so the sole fault is the count of two
             // against one motion set.
             c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantIndexArray.Assign(
                 TestControllerBlocks(), {0, 0});
         },
         "a state does not have one motion per motion set of its machine"},
        // Machines are checked as they are read, from what their states gathered: a fault past the
        // first state, among the any-state transitions or in a later machine is still found.
        {"later state's destination",
         [](va::ControllerConstant& c)
         {
             // The transition is a copy of the valid one in state 0, with its destination changed
             // to 2 where states 0 and 1 exist. Appending it to state 1 leaves state 0 correct, so
             // a check that stopped at the first state would miss it.
             sm::StateMachineConstant& machine = c.m_StateMachineArray[0];
             sm::TransitionConstant transition = machine.m_StateConstantArray[0].m_TransitionConstantArray[0];
             transition.m_DestinationState = 2;
             machine.m_StateConstantArray[1].m_TransitionConstantArray.PushBack(TestControllerBlocks(), transition);
         },
         "a transition leads to no state"},
        {"any-state destination",
         [](va::ControllerConstant& c)
         {
             // Any-state transitions are kept by the machine and not by a state, so they take a
             // path of their own into the check. The destination is again selector 0 of a machine
             // without selectors.
             sm::StateMachineConstant& machine = c.m_StateMachineArray[0];
             sm::TransitionConstant transition = machine.m_StateConstantArray[0].m_TransitionConstantArray[0];
             transition.m_DestinationState = sm::kSelectorStateEncodeKey;
             machine.m_AnyStateTransitionConstantArray.PushBack(TestControllerBlocks(), transition);
         },
         "a transition leads to no selector"},
        {"second machine",
         [](va::ControllerConstant& c)
         {
             // The second machine copies the first, and its default state 2 lies past its two
             // states. No layer has to point at it: machines are checked because they are stored,
             // not because they are used.
             sm::StateMachineConstant second = c.m_StateMachineArray[0];
             second.m_DefaultState = 2;
             c.m_StateMachineArray.PushBack(TestControllerBlocks(), second);
         },
         "a state machine's default state is not one of its states"},
        {"motion",
         [](va::ControllerConstant& c) {
             // The state has one blend tree, at index 0, so index 1 is the first that names
             // nothing. The count of one motion is right, which gets the constant past the
             // previous check.
             c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantIndexArray.Assign(
                 TestControllerBlocks(), {1});
         },
         "a state's motion names no blend tree of the state"},
        {"clip",
         [](va::ControllerConstant& c)
         { c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[0].m_NodeArray[0].m_ClipID = 2; },
         "a blend tree leaf plays no clip of the controller"},
        {"child cycle",
         [](va::ControllerConstant& c)
         {
             // The node is duplicated, then 0 is made to point at 1 and 1 back at 0. The first
             // link obeys the rule and the second does not. Requiring each child to come later
             // than its parent rules out cycles without a search, as an index that must grow
             // cannot return.
             va::BlendTreeConstant& tree = c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[0];
             tree.m_NodeArray.PushBack(TestControllerBlocks(), tree.m_NodeArray[0]);
             tree.m_NodeArray[0].m_ChildIndices.Assign(TestControllerBlocks(), {1});
             tree.m_NodeArray[1].m_ChildIndices.Assign(TestControllerBlocks(), {0});
         },
         "a blend tree node's child is not a later node of its tree"},
        {"blend data",
         [](va::ControllerConstant& c)
         {
             // The node gets one child but two thresholds. The child index itself is valid, so the
             // mismatch in length is what must be caught.
             va::BlendTreeConstant& tree = c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[0];
             tree.m_NodeArray.PushBack(TestControllerBlocks(), tree.m_NodeArray[0]);
             tree.m_NodeArray[0].m_ChildIndices.Assign(TestControllerBlocks(), {1});
             TestSubRecord(tree.m_NodeArray[0].m_Blend1dData)
                 .m_ChildThresholdArray.Assign(TestControllerBlocks(), {0.0f, 1.0f});
         },
         "a blend tree node's blend data does not have one entry per child"},
        // A freeform node's precomputed tables are walked by child and pair index.
        {"freeform tables",
         [](va::ControllerConstant& c)
         {
             // Node 0 becomes the parent of two copies of the former leaf. It gives up its clip,
             // takes on a blend type with precomputed tables and gets one position for each of the
             // two children.
             va::BlendTreeConstant& tree = c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[0];
             tree.m_NodeArray.PushBack(TestControllerBlocks(), tree.m_NodeArray[0]);
             tree.m_NodeArray.PushBack(TestControllerBlocks(), tree.m_NodeArray[0]);
             va::BlendTreeNodeConstant& root = tree.m_NodeArray[0];
             root.m_ClipID = va::kNoClip;
             root.m_BlendType = 3;
             root.m_ChildIndices.Assign(TestControllerBlocks(), {1, 2});
             TestSubRecord(root.m_Blend2dData)
                 .m_ChildPositionArray.Assign(TestControllerBlocks(), {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f)});
             // The tables are first computed correctly for the two positions, and then one of them
             // is shortened by lowering its count. The entries that remain are still right, so
             // only a comparison of sizes with the child count can notice.
             va::PrecomputeFreeform(3, TestSubRecord(root.m_Blend2dData), TestControllerBlocks());
             TestSubRecord(root.m_Blend2dData).m_ChildPairAvgMagInvArray.m_Count -= 1;
         },
         "a freeform blend tree node's tables do not match its children"},
        {"freeform neighbour",
         [](va::ControllerConstant& c)
         {
             // Here the sizes of the tables stay right and the content is wrong: the single
             // child's neighbour list names child 5 of a node that has one child.
             va::BlendTreeConstant& tree = c.m_StateMachineArray[0].m_StateConstantArray[1].m_BlendTreeConstantArray[0];
             tree.m_NodeArray.PushBack(TestControllerBlocks(), tree.m_NodeArray[0]);
             va::BlendTreeNodeConstant& root = tree.m_NodeArray[0];
             root.m_ClipID = va::kNoClip;
             root.m_BlendType = 2;
             root.m_ChildIndices.Assign(TestControllerBlocks(), {1});
             TestSubRecord(root.m_Blend2dData)
                 .m_ChildPositionArray.Assign(TestControllerBlocks(), {Vector2f(0.0f, 1.0f)});
             // Computing the tables beforehand fills the neighbour list array, whose first entry
             // is then overwritten.
             va::PrecomputeFreeform(2, TestSubRecord(root.m_Blend2dData), TestControllerBlocks());
             TestSubRecord(root.m_Blend2dData)
                 .m_ChildNeighborListArray[0]
                 .m_NeighborArray.Assign(TestControllerBlocks(), {5});
         },
         "a freeform blend tree node's tables do not match its children"},
        {"parameter slot", [](va::ControllerConstant& c) { c.m_Values->m_ValueArray[1].m_Index = 1; },
         "a parameter has no slot of its kind in the default values"},
        {"parameter kind", [](va::ControllerConstant& c) { c.m_Values->m_ValueArray[1].m_Type = 11; },
         "a parameter has no slot of its kind in the default values"},
        {"shared slot",
         [](va::ControllerConstant& c) {
             // Slot 0 of the bool values already belongs to the controller's trigger, since
             // triggers keep their defaults there. The new bool has an existing slot, so it passes
             // the slot check and fails for sharing.
             c.m_Values.Append(TestControllerBlocks(), {7, velkran::kBoolType, 0});
         },
         "two parameters share one slot"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps one fault from carrying over into the next. The
        // name is set because the refusal quotes it.
        AnimatorController* source = NewController();
        source->SetName("Door");
        SetTestController(*source, TestControllerDescription(), m_Clips);
        va::ControllerConstant constant = velkran::animation::DeepCopy(*source->GetAsset(), TestControllerBlocks());
        c.corrupt(constant);
        // SetAsset takes the damaged constant and the writer stores it as it is; the refusal
        // happens when the bytes are read back.
        source->SetAsset(constant);
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
        // Small blocks read field by field; one large block takes the readers' in-place paths.
        for (const size_t blockSize : {size_t(16), size_t(1) << 16})
        {
            SCOPED_TRACE("blocks of " + std::to_string(blockSize));
            LogCapture log;
            AnimatorController* read = ReadStreamed<false>(bytes, blockSize);
            ASSERT_NE(nullptr, read->GetAsset());
            // Refusal is all or nothing. A fault in a late machine still leaves no layer and no
            // machine, including those that were read correctly before it.
            EXPECT_TRUE(read->GetAsset()->m_LayerArray.empty());
            EXPECT_TRUE(read->GetAsset()->m_StateMachineArray.empty());
            const std::string expected =
                "The Animator Controller 'Door' cannot be played (" + std::string(c.reason) + "): it plays nothing\n";
            EXPECT_EQ(1u, log.Count());
            // Without a logged line the comparison gets an empty string and fails, where indexing
            // the first line would be out of bounds. Only the beginning is compared, so text
            // following the message does not matter.
            const std::string logged = log.Lines().empty() ? std::string() : log.Lines()[0].text;
            EXPECT_EQ(expected, logged.substr(0, expected.size()));
            ExpectPlaysNothing(*read);
        }
    }
}

// A state as versions 1 and 2 stored it, as far as the conversions read it: its motions, its cycle
// offset and the clip identifiers' table.
struct StoredOlderState
{
    int version = 2;
    sm::StateConstant state;
    float cycleOffset = 0.5f;
    velkran::memory::OffsetArray<StoredLeafInfo> table;
    // The name has to equal that of the current record, because the stored layout must present
    // itself as a state for its conversions to apply.
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the generated layout, where the safe reader finds it and picks the
        // conversions to apply. Bytes and layout both come from this one function, so they cannot
        // disagree on the field order.
        transfer.SetVersion(version);
        transfer.Transfer(state.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        transfer.Transfer(table, "m_LeafInfoArray");
    }
};
// The state the safe reader reads the stored one into.
struct ReadState
{
    sm::StateConstant state;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The arrays in the state need an allocator before they can be read, so the test blocks
        // are attached to the transfer before the record's own transfer runs.
        UseTestControllerBlocks(transfer);
        SerializeTraits<sm::StateConstant>::Transfer(state, transfer);
    }
};

TEST_F(AnimatorControllerStoredFormTest, OlderStatesMapTheirClipIdentifiersAndDropTheirCycleOffset)
{
    // Leaves stored with identifiers C, B and one in no entry; the table (A, B) from 0, (C) from 2.
    const uint32_t A = 0xA0, B = 0xB0, C = 0xC0, other = 0xD0;
    // Versions 1 and 2 store identifiers that need the table, and version 1 also has its cycle
    // offset dropped. Version 3 is the control: the same data must come through unchanged.
    for (const int version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        StoredOlderState stored;
        stored.version = version;
        va::BlendTreeConstant tree;
        // C comes before B, so the expected indices 2 and 1 are not in counting order and cannot
        // arise from numbering the leaves.
        for (const uint32_t id : {C, B, other})
        {
            va::BlendTreeNodeConstant leaf;
            leaf.m_ClipID = id;
            tree.m_NodeArray.PushBack(TestControllerBlocks(), leaf);
        }
        stored.state.m_BlendTreeConstantArray.Assign(TestControllerBlocks(), {tree});
        StoredLeafInfo first, second;
        // An identifier maps to its table's offset plus its place in it. A and B become 0 and 1 in
        // the first table, whose offset is 0; C is at place 0 of the second, whose offset is 2,
        // and becomes 2.
        first.m_IDArray.Assign(TestControllerBlocks(), {A, B});
        second.m_IDArray.Assign(TestControllerBlocks(), {C});
        second.m_IndexOffset = 2;
        stored.table.Assign(TestControllerBlocks(), {first, second});
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        ReadState read;
        SafeReadInto(read, bytes, StoredLayoutOf(stored), kNoTransferInstructionFlags, reader);
        ASSERT_EQ(1u, read.state.m_BlendTreeConstantArray.size());
        const velkran::memory::RecordArray<va::BlendTreeNodeConstant>& nodes =
            read.state.m_BlendTreeConstantArray[0].m_NodeArray;
        ASSERT_EQ(3u, nodes.size());
        const bool mapped = version <= 2;
        EXPECT_EQ(mapped ? 2u : C, nodes[0].m_ClipID);
        EXPECT_EQ(mapped ? 1u : B, nodes[1].m_ClipID);
        // 0xD0 is in neither table and is kept as stored for every version; the lookup does not
        // replace it with a default.
        EXPECT_EQ(other, nodes[2].m_ClipID);
        // The stored offset is 0.5 each time. Version 1 reads as 0, while 2 and 3 keep it, so the
        // limit for this conversion lies one version below that for the identifiers.
        EXPECT_EQ(version <= 1 ? 0.0f : 0.5f, read.state.m_CycleOffset);
    }
}

// A count past what the bytes left could hold is corruption before anything is sized.
TEST_F(AnimatorControllerStoredFormTest, AHugeStoredCountSizesNothingAndLeavesAnEmptyConstant)
{
    AnimatorController* source = NewController();
    source->SetName("Door");
    SetTestController(*source, TestControllerDescription(), m_Clips);
    std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    // The name ("Door": 4 + 4 bytes), the constant's size, then the layer count.
    const uint32_t huge = 0x7FFFFFFFu;
    // The name takes bytes 0 to 7 and the size word bytes 8 to 11, so the layer count is at 12.
    // The name is read before the damaged count, which is why the error can still quote 'Door'.
    std::memcpy(bytes.data() + 12, &huge, 4);
    LogCapture log;
    AnimatorController* read = ReadStreamed<false>(bytes);
    ASSERT_NE(nullptr, read->GetAsset());
    EXPECT_TRUE(read->GetAsset()->m_LayerArray.empty());
    // The message is searched for in the whole log text, not compared with a single line, because
    // the streamed reader reports the corrupt data as well.
    EXPECT_NE(std::string::npos, log.Text().find("The Animator Controller 'Door' cannot be played"));
    ExpectPlaysNothing(*read);
}
// A parameter record stores its fields in order, aligned after the name and after the bool, and
// reads back the same through the streamed reader (both byte orders) and the safe one.
TEST_F(AnimatorControllerStoredFormTest, AParameterRecordRoundTripsInEveryReader)
{
    // The values are chosen to be told apart after a faulty read: -7 exercises the sign, 1.5 has
    // an exact binary form, and the bool is true.
    AnimatorControllerParameter stored;
    stored.m_Name = "Jump";
    stored.m_Type = AnimatorControllerParameterTypeTrigger;
    stored.m_DefaultFloat = 1.5f;
    stored.m_DefaultInt = -7;
    stored.m_DefaultBool = true;
    const TypeTree tree = StoredLayoutOf(stored);
    std::vector<std::string> fields;
    // Walks the direct children of the record alone, so the parts of the string and of the
    // reference do not appear in the list.
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
    const std::vector<std::string> expected = {"m_Name:string",        "m_Type:int",
                                               "m_DefaultFloat:float", "m_DefaultInt:int",
                                               "m_DefaultBool:bool",   "m_Controller:PPtr<AnimatorController>"};
    EXPECT_EQ(expected, fields);
    // Length and "Jump", type, float, int, the bool in a word of its own, then the reference.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    // The sum is 36 bytes. The bool is one byte followed by three of padding; without the
    // alignment after it the record would be 33 bytes long and the reference would start off a
    // word boundary.
    EXPECT_EQ(8u + 4 + 4 + 4 + 4 + 12, bytes.size());

    auto expectSame = [&](const AnimatorControllerParameter& read, const char* how)
    {
        EXPECT_EQ(std::string("Jump"), read.GetName()) << how;
        EXPECT_EQ(AnimatorControllerParameterTypeTrigger, read.m_Type) << how;
        EXPECT_EQ(1.5f, read.m_DefaultFloat) << how;
        EXPECT_EQ(-7, read.m_DefaultInt) << how;
        EXPECT_TRUE(read.m_DefaultBool) << how;
    };
    {
        AnimatorControllerParameter read;
        MemoryBlockSource source(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        read.Transfer(reader);
        expectSame(read, "streamed");
    }
    {
        // The swapped form is written separately and has to be read with the matching reader; the
        // three blocks each start from a new parameter, so no value can remain from an earlier
        // read.
        const std::vector<uint8_t> swapped = WriteStreamed<true>(stored);
        AnimatorControllerParameter read;
        MemoryBlockSource source(swapped);
        StreamedBinaryRead<true> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, swapped.size());
        read.Transfer(reader);
        expectSame(read, "swapped");
    }
    {
        AnimatorControllerParameter read;
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        SafeReadInto(read, blocks, tree, kNoTransferInstructionFlags, reader);
        expectSame(read, "safe");
    }
}

// Each lie below, left unchecked, would size gigabytes from a controller of a few hundred bytes:
// under a 64 MB ceiling every reader refuses it with one error and an empty constant. A stored
// constant size of 0xFFFFFFFF reserves nothing and is written back as stored.
TEST_F(AnimatorControllerStoredFormTest, LyingCountsAllocateNothingUnderTheCeilingAndLeaveAnEmptyConstant)
{
    AnimatorController* source = NewController();
    source->SetName("Door");
    SetTestController(*source, TestControllerDescription(), m_Clips);
    const std::vector<uint8_t> valid = WriteStreamed<false>(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    const uint32_t open = AnimatorNameID("Open");
    // The first state: one transition of one condition on "Open"; its one motion, a tree of one
    // leaf; the default values' one float 1 (a leaf's clip and duration 1 look alike but for what
    // follows).
    const struct
    {
        const char* what;
        // The words are a search pattern locating a known place in the valid bytes, in stored
        // order. In {2, 1, 1, 1, open} they are two states, one transition, one condition, its
        // mode and its parameter.
        std::vector<uint32_t> found; // stored words; the lie replaces the one at index
        // Counted in words from the start of the match, and it may lie past the pattern's end. The
        // motion pattern has seven words, so index 7 is the word right after it, the leaf's child
        // count, and index 8 is its threshold count.
        size_t index;
    } places[] = {
        {"layers", {}, 0}, // after the name ("Door": 8 bytes) and the constant size
        {"states", {2, 1, 1, 1, open}, 0},
        {"transitions", {2, 1, 1, 1, open}, 1},
        {"conditions", {2, 1, 1, 1, open}, 2},
        {"motion indices", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0},
        {"blend trees", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 2},
        {"tree nodes", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 3},
        // Inside the leaf: its children, its thresholds, its 2D positions, neighbour lists and
        // direct parameters (a leaf's counts are all 0).
        {"leaf children", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 7},
        {"leaf thresholds", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 8},
        {"leaf positions", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 9},
        {"leaf neighbour lists", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 13},
        {"leaf direct parameters", {1, 0, 1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 14},
        {"default floats", {0, 0, 0, 1, FloatWord(1.0f), 0, 1}, 3}, // then no ints, one bool
    };
    // Thirteen places with three lies make 39 damaged files. The lies are the largest signed
    // value, the smallest one and -1 when read as signed; as unsigned counts they also overflow
    // 32-bit size arithmetic, since 0x80000000 times 4 wraps to 0.
    for (const auto& place : places)
        for (const uint32_t lie : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        {
            SCOPED_TRACE(std::string(place.what) + " " + std::to_string(lie));
            // An empty pattern stands for the layer count, which has the fixed offset 12.
            // Elsewhere the pattern must be found, or the lie would be written at a meaningless
            // position.
            const size_t found = place.found.empty() ? 12 : FindWordsAt(valid, place.found);
            ASSERT_NE(std::string::npos, found);
            // For "leaf thresholds" this is 32 bytes past the match: index 8 times 4 bytes per
            // word.
            const size_t at = found + 4 * place.index;
            std::vector<uint8_t> bytes = valid;
            std::memcpy(bytes.data() + at, &lie, 4);
            // The result comes back as a number and not through test macros: 1 to 3 mean that a
            // reader left no constant or one that was not empty, 4 to 6 that it did not refuse
            // exactly once, and 0 that all three behaved.
            const int status = RunUnderAddressSpaceCeiling(
                64u << 20,
                [&]()
                {
                    // Streamed from small blocks and from one block (records whole), then safely.
                    for (int reader = 0; reader < 3; ++reader)
                    {
                        // A separate capture for each reader keeps an earlier refusal out of the
                        // count of the next.
                        LogCapture log;
                        AnimatorController* read = reader == 2   ? ReadSafe(bytes, tree)
                                                   : reader == 1 ? ReadStreamed<false>(bytes, 1 << 16)
                                                                 : ReadStreamed<false>(bytes);
                        if (read->GetAsset() == nullptr || !read->GetAsset()->m_LayerArray.empty() ||
                            !read->GetAsset()->m_StateMachineArray.empty())
                            return 1 + reader;
                        size_t refusals = 0;
                        // Only lines that begin with the refusal are counted: the comparison of
                        // the position with 0 adds 1 for such a line and 0 for others, so other
                        // messages do not matter.
                        for (const auto& line : log.Lines())
                            refusals += line.text.find("The Animator Controller 'Door' cannot be played") == 0;
                        // The streamed reader names the corrupt file as well.
                        if (refusals != 1u)
                            return 4 + reader;
                    }
                    return 0;
                });
            EXPECT_EQ(0, status);
        }

    // The stored constant size: 8 bytes in, after the name.
    std::vector<uint8_t> sized = valid;
    const uint32_t huge = 0xFFFFFFFFu;
    // Only the size hint is changed. All the counts stay true, so the constant must load in full
    // and without a message, unlike in the cases above.
    std::memcpy(sized.data() + 8, &huge, 4);
    const int status = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]()
        {
            LogCapture log;
            AnimatorController* read = ReadStreamed<false>(sized);
            // Codes differ from check to check: 1 for a failed or noisy read, 3 for too large a
            // reservation, 2 for bytes that changed when written again.
            if (log.Count() != 0 || read->GetAsset() == nullptr || read->GetAsset()->m_LayerArray.size() != 1)
                return 1;
            // Reserved no more than the bytes could describe.
            if (read->GetConstantAllocator().GetCapacity() > 8 * sized.size() + 4096)
                return 3;
            return WriteStreamed<false>(*read) == sized ? 0 : 2;
        });
    EXPECT_EQ(0, status);
}

// Stored forms that lack a field or come from older versions: absent fields keep their defaults,
// renamed layers read as layers, and a version-1 node's thresholds land in its one-dimensional data.
constexpr char kLayerType[] = "LayerConstant";
// The names are constexpr arrays because a string literal cannot be a template argument, while an
// array with static storage can. StoredOneField and ReadRecord take them as parameters.
constexpr char kTransitionType[] = "TransitionConstant";
constexpr char kNodeType[] = "BlendTreeNodeConstant";
constexpr char kConstantType[] = "ControllerConstant";
constexpr char kValueArrayType[] = "ValueArray";
// A record stored with one 32-bit field only.
template<const char* kType, const char* kField>
struct StoredOneField
{
    uint32_t value = 0;
    static const char* GetTypeString() { return kType; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fields are matched by name, so a record holding this one field stands for data in which
        // all the others are absent.
        transfer.Transfer(value, kField);
    }
};
constexpr char kMachineField[] = "m_StateMachineIndex";
constexpr char kDestinationField[] = "m_DestinationState";
struct StoredVersionOneNode
{
    // Indices 1 and 2 and two thresholds: as in the current form, one threshold per child.
    std::vector<uint32_t> children = {1, 2};
    bool mirror = true;
    std::vector<float> thresholds = {0.25f, 0.75f};
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(children, "m_ChildIndices");
        transfer.Transfer(mirror, "m_Mirror");
        // The bool takes one byte, so the stream is aligned before the next array and its count
        // starts on a word boundary.
        transfer.Align();
        // Version 1 kept the thresholds in the node itself. The current record has them in a
        // sub-record, which the conversion must create before it can fill it.
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};
struct StoredHumanLayers
{
    velkran::memory::RecordArray<va::LayerConstant> layers;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The element type is the current layer; only the array's name is the older one, which the
        // reader has to accept for m_LayerArray.
        transfer.Transfer(layers, "m_HumanLayerArray");
    }
};
// Gives a record a type name and an allocator, then hands over to the record's own transfer. What
// is tested is therefore the real conversion code and not a copy of it.
template<class R, const char* kType>
struct ReadRecord
{
    R record;
    static const char* GetTypeString() { return kType; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        UseTestControllerBlocks(transfer);
        SerializeTraits<R>::Transfer(record, transfer);
    }
};

// Writes a stand-alone record, derives its layout from the same object and reads it into another
// type. Stored and Read have to share the type name, and the difference between their fields is
// what the conversion must bridge.
template<class Read, class Stored>
Read SafeReadStored(Stored& stored)
{
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    Read read;
    SafeReadInto(read, bytes, StoredLayoutOf(stored), kNoTransferInstructionFlags, reader);
    return read;
}

TEST_F(AnimatorControllerStoredFormTest, PartialAndOlderStoredRecordsKeepDefaultsAndConvert)
{
    {
        StoredOneField<kLayerType, kMachineField> stored;
        const auto read = SafeReadStored<ReadRecord<va::LayerConstant, kLayerType>>(stored);
        EXPECT_EQ(0u, read.record.m_StateMachineIndex);
        EXPECT_TRUE(read.record.m_IKPass) << "absent: kept true";
        EXPECT_EQ(0u, read.record.m_Binding);
        EXPECT_EQ(0.0f, read.record.m_DefaultWeight);
    }
    {
        StoredOneField<kTransitionType, kDestinationField> stored;
        stored.value = 1;
        const auto read = SafeReadStored<ReadRecord<sm::TransitionConstant, kTransitionType>>(stored);
        EXPECT_EQ(1u, read.record.m_DestinationState);
        uint32_t exitBits = 0;
        // Compares the bits, so a default that is merely close to 0.9 does not pass. Copying with
        // memcpy is the well-defined way to look at a float's representation.
        std::memcpy(&exitBits, &read.record.m_ExitTime, 4);
        EXPECT_EQ(0x3F666666u, exitBits) << "absent: kept 0.9";
        EXPECT_TRUE(read.record.m_OrderedInterruption);
    }
    {
        StoredVersionOneNode stored;
        const auto read = SafeReadStored<ReadRecord<va::BlendTreeNodeConstant, kNodeType>>(stored);
        EXPECT_EQ((std::vector<uint32_t>{1, 2}), ToVector(read.record.m_ChildIndices));
        EXPECT_TRUE(read.record.m_Mirror);
        ASSERT_FALSE(read.record.m_Blend1dData.IsNull()) << "made for the node's own thresholds";
        EXPECT_EQ((std::vector<float>{0.25f, 0.75f}), ToVector(read.record.m_Blend1dData->m_ChildThresholdArray));
    }
    {
        StoredHumanLayers stored;
        stored.layers.Resize(TestControllerBlocks(), 2);
        // The second layer alone gets a binding, so the check after reading also shows that the
        // layers kept their order.
        stored.layers[1].m_Binding = AnimatorNameID("Upper");
        const auto read = SafeReadStored<ReadRecord<va::ControllerConstant, kConstantType>>(stored);
        ASSERT_EQ(2u, read.record.m_LayerArray.size()) << "read from the old name";
        EXPECT_EQ(AnimatorNameID("Upper"), read.record.m_LayerArray[1].m_Binding);
    }
}

// Three bools from a word boundary: the count, three bytes and one pad byte; float3 values are
// 12 stored bytes.
TEST_F(AnimatorControllerStoredFormTest, AValueArrayStoresBoolsPaddedAndFloat3AsTwelveBytes)
{
    ReadRecord<velkran::ValueArrayRecord, kValueArrayType> stored;
    stored.record.m_BoolValues.Assign(TestControllerBlocks(), {true, false, true});
    std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    // These are 28 bytes: twenty zeros for the five empty arrays stored before the bools, the
    // count 3 as a little-endian word, then 1, 0, 1 and a pad byte that completes the last word.
    const std::vector<uint8_t> bools = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(bools, bytes);
    // Emptying the bools leaves the position array as the only one with content, which makes the
    // following sizes easy to work out.
    stored.record.m_BoolValues.clear();
    stored.record.m_PositionValues.Assign(TestControllerBlocks(), {math::float3(1.0f, 2.0f, 3.0f)});
    bytes = WriteStreamed<false>(stored);
    // The total is 36 bytes: 4 for the position count, 12 for one value and 4 for each of the five
    // other counts. Storing four lanes would give 40.
    ASSERT_EQ(4u + 12 + 5 * 4, bytes.size());
    // A match at offset 0 shows that positions are the first array. The final 0 in the pattern is
    // the next array's count, so it directly follows the third lane.
    EXPECT_EQ(0u, FindWordsAt(bytes, {1, FloatWord(1.0f), FloatWord(2.0f), FloatWord(3.0f), 0}));
    ReadRecord<velkran::ValueArrayRecord, kValueArrayType> read;
    BlockedBytes blocks(bytes);
    SafeBinaryRead reader;
    SafeReadInto(read, blocks, StoredLayoutOf(stored), kNoTransferInstructionFlags, reader);
    ASSERT_EQ(1u, read.record.m_PositionValues.size());
    const math::float3& position = read.record.m_PositionValues[0];
    EXPECT_EQ(math::float3(1.0f, 2.0f, 3.0f), position);
    // In memory the value has a fourth lane that the stored form lacks, so the reader has to set
    // it rather than leave it undefined.
    EXPECT_EQ(0.0f, position.w) << "the fourth lane stays 0";
}

// The behaviour table read into a controller that held a longer one keeps exactly the stored
// entries, in their order (unsigned identifiers first, then signed layers), and writes them again
// byte for byte.
TEST_F(AnimatorControllerStoredFormTest, ABehaviourTableReadOverALongerOneKeepsTheStoredEntries)
{
    // Builds a table in which each key owns a range of one index entry, and all entries name
    // behaviour 0. For two keys the ranges start at 0 and 1 and the index list is {0, 0}.
    const auto table = [](const std::vector<std::pair<uint32_t, int32_t>>& keys)
    {
        StateMachineBehaviourVectorDescription description;
        for (const auto& [id, layer] : keys)
        {
            // The range takes the list's size before the entry is appended, so it points at the
            // entry added on the next line.
            description.m_StateMachineBehaviourRanges[StateKey{id, layer}] =
                StateRange{uint32_t(description.m_StateMachineBehaviourIndices.size()), 1};
            description.m_StateMachineBehaviourIndices.push_back(0);
        }
        return description;
    };
    AnimatorController* stored = NewController();
    SetTestController(*stored, TestControllerDescription(), m_Clips);
    // The keys are given in the wrong order on purpose. Compared as unsigned numbers, 5 comes
    // before 0x80000000; compared as signed ones, 0x80000000 would be negative and come first.
    stored->SetStateMachineBehaviours(table({{0x80000000u, 0}, {5, 1}}), {PPtr<MonoBehaviour>()});
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*stored);
    TypeTree tree;
    GenerateTypeTree(*stored, tree, kNoTransferInstructionFlags);
    for (int reader = 0; reader < 2; ++reader)
    {
        SCOPED_TRACE(reader == 0 ? "streamed" : "safe");
        AnimatorController* held = NewController();
        SetTestController(*held, TestControllerDescription(), m_Clips);
        // The five keys already held share none with the stored two, so a leftover is
        // recognisable, and a read that merged into the table would end up with seven.
        held->SetStateMachineBehaviours(table({{1, 0}, {2, 0}, {3, -1}, {4, 2}, {0xFFFFFFFFu, 0}}),
                                        {PPtr<MonoBehaviour>()});
        BlockedBytes blocks(bytes);
        if (reader == 0)
        {
            StreamedBinaryRead<false> streamed;
            streamed.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            held->VirtualRedirectTransfer(streamed);
            streamed.GetCachedReader().End();
        }
        else
        {
            SafeBinaryRead safe;
            safe.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
                .InitRead(blocks.Cacher(), 0, blocks.Length());
            held->VirtualRedirectTransfer(safe);
            safe.GetCachedReader().End();
        }
        std::vector<std::pair<uint32_t, int32_t>> keys;
        for (const auto& [key, range] : held->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges)
            keys.emplace_back(key.m_StateID, key.m_LayerIndex);
        EXPECT_EQ((std::vector<std::pair<uint32_t, int32_t>>{{5, 1}, {0x80000000u, 0}}), keys);
        // The index list must shrink from five entries to two along with the ranges; otherwise the
        // ranges would look right while old indices remained behind them.
        EXPECT_EQ(2u, held->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.size());
        EXPECT_EQ(bytes, WriteStreamed<false>(*held));
    }
}

// The generated layout the safe reader matches stored data against: the record versions, the
// vector elements' flag, the stored names of the blending mode and the body mask's words, and the
// fields after which the stream aligns.
TEST_F(AnimatorControllerStoredFormTest, TheLayoutCarriesVersionsVectorFlagsNamesAndAlignPoints)
{
    AnimatorController* controller = FilledController();
    TypeTree tree;
    GenerateTypeTree(*controller, tree, kNoTransferInstructionFlags);
    struct Seen
    {
        int version = 0;
        uint32_t meta = 0;
        bool found = false;
    };
    // Filled through operator[], which adds an entry with found still false when a name is
    // missing. The checks below therefore test found where a missing name would otherwise pass for
    // a zero.
    std::map<std::string, Seen> byType, byName;
    // A std::function and not a plain lambda variable, because the walk has to call itself by
    // name.
    const std::function<void(const TypeTreeIterator&)> walk = [&](const TypeTreeIterator& at)
    {
        for (TypeTreeIterator child = at.Children(); child; child = child.Next())
        {
            const TypeTreeNode& node = *child.GetNode();
            // The first occurrence in depth-first order is kept and later ones are ignored. Where
            // several records share a field name, the checks below see the one met first.
            for (auto* seen : {&byType[child.Type()], &byName[child.Name()]})
                if (!seen->found)
                    *seen = Seen{node.m_Version, node.m_MetaFlag, true};
            walk(child);
        }
    };
    walk(tree.Root());
    EXPECT_EQ(3, byType["StateConstant"].version);
    EXPECT_EQ(2, byType["BlendTreeNodeConstant"].version);
    EXPECT_EQ(1, byType["TransitionConstant"].version);
    for (const char* vector : {"float3", "float4", "Vector2f"})
    {
        ASSERT_TRUE(byType[vector].found) << vector;
        EXPECT_EQ(0x200000u, byType[vector].meta & 0x200000u) << vector;
    }
    EXPECT_EQ(1u, byName["m_MultiThreadedStateMachine"].meta & 1u);
    // The cast is part of the stored field name. Since the safe reader matches by name, tidying up
    // this string would make stored data lose the field.
    EXPECT_TRUE(byName["(int&)m_LayerBlendingMode"].found);
    for (const char* word : {"word0", "word1", "word2"})
        EXPECT_TRUE(byName[word].found) << word;
    // Each of these must have the align flag, so the field after it begins on a word boundary.
    // Dropping the flag from one would shift everything stored behind it.
    for (const char* aligned : {"m_SyncedLayerAffectsTiming", "m_Mirror", "m_HasFixedDuration", "m_CanTransitionToSelf",
                                "m_IsEntry", "m_NormalizedBlendValues", "m_BoolValues"})
    {
        ASSERT_TRUE(byName[aligned].found) << aligned;
        EXPECT_EQ(uint32_t(kMetaAlignAfter), byName[aligned].meta & uint32_t(kMetaAlignAfter)) << aligned;
    }
    // m_IKPass must not have the flag, as the next field is stored directly after it with no
    // padding between them.
    EXPECT_EQ(0u, byName["m_IKPass"].meta & uint32_t(kMetaAlignAfter));
}

} // namespace AnimatorControllerStoredFormTests
