// A script reaches the Animator: settings round-trip, names hash as CRC-32, a parameter the
// controller lacks reads as 0 without a word in the log, a manual Update evaluates and writes at
// once (disabled too), and a destroyed Animator raises where StringToHash never does.
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace AnimatorBindingsTests
{
// Tests go through the managed class by method name, and set the outcome beside the native
// Animator behind the same wrapper.
class AnimatorBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // Value arguments go in as the address of a local, managed references as themselves. A null
    // self calls a static method.
    StaticCallResult Call(MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Animator", self, method, std::move(arguments));
    }
};

TEST_F(AnimatorBindingsTest, AScriptSetsReadsStepsAndHashesThroughTheAnimator)
{
    // A clip that moves the root from x 0 to x 2 over one second (dense, two frames).
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    velkran::animation::ClipDraft curves;
    // Two frames of three curves at one frame per second: frame 0 is (0, 0, 0) and frame 1 is (2,
    // 0, 0), so x at time t is 2t.
    curves.m_DenseClip = {2, 3, 1.0f, 0.0f, {0, 0, 0, 2, 0, 0}};
    auto muscle = velkran::animation::MuscleClipBlob();
    muscle.SetClip(curves);
    AnimationClip::ClipBindingConstant bindings;
    // One binding covers all three curves, since a position takes x, y and z together.
    GenericBinding position;
    position.classID = 4;
    position.attribute = kBindPosition;
    bindings.genericBindings.push_back(position);
    clip->SetMuscleClip(std::move(muscle), 64, bindings);
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetAnimationClips({clip});

    GameObject& root = CreateGameObject("Cube", "Transform", nullptr);
    Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    animator->SetRuntimeAnimatorController(controller);
    MonoObject* self = Scripting::ScriptingWrapperFor(animator);
    ASSERT_NE(nullptr, self);

    // No Update has run yet: assigning the controller is enough to initialize the Animator.
    EXPECT_TRUE(UnboxedResult<bool>(Call(self, "get_isInitialized")));
    // This speed stays set and halves the manual step further down.
    float speed = 0.5f;
    EXPECT_EQ("", Call(self, "set_speed", {&speed}).exception);
    EXPECT_EQ(0.5f, animator->GetSpeed());
    EXPECT_EQ(0.5f, UnboxedResult<float>(Call(self, "get_speed")));
    // The setter takes the Animator's own enumeration, while the native getter answers in the
    // director's, so the two constants differ by name.
    int mode = Animator::kUpdateWithUnscaledTime;
    Call(self, "set_updateMode", {&mode});
    EXPECT_EQ(kDirectorUpdateModeUnscaledGameTime, animator->GetTimeUpdateMode());

    // The lengths 5 and 14 leave out the terminator. The cast to int matches the signed result a
    // script gets, and the empty name hashes to 0, the CRC of no bytes.
    const struct
    {
        const char* name;
        int hash;
    } names[] = {{"Speed", int(crc32(0, reinterpret_cast<const Bytef*>("Speed"), 5))},
                 {"Base Layer.Run", int(crc32(0, reinterpret_cast<const Bytef*>("Base Layer.Run"), 14))},
                 {"", 0}};
    for (const auto& n : names)
    {
        MonoString* name = MonoStringNew(n.name);
        EXPECT_EQ(n.hash, UnboxedResult<int>(Call(nullptr, "StringToHash", {name}))) << n.name;
    }
    // A null name gives the same 0 as an empty one.
    EXPECT_EQ(0, UnboxedResult<int>(Call(nullptr, "StringToHash", {nullptr})));

    {
        // The capture lives only in this block, so its text holds nothing but what the three calls
        // on the missing parameter might log.
        LogCapture log;
        MonoString* missing = MonoStringNew("Missing");
        const StaticCallResult read = Call(self, "GetFloat", {missing});
        EXPECT_EQ("", read.exception);
        EXPECT_EQ(0.0f, UnboxedResult<float>(read));
        float value = 3.0f;
        EXPECT_EQ("", Call(self, "SetFloat", {missing, &value}).exception);
        EXPECT_EQ("", Call(self, "SetTrigger", {missing}).exception);
        EXPECT_EQ("", log.Text()) << "a missing parameter is not logged";
    }

    // Manual steps at half speed: 0.5 s of the script's time is 0.25 s of the clip.
    animator->SetEnabled(false);
    float delta = 0.5f;
    EXPECT_EQ("", Call(self, "Update", {&delta}).exception);
    // x is 2 * 0.25 = 0.5. It is read straight after the call, with no frame in between, so the
    // step itself must have written the Transform.
    EXPECT_NEAR(0.5f, root.QueryComponent<Transform>()->GetLocalPosition().x, 1e-5f);

    // The Animator goes with its GameObject, but the managed wrapper in self lives on and is what
    // the next calls use.
    DestroyObjectHighLevel(&root);
    EXPECT_EQ("NullReferenceException", Call(self, "get_speed").exception);
    EXPECT_EQ("NullReferenceException", Call(self, "GetFloat", {MonoStringNew("Speed")}).exception);
    EXPECT_EQ("", Call(nullptr, "StringToHash", {MonoStringNew("Speed")}).exception);
    // The Animator that used the controller is already gone, and the controller goes before the
    // clip it refers to.
    DestroySingleObject(controller);
    DestroySingleObject(clip);
    GetDirectorManager().DestroyPendingPlayables();
}
} // namespace AnimatorBindingsTests
