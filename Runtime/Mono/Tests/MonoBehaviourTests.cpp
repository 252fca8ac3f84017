// Script behaviours through the real managers and the managed runtime: the order of the calls into a
// script from load to destruction, binding by class and by script asset, and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

namespace
{
// Pass value for DelayedCallManager::Update. A script with Start but no Update gets its Start from
// this pass, while RunFrame runs the delayed calls with a different value, so tests can choose
// when such a Start happens.
constexpr int kStartupPass = 4;

// Bound as an internal call, so a script can destroy an object in the middle of one of its own
// methods. The wrapper is resolved to its native object and destroyed before the call returns, so
// the managed caller then goes on running with a wrapper whose native side is gone.
void DestroyNow(MonoObject* target)
{
    DestroyObjectHighLevel(Scripting::GetCachedPtrFromScriptingWrapper(target));
}

// Shared ground for the tests: scripts append their calls to a managed log, and a test compares
// the text drained by Calls() with the exact sequence it expects. Because each look empties the
// log, an expected empty string means that nothing ran since the previous look.
class MonoBehaviourTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be looked for here before the runtime is used.
        if (HasFatalFailure())
            return;
        scripting_add_internal_call("LifeCycleLog::DestroyNow", reinterpret_cast<const void*>(&DestroyNow));
        // The manager context outlives a single test, so a manager is produced only when the slot
        // is empty and an existing one is kept.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
        // The result is dropped on purpose: this empties the log, so entries left by an earlier
        // test cannot show up in the first comparison.
        Calls();
    }

    // The calls the scripts recorded since the last look.
    std::string Calls()
    {
        ScriptingInvocation take(FixtureClass("LifeCycleLog"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }

    GameObject& MakeGameObject(bool active = true)
    {
        // The name matters, since tests look for "Holder" in logged messages. Deactivation happens
        // before any behaviour is attached, so a script added later has never seen the object
        // active and gets no call from it.
        GameObject* gameObject = MonoCreateGameObject("Holder");
        if (!active)
            gameObject->Deactivate(kNormalDeactivate);
        return *gameObject;
    }

    // A behaviour of the class on the game object (or on none), bound, then awoken as after a load.
    MonoBehaviour& MakeBehaviour(GameObject* gameObject, const char* className, bool enabled = true)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The object is taken through Reset, enabled flag, game object and class in that order,
        // and AwakeFromLoad is left to the caller. That lets a test inspect the bound but not yet
        // awake behaviour, and decide when the first script call happens.
        behaviour->Reset();
        // Switched off while no class is bound yet, so the change itself reaches no script and
        // leaves no OnDisable in the log.
        if (!enabled)
            behaviour->SetEnabled(false);
        // Attaching has to precede SetClass, because binding depends on the owner: a
        // scriptable-object class gets an instance without a game object and none when it sits on
        // one.
        if (gameObject != nullptr)
            GameObject::AddComponentInternal(*gameObject, *behaviour);
        behaviour->SetClass(FixtureClass(className));
        return *behaviour;
    }

    // Binds through the script asset instead of the class, so GetScript() refers to a real object
    // and the stored form carries its identifier. No game object is attached, and AwakeFromLoad is
    // not called.
    MonoBehaviour& MakeAsset(MonoScript* script)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        behaviour->SetScript(PPtr<MonoScript>(script));
        return *behaviour;
    }
    // Returns the stored bytes of the behaviour, engine part first and script fields after it.
    // Writing is completed before the bytes are taken, so that the result holds the whole object.
    static std::vector<uint8_t> Write(MonoBehaviour& behaviour)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        behaviour.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    // Sends the behaviour through the same transfer function as Write, but with a transfer that
    // records names and types instead of values. The tree therefore describes exactly the layout
    // that Write produces for the same bound script.
    static TypeTree TreeOf(MonoBehaviour& behaviour)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &behaviour, int(sizeof(MonoBehaviour)));
        behaviour.VirtualRedirectTransfer(generate);
        return tree;
    }
    // Gives direct access to a managed int field by adding the field's offset to the address of
    // the object. The instance must be of the given class and the field must exist, as nothing is
    // checked, and the reference is only good while the instance lives.
    static int32_t& IntField(MonoObject* instance, MonoClass* klass, const char* name)
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(instance) + scripting_field_get_offset(field));
    }

    // One frame in its fixed order: delayed calls, then Update, then LateUpdate. FixedUpdate is
    // not part of it, so a test that wants it must update the fixed manager itself.
    static void RunFrame()
    {
        GetDelayedCallManager().Update(2);
        GetBehaviourManager()->Update();
        GetLateBehaviourManager()->Update();
    }
};

