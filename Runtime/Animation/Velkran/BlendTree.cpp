/*
 * Blend trees are evaluated here: parameter values become a weight for each clip at the leaves,
 * plus one weighted duration. The evaluation walks the node array once in index order, starting
 * with weight 1 at node 0; an inner node splits its weight among its children through the shared
 * workspace, and a leaf writes its weight to the output. This works only because a parent stands
 * before its children in the array. The freeform 2D types also need pair data and neighbour lists,
 * which are computed once when the node is created. The rest sizes the workspace and output,
 * collects parameter ids, and makes and frees the records through the caller's allocator.
 */
#include "Runtime/Animation/Velkran/BlendTree.h"

#include <algorithm>
#include <cmath>

namespace velkran
{
namespace animation
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

// The clip ID alone decides this, not an empty child list: a leaf's children are never evaluated,
// and an inner node without children adds no clip.
bool IsLeaf(const BlendTreeNodeConstant& node)
{
    return node.m_ClipID != kNoClip;
}

bool IsOrigin(const Vector2f& v)
{
    // An exact comparison, used to keep zero-length vectors out of the divisions by a magnitude. A
    // tiny but nonzero position still counts as a direction.
    return v.x == 0.0f && v.y == 0.0f;
}

// The float parameter (an int one converted) of that id; false when the values lack it.
bool ReadParameter(const ValueArrayConstant& parameters, const ValueArray& values, uint32_t id, float& value)
{
    if (id == 0xFFFFFFFFu)
        return false;
    const int index = FindValueIndex(&parameters, id);
    if (index < 0)
        return false;
    const ValueConstant& entry = parameters.m_ValueArray[size_t(index)];
    // An entry of another type than kFloatType counts as missing, as does an index past the float
    // values. On every false return, value keeps what the caller put there.
    if (entry.m_Type != kFloatType || entry.m_Index >= values.m_FloatValues.size())
        return false;
    value = values.m_FloatValues[entry.m_Index];
    return true;
}

// Scales the weights to a sum of 1, so 0.2 and 0.6 become 0.25 and 0.75. When nothing has weight,
// each entry gets an even 1/n, so a freeform node still passes its whole weight on.
void Normalize(float* weights, size_t n)
{
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i)
        sum += weights[i];
    if (sum > 0.0f)
    {
        const float scale = 1.0f / sum;
        for (size_t i = 0; i < n; ++i)
            weights[i] *= scale;
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
    }
}

// The freeform weight rule over each child's neighbours: initial(i) is a child's weight before
// its pairs, pair(i, j) a pair's weight h; a pair at or below zeroLimit rules the child out.
template<class Initial, class Pair>
void FreeformWeights(const Blend2dDataConstant& data, size_t n, float* weights, int32_t* neighbors, bool neighborMode,
                     bool outAtZero, Initial initial, Pair pair)
{
    // The two modes share the pair rule but differ in what they read and write. Neighbour mode
    // tests each child against all others, writes only neighbors and leaves weights alone; it is
    // how the neighbour lists get built. The normal mode reads those lists, tests just the listed
    // pairs, and writes only weights.
    for (size_t i = 0; i < n; ++i)
    {
        float w = initial(i);
        if (neighborMode)
        {
            int32_t record = -1;
            for (size_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const float h = pair(i, j);
                if (h <= 0.0f)
                {
                    // A child ruled out at this point has no neighbour that matters here, so the
                    // record found so far is dropped.
                    record = -1;
                    break;
                }
                if (h < w)
                {
                    // The child that pulls the weight lowest is the one that decides it, so only
                    // that one is recorded. If no pair goes below the initial weight, the record
                    // stays -1.
                    w = h;
                    record = int32_t(j);
                }
            }
            neighbors[i] = record;
            continue;
        }
        // A child without a stored list keeps its initial weight.
        if (i < data.m_ChildNeighborListArray.size())
        {
            for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
            {
                const float h = pair(i, j);
                // An h of exactly 0 gives weight 0 either way, through this branch or through the
                // minimum below; outAtZero only decides whether the loop stops there.
                if (outAtZero ? h <= 0.0f : h < 0.0f)
                {
                    w = 0.0f;
                    break;
                }
                w = std::min(w, h);
            }
        }
        weights[i] = w;
    }
    if (!neighborMode)
        Normalize(weights, n);
}
} // namespace

