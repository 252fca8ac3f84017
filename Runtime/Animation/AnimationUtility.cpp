/*
 * Finds the transform that best fits a skeleton by comparing CRCs of names or of slash-joined name
 * paths. The search lists the hierarchy under a root, scores each candidate and keeps the highest
 * score, which counts either skeleton nodes matched by path at any depth or name matches among
 * direct children. Path hashes grow one level at a time from a running CRC state, so a child's
 * hash needs only its parent's state and its own name.
 */
#include "Runtime/Animation/AnimationUtility.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const char* NameOf(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// zlib takes and gives the complemented register.
uint32_t Feed(uint32_t state, const char* bytes, size_t length)
{
    return ~uint32_t(::crc32(~state, reinterpret_cast<const Bytef*>(bytes), uInt(length)));
}

uint32_t NameHash(Transform& transform)
{
    return AppendPathToHash(velkran::crc32(), NameOf(transform)).checksum();
}

// Per node, its children in index order. A parent index that is not below its child's is no
// parent, so every walk down the table ends.
struct SkeletonChildren
{
    // Counts the children per parent, turns the counts into start offsets, then fills the slots.
    // Node n's children are nodes[first[n]] up to, but not including, nodes[first[n + 1]]. Parents
    // -1, 0, 0, 1 give first = 0, 2, 3, 3, 3 and nodes = 1, 2, 3: node 0 has children 1 and 2,
    // node 1 has child 3.
    explicit SkeletonChildren(const velkran::skeleton::Skeleton& skeleton)
    {
        const size_t count = std::min(skeleton.m_Node.size(), skeleton.m_ID.size());
        first.assign(count + 1, 0);
        for (size_t a = 0; a < count; ++a)
            if (IsChild(skeleton, a))
                ++first[size_t(skeleton.m_Node[a].m_ParentId) + 1];
        for (size_t i = 1; i <= count; ++i)
            first[i] += first[i - 1];
        nodes.resize(first[count]);
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (size_t a = 0; a < count; ++a)
            if (IsChild(skeleton, a))
                nodes[next[size_t(skeleton.m_Node[a].m_ParentId)]++] = uint32_t(a);
    }
    static bool IsChild(const velkran::skeleton::Skeleton& skeleton, size_t a)
    {
        const int32_t parent = skeleton.m_Node[a].m_ParentId;
        return parent >= 0 && size_t(parent) < a;
    }
    std::vector<uint32_t> first;
    std::vector<uint32_t> nodes;
};
} // namespace

velkran::crc32 AppendPathToHash(const velkran::crc32& parent, const char* name)
{
    uint32_t state = parent.state;
    // The default state means no path yet, so the first name gets no leading slash: "Hips" then
    // "Spine" hashes as "Hips/Spine".
    if (state != velkran::crc32::kDefaultState)
        state = Feed(state, "/", 1);
    return velkran::crc32(Feed(state, name, std::strlen(name)));
}

Transform* FindChildWithID(Transform* parent, const velkran::crc32& parentState, uint32_t pathHash,
                           velkran::crc32& childState, int start)
{
    const int count = parent != nullptr ? parent->GetChildrenCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        // The search begins at start and wraps round, so start is only a hint and no child is
        // missed: start 3 of 4 children visits 3, 0, 1, 2. The second modulo brings a negative
        // start into range, and the 64-bit sum cannot overflow.
        Transform& child = parent->GetChild(int((int64_t(start) + i) % count + count) % count);
        const velkran::crc32 state = AppendPathToHash(parentState, NameOf(child));
        if (state.checksum() == pathHash)
        {
            childState = state;
            return &child;
        }
    }
    return nullptr;
}

