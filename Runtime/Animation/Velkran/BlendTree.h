#pragma once
// Blend tree evaluation: the parameter values turn a state's tree into the weighted clips it plays
// and the weighted duration of the mix. Inner nodes are 1D (thresholds on one parameter), simple
// directional, freeform directional and freeform cartesian 2D (positions in the plane of two
// parameters) and direct (one parameter per child). Evaluation allocates nothing once its output
// and workspace are sized (GetMaxBlendCount, GetBlendTreeWorkspaceSize); the freeform tables are
// precomputed when a node is built or read. Pure over its arguments: any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Animation/Velkran/ControllerConstant.h"

namespace velkran
{
namespace animation
{
enum BlendTreeType : uint32_t
{
    kBlend1d = 0,
    kBlendSimpleDirectional2d = 1,
    kBlendFreeformDirectional2d = 2,
    kBlendFreeformCartesian2d = 3,
    kBlendDirect = 4
};

struct BlendTreeOutputEntry
{
    float m_BlendValue = 0.0f;
    uint32_t m_ID = 0;      // the clip index; kNoClip marks an empty entry
    float m_Reverse = 1.0f; // the time scale, 1 / the leaf's duration (1 when that is 0)
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_LeafOrdinal = 0; // among every leaf of the tree, in node order
};

struct BlendTreeOutput
{
    std::vector<BlendTreeOutputEntry> m_OutputBlendArray; // at least the tree's GetMaxBlendCount
    float m_Duration = 0.0f;                              // the weighted duration in seconds
};

struct BlendTreeWorkspace
{
    std::vector<float> m_NodeWeight;  // per node
    std::vector<float> m_ChildWeight; // per child of the widest node
    std::vector<int32_t> m_ChildNeighbor;
    std::vector<Vector2f> m_ChildVector;
};

// What a tree is evaluated over: the parameters' layout and values; not owned, set by the caller.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

// Building a tree through an allocator: every record and array its own block, copied from the
// caller's arrays, freed by the matching Destroy with the same allocator (null ignored). Null, and
// nothing kept, when a block is refused.
// A 1D node on one parameter, one threshold per child (ascending).
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t parameterID, uint32_t childCount,
                                                   const uint32_t* childIndices, const float* thresholds,
                                                   memory::Allocator& allocator);
// A 2D node of the type (simple directional, freeform directional or cartesian) at the children's
// positions; the freeform types' tables are precomputed.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t xParameterID, uint32_t yParameterID, uint32_t blendType,
                                                   uint32_t childCount, const uint32_t* childIndices,
                                                   const Vector2f* positions, memory::Allocator& allocator);
// A direct node: one parameter per child (kNone for none), the weights normalised when asked.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t childCount, const uint32_t* childIndices,
                                                   const uint32_t* childParameterIDs, bool normalizeBlendValues,
                                                   memory::Allocator& allocator);
// A leaf playing a clip of the set.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t clipIndex, float duration, bool mirror, float cycleOffset,
                                                   memory::Allocator& allocator);
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);
// A tree over the nodes given (node 0 its root; a null node stays null), or of one leaf playing the
// clip (duration 1, no cycle offset, not mirrored). Destroying a tree destroys its nodes.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count,
                                           memory::Allocator& allocator);
BlendTreeConstant* CreateBlendTreeConstant(uint32_t clipIndex, memory::Allocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator);

// The per-evaluation records, through an allocator (their arrays on the heap): an input with both
// pointers null, an output of count fresh entries and duration 0, a workspace of count elements.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t count, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(size_t count, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// Workspace arrays of count elements (at least the node count and the widest child count).
BlendTreeWorkspace CreateBlendTreeWorkspace(size_t count);
size_t GetBlendTreeWorkspaceSize(const BlendTreeConstant& tree);
// The most leaves that can have non-zero weight at once; 0 for an empty tree.
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree);
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree, uint32_t node);
// Appends the parameter identifiers the subtree at node reads, each once, in the order a walk
// from the node first meets them: a direct node's per-child parameters (its children are not
// visited), any other node's parameter (and, but for 1D, its second one), then its children's.
// The tree form starts at the root and appends nothing for an empty tree.
void GetAllBlendValue(const BlendTreeConstant& tree, std::vector<uint32_t>& ids);
void GetAllBlendValue(uint32_t node, const memory::RecordArray<BlendTreeNodeConstant>& nodes,
                      std::vector<uint32_t>& ids);
// Fills the output: one entry per weighted leaf (the rest empty, kNoClip), stopping at the output's
// size. clipLengths: each clip's length in seconds, by clip index (0 past its end). A parameter the
// values lack leaves its node's child weights as the workspace had them.
void EvaluateBlendTree(const BlendTreeConstant& tree, const ValueArrayConstant& parameters, const ValueArray& values,
                       BlendTreeOutput& output, BlendTreeWorkspace& workspace, std::span<const float> clipLengths);
// The same over an input whose two pointers are set; one that lacks either reads no parameter.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, std::span<const float> clipLengths);

// The child weights of one node for (x, y); a direct node's are zeroed.
void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);
void GetWeights1d(const Blend1dDataConstant& data, float* weights, float x);
// A direct node's weights come from its children's own parameters in the evaluation: here zeroed.
void GetWeightsDirect(float* weights, uint32_t childCount);
float WeightForIndex(const float* thresholds, uint32_t count, uint32_t index, float x);
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, float x, float y);
// Freeform weights; in neighbour mode the neighbour array records, per child, the child that last
// limited its weight (-1 when none did or one pair ruled it out) instead of weights.
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
                                   Vector2f* vectors, float x, float y, bool neighborMode = false);
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t* neighbors, Vector2f* vectors,
                                 float x, float y, bool neighborMode = false);
// Fills the freeform tables of a node of that type from its positions: magnitudes (directional),
// pair vectors and factors, and each child's neighbour list found by sampling the plane around the
// positions, in blocks of the allocator; false when it has no room.
bool PrecomputeFreeform(uint32_t blendType, Blend2dDataConstant& data, memory::Allocator& allocator);
} // namespace animation
} // namespace velkran