// The weight is a tent: 1 at the child's own threshold, falling in a straight line to 0 at the
// thresholds on either side. Thresholds must ascend. With thresholds 0, 1, 3 and x = 2, child 0
// gets 0, child 1 gets (2 - 3) / (1 - 3) = 0.5 and child 2 gets (2 - 1) / (3 - 1) = 0.5.
float WeightForIndex(const float* t, uint32_t count, uint32_t i, float x)
{
    if (x >= t[i])
    {
        // There is no threshold above the last child, so it keeps full weight from its own
        // threshold on; the first child does the same below its own.
        if (i + 1 == count)
            return 1.0f;
        if (x > t[i + 1])
            return 0.0f;
        // With two equal thresholds x can only lie on both here, and the slope would be 0 / 0; the
        // child gets full weight instead.
        return t[i] == t[i + 1] ? 1.0f : (x - t[i + 1]) / (t[i] - t[i + 1]);
    }
    if (i == 0)
        return 1.0f;
    if (x < t[i - 1])
        return 0.0f;
    return t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
}

// Without thresholds the weights are left as they were. Otherwise x is held between the first and
// last threshold, which therefore must be in ascending order, as std::clamp requires.
void GetWeights1d(const Blend1dDataConstant& data, float* weights, float x)
{
    const auto& t = data.m_ChildThresholdArray;
    if (t.empty())
        return;
    // A NaN passes through std::clamp unchanged and would make the weights NaN, so it is taken as
    // the lowest threshold.
    if (std::isnan(x))
        x = t.front();
    x = std::clamp(x, t.front(), t.back());
    for (uint32_t i = 0; i < t.size(); ++i)
        weights[i] = WeightForIndex(t.data(), uint32_t(t.size()), i, x);
}

// Finds the child direction nearest to the input on each side and weighs those two by solving wa *
// pa + wb * pb = p; what is left of 1 goes to a child at the origin. With children (0,0), (1,0),
// (0,1) and input (0.25, 0.5), a is (1,0) with weight 0.25, b is (0,1) with 0.5, and the centre
// gets 0.25.
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const auto& positions = data.m_ChildPositionArray;
    const size_t n = positions.size();
    // Only the chosen pair and the centre are written further down, so the others must start at 0.
    std::fill(weights, weights + n, 0.0f);
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    if (n == 0)
        return;
    const Vector2f p(x, y);
    // An input at the origin has no direction to compare with. A child lying there takes
    // everything; without one, all share evenly.
    if (IsOrigin(p))
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (IsOrigin(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        std::fill(weights, weights + n, 1.0f / float(n));
        return;
    }
    int centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& position = positions[i];
        if (IsOrigin(position))
        {
            // A second child at the origin ends the search with every weight 0.
            if (centre >= 0)
            {
                std::fill(weights, weights + n, 0.0f);
                return;
            }
            centre = int(i);
            continue;
        }
        // The child's direction is made unit length so that dot ranks the children by angle alone,
        // not by how far out they lie.
        const Vector2f d = position / Magnitude(position);
        const float dot = Dot(d, p);
        const float cross = d.x * y - d.y * x;
        // A positive cross means the input lies counter-clockwise of the child (x right, y up). A
        // child exactly on the input's line gives 0 and competes for b, on either side of the
        // origin.
        if (cross > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                a = int(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            b = int(i);
        }
    }
    float c = 1.0f;
    // Two opposite directions (det 0) span no triangle with the input, which lies on their line:
    // the pair weighs nothing and the remainder goes to the centre or to all, never a division by 0.
    const float det = a >= 0 && b >= 0 ? positions[size_t(a)].x * positions[size_t(b)].y -
                                             positions[size_t(a)].y * positions[size_t(b)].x
                                       : 0.0f;
    if (det != 0.0f)
    {
        const Vector2f& pa = positions[size_t(a)];
        const Vector2f& pb = positions[size_t(b)];
        float wa = (pb.y * x - pb.x * y) / det;
        float wb = (pa.x * y - pa.y * x) / det;
        c = 1.0f - wa - wb;
        // The input lies beyond the line through the two children, so nothing is left for the
        // centre and the pair is scaled to a sum of 1. With children (1,0) and (0,1) and input
        // (1,3), the weights 1 and 3 become 0.25 and 0.75.
        if (c < 0.0f)
        {
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
            c = 0.0f;
        }
        else if (c > 1.0f)
        {
            // The pair's weights sum to less than 0, as happens when the gap between the two
            // directions that holds the input is wider than half a turn. The pair is dropped and
            // the whole weight goes to the remainder.
            wa = wb = 0.0f;
            c = 1.0f;
        }
        weights[a] = wa;
        weights[b] = wb;
    }
    if (centre >= 0)
        weights[centre] = c;
    else
    {
        // With no centre child the remainder is spread over all children, the chosen pair
        // included, hence the addition: with three children and c = 0.3 each gains 0.1, and the
        // sum stays 1.
        for (size_t i = 0; i < n; ++i)
            weights[i] += c / float(n);
    }
}

