// Scripts make animation clip, mixer and controller playables by handle: a clip node keeps the clip
// it was made with and the speed and flags a script writes, a mixer takes it as an input, a
// controller node answers its layers, states and parameters and warns of a failed parameter call
// per reason, and every call refuses a never-created, a null, a deleted or another kind of handle
// with its own message.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Wraps the engine's static managed methods so that a test can name one and pass its arguments.
// Arguments follow Mono's invoke convention: a value type goes in as the address of its storage,
// an object reference as the pointer itself. Each result carries the returned value and the
// exception as text, which is empty when nothing was thrown.
class AnimationPlayableBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // Destroying a playable from a script leaves it pending, so this carries out what a test has
    // left over, also when the test stopped early at a failed ASSERT.
    void TearDown() override { GetDirectorManager().DestroyPendingPlayables(); }

    StaticCallResult Call(const char* klass, const char* method, int count, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Experimental.Director", klass, method, count, arguments);
    }
    // The handle comes back through an out parameter, so its address is the second argument while
    // the clip reference goes in directly. EXPECT is used because a googletest ASSERT cannot stand
    // in a function that returns a value.
    HPlayable ClipPlayable(MonoObject* clip)
    {
        HPlayable handle;
        void* arguments[] = {clip, &handle};
        EXPECT_EQ("", Call("AnimationClipPlayable", "InternalCreate", 2, arguments).exception);
        return handle;
    }
    // The handle is taken by value, so the call gets the address of a copy and the test's own
    // handle cannot be altered through it.
    StaticCallResult ClipCall(const char* method, HPlayable handle)
    {
        void* arguments[] = {&handle};
        return Call("AnimationClipPlayable", method, 1, arguments);
    }
    HPlayable ControllerPlayable(MonoObject* controller)
    {
        HPlayable handle;
        void* arguments[] = {controller, &handle};
        EXPECT_EQ("", Call("AnimatorControllerPlayable", "InternalCreate", 2, arguments).exception);
        return handle;
    }
    // The argument count is taken from the vector, since these calls take from one to five
    // arguments. Taking it by value also gives the non-const data() that Call needs and leaves a
    // caller's table unchanged.
    StaticCallResult Controller(const char* method, std::vector<void*> arguments)
    {
        return Call("AnimatorControllerPlayable", method, int(arguments.size()), arguments.data());
    }
    // The call reads the value straight from the address of this parameter, so T must be exactly
    // the managed type. Write -0.5f and not -0.5: the latter makes T a double, whose eight bytes
    // would be read as a four-byte float.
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
    // Compares the references themselves: the script must get back the same wrapper object, not
    // another one for the same clip.
    EXPECT_EQ(wrapper, ClipCall("GetAnimationClip", handle).value);
    // A fresh node starts with speed 1, foot IK on and start offset removal off.
    EXPECT_EQ(1.0f, UnboxedResult<float>(ClipCall("GetSpeed", handle)));
    EXPECT_TRUE(UnboxedResult<bool>(ClipCall("GetApplyFootIK", handle)));
    EXPECT_FALSE(UnboxedResult<bool>(ClipCall("GetRemoveStartOffset", handle)));

    // Each value written differs from its default, so a setter that did nothing would show in the
    // reads below. The negative speed also shows that it is kept as given and not clamped to zero,
    // and -0.5 is exact in binary, so comparing for equality is sound.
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

    // A mixer has no asset to be made from, so its InternalCreate takes the out handle alone.
    HPlayable mixer;
    void* out[] = {&mixer};
    ASSERT_EQ("", Call("AnimationMixerPlayable", "InternalCreate", 1, out).exception);
    ASSERT_TRUE(mixer.IsValid());
    ASSERT_NE(nullptr, mixer.GetPlayable()->GetAnimationNode());
    EXPECT_NE(nullptr, mixer.GetPlayable()->GetAnimationNode()->AsMixerPlayable());
    // The argument array holds non-const pointers and handle is const, hence the copy.
    HPlayable source = handle;
    int sourcePort = 0, targetPort = 0;
    // The order is source, target, source port, target port: the clip node's output 0 goes to the
    // mixer's input 0.
    void* connect[] = {&source, &mixer, &sourcePort, &targetPort};
    EXPECT_TRUE(UnboxedResult<bool>(Call("Playables", "INTERNAL_CALL_ConnectInternal", 4, connect)));
    // The count is asserted first because the next line indexes the first input.
    ASSERT_EQ(1u, mixer.GetPlayable()->GetInputs().size());
    EXPECT_EQ(node, mixer.GetPlayable()->GetInputs()[0].input);

    // A mixer's handle is not read as a clip node's.
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              ClipCall("GetSpeed", mixer).exception);
    DestroySingleObject(clip);
}

