// Blend trees: 1D, direct, simple directional and freeform 2D weights, the weighted duration of
// the mix, leaf ordinals, and an output that holds fewer entries than a tree weights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Velkran/BlendTree.h"
#include "Tests/Support/CountingAllocator.h"

namespace VelkranBlendTreeTests
{
namespace va = velkran::animation;

constexpr uint32_t kX = 11, kY = 12, kZ = 13;

// A tree with an inner root over leaves (clip i for leaf i, duration 1), and float parameters
// kX, kY, kZ (slots 0, 1, 2).
struct Tree
{
    va::BlendTreeConstant tree;
    velkran::ValueArrayConstantHolder parameters;
    velkran::ValueArray values;
    std::vector<float> clipLengths;
    va::BlendTreeOutput output;

    explicit Tree(const va::BlendTreeNodeConstant& root, size_t leaves, std::vector<float> lengths = {})
    {
        tree.m_NodeArray.PushBack(TestControllerBlocks(), root);
        for (size_t i = 0; i < leaves; ++i)
        {
            va::BlendTreeNodeConstant leaf;
            leaf.m_ClipID = uint32_t(i);
            leaf.m_Duration = 1.0f;
            tree.m_NodeArray.PushBack(TestControllerBlocks(), leaf);
            tree.m_NodeArray[0].m_ChildIndices.PushBack(TestControllerBlocks(), uint32_t(i + 1));
        }
        clipLengths = lengths.empty() ? std::vector<float>(leaves, 1.0f) : lengths;
        parameters.Assign({{kX, velkran::kFloatType, 0}, {kY, velkran::kFloatType, 1}, {kZ, velkran::kFloatType, 2}});
        values.m_FloatValues = {0.0f, 0.0f, 0.0f};
    }
    // The weight of each leaf by its ordinal (0 where it has no entry).
    std::vector<float> Evaluate(float x, float y = 0.0f, float z = 0.0f)
    {
        values.m_FloatValues = {x, y, z};
        output.m_OutputBlendArray.assign(va::GetMaxBlendCount(tree), va::BlendTreeOutputEntry());
        va::BlendTreeWorkspace workspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(tree));
        va::EvaluateBlendTree(tree, *parameters, values, output, workspace, clipLengths);
        std::vector<float> weights(tree.m_NodeArray.size() - 1, 0.0f);
        for (const va::BlendTreeOutputEntry& entry : output.m_OutputBlendArray)
        {
            if (entry.m_ID == va::kNoClip)
                break;
            EXPECT_EQ(entry.m_ID, entry.m_LeafOrdinal) << "leaf i plays clip i";
            weights.at(entry.m_LeafOrdinal) = entry.m_BlendValue;
        }
        return weights;
    }
};

va::BlendTreeNodeConstant OneD(std::vector<float> thresholds)
{
    va::BlendTreeNodeConstant node;
    node.m_BlendType = va::kBlend1d;
    node.m_BlendEventID = kX;
    TestSubRecord(node.m_Blend1dData)
        .m_ChildThresholdArray.Assign(TestControllerBlocks(), std::span<const float>(thresholds));
    return node;
}

va::BlendTreeNodeConstant TwoD(uint32_t type, std::vector<Vector2f> positions)
{
    va::BlendTreeNodeConstant node;
    node.m_BlendType = type;
    node.m_BlendEventID = kX;
    node.m_BlendEventYID = kY;
    TestSubRecord(node.m_Blend2dData)
        .m_ChildPositionArray.Assign(TestControllerBlocks(), std::span<const Vector2f>(positions));
    if (type == va::kBlendFreeformDirectional2d || type == va::kBlendFreeformCartesian2d)
        va::PrecomputeFreeform(type, TestSubRecord(node.m_Blend2dData), TestControllerBlocks());
    return node;
}

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance = 1e-5f)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "child " << i;
}

