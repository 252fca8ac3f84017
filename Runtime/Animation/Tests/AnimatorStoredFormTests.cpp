// The Animator's stored form: version 3 in field order with its alignment, a round trip of its
// settings and references, and older data whose physics flag becomes update mode 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AnimatorStoredFormTests
{
// Checks how an Animator is laid out when stored, using type trees and streamed bytes and running
// no frames. One test generates the tree of a live Animator, compares its fields and byte count,
// then reads the bytes of one Animator into another. The other streams a hand-written version 2
// struct and reads it into a current Animator through the same helper. In both, the tree has to
// describe exactly the bytes it is paired with, because the read is guided by that tree.
class AnimatorStoredFormTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no Animator is produced without
        // the engine.
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    // The caller owns the result and ends it with DestroySingleObject. The tests check with
    // EXPECT, which does not return early, so a failed check still reaches that call.
    Animator* NewAnimator()
    {
        return static_cast<Animator*>(Object::Produce(TypeOf<Animator>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Stored may be a real Animator or a stand-alone struct with its own Transfer; the tree must
    // come from the same layout.
    template<class Stored>
    void ReadInto(Animator& animator, const TypeTree& tree, Stored& stored)
    {
        SafeReadObject(animator, tree, WriteStreamed<false>(stored));
    }
};

TEST_F(AnimatorStoredFormTest, VersionThreeStoresItsFieldsInOrderWithTwoAlignments)
{
    Animator* animator = NewAnimator();
    TypeTree tree;
    GenerateTypeTree(*animator, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    std::vector<std::string> fields;
    // Walks direct children only, so the inner fields of a reference do not appear in the list.
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
    {
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
        const std::string name = field.Name();
        if (name == "m_ApplyRootMotion" || name == "m_LinearVelocityBlending" || name == "m_HasTransformHierarchy" ||
            name == "m_AllowConstantClipSamplingOptimization")
        {
            // Masked, so other flags on the node do not matter. Only these four fields are tested;
            // nothing is claimed about the rest.
            EXPECT_EQ(0x800000u, field.GetNode()->m_MetaFlag & 0x800000u) << name;
        }
    }
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_Enabled:UInt8",
                                               "m_Avatar:PPtr<Avatar>",
                                               "m_Controller:PPtr<RuntimeAnimatorController>",
                                               "m_CullingMode:int",
                                               "m_UpdateMode:int",
                                               "m_ApplyRootMotion:bool",
                                               "m_LinearVelocityBlending:bool",
                                               "m_HasTransformHierarchy:bool",
                                               "m_AllowConstantClipSamplingOptimization:bool"};
    // Comparing whole vectors catches a missing, extra, renamed, retyped or reordered field.
    EXPECT_EQ(expected, fields);
    // Streamed: two references and the enabled word, two ints, two words of two flags each.
    EXPECT_EQ(12u + 4 + 12 + 12 + 4 + 4 + 4 + 4, WriteStreamed<false>(*animator).size());

    // The tree generated above still fits after these changes, since they alter values and not the
    // layout.
    animator->SetCullingMode(Animator::kCullingPause);
    animator->SetApplyRootMotion(true);
    Animator* read = NewAnimator();
    ReadInto(*read, tree, *animator);
    EXPECT_EQ(Animator::kCullingPause, read->GetCullingMode());
    EXPECT_TRUE(read->GetApplyRootMotion());
    EXPECT_TRUE(read->GetHasTransformHierarchy());
    DestroySingleObject(read);
    DestroySingleObject(animator);
}

// An Animator as version 2 stored it: whether it animates physics, after the velocity blending.
struct StoredAnimatorVersion2
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<Object> avatar;
    PPtr<Object> controller;
    int cullingMode = 1;
    // Every case stores this same 2, yet the expected modes differ, so the result has to come from
    // the physics flag.
    int updateMode = 2;
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool animatePhysics = false;
    bool hasTransformHierarchy = true;
    bool allowConstant = true;
    // Not stored itself: it decides whether Transfer emits m_AnimatePhysics, and so changes the
    // layout as well as the bytes.
    bool withPhysicsFlag = true;
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        if (withPhysicsFlag)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Pads the flags to four bytes. They start at byte 48 (12 + 4 + 12 + 12 + 4 + 4); three
        // end at 51 and two at 50, so m_HasTransformHierarchy begins at 52 either way.
        transfer.Align();
        transfer.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allowConstant, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

TEST_F(AnimatorStoredFormTest, OlderDataAnimatingPhysicsUpdatesInTheFixedSteps)
{
    const struct
    {
        bool withFlag;
        bool animatePhysics;
        int updateMode;
    } cases[] = {{true, true, Animator::kUpdateWithPhysics},
                 {true, false, Animator::kUpdateWithGameTime},
                 {false, false, Animator::kUpdateWithGameTime}};
    for (const auto& c : cases)
    {
        // Fresh for each case, and both switches are set before the layout and the bytes are taken
        // from it, so the two agree on whether the flag exists.
        StoredAnimatorVersion2 stored;
        stored.withPhysicsFlag = c.withFlag;
        stored.animatePhysics = c.animatePhysics;
        Animator* animator = NewAnimator();
        ReadInto(*animator, StoredLayoutOf(stored), stored);
        EXPECT_EQ(c.updateMode, animator->GetUpdateMode()) << c.withFlag << c.animatePhysics;
        EXPECT_EQ(Animator::kCullingSkipWrites, animator->GetCullingMode()) << "the fields around it are read";
        DestroySingleObject(animator);
    }
}
} // namespace AnimatorStoredFormTests