// Each child is compared with the input in polar terms: the signed angle between them and the
// difference of their magnitudes. vectors needs room for one entry per child position.
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
                                   Vector2f* vectors, float x, float y, bool neighborMode)
{
    const auto& P = data.m_ChildPositionArray;
    const size_t n = P.size();
    // With any of the precomputed arrays too short, the function returns before writing anything.
    if (n == 0 || data.m_ChildMagnitudeArray.size() < n || data.m_ChildPairVectorArray.size() < n * n ||
        data.m_ChildPairAvgMagInvArray.size() < n * n)
        return;
    const auto& M = data.m_ChildMagnitudeArray;
    const Vector2f p(x, y);
    const float m = Magnitude(p);
    for (size_t i = 0; i < n; ++i)
    {
        // The origin has no angle, so the angle is taken as 0 and only the magnitude tells the two
        // apart.
        if (IsOrigin(p) || IsOrigin(P[i]))
            vectors[i] = Vector2f(0.0f, m - M[i]);
        else
        {
            // Rounding can push the cosine slightly past 1 or -1, where acos gives NaN; the clamp
            // prevents that.
            float angle = std::acos(std::clamp(Dot(P[i], p) / (Magnitude(P[i]) * m), -1.0f, 1.0f));
            // acos gives no sign: the cross product makes the angle negative when the input is
            // clockwise of the child. PrecomputeFreeform uses the same convention for its pair
            // angles, and the two must agree.
            if (P[i].x * y - P[i].y * x < 0.0f)
                angle = -angle;
            vectors[i] = Vector2f(angle, m - M[i]);
        }
    }
    // A child starts with less weight the further its direction is from the input's: 1 when
    // aligned, 0.5 at a right angle, 0 when opposite.
    FreeformWeights(
        data, n, weights, neighbors, neighborMode, true, [&](size_t i) { return 1.0f - std::fabs(vectors[i].x) / kPi; },
        [&](size_t i, size_t j)
        {
            // Pair (i, j) lies at i + j * n, with the vector running from i to j.
            // PrecomputeFreeform stores it in the same layout.
            const size_t k = i + j * n;
            float a = data.m_ChildPairVectorArray[k].x;
            const float b = data.m_ChildPairVectorArray[k].y;
            float c = vectors[i].x;
            const float d = vectors[i].y;
            // The stored pair angle is 0 when either child lies at the origin, so the input's
            // angle to the other child stands in for it. For two children in the same direction, a
            // is 0 and c is set to 0 too, which leaves the magnitudes alone to decide.
            if (IsOrigin(P[i]))
                a = vectors[j].x;
            else if (IsOrigin(P[j]))
                a = c;
            else if (a == 0.0f || IsOrigin(p))
                c = a;
            // This measures how far the input has moved from child i towards child j: h is 1 at i
            // and 0 at j. For children (1,0) and (3,0), b is 1 and the stored factor 0.5; input
            // (2,0) gives d = 1 and h = 1 - 0.5 = 0.5.
            return 1.0f - (c * a + d * data.m_ChildPairAvgMagInvArray[k] * b) / (a * a + b * b);
        });
}

void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t* neighbors, Vector2f* vectors,
                                 float x, float y, bool neighborMode)
{
    const auto& P = data.m_ChildPositionArray;
    const size_t n = P.size();
    if (n == 0 || data.m_ChildPairVectorArray.size() < n * n || data.m_ChildPairAvgMagInvArray.size() < n * n)
        return;
    const Vector2f p(x, y);
    for (size_t i = 0; i < n; ++i)
        vectors[i] = p - P[i];
    FreeformWeights(
        data, n, weights, neighbors, neighborMode, false, [](size_t) { return 1.0f; },
        [&](size_t i, size_t j)
        {
            const size_t k = i + j * n;
            // The offset from child i is projected on the line to child j, and the stored factor,
            // 1 over the squared distance, turns it into a fraction. With children (0,0) and (2,0)
            // and input (0.5, 0), the first gets 1 - 1 * 0.25 = 0.75 and the second 1 - 3 * 0.25 =
            // 0.25.
            return 1.0f - Dot(vectors[i], data.m_ChildPairVectorArray[k]) * data.m_ChildPairAvgMagInvArray[k];
        });
}

// A direct node's weights come from one parameter per child, which are not passed here, so this
// only clears them. EvaluateBlendTree works them out itself.
void GetWeightsDirect(float* weights, uint32_t childCount)
{
    std::fill(weights, weights + childCount, 0.0f);
}