TEST(VelkranBlendTree, OneDimensionalWeightsBlendTheTwoNeighboursOfTheParameterAndClampOutside)
{
    const struct
    {
        float x;
        std::vector<float> expected;
    } cases[] = {{0.5f, {0.5f, 0.5f, 0.0f}},
                 {5.0f, {0.0f, 0.0f, 1.0f}},
                 {-3.0f, {1.0f, 0.0f, 0.0f}},
                 {1.75f, {0.0f, 0.25f, 0.75f}},
                 {NAN, {1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        Tree t(OneD({0.0f, 1.0f, 2.0f}), 3);
        ExpectWeights(c.expected, t.Evaluate(c.x));
    }
    Tree equal(OneD({1.0f, 1.0f}), 2);
    ExpectWeights({1.0f, 1.0f}, equal.Evaluate(1.0f));
    EXPECT_EQ(2u, va::GetMaxBlendCount(Tree(OneD({0.0f, 1.0f, 2.0f}), 3).tree)) << "two neighbours at most";
}

TEST(VelkranBlendTree, DirectWeightsFollowTheirParametersNormalisedWhenAsked)
{
    for (bool normalized : {true, false})
    {
        va::BlendTreeNodeConstant node;
        node.m_BlendType = va::kBlendDirect;
        TestSubRecord(node.m_BlendDirectData).m_ChildBlendEventIDArray.Assign(TestControllerBlocks(), {kX, kY});
        TestSubRecord(node.m_BlendDirectData).m_NormalizedBlendValues = normalized;
        Tree t(node, 2);
        ExpectWeights(normalized ? std::vector<float>{1.0f / 3.0f, 2.0f / 3.0f} : std::vector<float>{0.5f, 1.0f},
                      t.Evaluate(0.5f, 1.0f));
        // A blend of 0.5 over two clips of 1 s: the weighted duration is scaled up to a whole one.
        ExpectWeights({0.2f, 0.3f}, t.Evaluate(0.2f, 0.3f));
        EXPECT_NEAR(1.0f, t.output.m_Duration, 1e-6f);
        EXPECT_EQ(2u, va::GetMaxBlendCount(t.tree));
    }
}

TEST(VelkranBlendTree, SimpleDirectionalWeightsTheTwoDirectionsAroundTheInputAndTheRestToTheCentreOrAll)
{
    const std::vector<Vector2f> cross = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    Tree t(TwoD(va::kBlendSimpleDirectional2d, cross), 4);
    ExpectWeights({0.5f, 0.5f, 0.0f, 0.0f}, t.Evaluate(0.5f, 0.5f));
    // Inside the diamond without a centre child: the remainder is spread over every child.
    ExpectWeights({0.2f + 0.05f, 0.05f, 0.05f, 0.6f + 0.05f}, t.Evaluate(-0.6f, 0.2f));
    ExpectWeights({0.25f, 0.25f, 0.25f, 0.25f}, t.Evaluate(0.0f, 0.0f));
    std::vector<Vector2f> centred = cross;
    centred.push_back({0.0f, 0.0f});
    Tree c(TwoD(va::kBlendSimpleDirectional2d, centred), 5);
    ExpectWeights({0.2f, 0.0f, 0.0f, 0.6f, 0.2f}, c.Evaluate(-0.6f, 0.2f));
    ExpectWeights({0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, c.Evaluate(0.0f, 0.0f));
    centred.push_back({0.0f, 0.0f});
    Tree twice(TwoD(va::kBlendSimpleDirectional2d, centred), 6);
    ExpectWeights(std::vector<float>(6, 0.0f), twice.Evaluate(0.3f, 0.1f));
}

TEST(VelkranBlendTree, FreeformNodesGiveAChildItsWholeWeightAtItsPositionAndAlwaysSumToOne)
{
    const std::vector<Vector2f> positions = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    for (uint32_t type : {uint32_t(va::kBlendFreeformDirectional2d), uint32_t(va::kBlendFreeformCartesian2d)})
    {
        SCOPED_TRACE(type);
        Tree t(TwoD(type, positions), positions.size());
        for (const va::MotionNeighborList& list :
             TestSubRecord(t.tree.m_NodeArray[0].m_Blend2dData).m_ChildNeighborListArray)
            EXPECT_FALSE(list.m_NeighborArray.empty()) << "every child has a neighbour that limits it";
        for (size_t i = 0; i < positions.size(); ++i)
        {
            std::vector<float> expected(positions.size(), 0.0f);
            expected[i] = 1.0f;
            ExpectWeights(expected, t.Evaluate(positions[i].x, positions[i].y), 1e-4f);
        }
        // Half way between the centre and one side: those two only, equally.
        ExpectWeights({0.5f, 0.0f, 0.5f, 0.0f, 0.0f}, t.Evaluate(0.5f, 0.0f), 1e-4f);
        for (const Vector2f& p : {Vector2f(0.3f, 0.7f), Vector2f(-0.8f, -0.1f), Vector2f(2.0f, 2.0f)})
        {
            float sum = 0.0f;
            for (float w : t.Evaluate(p.x, p.y))
            {
                EXPECT_GE(w, 0.0f);
                sum += w;
            }
            EXPECT_NEAR(1.0f, sum, 1e-5f);
        }
    }
}

TEST(VelkranBlendTree, TheWeightedDurationMixesTheClipLengthsAndLeavesWithoutWeightStillCountTheirOrdinal)
{
    Tree t(OneD({0.0f, 1.0f}), 2, {1.0f, 3.0f});
    t.Evaluate(0.5f);
    EXPECT_NEAR(2.0f, t.output.m_Duration, 1e-6f);
    // Three leaves at x = 2: only the last is weighted, as the first entry, with its ordinal.
    Tree three(OneD({0.0f, 1.0f, 2.0f}), 3, {1.0f, 1.0f, 4.0f});
    ExpectWeights({0.0f, 0.0f, 1.0f}, three.Evaluate(2.0f));
    EXPECT_EQ(2u, three.output.m_OutputBlendArray[0].m_LeafOrdinal);
    EXPECT_EQ(va::kNoClip, three.output.m_OutputBlendArray[1].m_ID);
    EXPECT_NEAR(4.0f, three.output.m_Duration, 1e-6f);
    // A leaf played twice as slow plays at half the time scale and lasts twice its clip.
    Tree slow(OneD({0.0f}), 1, {1.5f});
    slow.tree.m_NodeArray[1].m_Duration = 2.0f;
    slow.Evaluate(0.0f);
    EXPECT_NEAR(0.5f, slow.output.m_OutputBlendArray[0].m_Reverse, 1e-6f);
    EXPECT_NEAR(3.0f, slow.output.m_Duration, 1e-6f);
}

// Fault: the weighted leaves were written until the first empty entry, past the output's end when
// a tree weighted more leaves than its output held.
TEST(VelkranBlendTree, AnOutputFullyUsedIsWrittenUpToItsCountAndNoFurther)
{
    va::BlendTreeNodeConstant node;
    node.m_BlendType = va::kBlendDirect;
    TestSubRecord(node.m_BlendDirectData).m_ChildBlendEventIDArray.Assign(TestControllerBlocks(), {kX, kY, kZ});
    Tree t(node, 3);
    t.values.m_FloatValues = {0.2f, 0.3f, 0.5f};
    t.output.m_OutputBlendArray.assign(2, va::BlendTreeOutputEntry());
    va::BlendTreeWorkspace workspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(t.tree));
    va::EvaluateBlendTree(t.tree, *t.parameters, t.values, t.output, workspace, t.clipLengths);
    ASSERT_EQ(2u, t.output.m_OutputBlendArray.size());
    EXPECT_EQ(0u, t.output.m_OutputBlendArray[0].m_ID);
    EXPECT_EQ(1u, t.output.m_OutputBlendArray[1].m_ID);
}

TEST(VelkranBlendTree, AMissingParameterLeavesTheChildWeightsAsTheyWere)
{
    Tree t(OneD({0.0f, 1.0f}), 2);
    va::BlendTreeWorkspace workspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(t.tree));
    t.output.m_OutputBlendArray.assign(2, va::BlendTreeOutputEntry());
    t.values.m_FloatValues = {0.25f, 0.0f, 0.0f};
    va::EvaluateBlendTree(t.tree, *t.parameters, t.values, t.output, workspace, t.clipLengths);
    t.tree.m_NodeArray[0].m_BlendEventID = 999;
    va::EvaluateBlendTree(t.tree, *t.parameters, t.values, t.output, workspace, t.clipLengths);
    EXPECT_NEAR(0.75f, t.output.m_OutputBlendArray[0].m_BlendValue, 1e-6f);
    EXPECT_NEAR(0.25f, t.output.m_OutputBlendArray[1].m_BlendValue, 1e-6f);
}
// Fault: stored children may name one node many times; the counts of such a tree multiplied level
// by level, and the outputs sized by them could not be had.
TEST(VelkranBlendTree, AChildListedManyTimesCountsOnceTowardsTheLargestBlend)
{
    va::BlendTreeConstant tree;
    for (uint32_t level = 0; level < 4; ++level)
    {
        va::BlendTreeNodeConstant node;
        node.m_BlendType = va::kBlendDirect;
        node.m_ChildIndices.Assign(TestControllerBlocks(), 1000, level + 1);
        tree.m_NodeArray.PushBack(TestControllerBlocks(), node);
    }
    va::BlendTreeNodeConstant leaf;
    leaf.m_ClipID = 0;
    tree.m_NodeArray.PushBack(TestControllerBlocks(), leaf);
    EXPECT_EQ(1u, va::GetMaxBlendCount(tree));
    // A long chain is counted without a walk as deep as the tree.
    std::vector<va::BlendTreeNodeConstant> links;
    for (uint32_t i = 0; i < 200000; ++i)
    {
        va::BlendTreeNodeConstant node;
        node.m_BlendType = va::kBlendDirect;
        node.m_ChildIndices.Assign(TestControllerBlocks(), {i + 1});
        links.push_back(node);
    }
    links.push_back(leaf);
    va::BlendTreeConstant chain;
    chain.m_NodeArray.Assign(TestControllerBlocks(), std::span<const va::BlendTreeNodeConstant>(links));
    EXPECT_EQ(1u, va::GetMaxBlendCount(chain));
}
} // namespace VelkranBlendTreeTests