TEST_F(MonoBehaviourTest, AnEnabledBehaviourRunsItsLifeCycleInOrderAndStartsOnce)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& behaviour = MakeBehaviour(&holder, "LifeCycleScript");
    ASSERT_NE(nullptr, behaviour.GetInstance());
    // Script type 0 is what a class usable as a component reports here. Other tests see 1 for a
    // scriptable object and -2 for a class that is neither.
    EXPECT_EQ(0, behaviour.GetScriptType());
    behaviour.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("Awake;OnEnable;", Calls());

    // Start comes before the first Update even when no delayed pass ran first, and only once.
    GetBehaviourManager()->Update();
    EXPECT_EQ("Start;Update;", Calls());
    // Start already ran ahead of the first Update, so the startup pass must find nothing left to
    // do. The log afterwards holds only this frame's Update and LateUpdate.
    GetDelayedCallManager().Update(kStartupPass);
    RunFrame();
    EXPECT_EQ("Update;LateUpdate;", Calls());

    behaviour.SetEnabled(false);
    // A whole frame runs while the behaviour is disabled. The single OnDisable in the log shows
    // that neither Update nor LateUpdate reached it.
    RunFrame();
    EXPECT_EQ("OnDisable;", Calls());
    behaviour.SetEnabled(true);
    EXPECT_EQ("OnEnable;", Calls());

    // The managed object is fetched first because the native behaviour is gone after the next
    // line. The wrapper itself can still be asked whether it stands for a live object, and must
    // answer no.
    MonoObject* instance = behaviour.GetInstance();
    DestroyObjectHighLevel(&behaviour);
    EXPECT_EQ("OnDisable;OnDestroy;", Calls());
    EXPECT_FALSE(IsInstanceValid(instance));
    RunFrame();
    EXPECT_EQ("", Calls());
}

TEST_F(MonoBehaviourTest, DisabledAndInactiveBehavioursWaitForTheirTurn)
{
    // Disabled on an active game object: Awake only; enabling later adds OnEnable, never a second Awake.
    GameObject& active = MakeGameObject();
    MonoBehaviour& disabled = MakeBehaviour(&active, "LifeCycleScript", false);
    disabled.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("Awake;", Calls());
    // Running the manager shows that Start is held back along with Update while the behaviour is
    // disabled, even though Awake has already run.
    GetBehaviourManager()->Update();
    EXPECT_EQ("", Calls());
    disabled.SetEnabled(true);
    EXPECT_EQ("OnEnable;", Calls());

    // Inactive: nothing at load, and a destruction without Awake calls no OnDestroy.
    GameObject& inactive = MakeGameObject(false);
    MonoBehaviour& waiting = MakeBehaviour(&inactive, "LifeCycleScript");
    waiting.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("", Calls());
    DestroyObjectHighLevel(&waiting);
    EXPECT_EQ("", Calls());

    // Activating the game object awakes and enables what waited on it.
    GameObject& later = MakeGameObject(false);
    MonoBehaviour& asleep = MakeBehaviour(&later, "LifeCycleScript");
    asleep.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("", Calls());
    // The earlier AwakeFromLoad made no calls because the object was inactive, so Awake is still
    // owed. Activation pays it and then enables, in the same order as a load on an active object.
    later.Activate();
    EXPECT_EQ("Awake;OnEnable;", Calls());
    later.Deactivate(kNormalDeactivate);
    EXPECT_EQ("OnDisable;", Calls());
}

TEST_F(MonoBehaviourTest, StartWithoutUpdateRunsFromTheStartupPassOnceEvenWhenToggledFirst)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& behaviour = MakeBehaviour(&holder, "StartOnlyScript");
    behaviour.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Toggling before Start has run could queue it a second time. The log stays empty until the
    // startup pass, and then shows one Start, not two.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    EXPECT_EQ("", Calls());
    EXPECT_FALSE(behaviour.IsStartCalled());
    GetDelayedCallManager().Update(kStartupPass);
    EXPECT_EQ("Start;", Calls());
    // The same toggle after Start: enabling again must not schedule another one, which a frame and
    // a further startup pass confirm with an empty log.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    RunFrame();
    GetDelayedCallManager().Update(kStartupPass);
    EXPECT_EQ("", Calls());
}

TEST_F(MonoBehaviourTest, AThrowingAwakeDisablesTheBehaviourAndAnAwakeThatDestroysItEndsTheSequence)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& throwing = MakeBehaviour(&holder, "ThrowingAwakeScript");
    {
        // The capture covers only the throwing Awake, so exactly one entry is expected: the
        // exception's own message, reported once.
        LogCapture log;
        throwing.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("awake failed"));
    }
    // No OnEnable appears between the two calls. The exception turns the behaviour off, clears its
    // enabled flag and keeps it out of the update manager, so later frames do not call a script
    // whose Awake did not finish.
    EXPECT_EQ("Awake;OnDisable;", Calls());
    EXPECT_FALSE(throwing.GetEnabled());
    EXPECT_FALSE(throwing.IsAddedToManager());

    MonoBehaviour& destroying = MakeBehaviour(&holder, "SelfDestroyingAwakeScript");
    // Awake destroys the behaviour, so the reference must not be used after the next line. Only
    // the managed instance, saved here, can be examined afterwards.
    MonoObject* instance = destroying.GetInstance();
    destroying.AwakeFromLoad(kDefaultAwakeFromLoad);
    // AfterDestroy is logged by managed code that continues after the native object is gone.
    // OnEnable is missing because the load sequence has to notice the destruction and stop, and
    // OnDisable is missing because the behaviour was never enabled.
    EXPECT_EQ("Awake;OnDestroy;AfterDestroy;", Calls());
    EXPECT_FALSE(IsInstanceValid(instance));
    RunFrame();
    EXPECT_EQ("", Calls());
}