void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    // A node lacking its type's data weights nothing new.
    const Blend2dDataConstant* data2d = node.m_Blend2dData.Get();
    switch (node.m_BlendType)
    {
    case kBlend1d:
        if (node.m_Blend1dData.Get() != nullptr)
            GetWeights1d(*node.m_Blend1dData, weights, x);
        break;
    case kBlendSimpleDirectional2d:
        if (data2d != nullptr)
            GetWeightsSimpleDirectional(*data2d, weights, x, y);
        break;
    case kBlendFreeformDirectional2d:
        if (data2d != nullptr)
            GetWeightsFreeformDirectional(*data2d, weights, workspace.m_ChildNeighbor.data(),
                                          workspace.m_ChildVector.data(), x, y);
        break;
    case kBlendFreeformCartesian2d:
        if (data2d != nullptr)
            GetWeightsFreeformCartesian(*data2d, weights, workspace.m_ChildNeighbor.data(),
                                        workspace.m_ChildVector.data(), x, y);
        break;
    case kBlendDirect:
        GetWeightsDirect(weights, uint32_t(node.m_ChildIndices.size()));
        break;
    default:
        break;
    }
}

// The count serves both the per-node and the per-child arrays; GetBlendTreeWorkspaceSize gives one
// that is large enough for both.
BlendTreeWorkspace CreateBlendTreeWorkspace(size_t count)
{
    BlendTreeWorkspace workspace;
    workspace.m_NodeWeight.assign(count, 0.0f);
    workspace.m_ChildWeight.assign(count, 0.0f);
    workspace.m_ChildNeighbor.assign(count, 0);
    workspace.m_ChildVector.assign(count, Vector2f(0.0f, 0.0f));
    return workspace;
}

// Child lists may repeat a node and so be longer than the node array: three nodes, one of them
// listing four children, need a size of 4.
size_t GetBlendTreeWorkspaceSize(const BlendTreeConstant& tree)
{
    size_t size = tree.m_NodeArray.size();
    for (const BlendTreeNodeConstant& node : tree.m_NodeArray)
        size = std::max(size, node.m_ChildIndices.size());
    return size;
}

uint32_t GetMaxBlendCount(const BlendTreeConstant& tree, uint32_t index)
{
    const size_t nodes = tree.m_NodeArray.size();
    if (index >= nodes)
        return 0;
    // Children come after their parent (a stored constant is checked for it): counting from the
    // last node back gives every child's count before its parent's, without a walk as deep as the
    // tree. A child that does not come later counts nothing.
    // A leaf gives one entry at most however many parents list it: no count exceeds the leaves
    // (stored children may repeat, and their sums would grow past any size).
    uint64_t leaves = 0;
    for (const BlendTreeNodeConstant& node : tree.m_NodeArray)
        leaves += IsLeaf(node) ? 1 : 0;
    std::vector<uint64_t> counts(nodes, 0);
    // Runs from the last node down to index itself, inclusive, so the loop ends with the count
    // that is returned.
    for (size_t i = nodes; i-- > index;)
    {
        const BlendTreeNodeConstant& node = tree.m_NodeArray[i];
        uint64_t count = IsLeaf(node) ? 1 : 0;
        uint64_t previous = 0;
        for (uint32_t child : node.m_ChildIndices)
        {
            const uint64_t c = child > i && child < nodes ? counts[child] : 0;
            // A 1D node blends between two neighbouring children at most, so its count is the
            // largest sum of two adjacent ones, while the other types can use all children at
            // once. Child counts 1, 2, 1 give 3 for a 1D node and 4 for the others.
            if (node.m_BlendType == kBlend1d)
                count = std::max(count, previous + c);
            else
                count = std::min(count + c, leaves);
            previous = c;
        }
        // The sum of two neighbours is not capped in the loop, so the limit is applied here before
        // a parent uses the count.
        counts[i] = std::min(count, leaves);
    }
    return uint32_t(counts[index]);
}

