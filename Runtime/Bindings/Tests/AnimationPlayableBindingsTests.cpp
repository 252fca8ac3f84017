// Scripts make animation clip playables and mixers by handle: a clip node keeps the clip it was
// made with and the speed and flags a script writes, a mixer takes it as an input, and every call
// refuses a never-created, a null, a deleted or another kind of handle with its own message.
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

namespace
{
class AnimationPlayableBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override { GetDirectorManager().DestroyPendingPlayables(); }

    StaticCallResult Call(const char* klass, const char* method, int count, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Experimental.Director", klass, method, count, arguments);
    }
    HPlayable ClipPlayable(MonoObject* clip)
    {
        HPlayable handle;
        void* arguments[] = {clip, &handle};
        EXPECT_EQ("", Call("AnimationClipPlayable", "InternalCreate", 2, arguments).exception);
        return handle;
    }
    StaticCallResult ClipCall(const char* method, HPlayable handle)
    {
        void* arguments[] = {&handle};
        return Call("AnimationClipPlayable", method, 1, arguments);
    }
    template<class T>
    StaticCallResult ClipSet(const char* method, HPlayable handle, T value)
    {
        void* arguments[] = {&handle, &value};
        return Call("AnimationClipPlayable", method, 2, arguments);
    }
};

TEST_F(AnimationPlayableBindingsTest, AClipPlayableKeepsItsClipAndWhatAScriptWritesAndFeedsAMixer)
{
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    ASSERT_NE(nullptr, wrapper);

    const HPlayable handle = ClipPlayable(wrapper);
    ASSERT_TRUE(handle.IsValid());
    Playable* node = handle.GetPlayable();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(wrapper, ClipCall("GetAnimationClip", handle).value);
    EXPECT_EQ(1.0f, UnboxedResult<float>(ClipCall("GetSpeed", handle)));
    EXPECT_TRUE(UnboxedResult<bool>(ClipCall("GetApplyFootIK", handle)));
    EXPECT_FALSE(UnboxedResult<bool>(ClipCall("GetRemoveStartOffset", handle)));

    EXPECT_EQ("", ClipSet("SetSpeed", handle, -0.5f).exception);
    EXPECT_EQ("", ClipSet("SetApplyFootIK", handle, false).exception);
    EXPECT_EQ("", ClipSet("SetRemoveStartOffset", handle, true).exception);
    EXPECT_EQ(-0.5f, UnboxedResult<float>(ClipCall("GetSpeed", handle)));
    EXPECT_FALSE(UnboxedResult<bool>(ClipCall("GetApplyFootIK", handle)));
    EXPECT_TRUE(UnboxedResult<bool>(ClipCall("GetRemoveStartOffset", handle)));
    // The node itself holds what the script wrote, so evaluation sees it.
    AnimationClipPlayable* clipNode = node->GetAnimationNode()->AsClipPlayable();
    ASSERT_NE(nullptr, clipNode);
    EXPECT_EQ(clip, clipNode->GetClip());
    EXPECT_EQ(-0.5f, clipNode->m_Speed);
    EXPECT_TRUE(clipNode->m_RemoveStartOffset);

    // A null clip makes a valid node without one, and no exception.
    const HPlayable empty = ClipPlayable(nullptr);
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(nullptr, ClipCall("GetAnimationClip", empty).value);

    HPlayable mixer;
    void* out[] = {&mixer};
    ASSERT_EQ("", Call("AnimationMixerPlayable", "InternalCreate", 1, out).exception);
    ASSERT_TRUE(mixer.IsValid());
    ASSERT_NE(nullptr, mixer.GetPlayable()->GetAnimationNode());
    EXPECT_NE(nullptr, mixer.GetPlayable()->GetAnimationNode()->AsMixerPlayable());
    HPlayable source = handle;
    int sourcePort = 0, targetPort = 0;
    void* connect[] = {&source, &mixer, &sourcePort, &targetPort};
    EXPECT_TRUE(UnboxedResult<bool>(Call("Playables", "INTERNAL_CALL_ConnectInternal", 4, connect)));
    ASSERT_EQ(1u, mixer.GetPlayable()->GetInputs().size());
    EXPECT_EQ(node, mixer.GetPlayable()->GetInputs()[0].input);

    // A mixer's handle is not read as a clip node's.
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              ClipCall("GetSpeed", mixer).exception);
    DestroySingleObject(clip);
}

TEST_F(AnimationPlayableBindingsTest, EveryClipCallRefusesBadHandlesInOrderAndTouchesNothing)
{
    HPlayable destroyed = ClipPlayable(nullptr);
    void* arguments[] = {&destroyed};
    ASSERT_EQ("", Call("Playables", "INTERNAL_CALL_InternalDestroy", 1, arguments).exception);
    const struct
    {
        const char* kind;
        HPlayable handle;
        const char* exception;
    } cases[] = {
        {"default value", HPlayable{},
         "InvalidOperationException: This playable is invalid. To create a valid playable, please use the Create "
         "method for your playable type"},
        {"null", HPlayable::Null,
         "NullReferenceException: This playable is null. Call IsValid() on playables to verify that they are valid "
         "before calling methods on them."},
        {"destroyed", destroyed, "InvalidOperationException: This playable is invalid. It may have been deleted."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        for (const char* getter : {"GetAnimationClip", "GetSpeed", "GetApplyFootIK", "GetRemoveStartOffset"})
            EXPECT_EQ(c.exception, ClipCall(getter, c.handle).exception) << getter;
        EXPECT_EQ(c.exception, ClipSet("SetSpeed", c.handle, 2.0f).exception);
        EXPECT_EQ(c.exception, ClipSet("SetApplyFootIK", c.handle, false).exception);
        EXPECT_EQ(c.exception, ClipSet("SetRemoveStartOffset", c.handle, true).exception);
    }
}
} // namespace