// Runs three kinds of bad handle through four getters and three setters, 21 calls in all, and
// expects the message to depend on the handle alone and not on the method.
TEST_F(AnimationPlayableBindingsTest, EveryClipCallRefusesBadHandlesInOrderAndTouchesNothing)
{
    // This handle has to belong to a real node first, because the message about deletion is for
    // one that was once valid.
    HPlayable destroyed = ClipPlayable(nullptr);
    void* arguments[] = {&destroyed};
    ASSERT_EQ("", Call("Playables", "INTERNAL_CALL_InternalDestroy", 1, arguments).exception);
    // A default-constructed handle and HPlayable::Null are two different values, each with its own
    // message and exception type, so they are separate cases.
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
        // The values written here are ordinary ones, which leaves the handle as the only ground
        // for refusal.
        EXPECT_EQ(c.exception, ClipSet("SetSpeed", c.handle, 2.0f).exception);
        EXPECT_EQ(c.exception, ClipSet("SetApplyFootIK", c.handle, false).exception);
        EXPECT_EQ(c.exception, ClipSet("SetRemoveStartOffset", c.handle, true).exception);
    }
}

// Gives the hash as the signed int that the calls take and return. The warning for an unknown hash
// prints this same form, so the expected text further down is built from it.
int NameHash(const char* name)
{
    return int(AnimatorNameID(name));
}