TEST_F(MonoBehaviourTest, DestroyingABehaviourAgainFromItsOnDestroyIsRefused)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& behaviour = MakeBehaviour(&holder, "ReentrantDestroyScript");
    behaviour.AwakeFromLoad(kDefaultAwakeFromLoad);
    LogCapture log;
    // OnDestroy asks for the destruction of the object that is already being destroyed. A single
    // OnDestroy in the log shows that the second request was turned away with a message instead of
    // starting over.
    DestroyObjectHighLevel(&behaviour);
    EXPECT_EQ("OnDestroy;", Calls());
    EXPECT_NE(std::string::npos, log.Text().find("Destroying object multiple times.")) << log.Text();
}

TEST_F(MonoBehaviourTest, ScriptableObjectsAwakeAndEnableWithoutAGameObject)
{
    // Bound by class alone there is no script asset, and nothing to tell before an unload.
    MonoBehaviour& unnamed = MakeBehaviour(nullptr, "SettingsAsset");
    ASSERT_NE(nullptr, unnamed.GetInstance());
    EXPECT_TRUE(unnamed.WillUnloadScriptableObject());
    EXPECT_EQ("", Calls());

    // On a game object the same class gets its cache but no instance, and no calls.
    GameObject& holder = MakeGameObject();
    MonoBehaviour& misplaced = MakeBehaviour(&holder, "SettingsAsset");
    // The class is recognised as a scriptable object, hence type 1, yet no instance is made for it
    // on a game object. Awaking such a behaviour must cope with the absent instance and stay
    // silent.
    EXPECT_EQ(1, misplaced.GetScriptType());
    EXPECT_EQ(nullptr, misplaced.GetInstance());
    misplaced.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("", Calls());

    MonoScript* script = CreateMonoScriptFromScriptingType(FixtureClass("SettingsAsset"));
    ASSERT_NE(nullptr, script);
    MonoBehaviour& asset =
        *static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset.Reset();
    asset.SetScript(PPtr<MonoScript>(script));
    ASSERT_NE(nullptr, asset.GetInstance());
    EXPECT_TRUE(asset.IsScriptableObject());
    asset.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("Awake;OnEnable;", Calls());
    // The unload notice sends OnDisable by itself, and the destruction below sends it again before
    // OnDestroy. A script thus sees OnDisable twice on this path, and the expected texts fix that
    // behaviour.
    EXPECT_TRUE(asset.WillUnloadScriptableObject());
    EXPECT_EQ("OnDisable;", Calls());
    DestroyObjectHighLevel(&asset);
    EXPECT_EQ("OnDisable;OnDestroy;", Calls());
}

TEST_F(MonoBehaviourTest, ARefusedScriptLeavesTheScriptAssetBoundToItsClass)
{
    // Refusing a scriptable-object script on a game object released the asset's own cache, so every
    // behaviour later bound to that asset found no class.
    MonoClass* settings = FixtureClass("SettingsAsset");
    MonoScript* script = CreateMonoScriptFromScriptingType(settings);
    ASSERT_NE(nullptr, script);
    ASSERT_EQ(settings, script->GetClass());
    GameObject& holder = MakeGameObject();
    MonoBehaviour& refused = MakeBehaviour(&holder, "LifeCycleScript");
    Calls();
    // The behaviour already has a working instance of another class. After the refusal it holds
    // neither that instance nor a script reference, while the asset must still know its class.
    refused.SetScript(PPtr<MonoScript>(script));
    EXPECT_EQ(0, refused.GetScript().GetInstanceID());
    EXPECT_EQ(nullptr, refused.GetInstance());
    EXPECT_EQ(settings, script->GetClass());

    MonoBehaviour* asset =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->Reset();
    // A second behaviour, this time without a game object, binds through the same asset. It gets
    // the class and an instance only if the refusal left the asset's cache intact.
    asset->SetScript(PPtr<MonoScript>(script));
    EXPECT_EQ(settings, asset->GetClass());
    EXPECT_NE(nullptr, asset->GetInstance());
}