// Appends to ids without clearing it: ids already there are kept and not added twice, and new ones
// follow in the order the walk meets them.
void GetAllBlendValue(uint32_t node, const memory::RecordArray<BlendTreeNodeConstant>& nodes,
                      std::vector<uint32_t>& ids)
{
    const auto add = [&ids](uint32_t id)
    {
        if (id != 0xFFFFFFFFu && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    // A walk with its own stack, children in order; a node listed by several parents is visited
    // once (it could add nothing new the second time), and only children after their parent count,
    // so stored trees cannot make it loop or run deep.
    std::vector<uint8_t> visited(nodes.size(), 0);
    std::vector<uint32_t> pending;
    if (node < nodes.size())
        pending.push_back(node);
    while (!pending.empty())
    {
        const uint32_t index = pending.back();
        pending.pop_back();
        // A node can be pushed by two parents before its first visit, so the check when pushing is
        // not enough.
        if (visited[index] != 0)
            continue;
        visited[index] = 1;
        const BlendTreeNodeConstant& current = nodes[index];
        if (current.m_BlendType == kBlendDirect)
        {
            if (const BlendDirectDataConstant* direct = current.m_BlendDirectData.Get())
            {
                for (uint32_t id : direct->m_ChildBlendEventIDArray)
                    add(id);
            }
            continue;
        }
        add(current.m_BlendEventID);
        // A 1D node has a single input; its second id is not read.
        if (current.m_BlendType != kBlend1d)
            add(current.m_BlendEventYID);
        // Pushed last to first, so that the first child is popped next and its whole branch is
        // done before the second child's.
        for (size_t i = current.m_ChildIndices.size(); i-- > 0;)
        {
            const uint32_t child = current.m_ChildIndices[i];
            if (child > index && child < nodes.size() && visited[child] == 0)
                pending.push_back(child);
        }
    }
}

void GetAllBlendValue(const BlendTreeConstant& tree, std::vector<uint32_t>& ids)
{
    if (!tree.m_NodeArray.empty())
        GetAllBlendValue(0, tree.m_NodeArray, ids);
}

// The count for the whole tree is the number of entries an output needs for its fullest blend.
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeArray.empty() ? 0 : GetMaxBlendCount(tree, 0);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const ValueArrayConstant& parameters, const ValueArray& values,
                       BlendTreeOutput& output, BlendTreeWorkspace& workspace, std::span<const float> clipLengths)
{
    // Only the ids are reset; kNoClip marks an entry as unused, and its other fields may still
    // hold an earlier evaluation's values.
    for (BlendTreeOutputEntry& entry : output.m_OutputBlendArray)
        entry.m_ID = kNoClip;
    output.m_Duration = 0.0f;
    const size_t nodes = tree.m_NodeArray.size();
    // An empty tree or a workspace too small for the nodes yields no entries and a duration of 1.
    if (nodes == 0 || workspace.m_NodeWeight.size() < nodes)
    {
        output.m_Duration = 1.0f;
        return;
    }
    workspace.m_NodeWeight[0] = 1.0f;
    float blendSum = 0.0f;
    size_t used = 0;
    uint32_t ordinal = 0;
    for (size_t i = 0; i < nodes; ++i)
    {
        const BlendTreeNodeConstant& node = tree.m_NodeArray[i];
        const float w = workspace.m_NodeWeight[i];
        if (IsLeaf(node))
        {
            // The output holds the tree's largest blend; a fuller one (a tree weighting more than
            // it should) stops at the output's end.
            if (w > 0.0f && used < output.m_OutputBlendArray.size())
            {
                // A clip past the end of clipLengths counts as length 0: it still gets its entry
                // and weight but adds nothing to the duration.
                const float length = node.m_ClipID < clipLengths.size() ? clipLengths[node.m_ClipID] : 0.0f;
                BlendTreeOutputEntry& entry = output.m_OutputBlendArray[used++];
                entry.m_BlendValue = w;
                entry.m_ID = node.m_ClipID;
                // The inverse of the leaf's duration factor, sign kept: 0.5 gives 2 and -1 gives
                // -1. A factor of 0 would divide by zero and gives 1.
                entry.m_Reverse = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
                entry.m_Mirror = node.m_Mirror;
                entry.m_CycleOffset = node.m_CycleOffset;
                entry.m_LeafOrdinal = ordinal;
                // The duration is the weighted mean of the scaled lengths, with the sign of the
                // factor dropped. Lengths 2 and 1 with weights 0.25 and 0.75 and factors of 1 give
                // 1.25.
                output.m_Duration += std::fabs(length * node.m_Duration) * w;
                blendSum += w;
            }
            // Leaves without weight are counted too, so a leaf keeps its ordinal whichever others
            // are in the blend.
            ++ordinal;
            continue;
        }
        const size_t children = node.m_ChildIndices.size();
        if (children == 0 || workspace.m_ChildWeight.size() < children)
            continue;
        float* weights = workspace.m_ChildWeight.data();
        float x = 0.0f, y = 0.0f;
        if (node.m_BlendType == kBlend1d)
        {
            if (ReadParameter(parameters, values, node.m_BlendEventID, x))
                GetWeights(node, workspace, weights, x, y);
        }
        else if (node.m_BlendType >= kBlendSimpleDirectional2d && node.m_BlendType <= kBlendFreeformCartesian2d)
        {
            if (ReadParameter(parameters, values, node.m_BlendEventID, x) &&
                ReadParameter(parameters, values, node.m_BlendEventYID, y))
                GetWeights(node, workspace, weights, x, y);
        }
        else if (node.m_BlendType == kBlendDirect)
        {
            // An empty record stands in for missing direct data: it has no ids, so every child
            // gets weight 0.
            static const BlendDirectDataConstant kNoDirectData;
            const BlendDirectDataConstant& direct =
                node.m_BlendDirectData.Get() != nullptr ? *node.m_BlendDirectData : kNoDirectData;
            const auto& ids = direct.m_ChildBlendEventIDArray;
            float sum = 0.0f;
            for (size_t j = 0; j < children; ++j)
            {
                float value = 0.0f;
                if (j >= ids.size() || !ReadParameter(parameters, values, ids[j], value))
                    value = 0.0f;
                weights[j] = std::max(0.0f, value);
                sum += value;
            }
            // Direct weights are scaled only when asked for and only down: 1, 1, 2 become 0.25,
            // 0.25, 0.5, while 0.25 and 0.25 stay as they are. Without the flag the children may
            // together weigh more than their parent.
            if (sum > 1.0f && direct.m_NormalizedBlendValues)
            {
                for (size_t j = 0; j < children; ++j)
                    weights[j] /= sum;
            }
        }
        for (size_t j = 0; j < children; ++j)
        {
            const uint32_t child = node.m_ChildIndices[j];
            // Weights multiply down the tree: a child with 0.5 under a node of weight 0.5 ends at
            // 0.25. Children past the node array are skipped.
            if (child < nodes)
                workspace.m_NodeWeight[child] = weights[j] * w;
        }
    }
    // With no clip playing the duration is 1 rather than 0. A total below 1, which direct nodes
    // can give, is divided out: one clip of length 2 at weight 0.5 has added 1, and 1 / 0.5
    // restores 2.
    if (blendSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (blendSum < 1.0f)
        output.m_Duration /= blendSum;
}

// Fills the pair data first, then samples the input plane in neighbour mode to learn which
// children can limit which; the sampling reads the pair data, so the order matters. On false the
// arrays may be partly filled, and the caller frees them with the node.
bool PrecomputeFreeform(uint32_t type, Blend2dDataConstant& data, memory::Allocator& allocator)
{
    const auto& P = data.m_ChildPositionArray;
    const size_t n = P.size();
    // New blocks are zeroed: pairs (0, 0), factors 0, neighbour lists empty.
    if (!data.m_ChildPairVectorArray.Resize(allocator, n * n) ||
        !data.m_ChildPairAvgMagInvArray.Resize(allocator, n * n) || !data.m_ChildNeighborListArray.Resize(allocator, n))
        return false;
    if (type == kBlendFreeformDirectional2d)
    {
        if (!data.m_ChildMagnitudeArray.Resize(allocator, n))
            return false;
        for (size_t i = 0; i < n; ++i)
            data.m_ChildMagnitudeArray[i] = Magnitude(P[i]);
    }
    const auto& M = data.m_ChildMagnitudeArray;
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < n; ++j)
        {
            const size_t k = i + j * n;
            if (type == kBlendFreeformDirectional2d)
            {
                // This is 1 over the pair's average magnitude. It scales magnitude differences
                // both here and during evaluation, which puts them on a common footing with the
                // angles.
                const float a = 2.0f / (M[i] + M[j]);
                data.m_ChildPairAvgMagInvArray[k] = a;
                float angle = 0.0f;
                if (M[i] != 0.0f && M[j] != 0.0f)
                {
                    angle = std::acos(std::clamp(Dot(P[i], P[j]) / (Magnitude(P[i]) * Magnitude(P[j])), -1.0f, 1.0f));
                    if (P[i].x * P[j].y - P[j].x * P[i].y < 0.0f)
                        angle = -angle;
                }
                data.m_ChildPairVectorArray[k] = Vector2f(angle, (M[j] - M[i]) * a);
            }
            else
            {
                const Vector2f v = P[j] - P[i];
                data.m_ChildPairVectorArray[k] = v;
                // The inverse squared distance, stored so that evaluation needs only a dot product
                // and a multiplication.
                data.m_ChildPairAvgMagInvArray[k] = 1.0f / SqrMagnitude(v);
            }
        }
    }
    if (n == 0)
        return true;
    float minX = 10000.0f, minY = 10000.0f, maxX = -10000.0f, maxY = -10000.0f;
    for (const Vector2f& p : P)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The sampled area is the children's bounding box widened by half its size on each side, so -1
    // to 1 becomes -2 to 2. Inputs outside the children thus find their neighbours as well.
    const float halfX = (maxX - minX) * 0.5f, halfY = (maxY - minY) * 0.5f;
    minX -= halfX;
    maxX += halfX;
    minY -= halfY;
    maxY += halfY;
    std::vector<float> weights(n);
    std::vector<int32_t> records(n);
    std::vector<Vector2f> vectors(n);
    std::vector<uint8_t> marks(n * n, 0);
    // Counting in whole steps hits both ends of the range exactly: 101 by 101 points, each costing
    // up to n * n pair tests. This is why it happens at creation and not during evaluation.
    for (int si = 0; si <= 100; ++si)
    {
        const float s = float(si) * 0.01f;
        for (int ti = 0; ti <= 100; ++ti)
        {
            const float t = float(ti) * 0.01f;
            const float x = (1.0f - s) * minX + s * maxX;
            const float y = (1.0f - t) * minY + t * maxY;
            if (type == kBlendFreeformDirectional2d)
                GetWeightsFreeformDirectional(data, weights.data(), records.data(), vectors.data(), x, y, true);
            else
                GetWeightsFreeformCartesian(data, weights.data(), records.data(), vectors.data(), x, y, true);
            for (size_t i = 0; i < n; ++i)
            {
                if (records[i] >= 0)
                    marks[i + size_t(records[i]) * n] = 1;
            }
        }
    }
    std::vector<uint32_t> neighbors;
    for (size_t i = 0; i < n; ++i)
    {
        neighbors.clear();
        for (size_t j = 0; j < n; ++j)
        {
            if (marks[i + j * n] != 0)
                neighbors.push_back(uint32_t(j));
        }
        if (!data.m_ChildNeighborListArray[i].m_NeighborArray.Assign(allocator, std::span<const uint32_t>(neighbors)))
            return false;
    }
    return true;
}