TEST_F(AnimationPlayableBindingsTest, AControllerPlayableAnswersItsLayersStatesAndParametersAndWarnsPerReason)
{
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The expectations below rest on this description: one layer named "Base Layer", a state
    // "Idle", a float parameter "Speed", and "Open", which names both a parameter that is not a
    // float and a state. A change to it has to be matched here.
    SetTestController(*controller, TestControllerDescription(), {});
    HPlayable handle = ControllerPlayable(Scripting::ScriptingWrapperFor(controller));
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(Scripting::ScriptingWrapperFor(controller), Controller("GetAnimatorControllerInternal", {&handle}).value);
    EXPECT_EQ(1, UnboxedResult<int>(Controller("GetLayerCountInternal", {&handle})));
    int layer = 0;
    // The result is typed as a plain object, but the method returns a string, so the reference is
    // only reinterpreted before conversion.
    EXPECT_EQ("Base Layer", MonoStringToCpp(reinterpret_cast<MonoString*>(
                                Controller("GetLayerNameInternal", {&handle, &layer}).value)));
    EXPECT_EQ(0,
              UnboxedResult<int>(Controller("GetLayerIndexInternal", {&handle, scripting_string_new("Base Layer")})));
    // An unknown layer name is answered with -1 and not with an exception.
    EXPECT_EQ(-1, UnboxedResult<int>(Controller("GetLayerIndexInternal", {&handle, scripting_string_new("Top")})));
    EXPECT_EQ(2, UnboxedResult<int>(Controller("GetParameterCountInternal", {&handle})));
    MonoArray* parameters = reinterpret_cast<MonoArray*>(Controller("GetParametersArrayInternal", {&handle}).value);
    ASSERT_NE(nullptr, parameters);
    EXPECT_EQ(2u, scripting_array_length(parameters));
    // The layer's state plays no clip in this controller: an empty array, and a null list refused.
    MonoArray* clips =
        reinterpret_cast<MonoArray*>(Controller("GetCurrentAnimatorClipInfoInternal", {&handle, &layer}).value);
    ASSERT_NE(nullptr, clips);
    EXPECT_EQ(0u, scripting_array_length(clips));
    bool current = true;
    EXPECT_EQ("NullReferenceException",
              Controller("GetAnimatorClipInfoInternal", {&handle, &handle, &layer, &current, nullptr}).exception);
    // Hashing a name needs no playable, so the string is the only argument.
    EXPECT_EQ(NameHash("Speed"), UnboxedResult<int>(Controller("StringToHash", {scripting_string_new("Speed")})));
    // The first argument is a copy the calls do not read: a never-made value there changes nothing.
    HPlayable never{};
    int idle = NameHash("Idle"), missingState = NameHash("Nowhere");
    EXPECT_TRUE(UnboxedResult<bool>(Controller("HasStateInternal", {&never, &handle, &layer, &idle})));
    EXPECT_FALSE(UnboxedResult<bool>(Controller("HasStateInternal", {&never, &handle, &layer, &missingState})));

    // Capturing starts here, so the checks on the log cover only the parameter calls that follow.
    LogCapture log;
    float two = 2.0f;
    // Written by name and read back by hash: the 2 comes out again only if both forms lead to the
    // same parameter.
    EXPECT_EQ("", Controller("SetFloatString", {&handle, scripting_string_new("Speed"), &two}).exception);
    int speed = NameHash("Speed");
    EXPECT_EQ(2.0f, UnboxedResult<float>(Controller("GetFloatID", {&handle, &speed})));
    EXPECT_EQ("", log.Text()) << "a call that succeeds says nothing";

    const int missing = NameHash("Missing");
    // The cases cover a missing name, a missing hash, and a name that exists with another type. By
    // hash there is no name to report, so the warning shows the number after "Hash". The arguments
    // hold addresses of the locals above, which therefore must outlive the table.
    struct
    {
        const char* method;
        std::vector<void*> arguments;
        std::string warning;
    } failures[] = {
        {"SetFloatString", {&handle, scripting_string_new("Missing"), &two}, "Parameter 'Missing' does not exist."},
        {"GetFloatID",
         {&handle, const_cast<int*>(&missing)},
         "Parameter 'Hash " + std::to_string(missing) + "' does not exist."},
        {"SetFloatString", {&handle, scripting_string_new("Open"), &two}, "Parameter type 'Open' does not match."},
        {"IsParameterControlledByCurveString",
         {&handle, scripting_string_new("Missing")},
         "Parameter 'Missing' does not exist."},
    };
    for (auto& failure : failures)
    {
        SCOPED_TRACE(failure.method);
        // Without this, the warning of the previous case would still be counted and the check for
        // exactly one line would fail from the second case on.
        log.Clear();
        const StaticCallResult result = Controller(failure.method, failure.arguments);
        // A failed parameter call is reported in the log only; the script carries on without an
        // exception.
        EXPECT_EQ("", result.exception);
        const auto lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        // Looks for the message within the line, so text the log puts around it does not matter.
        EXPECT_NE(std::string::npos, lines[0].text.find(failure.warning)) << lines[0].text;
    }
    // "Speed" exists, so this false is a real answer about curves and not the result of a failed
    // lookup.
    EXPECT_FALSE(UnboxedResult<bool>(
        Controller("IsParameterControlledByCurveString", {&handle, scripting_string_new("Speed")})));

    // A cross-fade is carried out at the node's next update.
    int open = NameHash("Open");
    float duration = 0.25f, normalized = 0.0f;
    // Asked before the fade too, so that the true further down can only come from the cross-fade.
    EXPECT_FALSE(UnboxedResult<bool>(Controller("IsInTransitionInternal", {&handle, &layer})));
    EXPECT_EQ("", Controller("CrossFadeInternal", {&handle, &open, &duration, &layer, &normalized}).exception);
    // The step of 0.05 is small beside the duration of 0.25, so the fade has begun but not ended
    // when the next line asks. A step as long as the fade could finish it and make the answer
    // false.
    handle.GetPlayable()->GetAnimationNode()->AsControllerPlayable()->UpdateGraph(0.05f);
    EXPECT_TRUE(UnboxedResult<bool>(Controller("IsInTransitionInternal", {&handle, &layer})));

    // Without a controller the node is valid but not initialised, and says so on a parameter call.
    HPlayable empty = ControllerPlayable(nullptr);
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(0, UnboxedResult<int>(Controller("GetLayerCountInternal", {&empty})));
    // Drops the earlier warnings, so the message found below must come from the call on the empty
    // node.
    log.Clear();
    EXPECT_EQ(0, UnboxedResult<int>(Controller("GetIntegerString", {&empty, scripting_string_new("Speed")})));
    EXPECT_NE(std::string::npos, log.Text().find("Animator has not been initialized.")) << log.Text();

    // Handles: never made, and not a controller's.
    EXPECT_EQ("InvalidOperationException: This playable is invalid. To create a valid playable, please use the Create "
              "method for your playable type",
              Controller("SetFloatString", {&never, scripting_string_new("Speed"), &two}).exception);
    // This node is valid, so it passes the checks for a never-made or deleted handle and is
    // refused for its kind alone.
    HPlayable clip = ClipPlayable(nullptr);
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              Controller("GetLayerCountInternal", {&clip}).exception);
    // The address of the loop variable serves as an argument array with one entry, the pointer to
    // the handle, which is what the cast expresses.
    for (HPlayable* made : {&handle, &empty, &clip})
        EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_InternalDestroy", 1, reinterpret_cast<void**>(&made)).exception);
    // The calls above only mark the nodes for destruction. They are cleared here and not left to
    // TearDown, so that the node playing the controller is gone before the controller itself is
    // destroyed.
    GetDirectorManager().DestroyPendingPlayables();
    DestroySingleObject(controller);
}
} // namespace