TEST_F(MonoBehaviourTest, BehavioursOfOneClassShareOneCacheAndAThrowingConstructorKeepsTheInstance)
{
    GameObject& holder = MakeGameObject();
    // Caches of other classes may be alive at this point, so the test compares with a starting
    // count. Two behaviours of one class may raise it by one only.
    const int before = GetLiveMonoScriptCacheCount();
    MonoBehaviour& a = MakeBehaviour(&holder, "LifeCycleScript");
    MonoBehaviour& b = MakeBehaviour(&holder, "LifeCycleScript");
    EXPECT_EQ(a.GetScriptCache(), b.GetScriptCache());
    EXPECT_EQ(before + 1, GetLiveMonoScriptCacheCount());
    EXPECT_EQ(a.GetExecutionOrder(), ExecutionOrderManager::GetScriptExecutionOrder(a.GetInstanceID()));

    // The constructor runs during binding, so the capture has to be in place before the behaviour
    // is made.
    LogCapture log;
    MonoBehaviour& throwing = MakeBehaviour(&holder, "ThrowingConstructorScript");
    EXPECT_NE(std::string::npos, log.Text().find("constructor failed")) << log.Text();
    ASSERT_NE(nullptr, throwing.GetInstance());
    // Although the constructor threw, the instance is kept and tied to its behaviour: going from
    // the wrapper back to native code must reach the same object. Awake then runs on it as usual.
    EXPECT_EQ(&throwing, Scripting::GetCachedPtrFromScriptingWrapper(throwing.GetInstance()));
    throwing.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("Awake:5;", Calls());
}

TEST_F(MonoBehaviourTest, TheStoredFormCarriesTheScriptReferenceTheNameAndTheScriptFields)
{
    MonoClass* stored = FixtureClass("StoredScript");
    MonoScript* script = CreateMonoScriptFromScriptingType(stored);
    ASSERT_NE(nullptr, script);
    MonoBehaviour* source =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetName("Settings");
    source->SetScript(PPtr<MonoScript>(script));
    MonoObject* instance = source->GetInstance();
    ASSERT_NE(nullptr, instance);
    MonoClassField* number = scripting_class_get_field_from_name(stored, "number");
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(instance) + scripting_field_get_offset(number)) = 0x01020304;

    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();
    // Behaviour part (game object reference 4 + 8, enabled 1 + 3), m_Script (4 + 8), "Settings" (4 + 8),
    // number, then the empty label (4).
    ASSERT_EQ(12u + 4 + 12 + 12 + 4 + 4, bytes.size());
    const int32_t scriptID = script->GetInstanceID();
    // The script reference starts at offset 16, after 12 bytes of game object reference and 4
    // bytes for the padded enabled flag. Its first four bytes are the identifier, and the name
    // follows at 16 + 12 = 28.
    EXPECT_EQ(0, memcmp(&bytes[16], &scriptID, 4));
    // A little-endian length of 8 and then the characters, without a terminator. The zero bytes
    // inside the length are why this is a memory comparison and not a string one. The name ends at
    // 28 + 4 + 8 = 40, where the script's own fields begin.
    EXPECT_EQ(0, memcmp(&bytes[28], "\x08\0\0\0Settings", 12));
    EXPECT_EQ(0, memcmp(&bytes[40], "\x04\x03\x02\x01", 4));

    // Reading binds the script before its fields are read into the new instance.
    MonoBehaviour* copy =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    copy->VirtualRedirectTransfer(reader);
    // The end position must equal the stored size, which shows that the reader consumed the
    // script's fields as well and did not stop after the engine's part.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_EQ(PPtr<MonoScript>(script), copy->GetScript());
    EXPECT_STREQ("Settings", copy->GetName());
    ASSERT_NE(nullptr, copy->GetInstance());
    EXPECT_EQ(0x01020304, *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(copy->GetInstance()) +
                                                      scripting_field_get_offset(number)));

    // The same script again keeps the instance; a changed field is read into it.
    MonoObject* kept = copy->GetInstance();
    BlockedBytes again(bytes);
    StreamedBinaryRead<false> second;
    second.GetCachedReader().InitRead(again.Cacher(), 0, again.Length());
    copy->VirtualRedirectTransfer(second);
    EXPECT_EQ(kept, copy->GetInstance());

    // The type tree names the engine fields, then the script's.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, copy, int(sizeof(MonoBehaviour)));
    copy->VirtualRedirectTransfer(generate);
    std::vector<std::string> names;
    // Only the direct children of the root are walked, so the parts of references and strings do
    // not appear in the list.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name", "number", "label"}), names);
}

// Takes the place of the animation module to catch the binding that the behaviour code registers.
// It borrows the pointer without owning it, and the initial pair of -1 cannot be mistaken for a
// real registration.
struct RecordingAnimation : IAnimation
{
    void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) override
    {
        registered = {classID, customBindingType};
        this->binding = binding;
    }
    std::pair<int, int> registered{-1, -1};
    IAnimationBinding* binding = nullptr;
};