namespace VelkranBlendTreeTests
{
// The parameters a tree reads: each once, in the order a walk meets them; a direct node lists its
// children's parameters and is not walked into; a 1D node's second parameter does not count.
TEST(VelkranBlendTree, AllTheBlendValuesOfATreeAreListedOnceInWalkOrder)
{
    const uint32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    va::BlendTreeConstant tree;
    tree.m_NodeArray.Resize(TestControllerBlocks(), 7);
    velkran::memory::RecordArray<va::BlendTreeNodeConstant>& n = tree.m_NodeArray;
    n[0].m_BlendType = va::kBlend1d;
    n[0].m_BlendEventID = a;
    n[0].m_BlendEventYID = f; // read only by 2D nodes
    n[0].m_ChildIndices.Assign(TestControllerBlocks(), {1, 2, 2});
    n[1].m_BlendType = va::kBlendDirect;
    TestSubRecord(n[1].m_BlendDirectData)
        .m_ChildBlendEventIDArray.Assign(TestControllerBlocks(), {b, 0xFFFFFFFFu, c, b});
    n[1].m_ChildIndices.Assign(TestControllerBlocks(), {5});
    n[2].m_BlendType = va::kBlendFreeformCartesian2d;
    n[2].m_BlendEventID = d;
    n[2].m_BlendEventYID = a;
    n[2].m_ChildIndices.Assign(TestControllerBlocks(), {3, 4, 0}); // a child before its parent is not walked into
    n[3].m_BlendType = va::kBlendSimpleDirectional2d;
    n[3].m_BlendEventID = e;
    n[3].m_BlendEventYID = d;
    n[4].m_ClipID = 0;
    n[5].m_BlendEventID = f; // under the direct node: not read through it
    n[6].m_ClipID = 1;
    std::vector<uint32_t> ids = {c};
    va::GetAllBlendValue(tree, ids);
    EXPECT_EQ((std::vector<uint32_t>{c, a, b, d, e}), ids);
    ids.clear();
    va::GetAllBlendValue(2, tree.m_NodeArray, ids);
    EXPECT_EQ((std::vector<uint32_t>{d, a, e}), ids);
    ids.clear();
    va::GetAllBlendValue(va::BlendTreeConstant(), ids);
    va::GetAllBlendValue(9, tree.m_NodeArray, ids);
    EXPECT_TRUE(ids.empty());
}
} // namespace VelkranBlendTreeTests

