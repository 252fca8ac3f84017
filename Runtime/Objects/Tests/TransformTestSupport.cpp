/*
 * Makes transforms without game objects for the tests and gives two independent checks on them,
 * one for the slot bookkeeping of a hierarchy block and one for world matrices. ValidateHierarchy
 * lists the object tree with PreOrder, then follows the block's linked slots in step with that
 * list and gathers mismatches as text. ReferenceLocalToWorld recomputes a world matrix from the
 * local poses, and MatrixError turns its distance from the engine's matrix into one number a test
 * can bound.
 */
#include "Runtime/Objects/Tests/TransformTestSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

// The caller owns the result and gives it back through DestroyTransforms.
Transform* MakeBareTransform()
{
    Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    t->AwakeFromLoad(kDidLoadFromDisk);
    return t;
}

void DestroyTransforms(const std::vector<Transform*>& transforms)
{
    for (Transform* t : transforms)
        DestroySingleObject(t);
}

namespace
{
void PreOrder(Transform& t, std::vector<Transform*>& out)
{
    out.push_back(&t);
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        PreOrder(t.GetChild(i), out);
}
} // namespace

std::string ValidateHierarchy(Transform& root)
{
    std::ostringstream errors;
    const TransformHierarchy* h = root.GetTransformAccess().hierarchy;
    if (h == nullptr)
        return "root has no block";
    if (root.GetParent() != nullptr || root.GetTransformHierarchyIndex() != 0 || h->transforms[0] != &root)
        errors << "root not in slot 0; ";
    std::vector<Transform*> order;
    PreOrder(root, order);
    if (h->GetLiveCount() != order.size())
        errors << "live count " << h->GetLiveCount() << " != " << order.size() << "; ";
    if (h->capacity < order.size())
        errors << "capacity below live count; ";
    // Marks per slot: 0 unseen, 1 live, 2 free. The second walk uses them to find slots that sit
    // in both chains.
    std::vector<int> state(h->capacity, 0);
    int32_t slot = 0;
    int32_t previous = -1;
    for (size_t n = 0; n < order.size(); ++n)
    {
        Transform& t = *order[n];
        // The slot is checked before it indexes the block's arrays. A bad link ends the walk,
        // since the remaining nodes have no slot to compare with.
        if (slot == -1 || uint32_t(slot) >= h->capacity)
        {
            errors << "chain ends early at " << n << "; ";
            break;
        }
        if (t.GetTransformAccess().hierarchy != h || t.GetTransformHierarchyIndex() != uint32_t(slot) ||
            h->transforms[slot] != &t)
            errors << "node " << n << " handle mismatch; ";
        if (h->prevIndices[slot] != previous)
            errors << "node " << n << " back link; ";
        // A root has no parent slot, which the block stores as -1.
        const int32_t parent = t.GetParent() != nullptr ? int32_t(t.GetParent()->GetTransformHierarchyIndex()) : -1;
        if (h->parentIndices[slot] != parent)
            errors << "node " << n << " parent slot; ";
        if (h->deepChildCount[slot] != uint32_t(t.CountNodesDeep()))
            errors << "node " << n << " deep count; ";
        state[slot] = 1;
        previous = slot;
        slot = h->nextIndices[slot];
    }
    if (slot != -1)
        errors << "chain runs past the last node; ";
    uint32_t freeCount = 0;
    previous = -1;
    // The bound on freeCount ends the walk even if the free links form a cycle.
    for (int32_t f = h->firstFree; f != -1 && freeCount <= h->capacity; f = h->nextIndices[f])
    {
        if (state[f] != 0)
            errors << "slot " << f << " both live and free; ";
        state[f] = 2;
        if (h->prevIndices[f] != previous)
            errors << "free slot " << f << " back link; ";
        previous = f;
        ++freeCount;
    }
    // Slots lost from both chains show up here: a capacity of 8 with 5 nodes needs exactly 3 free
    // slots.
    if (freeCount + order.size() != h->capacity)
        errors << "free count " << freeCount << " + live " << order.size() << " != capacity " << h->capacity << "; ";
    return errors.str();
}

DoubleMatrix ReferenceLocalToWorld(const Transform& t)
{
    const Quaternionf qf = t.GetLocalRotation();
    const double x = qf.x, y = qf.y, z = qf.z, w = qf.w;
    // The usual rotation matrix of a unit quaternion. The components are widened to double first,
    // so the products add no float rounding.
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const Vector3f s = t.GetLocalScale();
    const Vector3f p = t.GetLocalPosition();
    DoubleMatrix local;
    const double scale[3] = {s.x, s.y, s.z};
    // Scaling column j by scale[j] applies the scale before the rotation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            local.m[i][j] = r[i][j] * scale[j];
    local.t[0] = p.x;
    local.t[1] = p.y;
    local.t[2] = p.z;
    if (t.GetParent() == nullptr)
        return local;
    const DoubleMatrix parent = ReferenceLocalToWorld(*t.GetParent());
    DoubleMatrix world;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            world.m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                world.m[i][j] += parent.m[i][k] * local.m[k][j];
        }
        // With a parent at x = 10 scaled by 2 and a child at x = 1, this gives 10 + 2 * 1 = 12.
        world.t[i] = parent.t[i];
        for (int k = 0; k < 3; ++k)
            world.t[i] += parent.m[i][k] * local.t[k];
    }
    return world;
}

double MatrixError(const Matrix4x4f& engine, const DoubleMatrix& reference, double translationScale)
{
    // Divisors are at least 1: an error of 0.5 on 1000 counts as 0.0005, while 0.1 on a reference
    // of 0.2 stays 0.1.
    double worst = 0;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            worst = std::max(worst, std::fabs(engine.Get(i, j) - reference.m[i][j]) /
                                        std::max(1.0, std::fabs(reference.m[i][j])));
        // A large translationScale keeps rounding from distant parents from dominating when the
        // final position lies near the origin.
        worst = std::max(worst, std::fabs(engine.Get(i, 3) - reference.t[i]) / std::max({1.0, std::fabs(reference.t[i]), translationScale}));
    }
    // The bottom row of an affine matrix is 0 0 0 1, so it is compared absolutely.
    for (int j = 0; j < 3; ++j)
        worst = std::max(worst, double(std::fabs(engine.Get(3, j))));
    worst = std::max(worst, std::fabs(engine.Get(3, 3) - 1.0));
    return worst;
}