namespace
{
template<class T>
void FreeArray(memory::OffsetArray<T>& array, memory::Allocator& allocator)
{
    if (array.data() != nullptr)
        allocator.Deallocate(array.data());
    array.clear();
}

template<class T>
bool CopyArray(memory::OffsetArray<T>& array, const T* values, uint32_t count, memory::Allocator& allocator)
{
    // A count of 0 succeeds without touching the array; a null source with a nonzero count fails.
    return count == 0 || (values != nullptr && array.Assign(allocator, std::span<const T>(values, count)));
}

// A node of that type with its children, or null; the caller adds its data.
BlendTreeNodeConstant* NewInnerNode(uint32_t type, uint32_t childCount, const uint32_t* childIndices,
                                    memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = memory::NewRecord<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = type;
    if (!CopyArray(node->m_ChildIndices, childIndices, childCount, allocator))
    {
        memory::DeleteRecord(node, allocator);
        return nullptr;
    }
    return node;
}

void Free2dData(Blend2dDataConstant& data, memory::Allocator& allocator)
{
    FreeArray(data.m_ChildPositionArray, allocator);
    FreeArray(data.m_ChildMagnitudeArray, allocator);
    FreeArray(data.m_ChildPairVectorArray, allocator);
    FreeArray(data.m_ChildPairAvgMagInvArray, allocator);
    // Each neighbour list holds a block of its own, which has to go before the array that holds
    // the lists.
    for (MotionNeighborList& list : data.m_ChildNeighborListArray)
        FreeArray(list.m_NeighborArray, allocator);
    FreeArray(data.m_ChildNeighborListArray, allocator);
}
} // namespace

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t parameterID, uint32_t childCount,
                                                   const uint32_t* childIndices, const float* thresholds,
                                                   memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(kBlend1d, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendEventID = parameterID;
    Blend1dDataConstant* data = memory::NewRecord<Blend1dDataConstant>(allocator);
    // The data is attached before anything is checked, so that DestroyBlendTreeNodeConstant can
    // free whatever was made; a null pointer is simply skipped there.
    node->m_Blend1dData.Set(data);
    if (data == nullptr || !CopyArray(data->m_ChildThresholdArray, thresholds, childCount, allocator))
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t xParameterID, uint32_t yParameterID, uint32_t blendType,
                                                   uint32_t childCount, const uint32_t* childIndices,
                                                   const Vector2f* positions, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(blendType, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendEventID = xParameterID;
    node->m_BlendEventYID = yParameterID;
    Blend2dDataConstant* data = memory::NewRecord<Blend2dDataConstant>(allocator);
    node->m_Blend2dData.Set(data);
    const bool freeform = blendType == kBlendFreeformDirectional2d || blendType == kBlendFreeformCartesian2d;
    // The positions must be copied before PrecomputeFreeform reads them, which the order of these
    // conditions ensures. Simple directional nodes need no precomputed data.
    if (data == nullptr || !CopyArray(data->m_ChildPositionArray, positions, childCount, allocator) ||
        (freeform && !PrecomputeFreeform(blendType, *data, allocator)))
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t childCount, const uint32_t* childIndices,
                                                   const uint32_t* childParameterIDs, bool normalizeBlendValues,
                                                   memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(kBlendDirect, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    BlendDirectDataConstant* data = memory::NewRecord<BlendDirectDataConstant>(allocator);
    node->m_BlendDirectData.Set(data);
    if (data == nullptr || !CopyArray(data->m_ChildBlendEventIDArray, childParameterIDs, childCount, allocator))
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    data->m_NormalizedBlendValues = normalizeBlendValues;
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t clipIndex, float duration, bool mirror, float cycleOffset,
                                                   memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = memory::NewRecord<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    // A clipIndex equal to kNoClip would make this an inner node without children instead of a
    // leaf.
    node->m_ClipID = clipIndex;
    node->m_Duration = duration;
    node->m_Mirror = mirror;
    node->m_CycleOffset = cycleOffset;
    return node;
}

// Frees the node's arrays and data records, then the node. Child nodes are not touched: they are
// known only by index and belong to the tree's array.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (node == nullptr)
        return;
    FreeArray(node->m_ChildIndices, allocator);
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        FreeArray(data->m_ChildThresholdArray, allocator);
        memory::DeleteRecord(data, allocator);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        Free2dData(*data, allocator);
        memory::DeleteRecord(data, allocator);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        FreeArray(data->m_ChildBlendEventIDArray, allocator);
        memory::DeleteRecord(data, allocator);
    }
    memory::DeleteRecord(node, allocator);
}

