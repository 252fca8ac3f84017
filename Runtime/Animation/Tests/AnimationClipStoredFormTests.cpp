// The clip's stored form: a clip with every curve kind, a three-part muscle clip, bindings and
// events read back through the streamed, byte-swapping and safe readers and written again byte for
// byte; compressed rotations; older data; stored muscle clips that cannot be walked are dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipStoredForm.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AnimationClipStoredFormTests
{
using velkran::animation::ClipMuscleConstant;
using velkran::animation::MuscleClipBlob;

// Gives the bit pattern of a float, for example 0x3F800000 for 1.0f. The tests below use it to
// plant or find floats inside stored words, and to compare samples bit for bit, where a float
// comparison would take 0 and -0 as equal. Going through memcpy avoids the undefined behaviour of
// reading a float through an integer pointer.
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Builds the clip the tests store and reads stored bytes back into a clip. FilledClip and
// ExpectFilledClip are a pair: a value changed in one has to change in the other, and the byte
// patterns searched for further down come from ThreePartMuscleClip.
class AnimationClipStoredFormTest : public ClipOwnerTest
{
protected:
    // Two streamed curves, one dense curve of three frames, two constants; index entries 0 and 4.
    static MuscleClipBlob ThreePartMuscleClip()
    {
        using namespace velkran::animation;
        // The curves are numbered through the three parts in order: streamed 0 and 1, dense 2,
        // constant 3 and 4. That makes five curves, which fixes the number of start and stop
        // values below and the range of a valid index entry, -1 to 4.
        ClipDraft clip;
        // A key is its time, then the cubic's coefficients from the highest power down. The first
        // curve is therefore 1 t + 2 and the second stays at 5.
        clip.m_StreamedClip = BuildStreamedClip({{{0.0f, 0.0f, 0.0f, 1.0f, 2.0f}}, {{0.0f, 0.0f, 0.0f, 0.0f, 5.0f}}});
        clip.m_DenseClip.m_FrameCount = 3;
        clip.m_DenseClip.m_CurveCount = 1;
        // Three frames at two a second stand at 0, 0.5 and 1 s, so the dense curve just covers the
        // clip up to its stop time.
        clip.m_DenseClip.m_SampleRate = 2.0f;
        clip.m_DenseClip.m_SampleArray = {0.0f, 1.0f, 4.0f};
        clip.m_ConstantClip.data = {7.0f, 8.0f};
        clip.m_Binding.assign({{11, velkran::kFloatType, 0}, {12, velkran::kPositionType, 0}});
        auto muscle = MuscleClipBlob();
        muscle.SetClip(clip);
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        muscle->m_AverageSpeed = Vector3f(0.5f, 0.0f, 1.0f);
        muscle->m_IndexArray[0] = 0;
        // The last of the 155 entries, naming the last of the five curves. Entries that are not
        // set here stay at -1, meaning no curve.
        muscle->m_IndexArray[154] = 4;
        // One start and stop pair per curve. With four or six pairs the muscle clip would be
        // dropped when it is read. The arrays grow through the muscle clip's own allocator, so
        // they live in its blob.
        muscle->m_ValueArrayDelta.Assign(muscle.Allocator(), {{1.0f, 2.0f}, {}, {}, {}, {}});
        muscle->m_DeltaPose.m_DoFArray[51] = 3.0f;
        return muscle;
    }
    // Every kind of curve, a muscle clip, two bindings, a reference mapping and two events.
    AnimationClip* FilledClip()
    {
        // Values are mostly distinct and not defaults, so a field that is skipped or read from the
        // wrong place shows up as a wrong value in ExpectFilledClip.
        AnimationClip* clip = NewClip();
        clip->SetName("Filled");
        clip->SetSampleRate(30.0f);
        clip->SetWrapMode(2);
        AnimationClip::QuaternionCurve rotation;
        rotation.path = "Root/Arm";
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f)));
        clip->GetRotationCurves().push_back(rotation);
        AnimationClip::Vector3Curve position;
        position.path = "Root";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
        clip->GetPositionCurves().push_back(position);
        // push_back copied the record, so changing the path here leaves the position curve at
        // "Root". The scale and Euler curves both take the new path with the same key.
        position.path = "Root/Arm/Hand";
        clip->GetScaleCurves().push_back(position);
        clip->GetEulerCurves().push_back(position);
        AnimationClip::FloatCurve value;
        value.attribute = "m_Intensity";
        value.path = "Lamp";
        value.classID = 108;
        value.curve.AddKey(Keyframe(0.25f, 4.0f));
        clip->GetFloatCurves().push_back(value);
        AnimationClip::PPtrCurve reference;
        reference.attribute = "m_Sprite";
        reference.classID = 212;
        reference.curve.push_back({0.5f, 0});
        clip->GetPPtrCurves().push_back(reference);
        clip->GetBounds() = AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
        AnimationClip::ClipBindingConstant bindings;
        bindings.genericBindings.push_back({0x1234u, kBindPosition, 0, 4, 0, 0});
        bindings.genericBindings.push_back({0x5678u, 0xABCDu, 0, 108, 0, 0});
        bindings.pptrCurveMapping.push_back(0);
        // 2048 is the blob size that is stored with the muscle clip. It must not be 0, because a
        // clip read with size 0 has no muscle clip to play.
        clip->SetMuscleClip(ThreePartMuscleClip(), 2048, bindings);
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "OnStep";
        event.stringParameter = "left";
        event.floatParameter = 1.5f;
        event.intParameter = 3;
        clip->GetEvents().push_back(event);
        // The event object is reused, so "Land" keeps the string, float and integer parameters of
        // "OnStep". ExpectFilledClip relies on this when it expects 3 from the second event.
        event.time = 0.75f;
        event.functionName = "Land";
        clip->GetEvents().push_back(event);
        return clip;
    }

    // Reads by position: the bytes must hold exactly the fields the clip transfers, in that order.
    // kSwap must match the byte order the bytes were written in. With `into` the read goes over a
    // clip that already has contents, otherwise into a new one.
    template<bool kSwap>
    AnimationClip* ReadStreamed(const std::vector<uint8_t>& bytes, bool* failed = nullptr,
                                AnimationClip* into = nullptr)
    {
        AnimationClip* clip = into != nullptr ? into : NewClip();
        MemoryBlockSource source(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        clip->VirtualRedirectTransfer(reader);
        // The error state belongs to the local reader, so it is handed out before the reader goes.
        // A caller that passes no pointer has to notice a failed read from the clip itself.
        if (failed != nullptr)
            *failed = reader.GetCachedReader().HasOutOfBoundsError();
        return clip;
    }
    // Reads by name with the help of the tree, which must describe the layout of these very bytes.
    // The layout may differ from the clip's current one, which is how the older versions below are
    // read.
    AnimationClip* ReadSafe(const std::vector<uint8_t>& bytes, const TypeTree& tree, AnimationClip* into = nullptr)
    {
        AnimationClip* clip = into != nullptr ? into : NewClip();
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        // Init takes the layout and returns the underlying reader, which is then opened on the
        // blocks. Both steps get the same length.
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        clip->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        return clip;
    }
};