TEST_F(MonoBehaviourTest, AnimationCurvesSwitchABehaviourThroughItsEnabledFlag)
{
    RecordingAnimation animation;
    // The published interface is put back as soon as the registration is caught, so nothing after
    // this setup finds the local recorder. The cleanup before the initialisation drops a binding
    // registered earlier, so that a new one goes to the recorder.
    IAnimation* const published = GetIAnimation();
    SetIAnimation(&animation);
    CleanupMonoBehaviourAnimationBindingInterface();
    InitializeMonoBehaviourAnimationBindingInterface();
    SetIAnimation(published);
    ASSERT_NE(nullptr, animation.binding);
    EXPECT_EQ(std::make_pair(114, 24), animation.registered);
    const IAnimationBinding& binding = *animation.binding;

    GenericBinding generic;
    // A binding is generated only for the enabled flag and only when the second argument is false.
    // The same name with true and another name with false are both turned down.
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    GameObject& holder = MakeGameObject();
    MonoBehaviour& behaviour = MakeBehaviour(&holder, "LifeCycleScript");
    behaviour.AwakeFromLoad(kDefaultAwakeFromLoad);
    BoundCurve curve;
    EXPECT_EQ(100001, binding.BindValue(behaviour, generic, curve));
    // The accessors receive nothing but the curve, so the behaviour has to be reachable through it
    // before a value is read or written.
    curve.targetObject = &behaviour;
    EXPECT_EQ(1.0F, binding.GetFloatValue(curve));
    // Drops the calls made by the load, so the final log holds only the changes made through the
    // curve.
    Calls();
    // The distance from zero decides, not the sign: 0.0005 and -0.0009 count as off, while -0.5
    // and 0.002 count as on. The behaviour starts enabled and the cases alternate, so each one
    // changes the state and must produce exactly one script call.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005F, false}, {-0.5F, true}, {-0.0009F, false}, {0.002F, true}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(curve, c.value);
        EXPECT_EQ(c.enabled, behaviour.GetEnabled()) << c.value;
        // Reading back gives exactly 0 or 1. The written value, such as -0.5, is not kept.
        EXPECT_EQ(c.enabled ? 1.0F : 0.0F, binding.GetFloatValue(curve)) << c.value;
    }
    EXPECT_EQ("OnDisable;OnEnable;OnDisable;OnEnable;", Calls());
    CleanupMonoBehaviourAnimationBindingInterface();
}

TEST_F(MonoBehaviourTest, BehavioursAnswerTheirClassOrderAndOtherObjectsTheirTypeDefault)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& a = MakeBehaviour(&holder, "LifeCycleScript");
    MonoBehaviour& b = MakeBehaviour(&holder, "LifeCycleScript");
    ExecutionOrderManager& manager = GetExecutionOrderManager();
    // Sets queue 3 and order 9 for behaviours, then queue 2 and order -4 for game objects. The
    // values are all different, so an answer taken from the wrong type or the wrong argument would
    // show.
    manager.SetDefaultExecutionOrderFor(TypeOf<MonoBehaviour>(), 3, 9);
    manager.SetDefaultExecutionOrderFor(TypeOf<GameObject>(), 2, -4);
    EXPECT_EQ(3, ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(TypeOf<MonoBehaviour>()));
    EXPECT_EQ(ExecutionOrderManager::kNoCustomAwakeFromLoadQueue,
              ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(TypeOf<Transform>()));
    // The behaviour's class order (0), not its type's default; the game object its type's.
    EXPECT_EQ(0, ExecutionOrderManager::GetScriptExecutionOrder(a.GetInstanceID()));
    EXPECT_EQ(0, ExecutionOrderManager::GetScriptExecutionOrder(a.GetInstanceID(), TypeOf<MonoBehaviour>()));
    EXPECT_EQ(-4, ExecutionOrderManager::GetScriptExecutionOrder(holder.GetInstanceID()));
    // Identifier 0 names no object, so no class order can be found and the default of the given
    // type, 9, is the answer.
    EXPECT_EQ(9, ExecutionOrderManager::GetScriptExecutionOrder(0, TypeOf<MonoBehaviour>()));
    // Equal orders: the higher instance identifier first.
    const int low = std::min(a.GetInstanceID(), b.GetInstanceID());
    const int high = std::max(a.GetInstanceID(), b.GetInstanceID());
    EXPECT_TRUE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(high, low));
    EXPECT_FALSE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(low, high));
    // Here the orders differ: the game object's -4 goes before the behaviour's 0, so the
    // identifiers play no part.
    EXPECT_TRUE(ExecutionOrderManager::SortBehaviourByExecutionOrder(holder.GetInstanceID(), low));
    // The defaults are shared by the whole process. Resetting them keeps -4 and 9 from leaking
    // into other tests, and the game object falls back to 0.
    ExecutionOrderManager::Reset();
    EXPECT_EQ(0, ExecutionOrderManager::GetScriptExecutionOrder(holder.GetInstanceID()));
}