// The tree refers to the given nodes instead of copying them, and DestroyBlendTreeConstant later
// frees them with its own allocator argument, so they must come from that same allocator. When
// this returns null, the nodes are still the caller's to free.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count,
                                           memory::Allocator& allocator)
{
    BlendTreeConstant* tree = memory::NewRecord<BlendTreeConstant>(allocator);
    if (tree == nullptr)
        return nullptr;
    if (count != 0 && (nodes == nullptr ||
                       !tree->m_NodeArray.Point(allocator, std::span<BlendTreeNodeConstant* const>(nodes, count))))
    {
        memory::DeleteRecord(tree, allocator);
        return nullptr;
    }
    return tree;
}

BlendTreeConstant* CreateBlendTreeConstant(uint32_t clipIndex, memory::Allocator& allocator)
{
    // A duration factor of 1 and no offset: the single clip plays at its own length with full
    // weight.
    BlendTreeNodeConstant* leaf = CreateBlendTreeNodeConstant(clipIndex, 1.0f, false, 0.0f, allocator);
    if (leaf == nullptr)
        return nullptr;
    BlendTreeConstant* tree = CreateBlendTreeConstant(&leaf, 1, allocator);
    if (tree == nullptr)
        DestroyBlendTreeNodeConstant(leaf, allocator);
    return tree;
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator)
{
    if (tree == nullptr)
        return;
    OffsetPtr<BlendTreeNodeConstant>* slots = tree->m_NodeArray.Slots();
    for (uint32_t i = 0; i < tree->m_NodeArray.m_Count; ++i)
        DestroyBlendTreeNodeConstant(slots[i].Get(), allocator);
    // The slots are read to reach the nodes, so their block is freed only after the loop.
    if (slots != nullptr)
        allocator.Deallocate(slots);
    memory::DeleteRecord(tree, allocator);
}

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return memory::NewRecord<BlendTreeInput>(allocator);
}

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    memory::DeleteRecord(input, allocator);
}

// The count fixes how many clips one evaluation can report; GetMaxBlendCount gives the number a
// tree needs.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t count, memory::Allocator& allocator)
{
    BlendTreeOutput* output = memory::NewRecord<BlendTreeOutput>(allocator);
    if (output != nullptr)
        output->m_OutputBlendArray.assign(count, BlendTreeOutputEntry());
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    memory::DeleteRecord(output, allocator);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(size_t count, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = memory::NewRecord<BlendTreeWorkspace>(allocator);
    if (workspace != nullptr)
        *workspace = CreateBlendTreeWorkspace(count);
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    memory::DeleteRecord(workspace, allocator);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, std::span<const float> clipLengths)
{
    static const ValueArrayConstant s_NoParameters;
    static const ValueArray s_NoValues;
    // If either pointer is null, both are replaced by empty records, so every parameter lookup
    // finds nothing instead of pairing a layout with values that do not belong to it.
    const bool complete = input.m_ValuesConstant != nullptr && input.m_Values != nullptr;
    EvaluateBlendTree(tree, complete ? *input.m_ValuesConstant : s_NoParameters,
                      complete ? *input.m_Values : s_NoValues, output, workspace, clipLengths);
}
} // namespace animation
} // namespace velkran