// The ASSERT lines leave this function but not the test that called it, so a caller goes on after
// a fatal failure here. They stand before accesses that would otherwise index an empty vector or
// follow a null pointer.
void ExpectFilledClip(AnimationClip& clip)
{
    EXPECT_EQ(std::string("Filled"), clip.GetName());
    EXPECT_EQ(30.0f, clip.GetSampleRate());
    EXPECT_EQ(2, clip.GetWrapMode());
    ASSERT_EQ(1u, clip.GetRotationCurves().size());
    EXPECT_EQ("Root/Arm", clip.GetRotationCurves()[0].path);
    ASSERT_EQ(2, clip.GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(0.7071068f, clip.GetRotationCurves()[0].curve.GetKey(1).value.y);
    ASSERT_EQ(1u, clip.GetPositionCurves().size());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), clip.GetPositionCurves()[0].curve.GetKey(0).value);
    ASSERT_EQ(1u, clip.GetScaleCurves().size());
    EXPECT_EQ("Root/Arm/Hand", clip.GetScaleCurves()[0].path);
    EXPECT_EQ(1u, clip.GetEulerCurves().size());
    ASSERT_EQ(1u, clip.GetFloatCurves().size());
    EXPECT_EQ("m_Intensity", clip.GetFloatCurves()[0].attribute);
    EXPECT_EQ(108, clip.GetFloatCurves()[0].classID);
    EXPECT_EQ(4.0f, clip.GetFloatCurves()[0].curve.GetKey(0).value);
    ASSERT_EQ(1u, clip.GetPPtrCurves().size());
    EXPECT_EQ(0.5f, clip.GetPPtrCurves()[0].curve[0].time);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), clip.GetBounds().m_Extent);
    ASSERT_EQ(2u, clip.GetEvents().size());
    EXPECT_EQ("left", clip.GetEvents()[0].stringParameter);
    EXPECT_EQ("Land", clip.GetEvents()[1].functionName);
    EXPECT_EQ(3, clip.GetEvents()[1].intParameter);
    ASSERT_EQ(2u, clip.GetBindingConstant().genericBindings.size());
    EXPECT_EQ(0xABCDu, clip.GetBindingConstant().genericBindings[1].attribute);
    EXPECT_EQ(108, clip.GetBindingConstant().genericBindings[1].classID);
    EXPECT_EQ(1u, clip.GetBindingConstant().pptrCurveMapping.size());

    const ClipMuscleConstant* muscle = clip.GetRuntimeAsset();
    ASSERT_NE(nullptr, muscle);
    // ThreePartMuscleClip does not set these counts or m_ConstantValues itself: they are derived
    // from the curves it hands over, and must agree with the stored parts after a read.
    EXPECT_EQ(2u, muscle->m_StreamedCurveCount);
    EXPECT_EQ(1u, muscle->m_DenseCurveCount);
    EXPECT_EQ(2u, muscle->m_ConstantCurveCount);
    EXPECT_EQ((std::vector<float>{7.0f, 8.0f}),
              std::vector<float>(muscle->m_ConstantValues.begin(), muscle->m_ConstantValues.end()));
    EXPECT_EQ(2u, muscle->m_Clip->m_Binding->m_ValueArray.m_Count);
    EXPECT_TRUE(muscle->m_LoopTime);
    EXPECT_EQ(1.0f, muscle->m_AverageSpeed.z);
    EXPECT_EQ(4, muscle->m_IndexArray[154]);
    // An entry that the builder left alone: -1 has to survive the trip as well as the entries that
    // were set.
    EXPECT_EQ(-1, muscle->m_IndexArray[1]);
    EXPECT_EQ(3.0f, muscle->m_DeltaPose.m_DoFArray[51]);
    ASSERT_EQ(5u, muscle->m_ValueArrayDelta.size());
    EXPECT_EQ(2.0f, muscle->m_ValueArrayDelta[0].m_Stop);

    // The read curves sample as the built ones: streamed 1 t + 2 and 5, dense at 0.75 s
    // (frame 1.5 between 1 and 4), the constants.
    using namespace velkran::animation;
    // Both objects are made for this clip's curve counts and have to be destroyed here. The check
    // between creation and release is an EXPECT, so a mismatch does not skip the release.
    ClipMemory* memory = CreateClipMemory(*muscle->m_Clip);
    ClipOutput* output = CreateClipOutput(*muscle->m_Clip);
    ClipInput input;
    input.m_Time = 0.75f;
    EvaluateClip(*muscle->m_Clip, input, *memory, *output);
    // The order is streamed, dense, constant. The values can be compared without a tolerance
    // because 0.75 and all five results are exact in binary.
    EXPECT_EQ((std::vector<float>{2.75f, 5.0f, 2.5f, 7.0f, 8.0f}),
              std::vector<float>(output->m_Values.begin(), output->m_Values.end()));
    DestroyClipOutput(output);
    DestroyClipMemory(memory);
}