namespace VelkranBlendTreeTests
{

// A direct root over a 1D node, a freeform directional node, a simple directional node and a leaf;
// each inner node over leaves of its own. Null when a block is refused.
va::BlendTreeConstant* BuildFromParts(velkran::memory::Allocator& allocator)
{
    std::vector<va::BlendTreeNodeConstant*> nodes;
    const auto add = [&](va::BlendTreeNodeConstant* node)
    {
        nodes.push_back(node);
        return node != nullptr;
    };
    const uint32_t rootChildren[] = {1, 2, 3, 4};
    const uint32_t rootParameters[] = {kX, kY, kZ, velkran::statemachine::kNone};
    const uint32_t oneDChildren[] = {5, 6};
    const float thresholds[] = {0.0f, 1.0f};
    const uint32_t freeformChildren[] = {7, 8, 9};
    const Vector2f freeformPositions[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const uint32_t simpleChildren[] = {10, 11};
    const Vector2f simplePositions[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}};
    bool whole = add(va::CreateBlendTreeNodeConstant(4, rootChildren, rootParameters, true, allocator)) &&
                 add(va::CreateBlendTreeNodeConstant(kX, 2, oneDChildren, thresholds, allocator)) &&
                 add(va::CreateBlendTreeNodeConstant(kX, kY, va::kBlendFreeformDirectional2d, 3, freeformChildren,
                                                     freeformPositions, allocator)) &&
                 add(va::CreateBlendTreeNodeConstant(kX, kY, va::kBlendSimpleDirectional2d, 2, simpleChildren,
                                                     simplePositions, allocator)) &&
                 add(va::CreateBlendTreeNodeConstant(0, 2.0f, true, 0.25f, allocator));
    for (uint32_t clip = 1; whole && clip <= 7; ++clip)
        whole = add(va::CreateBlendTreeNodeConstant(clip, 1.0f, false, 0.0f, allocator));
    va::BlendTreeConstant* tree =
        whole ? va::CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator) : nullptr;
    if (tree == nullptr)
    {
        for (va::BlendTreeNodeConstant* node : nodes)
            va::DestroyBlendTreeNodeConstant(node, allocator);
    }
    return tree;
}