TEST_F(MonoBehaviourTest, TheSafeReaderBindsTheStoredScriptAndKeepsFieldsTheStoredFormLacks)
{
    // The reader's root type name pointed into a temporary copy of the class name, read after the
    // copy was gone (the address checker reports it).
    MonoClass* current = FixtureClass("StoredScript");
    MonoClass* old = FixtureClass("StoredScriptOld");
    MonoScript* script = CreateMonoScriptFromScriptingType(current);
    MonoScript* oldScript = CreateMonoScriptFromScriptingType(old);
    ASSERT_NE(nullptr, script);
    ASSERT_NE(nullptr, oldScript);
    MonoBehaviour& stored = MakeAsset(oldScript);
    ASSERT_NE(nullptr, stored.GetInstance());
    // A distinctive value in the field that both classes have under the same name. It has to
    // survive the trip from the old layout to the current class.
    IntField(stored.GetInstance(), old, "number") = 41;
    const TypeTree tree = TreeOf(stored);
    std::vector<uint8_t> bytes = Write(stored);
    // The same bytes as if they had been stored for the current script, whose field was renamed since.
    const int32_t currentID = script->GetInstanceID();
    // Offset 16 is the start of the script reference: 12 bytes of game object reference and 4 of
    // padded enabled flag precede it. Only the identifier is replaced, so the bytes name the
    // current script while the tree still describes the old script's fields.
    memcpy(&bytes[16], &currentID, 4);

    MonoBehaviour& target =
        *static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    target.Reset();
    BlockedBytes blocks(bytes);
    SafeBinaryRead reader;
    // The reader is given the stored tree besides the bytes, and matches the target's fields
    // against it. The tree must therefore stay alive until the transfer is done.
    reader.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags)
        .InitRead(blocks.Cacher(), 0, blocks.Length());
    target.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(PPtr<MonoScript>(script), target.GetScript());
    ASSERT_NE(nullptr, target.GetInstance());
    EXPECT_EQ(current, scripting_object_get_class(target.GetInstance()));
    EXPECT_EQ(41, IntField(target.GetInstance(), current, "number"));
}

TEST_F(MonoBehaviourTest, AStoredNameLongerThanTheDataIsNotReadPastItsEnd)
{
    MonoScript* script = CreateMonoScriptFromScriptingType(FixtureClass("StoredScript"));
    ASSERT_NE(nullptr, script);
    MonoBehaviour& stored = MakeAsset(script);
    stored.SetName("Short");
    std::vector<uint8_t> bytes = Write(stored);
    // Each length fails in its own way. Adding the current position to 0x7FFFFFF0 would overflow
    // 32 bits, -8 turns into a huge count when taken as unsigned, and the full size of the data is
    // too long because 32 bytes are already consumed once the length has been read.
    const struct
    {
        int32_t length;
        const char* what;
    } cases[] = {{0x7FFFFFF0, "beyond the data"}, {-8, "negative"}, {int32_t(bytes.size()), "past the end"}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> broken = bytes;
        // The length of the name sits at 12 + 4 + 12 = 28, right behind the script reference. The
        // bytes are copied anew for each case, so no damage carries over.
        memcpy(&broken[28], &c.length, 4);
        MonoBehaviour& target = *static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        target.Reset();
        LogCapture log;
        BlockedBytes blocks(broken);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        target.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        // The count is checked against the bytes left before anything is sized from it.
        EXPECT_STREQ("", target.GetName()) << c.what;
        // The reference is stored ahead of the name, so it must have been read properly before the
        // bad length was met.
        EXPECT_EQ(PPtr<MonoScript>(script), target.GetScript()) << c.what;
    }
}

