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

// The child weights of one node for (x, y); a direct node's are zeroed.
void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);
void GetWeights1d(const Blend1dDataConstant& data, float* weights, float x);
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