// Two checks complement each other for each reader: ExpectFilledClip compares the values it knows
// about, and writing the clip again catches differences in fields it does not look at, such as key
// slopes.
TEST_F(AnimationClipStoredFormTest, AFilledClipReadsBackThroughEveryReaderAndRewritesByteForByte)
{
    AnimationClip* source = FilledClip();
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    // The current version of the stored clip. The conversions for versions 4 and 5 are tested
    // further down with a struct that writes the older layout.
    EXPECT_EQ(6, tree.Root().GetNode()->m_Version);
    {
        SCOPED_TRACE("streamed");
        // Starts as true, so the check below passes only if the read really reported its state.
        bool failed = true;
        AnimationClip* read = ReadStreamed<false>(bytes, &failed);
        EXPECT_FALSE(failed);
        ExpectFilledClip(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("byte-swapped");
        // The bytes are written swapped and read swapped, then the result is written unswapped.
        // Comparing with the plain bytes shows that no field was left in the wrong order, even one
        // that a second swap would have hidden.
        AnimationClip* read = ReadStreamed<true>(WriteStreamed<true>(*source));
        ExpectFilledClip(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("safe");
        AnimationClip* read = ReadSafe(bytes, tree);
        ExpectFilledClip(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
}

// The compressed flag changes the stored form of the rotation curves, while the clip in memory
// goes on holding ordinary curves on both sides.
TEST_F(AnimationClipStoredFormTest, CompressedRotationsAreStoredAsRecordsAndReadBackAsCurves)
{
    AnimationClip* source = FilledClip();
    // Must be measured before the flag is set, since the same clip is then written again in the
    // other form.
    const size_t plainSize = WriteStreamed<false>(*source).size();
    source->SetCompressed(true);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    EXPECT_NE(plainSize, bytes.size());
    EXPECT_EQ(1u, source->GetRotationCurves().size()) << "the writer leaves the clip unchanged";
    for (AnimationClip* read : {ReadStreamed<false>(bytes), ReadStreamed<true>(WriteStreamed<true>(*source))})
    {
        EXPECT_TRUE(read->IsCompressed());
        ASSERT_EQ(1u, read->GetRotationCurves().size());
        EXPECT_EQ("Root/Arm", read->GetRotationCurves()[0].path);
        ASSERT_EQ(2, read->GetRotationCurves()[0].curve.GetKeyCount());
        // Packing a quaternion loses precision, so its component is compared with a tolerance of
        // 0.01. The key's time, 1, has to come back exactly.
        EXPECT_NEAR(0.7071068f, read->GetRotationCurves()[0].curve.GetKey(1).value.y, 0.01f);
        EXPECT_EQ(1.0f, read->GetRotationCurves()[0].curve.GetKey(1).time);
    }
}

// The node reached from `from` through the named children, each looked up among its father's.
TypeTreeIterator FindNode(TypeTreeIterator from, std::initializer_list<const char*> names)
{
    // Descends one level per name and takes the first child that matches. An empty list gives
    // `from` back. A missing name gives a null iterator, which callers must test before they ask
    // for its node or search below it.
    for (const char* name : names)
    {
        TypeTreeIterator child = from.Children();
        while (!child.IsNull() && std::strcmp(child.Name(), name) != 0)
            child = child.Next();
        if (child.IsNull())
            return child;
        from = child;
    }
    return from;
}

// Reading over a clip that held more and fewer records than the stored one leaves each vector
// exactly as long as its stored count, in every reader.
TEST_F(AnimationClipStoredFormTest, ReadCurveAndEventVectorsHoldNoSpareSlots)
{
    AnimationClip* source = FilledClip();
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        AnimationClip* clip = NewClip();
        // The three vectors start in different states: the float curves are longer than the one
        // stored and have room for nine, the events are longer than the two stored, and the
        // position curves are empty with spare room. Shrinking a std::vector keeps its capacity,
        // so reading in place with resize alone would fail the checks below.
        clip->GetFloatCurves().resize(5);
        clip->GetFloatCurves().reserve(9);
        clip->GetEvents().resize(7);
        clip->GetPositionCurves().reserve(6);
        if (reader == 0)
            ReadStreamed<false>(bytes, nullptr, clip);
        else if (reader == 1)
            ReadStreamed<true>(WriteStreamed<true>(*source), nullptr, clip);
        else
            ReadSafe(bytes, tree, clip);
        // The contents are checked before the capacities, so a vector cannot pass by having the
        // right size with stale records in it.
        ExpectFilledClip(*clip);
        EXPECT_EQ(1u, clip->GetFloatCurves().capacity());
        EXPECT_EQ(2u, clip->GetEvents().capacity());
        EXPECT_EQ(1u, clip->GetPositionCurves().capacity());
        EXPECT_EQ(1u, clip->GetRotationCurves().capacity());
        EXPECT_EQ(1u, clip->GetPPtrCurves().capacity());
    }
}

// Vector and quaternion value nodes (keys and the bounds) carry the vector flag, float keys' values
// do not.
TEST_F(AnimationClipStoredFormTest, VectorAndQuaternionKeyValuesCarryTheVectorFlagInTheTypeTree)
{
    TypeTree tree;
    GenerateTypeTree(*FilledClip(), tree, kNoTransferInstructionFlags);
    // Walks from a curve list to the node of one key: the list's element, its curve, and that
    // curve's key array. "Array" and "data" are the tree's levels for a vector and its element.
    const auto key = [&](const char* list) {
        return FindNode(tree.Root(), {list, "Array", "data", "curve", "m_Curve", "Array", "data"});
    };
    for (const char* list : {"m_RotationCurves", "m_PositionCurves", "m_EulerCurves", "m_ScaleCurves"})
    {
        SCOPED_TRACE(list);
        // The lookups in the inner loop start from this node and would ask a null iterator for its
        // children if the list were missing.
        ASSERT_FALSE(key(list).IsNull());
        for (const char* field : {"value", "inSlope", "outSlope"})
        {
            TypeTreeIterator node = FindNode(key(list), {field});
            ASSERT_FALSE(node.IsNull()) << field;
            // Masking with 0x200000 tests that one bit and leaves the node free to carry other
            // flags.
            EXPECT_EQ(0x200000u, node.GetNode()->m_MetaFlag & 0x200000u) << field;
        }
        // A key's time is a plain float even in a vector curve, so the flag must sit on the three
        // value fields and not on the whole key.
        EXPECT_EQ(0u, FindNode(key(list), {"time"}).GetNode()->m_MetaFlag & 0x200000u);
    }
    TypeTreeIterator floatValue = FindNode(key("m_FloatCurves"), {"value"});
    ASSERT_FALSE(floatValue.IsNull());
    EXPECT_EQ(0u, floatValue.GetNode()->m_MetaFlag & 0x200000u);
    for (const char* field : {"m_Center", "m_Extent"})
    {
        TypeTreeIterator node = FindNode(tree.Root(), {"m_Bounds", field});
        ASSERT_FALSE(node.IsNull()) << field;
        EXPECT_EQ(0x200000u, node.GetNode()->m_MetaFlag & 0x200000u) << field;
    }
}

// A stored muscle clip is checked once where it is read: the sampler and the binding tables then
// trust its counts and indices. Each case breaks one thing the walk would follow.
TEST_F(AnimationClipStoredFormTest, AStoredMuscleClipThatCannotBeWalkedIsDroppedWithOneError)
{
    const struct
    {
        const char* name;
        // Changes one thing in a valid muscle clip before it is written. In the key stream, word 0
        // is the first frame's time, word 1 its number of keys and word 2 the curve of its first
        // key. The closing frame takes the last two words, so a count lowered by 2 cuts off just
        // that frame.
        void (*corrupt)(ClipMuscleConstant&, velkran::memory::Allocator&);
        // Has to match the text in the log message word for word. The limits follow from the five
        // curves: index 5 is the first past the end, -2 the first below the allowed -1, and lists
        // of four or six values miss the count by one.
        const char* reason;
    } cases[] = {
        {"key past the curve count",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_Clip->m_StreamedClip.data[2] = 9; },
         "a key of its stream names a curve past its curve count"},
        {"no closing frame",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_Clip->m_StreamedClip.data.m_Count -= 2; },
         "its key stream ends without its closing frame"},
        {"key count past the words",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_Clip->m_StreamedClip.data[1] = 0x40000000u; },
         "a frame of its key stream holds more keys than the stream has words"},
        {"frames out of order",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_Clip->m_StreamedClip.data[0] = Word(5.0f); },
         "its key stream's frames are not in time order"},
        {"dense samples short",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_Clip->m_DenseClip.m_FrameCount = 4; },
         "its dense part's sample count is not its frame count times its curve count"},
        {"dense curves without frames",
         [](ClipMuscleConstant& m, velkran::memory::Allocator&)
         {
             // The samples are cleared along with the frame count so that 0 samples equal 0 frames
             // times 1 curve. The sample count check then passes, and the rule about curves
             // without frames is the one that answers.
             m.m_Clip->m_DenseClip.m_FrameCount = 0;
             m.m_Clip->m_DenseClip.m_SampleArray.clear();
         },
         "its dense part has curves and no frames"},
        {"index past the curves", [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_IndexArray[3] = 5; },
         "an entry of its index array names no curve"},
        {"index below -1", [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_IndexArray[3] = -2; },
         "an entry of its index array names no curve"},
        {"deltas short", [](ClipMuscleConstant& m, velkran::memory::Allocator&) { m.m_ValueArrayDelta.m_Count -= 1; },
         "its start and stop values are not one per curve"},
        {"deltas long",
         [](ClipMuscleConstant& m, velkran::memory::Allocator& a) { m.m_ValueArrayDelta.PushBack(a, {}); },
         "its start and stop values are not one per curve"},
        {"reference pose short",
         [](ClipMuscleConstant& m, velkran::memory::Allocator& a)
         { m.m_ValueArrayReferencePose.Assign(a, m.m_ValueArrayDelta.size() - 1, 0.0f); },
         "its reference pose is not one value per curve"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* source = FilledClip();
        // A new muscle clip for each case, so the damage of one does not carry over to the next.
        MuscleClipBlob muscle = ThreePartMuscleClip();
        c.corrupt(*muscle, muscle.Allocator());
        // The muscle clip is moved into the source and must not be used after this. The writer
        // stores the broken data as it is; the refusal is expected on the reading side.
        source->SetMuscleClip(std::move(muscle), 2048, source->GetBindingConstant());
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
        // Opened after the writing, so the count below covers the read alone.
        LogCapture log;
        AnimationClip* read = ReadStreamed<false>(bytes);
        EXPECT_EQ(nullptr, read->GetRuntimeAsset());
        // The bindings go together with the muscle clip: left behind, they would describe curves
        // that no longer exist.
        EXPECT_TRUE(read->GetBindingConstant().genericBindings.empty());
        EXPECT_EQ(1u, log.Count());
        const std::string expected = "The animation clip 'Filled' has a muscle clip that cannot be played (" +
                                     std::string(c.reason) + "): it is dropped\n";
        // With nothing logged this gives an empty string, so the comparison fails cleanly where
        // indexing the first line would be undefined. Only the start of the message is compared,
        // because text may follow it.
        const std::string logged = log.Lines().empty() ? std::string() : log.Lines()[0].text;
        EXPECT_EQ(expected, logged.substr(0, expected.size()));
        EXPECT_EQ(2u, read->GetPositionCurves().size() + read->GetScaleCurves().size()) << "the curves stay";
    }
}