TEST_F(MonoBehaviourTest, BindingsThatGiveNoInstanceSayWhyWhilePlaying)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& behaviour = MakeBehaviour(&holder, "LifeCycleScript");
    {
        // A class whose script asset is of no behaviour kind: refused, and the kind reported.
        MonoClass* plain = FixtureClass("PlainBase");
        ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(plain));
        LogCapture log;
        // The behaviour already had an instance of another class. Binding it to an unsuitable one
        // leaves it without any instance, and two messages are expected: one about the failed
        // creation and one for script type -2.
        behaviour.SetClass(plain);
        EXPECT_EQ(nullptr, behaviour.GetInstance());
        EXPECT_EQ(-2, behaviour.GetScriptType());
        EXPECT_NE(std::string::npos, log.Text().find("Instance of PlainBase couldn't be created. The the script class "
                                                     "needs to derive from ScriptableObject.\n"))
            << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find(FormatScriptTypeError(-2, "PlainBase").c_str())) << log.Text();
    }
    {
        // The same (missing) script again rebuilds nothing and only warns.
        MonoBehaviour& missing = MakeBehaviour(&holder, "LifeCycleScript");
        // Without an instance and with an empty reference, the behaviour is in the state of one
        // whose script is lost. Setting the same empty reference must then not bring an instance
        // back.
        missing.ReleaseMonoInstance();
        LogCapture log;
        missing.SetScript(PPtr<MonoScript>());
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(0u, log.Text().find("The referenced script on this Behaviour (Game Object 'Holder') is missing!\n"))
            << log.Text();
        EXPECT_EQ(nullptr, missing.GetInstance());
        // The warning is meant for a running world only. With playing switched off, the same call
        // is silent; SetUp switches it on again for the next test.
        SetIsWorldPlaying(false);
        LogCapture quiet;
        missing.SetScript(PPtr<MonoScript>());
        EXPECT_EQ(0u, quiet.Count());
    }
}
TEST_F(MonoBehaviourTest, ScriptComponentsAddedByTypeOrNameAreBoundAndKeepTheirClassAttributes)
{
    GameObject& holder = MakeGameObject();
    // The game's script classes have their assets, as in a built player.
    for (const char* name : {"SingleScript", "DerivedSingleScript", "LifeCycleScript"})
        ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(FixtureClass(name))) << name;
    // The required script comes first, then the asked one; both are bound and awake.
    MonoObject* needs = MonoAddComponentWithType(holder, scripting_class_get_object(FixtureClass("NeedsSingleScript")));
    ASSERT_NE(nullptr, needs);
    EXPECT_EQ("Single.Awake;Needs.Awake;", Calls());
    // The object came with one component at index 0. The required script follows at 1 and the
    // requested one at 2, and the returned wrapper must belong to the latter rather than to the
    // dependency.
    ASSERT_EQ(3, holder.GetComponentCount());
    const MonoBehaviour* single = dynamic_pptr_cast<MonoBehaviour>(holder.GetComponentPtrAtIndex(1));
    ASSERT_NE(nullptr, single);
    EXPECT_EQ(FixtureClass("SingleScript"), single->GetClass());
    EXPECT_EQ(needs, Scripting::ScriptingWrapperFor(holder.GetComponentPtrAtIndex(2)));

    // A class derived from the single-instance one is refused beside it.
    {
        // The refusal has three visible parts: a null result, a message that names the class
        // already present instead of the one asked for, and an unchanged component count.
        LogCapture log;
        EXPECT_EQ(nullptr,
                  MonoAddComponentWithType(holder, scripting_class_get_object(FixtureClass("DerivedSingleScript"))));
        EXPECT_NE(std::string::npos,
                  log.Text().find("Can't add 'DerivedSingleScript' to Holder because a 'SingleScript' "
                                  "is already added to the game object!"))
            << log.Text();
        EXPECT_EQ(3, holder.GetComponentCount());
    }

    // By the script's class name; the class's default order comes from its attribute.
    std::string error;
    Tavlo::Component* named = AddComponent(holder, "LifeCycleScript", &error);
    ASSERT_NE(nullptr, named) << error;
    EXPECT_EQ(FixtureClass("LifeCycleScript"), static_cast<MonoBehaviour*>(named)->GetClass());
    EXPECT_EQ("Awake;OnEnable;", Calls());
    MonoBehaviour& ordered = MakeBehaviour(&holder, "OrderedScript");
    EXPECT_EQ(-40, ordered.GetExecutionOrder());
    EXPECT_EQ(0, static_cast<MonoBehaviour*>(named)->GetExecutionOrder());

    // A scriptable-object script named as a component is refused by its script type.
    ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(FixtureClass("SettingsAsset")));
    // Emptied so that the comparison below sees only the message of this attempt. The asset was
    // created first, so the name can be found and the refusal comes from the kind of script.
    error.clear();
    const int count = holder.GetComponentCount();
    EXPECT_EQ(nullptr, AddComponent(holder, "SettingsAsset", &error));
    EXPECT_EQ("Can't add script behaviour SettingsAsset. The script needs to derive from MonoBehaviour!", error);
    EXPECT_EQ(count, holder.GetComponentCount());
}

// A required component whose class lies in a namespace below the engine's (the navigation agent in
// TavloEngine.AI) was not taken for a native component and was skipped.
TEST_F(MonoBehaviourTest, RequiredNativeComponentsAreAddedFromTheEnginesNamespaceAndTheOnesBelowIt)
{
    GameObject& holder = MakeGameObject();
    ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(FixtureClass("NeedsAgentScript")));
    ASSERT_NE(nullptr, MonoAddComponentWithType(holder, scripting_class_get_object(FixtureClass("NeedsAgentScript"))));
    std::vector<std::string> classes;
    for (int i = 0; i < holder.GetComponentCount(); ++i)
        classes.push_back(holder.GetComponentPtrAtIndex(i)->GetClassName());
    EXPECT_NE(classes.end(), std::find(classes.begin(), classes.end(), "NavMeshAgent"))
        << ::testing::PrintToString(classes);
    EXPECT_NE(classes.end(), std::find(classes.begin(), classes.end(), "AudioSource"))
        << ::testing::PrintToString(classes);
    // One component the object came with, the two required native ones and the script itself make
    // 4. Nothing was skipped, and nothing was added twice.
    EXPECT_EQ(4, holder.GetComponentCount()) << ::testing::PrintToString(classes);
}

