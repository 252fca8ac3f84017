// Block storage, re-parenting between and within blocks, sibling order and capacity, checked against
// the object tree and a double-precision pointer-walking reference.
#include <algorithm>
#include <functional>
#include <random>

#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Objects/TransformSpatial.h"

namespace
{
TEST(TransformType, LocalTypeFollowsScaleSignsAndThresholds)
{
    const struct
    {
        Vector4f scale;
        uint32_t type;
    } cases[] = {{{1, 1, 1, 0}, 0},        {{1.00005F, 1.00005F, 1.00005F, 0}, 0},
                 {{2, 2, 2, 0}, 1},        {{1, 2, 1, 0}, 2},
                 {{-1, 1, 1, 0}, 6},       {{-1, -1, 1, 0}, 2},
                 {{-1, -1, -1, 0}, 6},     {{-0.0F, 1, 1, 0}, 6},
                 {{2, 2, 1.00005F, 0}, 2}, {{1.00005F, 2, 2, 0}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.type, TransformInternal::CalculateTransformType(c.scale))
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST(TransformType, WorldTypeCombinesAncestors)
{
    // Chain root -> a -> b; the type of b's world matrix.
    const struct
    {
        Vector4f root, a, b;
        uint32_t type;
    } cases[] = {
        {{2, 2, 2, 0}, {1, 1, 1, 0}, {1, 2, 1, 0}, 2},   // uniform over non-uniform
        {{-1, 1, 1, 0}, {1, 1, 1, 0}, {1, -1, 1, 0}, 2}, // two odd negatives cancel
        {{1, 1, 1, 0}, {1, 1, 1, 0}, {3, 3, 3, 0}, 1},   // uniform under unscaled
        {{1, 1, 1, 0}, {-1, 1, 1, 0}, {2, 2, 2, 0}, 6},
    };
    for (const auto& c : cases)
    {
        TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(3);
        TransformInternal::AllocateTransformThread(*h, 0, 2);
        const Vector4f* scales[3] = {&c.root, &c.a, &c.b};
        for (uint32_t i = 0; i < 3; ++i)
        {
            TransformInternal::InitLocalTRS({h, i}, Vector4f(), Quaternionf(), *scales[i]);
            h->parentIndices[i] = int32_t(i) - 1;
            h->deepChildCount[i] = 3 - i;
        }
        EXPECT_EQ(c.type, CalculateHierarchyTransformType(TransformAccessReadOnly(h, 2)));
        TransformInternal::DestroyTransformHierarchy(h);
    }
}

TEST(TransformHierarchyStorage, ChainOperationsAndMasks)
{
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(4);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(-1, h->nextIndices[3]);
    EXPECT_EQ(-1, h->prevIndices[0]);
    TransformInternal::AllocateTransformThread(*h, 0, 3);
    EXPECT_EQ(-1, h->firstFree);
    EXPECT_EQ(-1, h->nextIndices[3]);
    for (uint32_t i = 0; i < 4; ++i)
    {
        h->parentIndices[i] = i == 0 ? -1 : 0;
        h->deepChildCount[i] = i == 0 ? 4 : 1;
        h->systemInterested[i] = 0;
        h->systemChanged[i] = 0;
    }
    // -1 changes nothing.
    TransformInternal::UpdateDeepChildCountUpwards(*h, -1, 5);
    TransformInternal::OnTransformChangedMaskToSelfAndParents(*h, -1, 0xFFFFFFFFu);
    EXPECT_EQ(4u, h->deepChildCount[0]);
    EXPECT_EQ(0u, h->combinedSystemChanged);

    // Detach 1..2, free it, then a new run from the free chain takes those slots, most recent first.
    TransformInternal::DetachTransformThread(*h, 1, 2);
    EXPECT_EQ(3, h->nextIndices[0]);
    EXPECT_EQ(0, h->prevIndices[3]);
    TransformInternal::FreeTransformThread(*h, 1, 2);
    TransformInternal::DetachTransformThread(*h, 3, 3);
    TransformInternal::FreeTransformThread(*h, 3, 3);
    EXPECT_EQ(3, h->firstFree);
    EXPECT_EQ(1, h->nextIndices[3]);
    EXPECT_EQ(3, h->prevIndices[1]);
    EXPECT_EQ(-1, h->nextIndices[0]);

    // The deprecated flag ignores interest; clearing it leaves the block's union alone.
    TransformInternal::SetSelfTransformHasChanged_Deprecated({h, 0}, 0x4, true);
    EXPECT_EQ(0x4u, h->systemChanged[0]);
    EXPECT_EQ(0x4u, h->combinedSystemChanged);
    TransformInternal::SetSelfTransformHasChanged_Deprecated({h, 0}, 0x4, false);
    EXPECT_EQ(0u, h->systemChanged[0]);
    EXPECT_EQ(0x4u, h->combinedSystemChanged);
    TransformInternal::DestroyTransformHierarchy(h);

    TransformHierarchy* one = TransformInternal::CreateTransformHierarchy(0);
    EXPECT_EQ(1u, one->capacity);
    EXPECT_EQ(-1, one->nextIndices[0]);
    TransformInternal::DestroyTransformHierarchy(one);
}

class TransformTreeTest : public testing::Test
{
protected:
    void TearDown() override { DestroyTransforms(m_All); }
    Transform* Make()
    {
        m_All.push_back(MakeBareTransform());
        return m_All.back();
    }
    std::vector<Transform*> m_All;
};

// Instantiating a copied tree: the caller copies the source subtree's slots into a block, puts the
// clones in their slots and sets the parent slots; the last step links the clones to each other in
// the source's child order and to their slots.
TEST_F(TransformTreeTest, InstantiatingACopiedSubtreeLinksTheClonesLikeTheSources)
{
    Transform* root = Make();
    Transform* a = Make();
    Transform* b = Make();
    Transform* c = Make();
    Transform* d = Make();
    Transform* e = Make();
    // Built out of order so that the source slots are not the pre-order.
    e->SetParent(c);
    d->SetParent(a);
    b->SetParent(root);
    a->SetParent(root);
    c->SetParent(a);
    c->SetSiblingIndex(0); // a's children: c, d
    const Transform* sourcesByName[] = {a, c, e, d};
    for (int i = 0; i < 4; ++i)
        const_cast<Transform*>(sourcesByName[i])->SetLocalPosition(Vector3f(float(i + 1), 0.0F, 0.0F));
    ASSERT_EQ("", ValidateHierarchy(*root));
    TransformHierarchy& source = *root->GetTransformAccess().hierarchy;

    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(4);
    TransformInternal::CopyTransformSubhierarchy(source, a->GetTransformHierarchyIndex(), *h, 0, true);
    std::vector<Transform*> sources(h->transforms, h->transforms + 4);
    std::vector<uint32_t> slotMap(source.capacity, ~0u);
    for (uint32_t s = 0; s < 4; ++s)
        slotMap[sources[s]->GetTransformHierarchyIndex()] = s;
    std::vector<Transform*> clones;
    for (uint32_t s = 0; s < 4; ++s)
    {
        Transform* clone =
            static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        clone->Reset();
        m_All.push_back(clone);
        clones.push_back(clone);
        h->transforms[s] = clone;
        const int32_t sourceParent = source.parentIndices[sources[s]->GetTransformHierarchyIndex()];
        h->parentIndices[s] = s == 0 ? -1 : int32_t(slotMap[uint32_t(sourceParent)]);
    }
    Transform::InstantiateTransformSubhierarchyInternal(*h, sources.data(), slotMap.data(), 0);

    // The copy is a pre-order of a's subtree: a, c, e, d.
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(sourcesByName[s], sources[s]) << s;
    Transform& cloneRoot = *clones[0];
    EXPECT_EQ(nullptr, cloneRoot.GetParent());
    ASSERT_EQ(2, cloneRoot.GetChildrenCount());
    EXPECT_EQ(clones[1], &cloneRoot.GetChild(0));
    EXPECT_EQ(clones[3], &cloneRoot.GetChild(1));
    ASSERT_EQ(1, clones[1]->GetChildrenCount());
    EXPECT_EQ(clones[2], &clones[1]->GetChild(0));
    EXPECT_EQ(0, clones[2]->GetChildrenCount());
    EXPECT_EQ(clones[1], clones[2]->GetParent());
    EXPECT_EQ("", ValidateHierarchy(cloneRoot));
    for (uint32_t s = 0; s < 4; ++s)
    {
        EXPECT_EQ(h, clones[s]->GetTransformAccess().hierarchy) << s;
        EXPECT_EQ(s, clones[s]->GetTransformHierarchyIndex()) << s;
        EXPECT_EQ(sources[s]->GetLocalPosition(), clones[s]->GetLocalPosition()) << s;
    }
    // The sources keep their own tree and block.
    EXPECT_EQ("", ValidateHierarchy(*root));
    EXPECT_EQ(root, a->GetParent());
    EXPECT_EQ(c, &a->GetChild(0));
}

TEST_F(TransformTreeTest, FreedSlotsAreReusedMostRecentlyFreedFirst)
{
    Transform* root = Make();
    Transform* a = Make();
    Transform* a1 = Make();
    Transform* b = Make();
    a1->SetParent(a);
    a->SetParent(root);
    b->SetParent(root);
    ASSERT_EQ("", ValidateHierarchy(*root));
    const uint32_t slotA = a->GetTransformHierarchyIndex();
    const uint32_t slotA1 = a1->GetTransformHierarchyIndex();

    a->SetParent(nullptr);
    ASSERT_EQ("", ValidateHierarchy(*root));
    ASSERT_EQ("", ValidateHierarchy(*a));
    // The new root's block has exactly its subtree, in pre-order from slot 0.
    EXPECT_EQ(2u, a->GetHierarchyCapacity());
    EXPECT_EQ(0u, a->GetTransformHierarchyIndex());
    EXPECT_EQ(1u, a1->GetTransformHierarchyIndex());

    Transform* x = Make();
    Transform* y = Make();
    y->SetParent(x);
    x->SetParent(b);
    EXPECT_EQ(slotA, x->GetTransformHierarchyIndex());
    EXPECT_EQ(slotA1, y->GetTransformHierarchyIndex());
    EXPECT_EQ("", ValidateHierarchy(*root));
}

TEST_F(TransformTreeTest, GrowingAcrossBlocksDoublesTheNeededSize)
{
    Transform* root = Make();
    Transform* child = Make();
    child->SetParent(root);
    root->SetHierarchyCapacity(2);
    ASSERT_EQ(2u, root->GetHierarchyCapacity());
    ASSERT_EQ(2u, root->GetHierarchyCount());

    Transform* other = Make();
    Transform* otherChild = Make();
    Transform* otherGrandchild = Make();
    otherGrandchild->SetParent(otherChild);
    otherChild->SetParent(other);
    other->SetParent(child);
    EXPECT_EQ(2u * (2u + 3u), root->GetHierarchyCapacity());
    EXPECT_EQ(5u, root->GetHierarchyCount());
    EXPECT_EQ("", ValidateHierarchy(*root));

    // Within one block nothing grows.
    otherChild->SetParent(root);
    EXPECT_EQ(10u, root->GetHierarchyCapacity());
    EXPECT_EQ("", ValidateHierarchy(*root));
}

TEST_F(TransformTreeTest, CapacityBelowTheLiveCountIsClampedToIt)
{
    // Regression: a capacity below the live count overran the new block.
    Transform* root = Make();
    for (int i = 0; i < 5; ++i)
        Make()->SetParent(root);
    root->SetHierarchyCapacity(2);
    EXPECT_EQ(6u, root->GetHierarchyCapacity());
    EXPECT_EQ("", ValidateHierarchy(*root));
    root->GetChild(2).SetHierarchyCapacity(40); // any node resizes its root's block
    EXPECT_EQ(40u, root->GetHierarchyCapacity());
    EXPECT_EQ("", ValidateHierarchy(*root));
}

TEST_F(TransformTreeTest, SiblingOrderMovesTheRunAndComparesTheIndexUnsigned)
{
    Transform* root = Make();
    Transform* c[4];
    for (Transform*& t : c)
    {
        t = Make();
        t->SetParent(root);
    }
    Make()->SetParent(c[1]); // c1 carries a subtree
    auto order = [&]
    {
        std::string s;
        for (int i = 0; i < root->GetChildrenCount(); ++i)
            for (int k = 0; k < 4; ++k)
                if (&root->GetChild(i) == c[k])
                    s += char('0' + k);
        return s;
    };
    const struct
    {
        int mover;
        int index; // -1: MoveAfterSibling(target) instead, with target in 'after'
        int after;
        const char* expected;
    } steps[] = {{1, -1, 3, "0231"}, {0, 99, 0, "2310"}, {2, 0, 0, "2310"},   {3, 0, 0, "3210"},  {1, 1, -1, "3120"},
                 {0, -1, 3, "3012"}, {2, -1, 0, "3021"}, {1, -1, -2, "3021"}, {1, -1, -1, "1302"}};
    for (const auto& s : steps)
    {
        if (s.index == -1)
        {
            if (s.after == -1)
                c[s.mover]->MoveAfterSiblingInternal(nullptr, true);
            else if (s.after == -2)
                c[s.mover]->SetSiblingIndexInternal(-1, true);
            else
                c[s.mover]->MoveAfterSiblingInternal(c[s.after], true);
        }
        else
            c[s.mover]->SetSiblingIndexInternal(s.index, true);
        EXPECT_EQ(s.expected, order()) << "mover " << s.mover;
        ASSERT_EQ("", ValidateHierarchy(*root));
    }
}

// Readers that group transforms by block (the navigation write-back) keep their grouping while the
// hierarchy change count stands: every change of a transform's block or root moves it; poses and
// sibling order do not.
TEST_F(TransformTreeTest, TheHierarchyChangeCountMovesWithEveryChangeOfBlockOrRoot)
{
    struct Tree
    {
        Transform *r, *a, *b, *b1, *o;
    };
    const struct
    {
        const char* what;
        bool counted;
        std::function<void(Tree&)> change;
    } cases[] = {
        {"into another hierarchy", true, [](Tree& t) { t.a->SetParent(t.o); }},
        {"an ancestor into another hierarchy", true, [](Tree& t) { t.b->SetParent(t.o); }},
        {"out of its hierarchy", true, [](Tree& t) { t.b->SetParent(nullptr); }},
        {"its hierarchy grown", true, [](Tree& t) { t.r->SetHierarchyCapacity(40); }},
        {"rebuilt from the stored pose", true,
         [](Tree& t)
         {
             t.r->ClearTransformHierarchyAndApplyToSerializedData();
             t.b1->EnsureTransformHierarchyExists();
         }},
        {"a transform destroyed", true,
         [this](Tree& t)
         {
             m_All.erase(std::find(m_All.begin(), m_All.end(), t.b1));
             DestroySingleObject(t.b1);
         }},
        {"a transform made", true, [this](Tree&) { Make(); }},
        {"a pose set", false, [](Tree& t) { t.b1->SetLocalPosition(Vector3f(1, 2, 3)); }},
        {"a sibling moved", false, [](Tree& t) { t.b->SetSiblingIndex(0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tree t{Make(), Make(), Make(), Make(), Make()};
        t.a->SetParent(t.r);
        t.b->SetParent(t.r);
        t.b1->SetParent(t.b);
        const uint32_t before = GetTransformHierarchyChangeCount();
        c.change(t);
        EXPECT_EQ(c.counted, GetTransformHierarchyChangeCount() != before);
        EXPECT_EQ("", ValidateHierarchy(t.r->GetRoot()));
    }
}

TEST_F(TransformTreeTest, RemoveFromParentFreesExactlyTheSubtreeWhenDetaching)
{
    Transform* root = Make();
    Transform* mid = Make();
    Transform* leaf = Make();
    Transform* sub = Make();
    Transform* subChild = Make();
    mid->SetParent(root);
    leaf->SetParent(mid);
    sub->SetParent(mid);
    subChild->SetParent(sub);
    TransformHierarchy* h = root->GetTransformAccess().hierarchy;
    const uint32_t capacity = h->capacity;

    // Flag 0: only the children list changes.
    leaf->RemoveFromParent(Transform::kRemoveFromChildrenOnly);
    EXPECT_EQ(1, mid->GetChildrenCount());
    EXPECT_EQ(5u, root->GetHierarchyCount());
    mid->GetChildrenInternal().insert(mid->GetChildrenInternal().begin(), ImmediatePtr<Transform>(leaf));
    ASSERT_EQ("", ValidateHierarchy(*root));

    // Flag 1: the subtree's slots go back to the free chain and the ancestors count fewer nodes.
    const uint32_t subSlot = sub->GetTransformHierarchyIndex();
    sub->RemoveFromParent(Transform::kDetachFromHierarchy);
    EXPECT_EQ(3u, root->GetHierarchyCount());
    EXPECT_EQ(2u, h->deepChildCount[mid->GetTransformHierarchyIndex()]);
    EXPECT_EQ(int32_t(subSlot), h->firstFree);
    EXPECT_EQ(capacity, h->capacity);
    // The caller is destroying it: the link to the parent stays; take the pair out of the test's tree.
    EXPECT_EQ(mid, sub->GetParent());
    sub->ClearTransformHierarchyAccess();
    subChild->ClearTransformHierarchyAccess();
    sub->SetParent(nullptr, Transform::kParentLinksOnly);
    sub->RebuildTransformHierarchy();
    EXPECT_EQ("", ValidateHierarchy(*root));
    EXPECT_EQ("", ValidateHierarchy(*sub));
}

TEST_F(TransformTreeTest, BlocksWriteBackToTheStoredPoseAndRebuildFromIt)
{
    Transform* root = Make();
    Transform* child = Make();
    child->SetParent(root);
    child->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0.6F, 0.8F), Vector3f(2, 2, 2));
    root->ClearTransformHierarchyAndApplyToSerializedData();
    EXPECT_FALSE(root->HasHierarchy());
    EXPECT_FALSE(child->HasHierarchy());
    EXPECT_EQ(Vector3f(1, 2, 3), child->m_LocalPosition);
    EXPECT_EQ(Vector3f(2, 2, 2), child->m_LocalScale);

    child->EnsureTransformHierarchyExists(); // builds the whole tree's block from the root
    ASSERT_EQ("", ValidateHierarchy(*root));
    EXPECT_EQ(2u, root->GetHierarchyCapacity());
    EXPECT_EQ(Vector3f(1, 2, 3), child->GetLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0.6F, 0.8F), child->GetLocalRotation());
    EXPECT_EQ(uint32_t(kUniformScaleTransform), child->GetTransformType());
    EXPECT_TRUE(child->GetHasChangedDeprecated());
}

// Random re-parenting with every option, sibling moves, detaches and capacity changes over 200
// nodes; after each step the blocks match the object tree, and now and then every world matrix
// matches the pointer-walking reference.
TEST_F(TransformTreeTest, RandomEditsKeepBlocksAndWorldMatricesRight)
{
    const int kNodes = 200;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int kSteps = 2000;
#else
    const int kSteps = 10000;
#endif
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    for (int i = 0; i < kNodes; ++i)
    {
        Transform* t = Make();
        t->SetLocalPosition(Vector3f(unit(random) * 3, unit(random) * 3, unit(random) * 3));
        t->SetLocalRotation(Quaternionf(unit(random), unit(random), unit(random), unit(random)));
        // Unit magnitudes keep deep products well conditioned; the signs exercise the mirror rule.
        t->SetLocalScale(Vector3f(random() % 4 == 0 ? -1.0F : 1.0F, 1.0F, random() % 5 == 0 ? -1.0F : 1.0F));
    }
    auto pick = [&] { return m_All[random() % kNodes]; };
    auto isAncestorOrSelf = [](Transform* a, Transform* b)
    {
        for (Transform* t = b; t != nullptr; t = t->GetParent())
            if (t == a)
                return true;
        return false;
    };

    for (int step = 0; step < kSteps; ++step)
    {
        Transform* t = pick();
        const int what = int(random() % 10);
        if (what < 6)
        {
            Transform* parent = random() % 8 == 0 ? nullptr : pick();
            const uint32_t options[] = {Transform::kWorldPositionStays, Transform::kLocalPositionStays,
                                        Transform::kParentLinksOnly};
            const uint32_t option = options[random() % 3];
            Transform& oldRoot = t->GetRoot();
            const Vector3f before = t->GetPosition();
            const bool refused = parent != nullptr && isAncestorOrSelf(t, parent);
            EXPECT_EQ(!refused, t->SetParent(parent, option));
            if (refused)
                continue;
            if (option == Transform::kParentLinksOnly)
            {
                // Links only: the caller rebuilds the blocks of both trees.
                t->RebuildTransformHierarchy();
                if (&oldRoot != &t->GetRoot() && oldRoot.GetParent() == nullptr)
                    oldRoot.RebuildTransformHierarchy();
            }
            else if (option == Transform::kWorldPositionStays)
            {
                float terms = 0.0F;
                for (Transform* a = t; a != nullptr; a = a->GetParent())
                    terms += Magnitude(a->GetLocalPosition());
                EXPECT_NEAR(0.0F, Magnitude(t->GetPosition() - before), 1e-4F * std::max(1.0F, terms));
                // Keep the locals from drifting far enough to drown the checks in cancellation.
                if (Magnitude(t->GetLocalPosition()) > 50.0F)
                    t->SetLocalPosition(Vector3f(unit(random), unit(random), unit(random)));
            }
        }
        else if (what < 8)
        {
            if (t->GetParent() == nullptr)
                continue;
            if (what == 6)
                t->SetSiblingIndexInternal(int(random() % (t->GetParent()->GetChildrenCount() + 2)) - 1, true);
            else
                t->MoveAfterSiblingInternal(
                    &t->GetParent()->GetChild(int(random() % t->GetParent()->GetChildrenCount())), true);
        }
        else if (what == 8)
            t->SetParent(nullptr, Transform::kLocalPositionStays);
        else
            t->SetHierarchyCapacity(uint32_t(std::max(0, int(t->GetHierarchyCount()) + int(random() % 20) - 5)));

        ASSERT_EQ("", ValidateHierarchy(t->GetRoot())) << "step " << step;
        if (step % 97 == 0)
            for (Transform* n : m_All)
            {
                ASSERT_EQ("", ValidateHierarchy(n->GetRoot()));
                {
                    // World positions come from sums of local ones that may cancel: the float error
                    // scales with the terms, not the result.
                    float terms = 0.0F;
                    for (Transform* a = n; a != nullptr; a = a->GetParent())
                        terms += Magnitude(a->GetLocalPosition());
                    ASSERT_LT(MatrixError(n->GetLocalToWorldMatrix(), ReferenceLocalToWorld(*n), terms), 1e-4)
                        << "step " << step;
                }
            }
    }
}
} // namespace