// A clip as versions 4 and 5 stored it, as far as the conversions read it: its float curves and,
// from version 5, maybe the animation type.
struct StoredOlderClip
{
    int version = 5;
    bool withAnimationType = false;
    int animationType = 2;
    bool legacy = false;
    std::vector<AnimationClip::FloatCurve> floatCurves;
    // The stored type name is that of the real clip, so the tree made from this struct can be read
    // as an AnimationClip.
    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is a value and not fixed in the type, so one struct writes versions 4, 5 and
        // 6.
        transfer.SetVersion(version);
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(legacy, "m_Legacy");
        // The flag takes one byte. Padding after it puts the count of the float curves on a
        // four-byte boundary again.
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        // When the field is absent it is missing from the tree as well as from the bytes. The
        // conversion can thus tell "no animation type" from a type whose value is 0.
        if (withAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

// For versions 4 and 5 the legacy flag comes from the animation type: type 2 gives false, type 1
// or no type gives true. Version 6 keeps the stored flag. Only version 4 renames, and there
// "MotionQ.w" of class 95 becomes "RootQ.w" while the same name under class 108 stays.
TEST_F(AnimationClipStoredFormTest, OlderDataTakesItsLegacyFlagFromTheAnimationTypeAndRenamesRootCurves)
{
    const struct
    {
        int version;
        bool withAnimationType;
        int animationType;
        // In the version 4 and 5 cases this is the opposite of the expected flag, so a reader that
        // simply kept the stored value would fail.
        bool legacy; // stored
        bool expectLegacy;
        const char* expectAttribute; // of the stored "MotionQ.w" curve of class 95
    } cases[] = {
        {5, false, 0, false, true, "MotionQ.w"},  {5, true, 2, true, false, "MotionQ.w"},
        {5, true, 1, false, true, "MotionQ.w"},   {4, false, 0, false, true, "RootQ.w"},
        {6, false, 0, false, false, "MotionQ.w"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredOlderClip stored;
        stored.version = c.version;
        stored.withAnimationType = c.withAnimationType;
        stored.animationType = c.animationType;
        stored.legacy = c.legacy;
        for (const char* attribute : {"MotionQ.w", "MotionT.xy"})
        {
            AnimationClip::FloatCurve curve;
            curve.attribute = attribute;
            curve.classID = 95;
            stored.floatCurves.push_back(curve);
        }
        AnimationClip::FloatCurve other;
        other.attribute = "MotionQ.w";
        other.classID = 108;
        stored.floatCurves.push_back(other);
        // The tree is made from the same object that was written, since its version and its
        // optional field decide the layout. The streamed reader could not take these bytes: they
        // lack most of the clip's fields.
        AnimationClip* read = ReadSafe(WriteStreamed<false>(stored), StoredLayoutOf(stored));
        EXPECT_EQ(c.expectLegacy, read->IsLegacy());
        ASSERT_EQ(3u, read->GetFloatCurves().size());
        EXPECT_EQ(c.expectAttribute, read->GetFloatCurves()[0].attribute);
        EXPECT_EQ("MotionT.xy", read->GetFloatCurves()[1].attribute);
        EXPECT_EQ("MotionQ.w", read->GetFloatCurves()[2].attribute) << "another class keeps its names";
    }
}

// A huge stored count is corruption before anything is sized, wherever it stands.
TEST_F(AnimationClipStoredFormTest, HugeStoredCountsSizeNothing)
{
    AnimationClip* source = FilledClip();
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    // After the name ("Filled": 4 + 8 bytes) and the three flags with their padding: the rotation count.
    std::vector<uint8_t> corrupt = bytes;
    // The largest positive signed 32-bit value, so it is not turned away merely for being
    // negative.
    const uint32_t huge = 0x7FFFFFFFu;
    // 4 bytes of name length, 6 characters padded to 8, and three one-byte flags padded to 4 make
    // 16.
    std::memcpy(corrupt.data() + 16, &huge, 4);
    bool failed = false;
    AnimationClip* read = ReadStreamed<false>(corrupt, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(read->GetRotationCurves().empty());
    // The muscle clip is stored after the rotation curves, so once their count is found corrupt
    // nothing later in the data may be taken as a clip to play.
    EXPECT_EQ(nullptr, read->GetRuntimeAsset());
}

// The position of the first run of 32-bit words in bytes; npos when absent.
size_t FindWords(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words)
{
    // Looks at multiples of four only, where stored words stand, and returns the first match. The
    // caller has to pass enough words to make the place unique, and bytes in the machine's own
    // order. Adding the length to `at` in the loop test avoids the wrap-around that subtracting it
    // from a shorter buffer would cause.
    const size_t length = words.size() * 4;
    for (size_t at = 0; at + length <= bytes.size(); at += 4)
    {
        if (std::memcmp(bytes.data() + at, words.data(), length) == 0)
            return at;
    }
    return std::string::npos;
}

// The muscle clip's arrays were sized from their stored counts: each lie below asked for gigabytes
// of a clip of a few hundred bytes. Read under a ceiling, every lie is corruption before anything
// is sized (the muscle clip dropped with one error), and a lying blob size reserves nothing.
TEST_F(AnimationClipStoredFormTest, LyingMuscleClipCountsAllocateNothingUnderTheCeiling)
{
    AnimationClip* source = FilledClip();
    const ClipMuscleConstant& muscle = *source->GetRuntimeAsset();
    // An array is stored as its count followed by its elements. The whole stream after the count
    // serves as the pattern, so a small number found elsewhere cannot be mistaken for it.
    std::vector<uint32_t> streamed{uint32_t(muscle.m_Clip->m_StreamedClip.data.size())};
    streamed.insert(streamed.end(), muscle.m_Clip->m_StreamedClip.data.begin(),
                    muscle.m_Clip->m_StreamedClip.data.end());
    const std::vector<uint8_t> valid = WriteStreamed<false>(*source);
    const TypeTree tree = StoredLayoutOf(*source);
    const struct
    {
        const char* what;
        std::vector<uint32_t> found; // the stored words, the lie replacing the first
        uint32_t lie;
        // True for the blob size alone. It is a hint for reserving memory and says nothing about
        // the contents, so a wrong value must not cost the clip its curves.
        bool keepsMuscleClip;
    } lies[] = {
        {"streamed words", streamed, 0x80000000u, false},
        {"dense samples", {3, Word(0.0f), Word(1.0f), Word(4.0f)}, 0x80000000u, false},
        {"constants", {2, Word(7.0f), Word(8.0f)}, 0x7FFFFFFFu, false},
        {"binding values", {2, 11, velkran::kFloatType, 0, 12}, 0x7FFFFFFFu, false},
        {"value deltas", {5, Word(1.0f), Word(2.0f)}, 0xFFFFFFFFu, false},
        {"index entries", {155, 0, 0xFFFFFFFFu}, 0x7FFFFFFFu, false},
        {"blob size", {2048, 0, 0, 0}, 0xFFFFFFFFu, true},
    };
    for (const auto& lie : lies)
    {
        SCOPED_TRACE(lie.what);
        const size_t at = FindWords(valid, lie.found);
        // If the pattern were not found there would be no lie to plant, and the case would prove
        // nothing.
        ASSERT_NE(std::string::npos, at);
        std::vector<uint8_t> bytes = valid;
        // Replaces the count and leaves the elements and the total length as they were, so the
        // stored data is far too short for what it now claims.
        std::memcpy(bytes.data() + at, &lie.lie, 4);
        // The ceiling is 64 MiB. The lambda reports by its return value: 1 or 2 when the muscle
        // clip was wrongly kept or dropped, 3 or 4 for a wrong number of drop messages, 5 or 6 for
        // wrong contents. The lower number of a pair is the streamed reader, the higher the safe
        // one.
        const int status = RunUnderAddressSpaceCeiling(
            64u << 20,
            [&]()
            {
                for (int reader = 0; reader < 2; ++reader)
                {
                    // One capture per reader, so the messages of the first are not counted again
                    // for the second.
                    LogCapture log;
                    AnimationClip* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, tree);
                    const bool kept = read->GetRuntimeAsset() != nullptr;
                    if (kept != lie.keepsMuscleClip)
                        return 1 + reader;
                    // The reader reports the count; the clip names what it dropped, once.
                    size_t drops = 0;
                    // Counts the lines that begin with this text. Other lines, such as the
                    // reader's own report of the bad count, do not matter here.
                    for (const auto& line : log.Lines())
                        drops +=
                            line.text.find("The animation clip 'Filled' has a muscle clip that cannot be played") == 0;
                    if (drops != (kept ? 0u : 1u))
                        return 3 + reader;
                    if (kept && read->GetRuntimeAsset()->m_IndexArray[154] != 4)
                        return 5 + reader;
                }
                return 0;
            });
        EXPECT_EQ(0, status);
    }
}

// A fixed array holds what fits: a shorter stored list leaves the rest at its defaults, a longer
// one keeps its first elements and the fields after it read in place.
struct StoredIndexArray
{
    // A vector in place of the fixed array, so that any length can be stored under the array's
    // name.
    std::vector<int32_t> entries;
    // Stored right after the array. It reads as 0.25 only if the reader has gone past exactly the
    // stored number of entries.
    float startTime = 0.25f;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(entries, "m_IndexArray");
        transfer.Transfer(startTime, "m_StartTime");
    }
};

TEST_F(AnimationClipStoredFormTest, StoredFixedArraysOfOtherLengthsFillWhatFits)
{
    // Shorter than the fixed array, equal to its 155 entries, and longer.
    for (const size_t count : {size_t(100), size_t(155), size_t(200)})
    {
        SCOPED_TRACE(count);
        StoredIndexArray stored;
        for (size_t i = 0; i < count; ++i)
            stored.entries.push_back(int32_t(i % 5));
        const TypeTree tree = StoredLayoutOf(stored);
        const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
        // One fresh constant per reader. Its index entries start at -1, which is what the entries
        // past a short list must still hold.
        ClipMuscleConstant read[2];
        BlockedBytes blocks(bytes);
        SafeBinaryRead safe;
        SafeReadInto(read[0], blocks, tree, kNoTransferInstructionFlags, safe);
        MemoryBlockSource source(bytes);
        StreamedBinaryRead<false> streamed;
        streamed.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        // The streamed reader goes by position and these bytes hold just two fields, so they are
        // transferred one by one in stored order. Transferring the whole constant would run past
        // them.
        velkran::TransferStaticArray(streamed, read[1].m_IndexArray, "m_IndexArray");
        streamed.Transfer(read[1].m_StartTime, "m_StartTime");
        // With 200 stored entries, 45 must be read and thrown away. If they were left, the start
        // time would be read from entry 155, which is 155 % 5 = 0, and come out as 0 instead of
        // 0.25.
        EXPECT_FALSE(streamed.GetCachedReader().HasOutOfBoundsError());
        for (const ClipMuscleConstant& constant : read)
        {
            for (size_t i = 0; i < size_t(ClipMuscleConstant::kIndexArrayCount); ++i)
                ASSERT_EQ(i < count ? int32_t(i % 5) : -1, constant.m_IndexArray[i]) << i;
            EXPECT_EQ(0.25f, constant.m_StartTime);
        }
    }
}

// A read muscle clip lives in the clip's blob: with the stored size right, the constant and every
// array in one block; a size of 0 opens a first block of 4096 bytes; a lying size reserves no more
// than the bytes left could describe.
TEST_F(AnimationClipStoredFormTest, AReadMuscleClipFillsOneBlockOfTheClipsBlob)
{
    AnimationClip* source = FilledClip();
    // Tells whether the constant and the arrays it points to lie somewhere in the clip's own blob.
    // It does not tell whether they share a block, so the block count is checked separately.
    const auto inBlob = [](const AnimationClip& clip)
    {
        const velkran::memory::ChainedAllocator& blob = clip.GetClipAllocator();
        const ClipMuscleConstant& muscle = *clip.GetRuntimeAsset();
        const velkran::animation::Clip& curves = *muscle.m_Clip;
        return blob.Contains(&muscle) && blob.Contains(curves.m_StreamedClip.data.data()) &&
               blob.Contains(curves.m_DenseClip.m_SampleArray.data()) &&
               blob.Contains(curves.m_ConstantClip.data.data()) && blob.Contains(muscle.m_ValueArrayDelta.data()) &&
               blob.Contains(muscle.m_ConstantValues.data()) && blob.Contains(curves.m_Binding.Get()) &&
               blob.Contains(curves.m_Binding->m_ValueArray.data());
    };
    // The constant itself plus 1024 bytes for its arrays. This must be enough for what
    // ThreePartMuscleClip holds: if the arrays did not fit, a second block would be opened and the
    // checks below would fail.
    const size_t size = sizeof(ClipMuscleConstant) + 1024;
    source->SetMuscleClip(ThreePartMuscleClip(), uint32_t(size), source->GetBindingConstant());
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        AnimationClip* read = reader == 0   ? ReadStreamed<false>(bytes)
                              : reader == 1 ? ReadSafe(bytes, StoredLayoutOf(*source))
                                            : ReadStreamed<true>(WriteStreamed<true>(*source));
        ASSERT_NE(nullptr, read->GetRuntimeAsset());
        EXPECT_TRUE(inBlob(*read));
        EXPECT_EQ(1u, read->GetClipAllocator().GetBlockCount());
        // The stored size is taken as it is for the first block, neither rounded up nor raised to
        // the usual minimum.
        EXPECT_EQ(size, read->GetClipAllocator().GetCapacity());
        EXPECT_EQ(4, read->GetRuntimeAsset()->m_IndexArray[154]);
        EXPECT_EQ(8.0f, read->GetRuntimeAsset()->m_ConstantValues[1]);
    }

    const uint32_t claimed = uint32_t(size);
    // The pattern is a single word, so it finds the right place only while this size does not
    // occur earlier in the bytes.
    const size_t at = FindWords(bytes, {claimed});
    ASSERT_NE(std::string::npos, at);
    // 0 claims nothing at all, the other value almost 4 GiB.
    for (const uint32_t lie : {0u, 0xFFFFFFF0u})
    {
        SCOPED_TRACE(lie);
        std::vector<uint8_t> lying = bytes;
        std::memcpy(lying.data() + at, &lie, 4);
        AnimationClip* read = ReadStreamed<false>(lying);
        const size_t capacity = read->GetClipAllocator().GetCapacity();
        if (lie == 0)
        {
            // Read, but a clip whose size is 0 has no muscle clip to play.
            EXPECT_EQ(nullptr, read->GetRuntimeAsset());
            EXPECT_GE(capacity, 4096u) << "the constant opens a first block of at least 4096 bytes";
        }
        else
        {
            ASSERT_NE(nullptr, read->GetRuntimeAsset());
            EXPECT_TRUE(inBlob(*read));
            // The limit grows with the stored bytes and not with the claimed size: one constant
            // plus twice the length of the data.
            EXPECT_LE(capacity, sizeof(ClipMuscleConstant) + 2 * bytes.size());
        }
    }
}
// The clip's curves sampled at a few times, as raw bits.
std::vector<uint32_t> SampledBits(const ClipMuscleConstant& muscle)
{
    namespace va = velkran::animation;
    // The result lists the curves of the first time, then those of the next, so two clips agree
    // only if they have the same curve count and the same bits throughout. One memory serves all
    // the times, which run upwards and end past the stop time of 1 s.
    std::vector<uint32_t> bits;
    va::ClipMemory* memory = va::CreateClipMemory(*muscle.m_Clip);
    va::ClipOutput* output = va::CreateClipOutput(*muscle.m_Clip);
    for (float time : {0.0f, 0.3f, 0.75f, 1.0f, 2.5f})
    {
        va::EvaluateClip(*muscle.m_Clip, va::ClipInput{time}, *memory, *output);
        for (float value : output->m_Values)
            bits.push_back(Word(value));
    }
    va::DestroyClipOutput(output);
    va::DestroyClipMemory(memory);
    return bits;
}

// A read muscle clip is one relocatable block: copied byte for byte to another 16-aligned address
// (the original overwritten meanwhile) it plays the same, its bindings and start/stop values equal;
// copied back, so does the original.
TEST_F(AnimationClipStoredFormTest, AReadMuscleClipByteCopiedElsewherePlaysTheSame)
{
    namespace va = velkran::animation;
    AnimationClip* source = FilledClip();
    const size_t size = sizeof(ClipMuscleConstant) + 1024;
    source->SetMuscleClip(ThreePartMuscleClip(), uint32_t(size), source->GetBindingConstant());
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        AnimationClip* read = reader == 0   ? ReadStreamed<false>(WriteStreamed<false>(*source))
                              : reader == 1 ? ReadSafe(WriteStreamed<false>(*source), StoredLayoutOf(*source))
                                            : ReadStreamed<true>(WriteStreamed<true>(*source));
        // The clip hands its constant out as const, but the test overwrites the memory and puts it
        // back.
        ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(read->GetRuntimeAsset());
        ASSERT_NE(nullptr, muscle);
        ASSERT_EQ(1u, read->GetClipAllocator().GetBlockCount());
        // The constant is the block's first record: the block's data runs from it.
        const size_t bytes = read->GetClipAllocator().GetCapacity();
        // The copy below goes to a 16-aligned address, so the original must have the same
        // alignment for the two places to be equivalent.
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(muscle) % 16);
        // The samples and the start and stop values are copied out first, because the original is
        // about to be overwritten.
        const std::vector<uint32_t> expected = SampledBits(*muscle);
        const std::vector<va::ValueDelta> deltas(muscle->m_ValueArrayDelta.begin(), muscle->m_ValueArrayDelta.end());
        ASSERT_EQ(5u, deltas.size());