TEST_F(MonoBehaviourTest, AttributeAnswersAreAskedOncePerClassUntilTheDomainReloads)
{
    ManagedAttributeManager::InitializeClass();
    MonoClass* needs = FixtureClass("NeedsSingleScript");
    // The helper makes a new array on every call; the front end keeps the first one alive.
    EXPECT_NE(ManagedAttributeManager::CallManagedGetRequiredComponents(needs),
              ManagedAttributeManager::CallManagedGetRequiredComponents(needs));
    MonoArray* required = ManagedAttributeManager::GetRequiredComponents(needs);
    ASSERT_EQ(1u, scripting_array_length_safe(required));
    // A full collection between the two questions shows that the remembered array is held on to:
    // the address is the same and the element can still be read.
    scripting_gc_collect(scripting_gc_maxgeneration());
    EXPECT_EQ(required, ManagedAttributeManager::GetRequiredComponents(needs));
    ASSERT_EQ(1u, scripting_array_length_safe(required));
    EXPECT_EQ(FixtureClass("SingleScript"),
              scripting_class_from_systemtypeinstance(Scripting::GetScriptingArrayTypeElementNoRefImpl(required, 0)));

    struct Case
    {
        const char* className;
        const char* parent;
        int order;
        uint32_t required;
    };
    // The single-instance rule is answered with the class that declares it: SingleScript for the
    // derived class and for itself, and null where no such rule exists. Orders default to 0, and
    // none of these classes requires a component.
    const Case cases[] = {
        {"DerivedSingleScript", "SingleScript", 0, 0},
        {"SingleScript", "SingleScript", 0, 0},
        {"OrderedScript", nullptr, -40, 0},
        {"LifeCycleScript", nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = FixtureClass(c.className);
        EXPECT_EQ(c.parent != nullptr ? FixtureClass(c.parent) : nullptr,
                  ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(klass))
            << c.className;
        EXPECT_EQ(c.order, ManagedAttributeManager::GetDefaultExecutionOrder(klass)) << c.className;
        EXPECT_EQ(c.required, scripting_array_length_safe(ManagedAttributeManager::GetRequiredComponents(klass)))
            << c.className;
    }
    EXPECT_EQ(nullptr, ManagedAttributeManager::GetRequiredComponents(nullptr));
    // The class asked about first plus the four in the table make 5. The question about a null
    // class is answered with null and leaves no entry.
    EXPECT_EQ(5u, GetManagedAttributeManager().RememberedClassCount());

    // The classes of a reloaded domain are new: everything is asked again.
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    EXPECT_EQ(0u, GetManagedAttributeManager().RememberedClassCount());
    EXPECT_NE(required, ManagedAttributeManager::GetRequiredComponents(needs));
    ManagedAttributeManager::CleanupClass();
    EXPECT_EQ(0u, GetManagedAttributeManager().RememberedClassCount());
}
TEST_F(MonoBehaviourTest, PerFrameCallsLogWhatTheScriptThrowsAndGoOnNextFrame)
{
    GameObject& holder = MakeGameObject();
    MonoBehaviour& throwing = MakeBehaviour(&holder, "ThrowingUpdateScript");
    MonoBehaviour& valued = MakeBehaviour(&holder, "ValuedUpdateScript");
    throwing.AwakeFromLoad(kDefaultAwakeFromLoad);
    valued.AwakeFromLoad(kDefaultAwakeFromLoad);
    Calls();
    // A method without a result is called through its native entry, one with a result generally.
    EXPECT_NE(nullptr, throwing.GetScriptCache()->GetPerFrameEntry(kUpdate));
    EXPECT_EQ(nullptr, valued.GetScriptCache()->GetPerFrameEntry(kUpdate));
    EXPECT_NE(nullptr, valued.GetScriptCache()->GetPerFrameEntry(kFixedUpdate));
    // Two rounds, because one would not tell whether the exception removed the behaviour from its
    // manager. Both rounds must log the same calls and one exception, and the other behaviour must
    // not lose its turn.
    for (int frame = 0; frame < 2; ++frame)
    {
        LogCapture log;
        RunFrame();
        GetFixedBehaviourManager()->Update();
        // Equal orders run in descending instance identifier: the later behaviour first.
        EXPECT_EQ("Update;Update;LateUpdate;FixedUpdate;", Calls()) << frame;
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("update failed")) << log.Text();
    }

    // A handler in the runtime's place gets the per-frame calls.
    static std::vector<std::string> handled;
    handled.clear();
    ScriptingInvocation::SetHandler(
        [](const ScriptingInvocation& invocation, MonoObject** exception) -> MonoObject*
        {
            *exception = nullptr;
            handled.push_back(invocation.GetMethodName());
            return nullptr;
        });
    GetBehaviourManager()->Update();
    GetLateBehaviourManager()->Update();
    // The runtime must be back before Calls() is used, as that reads the log through a
    // ScriptingInvocation too and the handler would answer it with null. The empty log then shows
    // that no script body ran while the handler was in place.
    ScriptingInvocation::SetHandler(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Update", "Update", "LateUpdate"}), handled);
    EXPECT_EQ("", Calls());
}
} // namespace