namespace
{
int MatchesBelow(Transform* t, const velkran::skeleton::Skeleton& skeleton, const SkeletonChildren& children, int node,
                 const velkran::crc32& state)
{
    // The offset table has one entry more than there are nodes, so this also turns away each node
    // index of an empty skeleton.
    if (t == nullptr || node < 0 || size_t(node) + 1 >= children.first.size())
        return 0;
    // Hierarchies and skeletons come from stored data, as deep as they were made: an explicit stack
    // in place of one call per level. Each frame searches its transform's children for its node's
    // children in index order, from the number it has matched.
    struct Frame
    {
        Transform* transform;
        velkran::crc32 state;
        uint32_t next;
        uint32_t end;
        int matched;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{t, state, children.first[size_t(node)], children.first[size_t(node) + 1], 0});
    int result = 0;
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.end)
        {
            stack.pop_back();
            continue;
        }
        const uint32_t a = children.nodes[frame.next++];
        velkran::crc32 childState;
        Transform* child = FindChildWithID(frame.transform, frame.state, skeleton.m_ID[a], childState, frame.matched);
        // An unmatched node is never pushed, so its whole subtree goes uncounted even if deeper
        // names would fit.
        if (child == nullptr)
            continue;
        ++result;
        ++frame.matched;
        // The push may reallocate the stack and leave the frame reference dangling, so the frame's
        // cursor and match count are updated before it.
        stack.push_back(Frame{child, childState, children.first[a], children.first[a + 1], 0});
    }
    return result;
}
} // namespace

int HiearchyMatches(Transform* t, const velkran::skeleton::Skeleton* skeleton, int node, const velkran::crc32& state)
{
    if (t == nullptr || skeleton == nullptr)
        return 0;
    return MatchesBelow(t, *skeleton, SkeletonChildren(*skeleton), node, state);
}

// Looks one level down only and hashes bare names, not paths. It counts pairs, so two children
// with the same name both score against one matching identifier.
int HiearchyMatchesOpt(Transform* t, const velkran::skeleton::Skeleton* skeleton, std::span<const uint32_t> nameIDs)
{
    if (t == nullptr || skeleton == nullptr)
        return 0;
    const size_t count = std::min<size_t>(skeleton->Count(), nameIDs.size());
    int result = 0;
    for (int c = 0; c < t->GetChildrenCount(); ++c)
    {
        const uint32_t hash = NameHash(t->GetChild(c));
        for (size_t i = 0; i < count; ++i)
            result += nameIDs[i] == hash ? 1 : 0;
    }
    return result;
}

void BuildTransformList(Transform& root, std::vector<Transform*>& list)
{
    std::vector<Transform*> pending{&root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        list.push_back(transform);
        // Pushed last to first so that the first child is popped next: the list comes out parent
        // first, with siblings in order.
        for (int c = transform->GetChildrenCount() - 1; c >= 0; --c)
            pending.push_back(&transform->GetChild(c));
    }
}

Transform* FindAvatarRoot(const velkran::skeleton::Skeleton* skeleton, std::span<const uint32_t> nameIDs,
                          Transform& searchRoot, bool hasTransformHierarchy)
{
    if (skeleton == nullptr)
        return nullptr;
    std::vector<Transform*> list;
    list.reserve(size_t(skeleton->Count()) * 2);
    BuildTransformList(searchRoot, list);
    const SkeletonChildren children(*skeleton);
    Transform* best = nullptr;
    size_t bestScore = 0;
    for (size_t p = 0; p < list.size(); ++p)
    {
        // Path matching starts with an empty path at node 0, so the candidate's own name never
        // enters a hash and only what lies below it counts.
        const int score = hasTransformHierarchy ? MatchesBelow(list[p], *skeleton, children, 0, velkran::crc32())
                                                : HiearchyMatchesOpt(list[p], skeleton, nameIDs);
        // Strictly greater, so on a tie the transform listed earlier wins; if nothing scores, the
        // result stays null.
        if (score > 0 && size_t(score) > bestScore)
        {
            best = list[p];
            bestScore = size_t(score);
        }
        // No later transform has more transforms after it than this score.
        if (bestScore >= list.size() - p - 1)
            break;
    }
    return best;
}