        struct Free
        {
            void operator()(void* p) const { std::free(p); }
        };
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up:
        // 1000 bytes would become 1008. Its memory has to go back through std::free, hence the
        // deleter.
        std::unique_ptr<void, Free> elsewhere(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
        ASSERT_NE(nullptr, elsewhere);
        std::memcpy(elsewhere.get(), muscle, bytes);
        // If the copy still reached into the original by an absolute address, it would now find
        // 0xA5 bytes there. References counted from their own position lead to the copied arrays
        // instead.
        std::memset(static_cast<void*>(muscle), 0xA5, bytes);

        const auto& copy = *static_cast<const ClipMuscleConstant*>(elsewhere.get());
        // Gives the failure message a text to print even if the check does not set a reason.
        const char* reason = "unchecked";
        EXPECT_TRUE(va::IsValidMuscleClip(copy, &reason)) << reason;
        EXPECT_EQ(expected, SampledBits(copy));
        ASSERT_EQ(deltas.size(), copy.m_ValueArrayDelta.size());
        EXPECT_EQ(2.0f, copy.m_ValueArrayDelta[0].m_Stop);
        EXPECT_EQ(8.0f, copy.m_ConstantValues[1]);
        ASSERT_EQ(2u, copy.m_Clip->m_Binding->m_ValueArray.m_Count);
        EXPECT_EQ(12u, copy.m_Clip->m_Binding->m_ValueArray[1].m_ID);
        EXPECT_EQ(4, copy.m_IndexArray[154]);
        EXPECT_EQ(3.0f, copy.m_DeltaPose.m_DoFArray[51]);

        // The clip still owns this memory and will be destroyed later, so its contents have to be
        // put back before it is used again.
        std::memcpy(static_cast<void*>(muscle), elsewhere.get(), bytes);
        EXPECT_EQ(expected, SampledBits(*muscle));
    }
}