TEST(VelkranBlendTree, ATreeBuiltFromPartsEvaluatesThroughItsRecordsAndFreesEveryBlockEvenWhenOneIsRefused)
{
    velkran::ValueArrayConstantHolder parameters;
    parameters.Assign({{kX, velkran::kFloatType, 0}, {kY, velkran::kFloatType, 1}, {kZ, velkran::kFloatType, 2}});
    velkran::ValueArray values;
    values.m_FloatValues = {0.5f, 0.25f, 0.25f};
    const std::vector<float> clipLengths(8, 1.0f);

    CountingAllocator allocator;
    va::BlendTreeConstant* tree = BuildFromParts(allocator);
    ASSERT_NE(nullptr, tree);
    const int requests = allocator.m_Made;
    ASSERT_EQ(12u, tree->m_NodeArray.size());
    EXPECT_EQ(va::kNoClip, tree->m_NodeArray[0].m_ClipID);
    EXPECT_EQ(va::kBlendDirect, tree->m_NodeArray[0].m_BlendType);
    EXPECT_EQ(0xFFFFFFFFu, tree->m_NodeArray[0].m_BlendEventID);
    EXPECT_EQ(kY, tree->m_NodeArray[2].m_BlendEventYID);
    // The freeform node's tables were made with it: every child has a neighbour.
    const va::Blend2dDataConstant& freeform = *tree->m_NodeArray[2].m_Blend2dData;
    ASSERT_EQ(3u, freeform.m_ChildNeighborListArray.size());
    for (const va::MotionNeighborList& list : freeform.m_ChildNeighborListArray)
        EXPECT_FALSE(list.m_NeighborArray.empty());
    EXPECT_EQ(9u, freeform.m_ChildPairVectorArray.size());

    va::BlendTreeInput* input = va::CreateBlendTreeInput(allocator);
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(nullptr, input->m_Values);
    input->m_ValuesConstant = parameters.get();
    input->m_Values = &values;
    va::BlendTreeOutput* output = va::CreateBlendTreeOutput(va::GetMaxBlendCount(*tree), allocator);
    va::BlendTreeWorkspace* workspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(*tree), allocator);
    ASSERT_NE(nullptr, output);
    ASSERT_NE(nullptr, workspace);
    va::EvaluateBlendTree(*tree, *input, *output, *workspace, clipLengths);

    // The same tree evaluated directly over the parameters gives the same entries.
    va::BlendTreeOutput direct;
    direct.m_OutputBlendArray.assign(va::GetMaxBlendCount(*tree), va::BlendTreeOutputEntry());
    va::BlendTreeWorkspace directWorkspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(*tree));
    va::EvaluateBlendTree(*tree, *parameters, values, direct, directWorkspace, clipLengths);
    float sum = 0.0f;
    for (size_t i = 0; i < direct.m_OutputBlendArray.size(); ++i)
    {
        EXPECT_EQ(direct.m_OutputBlendArray[i].m_ID, output->m_OutputBlendArray[i].m_ID);
        EXPECT_EQ(direct.m_OutputBlendArray[i].m_BlendValue, output->m_OutputBlendArray[i].m_BlendValue);
        if (output->m_OutputBlendArray[i].m_ID != va::kNoClip)
            sum += output->m_OutputBlendArray[i].m_BlendValue;
    }
    // Direct weights 0.5, 0.25 and 0.25 (the leaf has no parameter) under each inner node.
    EXPECT_NEAR(1.0f, sum, 1e-5f);
    // 1D at 0.5: clips 1 and 2 half each of 0.5.
    EXPECT_EQ(1u, output->m_OutputBlendArray[0].m_ID);
    EXPECT_FLOAT_EQ(0.25f, output->m_OutputBlendArray[0].m_BlendValue);

    // Without its values the input reads no parameter: the direct root weighs nothing.
    input->m_Values = nullptr;
    va::EvaluateBlendTree(*tree, *input, *output, *workspace, clipLengths);
    EXPECT_EQ(va::kNoClip, output->m_OutputBlendArray[0].m_ID);

    va::DestroyBlendTreeInput(input, allocator);
    va::DestroyBlendTreeOutput(output, allocator);
    va::DestroyBlendTreeWorkspace(workspace, allocator);
    va::DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(0, allocator.Live());
    va::DestroyBlendTreeConstant(nullptr, allocator);

    // A refusal anywhere in the building leaves no block behind.
    for (int refuse = 1; refuse <= requests; ++refuse)
    {
        CountingAllocator refusing;
        refusing.m_Refuse = refuse;
        va::BlendTreeConstant* partial = BuildFromParts(refusing);
        EXPECT_EQ(nullptr, partial) << "refusing request " << refuse;
        va::DestroyBlendTreeConstant(partial, refusing);
        EXPECT_EQ(0, refusing.Live()) << "refusing request " << refuse;
    }

    // A one-clip tree plays its clip whole for its length.
    CountingAllocator single;
    va::BlendTreeConstant* one = va::CreateBlendTreeConstant(3, single);
    ASSERT_NE(nullptr, one);
    va::BlendTreeOutput oneOutput;
    oneOutput.m_OutputBlendArray.assign(va::GetMaxBlendCount(*one), va::BlendTreeOutputEntry());
    va::BlendTreeWorkspace oneWorkspace = va::CreateBlendTreeWorkspace(va::GetBlendTreeWorkspaceSize(*one));
    const std::vector<float> lengths = {0.0f, 0.0f, 0.0f, 2.5f};
    va::EvaluateBlendTree(*one, *parameters, values, oneOutput, oneWorkspace, lengths);
    EXPECT_EQ(3u, oneOutput.m_OutputBlendArray[0].m_ID);
    EXPECT_EQ(1.0f, oneOutput.m_OutputBlendArray[0].m_BlendValue);
    EXPECT_FLOAT_EQ(2.5f, oneOutput.m_Duration);
    va::DestroyBlendTreeConstant(one, single);
    EXPECT_EQ(0, single.Live());
}

// Two children in opposite directions with the input on their line divided by a zero determinant:
// the weights were infinite or NaN. The pair weighs nothing and the remainder is shared.
TEST(VelkranBlendTree, SimpleDirectionalChildrenInOppositeDirectionsShareTheWeightOfAnInputOnTheirLine)
{
    Tree t(TwoD(va::kBlendSimpleDirectional2d, {{1.0f, 0.0f}, {-1.0f, 0.0f}}), 2);
    ExpectWeights({0.5f, 0.5f}, t.Evaluate(0.0f, 1.0f));
    ExpectWeights({0.5f, 0.5f}, t.Evaluate(0.0f, -2.0f));
    std::vector<Vector2f> centred = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    Tree c(TwoD(va::kBlendSimpleDirectional2d, centred), 3);
    ExpectWeights({0.0f, 0.0f, 1.0f}, c.Evaluate(0.0f, 1.0f));
}
} // namespace VelkranBlendTreeTests