// A clip copied in memory (cloned, or copied onto a clip that had a muscle clip of its own) writes
// its blob and reads it into the copy's own blob: the copy plays the same once the source is gone.
TEST_F(AnimationClipStoredFormTest, AClipCopiedInMemoryHasItsOwnBlobAndPlaysTheSame)
{
    // The source is itself a clip that was read, so the copies are made from a blob filled by a
    // reader.
    AnimationClip* source = ReadStreamed<false>(WriteStreamed<false>(*FilledClip()));
    ASSERT_NE(nullptr, source->GetRuntimeAsset());
    const std::vector<uint32_t> expected = SampledBits(*source->GetRuntimeAsset());
    // Five times by five curves. Without this, an empty list of samples would let the comparisons
    // at the end pass.
    ASSERT_EQ(5u * 5u, expected.size());

    auto* clone = static_cast<AnimationClip*>(CloneObject(*source));
    ASSERT_NE(nullptr, clone);
    // Cloning goes round NewClip, so the clone is entered in the fixture's list by hand.
    m_Clips.push_back(clone);
    // This clip has a muscle clip of its own, which the copy has to replace.
    AnimationClip* onto = ReadStreamed<false>(WriteStreamed<false>(*FilledClip()));
    CopySerialized(*source, *onto);
    for (AnimationClip* copy : {clone, onto})
    {
        const ClipMuscleConstant* muscle = copy->GetRuntimeAsset();
        ASSERT_NE(nullptr, muscle);
        EXPECT_TRUE(copy->GetClipAllocator().Contains(muscle));
        EXPECT_TRUE(copy->GetClipAllocator().Contains(muscle->m_Clip->m_StreamedClip.data.data()));
        EXPECT_TRUE(copy->GetClipAllocator().Contains(muscle->m_Clip->m_Binding->m_ValueArray.data()));
        // An address inside the source's blob would still play now, and would dangle once the
        // source is destroyed.
        EXPECT_FALSE(source->GetClipAllocator().Contains(muscle->m_Clip->m_StreamedClip.data.data()));
    }
    // Taken out of the list before it is destroyed, so the list is not left with a pointer to a
    // dead clip.
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), source));
    DestroySingleObject(source);
    // Sampled after the source is gone and compared with the bits taken from it while it lived.
    EXPECT_EQ(expected, SampledBits(*clone->GetRuntimeAsset()));
    EXPECT_EQ(expected, SampledBits(*onto->GetRuntimeAsset()));
}
} // namespace AnimationClipStoredFormTests
