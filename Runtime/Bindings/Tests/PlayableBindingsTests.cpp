// Playable handle calls on the real runtime: every checked call tells a never-created, a null and
// a deleted handle apart with its own message, lock bits log and change nothing, and handles stay
// plain values whose validity is the node's version at each call.
#include <cstring>
#include <string>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

// The graph player is abstract; scripts meet it through its subclasses.
class TestDirectorPlayer : public DirectorPlayer
{
    // These macros give the class its own engine type, which TypeOf and Object::Produce use below
    // to create a player.
    TAVLO_DECLARE_OBJECT(TestDirectorPlayer, DirectorPlayer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestDirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    ~TestDirectorPlayer() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The class adds no data of its own, so only the base player's fields are transferred.
        Super::Transfer(transfer);
    }
};
TAVLO_IMPLEMENT_CLASS(TestDirectorPlayer, "TestDirectorPlayer", "", 1540, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestDirectorPlayer)

namespace
{
// Passed to the class lookups below. The fixture's Call helper uses it for every static call.
const char kDirectorNamespace[] = "TavloEngine.Experimental.Director";

// Wraps the static playable calls so that tests pass handles by value and get back a result and
// the exception's text. Destroying takes two steps, which many tests rely on: the call makes the
// handle invalid at once, and DestroyPendingPlayables later returns the node to the pool.
class PlayableBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // Finishes the destructions a test has asked for, so its nodes are not left waiting when the
    // next test begins.
    void TearDown() override { GetDirectorManager().DestroyPendingPlayables(); }

    // Each entry of arguments points to a value, or is itself the reference when the parameter is
    // a managed object. The count has to match the method's parameters, since it takes part in
    // finding the method.
    StaticCallResult Call(const char* klass, const char* method, int count, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, kDirectorNamespace, klass, method, count, arguments);
    }
    // A playable without a script object, as the generic mixer makes one.
    HPlayable Mixer()
    {
        HPlayable handle;
        // An out parameter: the array holds the address of the local handle, and the call writes
        // the node and version into it.
        void* out[] = {&handle};
        EXPECT_EQ("", Call("GenericMixerPlayable", "InternalCreate", 1, out).exception);
        EXPECT_TRUE(handle.IsValid());
        return handle;
    }
    // An empty string means that nothing was raised, not that the playable is gone, because a
    // locked one is refused with a log message alone. The handle is a copy, so the caller's keeps
    // its old version and turns stale.
    std::string Destroy(HPlayable handle)
    {
        void* arguments[] = {&handle};
        return Call("Playables", "INTERNAL_CALL_InternalDestroy", 1, arguments).exception;
    }
    // Has no other argument that could be at fault, so the tests also use it to see how a handle
    // is judged as the receiver.
    StaticCallResult InputCount(HPlayable handle)
    {
        void* arguments[] = {&handle};
        return Call("Playable", "INTERNAL_CALL_GetInputCountInternal", 1, arguments);
    }
    // The source comes before the target. Connect(second, mixer, 0, 1) joins output 0 of second to
    // input 1 of mixer.
    StaticCallResult Connect(HPlayable source, HPlayable target, int sourcePort, int targetPort)
    {
        void* arguments[] = {&source, &target, &sourcePort, &targetPort};
        return Call("Playables", "INTERNAL_CALL_ConnectInternal", 4, arguments);
    }
    // Names the input by its playable, and the call looks for the input it is connected to.
    // SetWeightByIndex names it by number and follows different rules when weights are locked.
    StaticCallResult SetWeightByInput(HPlayable self, HPlayable input, float weight)
    {
        void* arguments[] = {&self, &input, &weight};
        return Call("Playable", "INTERNAL_CALL_SetInputWeightInternal", 3, arguments);
    }
    StaticCallResult SetWeightByIndex(HPlayable self, int index, float weight)
    {
        void* arguments[] = {&self, &index, &weight};
        return Call("Playable", "INTERNAL_CALL_SetInputWeightFromIndexInternal", 3, arguments);
    }
    float Weight(HPlayable self, int index)
    {
        void* arguments[] = {&self, &index};
        return UnboxedResult<float>(Call("Playable", "INTERNAL_CALL_GetInputWeightInternal", 2, arguments));
    }
    // Asks through the script call, where the tests that use handle.IsValid() ask the native
    // handle directly.
    bool IsValid(HPlayable handle)
    {
        void* arguments[] = {&handle};
        return UnboxedResult<bool>(Call("Playable", "INTERNAL_CALL_IsValidInternal", 1, arguments));
    }
    static std::string FirstLine(const LogCapture& log)
    {
        const std::string text = log.Text();
        // With no newline in the text, find gives npos and the whole text is returned. An empty
        // log gives an empty string.
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(PlayableBindingsTest, EachKindOfBadHandleHasItsOwnMessageAsSelfAndAsArgument)
{
    const HPlayable valid = Mixer();
    HPlayable destroyed = Mixer();
    // Destroyed but not yet flushed, so its node still waits and cannot be given to the mixers
    // made in the loop. The handle is already stale through its version.
    ASSERT_EQ("", Destroy(destroyed));
    // One row for each kind of handle, with the text expected when it is the receiver and when it
    // is an argument. The valid row has empty texts, so the same checks also show that a good
    // handle raises nothing.
    const struct
    {
        const char* kind;
        HPlayable handle;
        const char* asSelf;
        const char* asArgument;
    } cases[] = {
        {"default value", HPlayable{},
         "InvalidOperationException: This playable is invalid. To create a valid playable, "
         "please use the Create method for your playable type",
         "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the "
         "appropriate Create method"},
        {"null", HPlayable::Null,
         "NullReferenceException: This playable is null. Call IsValid() on playables to verify "
         "that they are valid before calling methods on them.",
         "ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify "
         "that "
         "they are valid before you use them."},
        {"destroyed", destroyed, "InvalidOperationException: This playable is invalid. It may have been deleted.",
         "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted."},
        {"valid", valid, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const bool isValid = std::string(c.kind) == "valid";
        EXPECT_EQ(c.asSelf, InputCount(c.handle).exception);
        EXPECT_EQ(isValid, IsValid(c.handle)) << "never raises";
        // The receiver is good here, so only the argument can raise. In the valid row the playable
        // is not among its own inputs, and that passes without an exception.
        EXPECT_EQ(c.asArgument, SetWeightByInput(valid, c.handle, 0.5f).exception);
        // Only the connect source may be null; the target takes the self checks.
        const HPlayable target = Mixer();
        const bool nullSource = std::string(c.kind) == "null";
        // The condition groups as (isValid || nullSource) ? "" : c.asArgument, so the null row
        // expects success here although it has an argument message.
        EXPECT_EQ(isValid || nullSource ? "" : c.asArgument, Connect(c.handle, target, 0, 0).exception);
        EXPECT_EQ(c.asSelf, Connect(valid, c.handle, 1, 0).exception);
    }
}

TEST_F(PlayableBindingsTest, DestroyingBumpsTheVersionOnceUnlessDestructionIsLocked)
{
    const HPlayable locked = Mixer();
    // The lock is set on the native playable, past the script calls, so the refusal below comes
    // from the destroy call itself.
    locked.m_Node->m_Playable->SetLocks(Playable::kLockDestroy);
    {
        LogCapture log;
        EXPECT_EQ("", Destroy(locked));
        EXPECT_EQ("Cannot destroy playables where canDestroy is false.", FirstLine(log));
    }
    // Neither half of the destruction has happened: the version still matches and nothing is
    // scheduled.
    EXPECT_TRUE(locked.IsValid());
    EXPECT_FALSE(locked.m_Node->m_Playable->IsScheduledForDestruction());

    const HPlayable handle = Mixer();
    // The node pointer is kept apart from the handle, so its version can still be read once the
    // handle has gone stale.
    HNode* node = handle.m_Node;
    EXPECT_EQ(DirectorManager::kPooledNodeVersion, handle.m_Version) << "a node made at start-up";
    EXPECT_EQ("", Destroy(handle));
    // The version rises in the destroy call, before any flush. With a handle at version n, the
    // node is now at n + 1, and that mismatch is what makes the handle invalid.
    EXPECT_EQ(handle.m_Version + 1, node->m_Version);
    EXPECT_FALSE(IsValid(handle));
    // The second destroy fails the receiver check, so it does not reach the node and the version
    // is not raised again.
    EXPECT_EQ("InvalidOperationException: This playable is invalid. It may have been deleted.", Destroy(handle));
    EXPECT_EQ(handle.m_Version + 1, node->m_Version) << "a stale handle destroys nothing";
    // The node goes back to the pool, its version raised once more, and serves the next playable.
    GetDirectorManager().DestroyPendingPlayables();
    const HPlayable next = Mixer();
    // The same node comes back, so its address cannot tell the old playable from the new one. The
    // version can: the old handle holds n and the new one n + 2.
    EXPECT_EQ(node, next.m_Node);
    EXPECT_EQ(handle.m_Version + 2, next.m_Version);
    EXPECT_FALSE(IsValid(handle));
}

TEST_F(PlayableBindingsTest, AStaleHandleSetsNoFlagOnThePlayableThatReusedItsNode)
{
    // The delete-on-disconnect call compared no version: a stale handle set the flag on whatever
    // playable had taken its node from the pool since.
    const HPlayable stale = Mixer();
    ASSERT_EQ("", Destroy(stale));
    GetDirectorManager().DestroyPendingPlayables();
    const HPlayable reused = Mixer();
    // The test depends on this reuse. With a different node, the flag check below would pass even
    // if versions were ignored.
    ASSERT_EQ(stale.m_Node, reused.m_Node);
    bool on = true;
    // The handles are const and the argument array takes plain pointers, so a copy is passed. It
    // carries the same node and version.
    HPlayable staleCopy = stale;
    void* staleArguments[] = {&staleCopy, &on};
    EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_SetPlayableDeleteOnDisconnect", 2, staleArguments).exception);
    EXPECT_FALSE(reused.m_Node->m_Playable->GetDeleteOnDisconnect());
    // The new handle sets it, and a disconnect then destroys the source.
    HPlayable reusedCopy = reused;
    void* arguments[] = {&reusedCopy, &on};
    EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_SetPlayableDeleteOnDisconnect", 2, arguments).exception);
    EXPECT_TRUE(reused.m_Node->m_Playable->GetDeleteOnDisconnect());
    const HPlayable target = Mixer();
    // The source needs a connection before a disconnect can act on its flag.
    ASSERT_TRUE(UnboxedResult<bool>(Connect(reused, target, 0, 0)));
    HPlayable targetCopy = target;
    int port = 0;
    void* disconnect[] = {&targetCopy, &port};
    EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_DisconnectInternal", 2, disconnect).exception);
    // The disconnect call was given the target and port 0, yet the source's handle is the one that
    // turns invalid, because its flag was set.
    EXPECT_FALSE(reused.IsValid());

    // A port outside the inputs is refused with its number.
    for (int outside : {1, -1})
    {
        // A new capture on each pass, so the first line is the message for this port and not the
        // one before.
        LogCapture log;
        // The array built above holds the address of port, so assigning to it changes the
        // argument. The target has one input, which makes 1 the first number past the end and -1
        // the first below the range.
        port = outside;
        EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_DisconnectInternal", 2, disconnect).exception);
        EXPECT_EQ("Attempt to disconnect invalid input (" + std::to_string(outside) + ")", FirstLine(log));
    }
}

TEST_F(PlayableBindingsTest, WeightsByIndexHonourTheWeightLockAndWeightsByInputDoNot)
{
    const HPlayable mixer = Mixer();
    const HPlayable first = Mixer();
    const HPlayable second = Mixer();
    ASSERT_TRUE(UnboxedResult<bool>(Connect(first, mixer, 0, 0)));
    // The input at port 1 comes after the one at port 0, so second is the playable the later
    // weight checks read at index 1.
    ASSERT_TRUE(UnboxedResult<bool>(Connect(second, mixer, 0, 1)));
    EXPECT_EQ("", SetWeightByIndex(mixer, 1, 0.25f).exception);
    EXPECT_EQ(0.25f, Weight(mixer, 1));
    // Outside the inputs, or negative: nothing changes and nothing is said.
    EXPECT_EQ("", SetWeightByIndex(mixer, 2, 0.5f).exception);
    // A negative weight is dropped and not clamped to 0, since the next line still reads 0.25.
    SetWeightByIndex(mixer, 1, -1.0f);
    EXPECT_EQ(0.25f, Weight(mixer, 1));
    // Reading outside the inputs gives 0 and no exception, both below the range and just past its
    // end.
    EXPECT_EQ(0.0f, Weight(mixer, -1));
    EXPECT_EQ(0.0f, Weight(mixer, 2));

    // Set after the weight reached 0.25, so a change that slipped past the lock would show as
    // 0.75.
    mixer.m_Node->m_Playable->SetLocks(Playable::kLockWeights);
    {
        LogCapture log;
        EXPECT_EQ("", SetWeightByIndex(mixer, 1, 0.75f).exception);
        EXPECT_EQ("Cannot change weights on playables where canSetWeights is false.", FirstLine(log));
    }
    EXPECT_EQ(0.25f, Weight(mixer, 1));
    // The lock is still set, but this call finds second at input 1 and changes its weight from
    // 0.25 to 0.75.
    EXPECT_EQ("", SetWeightByInput(mixer, second, 0.75f).exception);
    EXPECT_EQ(0.75f, Weight(mixer, 1));
    EXPECT_EQ(0.0f, Weight(mixer, 0)) << "only the matching input";
}

TEST_F(PlayableBindingsTest, LockedInputsRefuseConnectionsAndQueriesOutsideThePortsAnswerNull)
{
    const HPlayable mixer = Mixer();
    // This connection succeeds and makes input 0 exist with nothing in it. That is why the count
    // below is 2 with one real source.
    EXPECT_TRUE(UnboxedResult<bool>(Connect(HPlayable::Null, mixer, 0, 0))) << "a null source leaves an empty input";
    const HPlayable source = Mixer();
    ASSERT_TRUE(UnboxedResult<bool>(Connect(source, mixer, 0, 1)));
    EXPECT_EQ(2, UnboxedResult<int>(InputCount(mixer)));

    // The rows cover an index below the range, the empty input, the connected one and the first
    // past the end, then an output that the mixer does not have. Only the connected input answers
    // with a node.
    const struct
    {
        const char* method;
        int index;
        const HNode* node;
    } queries[] = {
        {"INTERNAL_CALL_GetInputInternal", -1, nullptr},      {"INTERNAL_CALL_GetInputInternal", 0, nullptr},
        {"INTERNAL_CALL_GetInputInternal", 1, source.m_Node}, {"INTERNAL_CALL_GetInputInternal", 2, nullptr},
        {"INTERNAL_CALL_GetOutputInternal", 0, nullptr},
    };
    for (const auto& q : queries)
    {
        HPlayable self = mixer;
        int index = q.index;
        // Starts with a false node and version, so a call that left the out parameter alone would
        // fail both comparisons. The pointer is compared and not followed.
        HPlayable out{reinterpret_cast<HNode*>(0x1), 99};
        void* arguments[] = {&self, &index, &out};
        EXPECT_EQ("", Call("Playable", q.method, 3, arguments).exception) << q.method << " " << q.index;
        EXPECT_EQ(q.node, out.m_Node) << q.method << " " << q.index;
        // A null answer carries kFirstNodeVersion as its version, so both fields together make it
        // the null handle.
        EXPECT_EQ(q.node != nullptr ? source.m_Version : HPlayable::kFirstNodeVersion, out.m_Version);
        if (q.node == nullptr)
        {
            EXPECT_EQ("NullReferenceException: This playable is null. Call IsValid() on playables to verify that they "
                      "are valid before calling methods on them.",
                      InputCount(out).exception)
                << "the null handle is no never-created one";
        }
    }
    HPlayable sourceCopy = source;
    int zero = 0;
    HPlayable output;
    void* outputQuery[] = {&sourceCopy, &zero, &output};
    Call("Playable", "INTERNAL_CALL_GetOutputInternal", 3, outputQuery);
    // The link can be followed from the other end as well: output 0 of the source leads back to
    // the mixer.
    EXPECT_EQ(mixer.m_Node, output.m_Node);

    mixer.m_Node->m_Playable->SetLocks(Playable::kLockInputs);
    const HPlayable another = Mixer();
    {
        LogCapture log;
        // A refused connection returns false and raises nothing. It also adds no port: the count
        // is still 2 further down, although this asked for input 2.
        EXPECT_FALSE(UnboxedResult<bool>(Connect(another, mixer, 0, 2)));
        EXPECT_EQ("Cannot change inputs on playables where canChangeInputs is false.", FirstLine(log));
    }
    {
        LogCapture log;
        HPlayable target = mixer;
        int port = 1;
        void* disconnect[] = {&target, &port};
        EXPECT_EQ("", Call("Playables", "INTERNAL_CALL_DisconnectInternal", 2, disconnect).exception);
        EXPECT_EQ("Cannot change inputs on playables where canChangeInputs is false.", FirstLine(log));
    }
    // Read after both refusals. Together with the input query below, it shows that neither the
    // number of ports nor the existing link changed.
    EXPECT_EQ(2, UnboxedResult<int>(InputCount(mixer)));
    HPlayable self = mixer;
    int one = 1;
    HPlayable input;
    void* inputQuery[] = {&self, &one, &input};
    Call("Playable", "INTERNAL_CALL_GetInputInternal", 3, inputQuery);
    EXPECT_EQ(source.m_Node, input.m_Node) << "still connected";
}

TEST_F(PlayableBindingsTest, ScriptPlayablesAreBoundAtCreationAndCastOnlyAlongTheirClasses)
{
    MonoClass* scriptClass = GetCoreScriptingClasses().scriptPlayable;
    ASSERT_NE(nullptr, scriptClass);
    // The type object is a managed reference, so it goes into the array as it is and not by
    // address.
    void* type[] = {scripting_class_get_object(scriptClass)};
    const StaticCallResult created = Call("Playable", "InternalCreate", 1, type);
    ASSERT_EQ("", created.exception);
    ASSERT_NE(nullptr, created.value);
    HPlayable bound;
    MonoClassField* field = scripting_class_get_field_from_name(scriptClass, "handle");
    ASSERT_NE(nullptr, field);
    // Copies the handle out of the managed object at the field's offset from the object's start.
    // This relies on HPlayable having the same layout as the script's handle field.
    std::memcpy(&bound, reinterpret_cast<char*>(created.value) + scripting_field_get_offset(field), sizeof(bound));
    ASSERT_TRUE(bound.IsValid());
    // The link runs both ways: the script object holds the handle, and the native playable holds
    // that same script object.
    EXPECT_EQ(created.value, bound.m_Node->m_Playable->GetInstance());

    void* nothing[] = {nullptr};
    EXPECT_EQ("NullReferenceException: (null)", Call("Playable", "InternalCreate", 1, nothing).exception);

    // IntPtr and int arguments go in as pointers to their values.
    HNode* node = bound.m_Node;
    HNode* noNode = nullptr;
    // The script call takes the version as an int, so it is converted before its address is
    // passed.
    int version = int(bound.m_Version);
    void* typeOf[] = {&node, &version};
    EXPECT_EQ(scripting_class_get_object(scriptClass), Call("Playables", "GetTypeOfInternal", 2, typeOf).value);
    // Two kinds of entry in one array: the type is a reference passed directly, while the node and
    // version are values passed by address.
    void* cast[] = {scripting_class_get_object(scriptClass), &node, &version};
    const StaticCallResult same = Call("Playables", "CastToInternal", 3, cast);
    ASSERT_EQ("", same.exception);
    EXPECT_NE(nullptr, same.value);
    void* unrelated[] = {scripting_class_get_object(GetCoreScriptingClasses().object), &node, &version};
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              Call("Playables", "CastToInternal", 3, unrelated).exception);
    // A stale version answers null; no node raises.
    int older = version - 1;
    // The node is real but the version is one too low, so this is how a handle from before a
    // destroy would look.
    void* stale[] = {&node, &older};
    EXPECT_EQ(nullptr, Call("Playables", "GetTypeOfInternal", 2, stale).value);
    void* none[] = {&noNode, &version};
    EXPECT_EQ("NullReferenceException: (null)", Call("Playables", "GetTypeOfInternal", 2, none).exception);
}

// A playable without a script object stands for the core Playable class and casts to it alone,
// as a value holding its handle; a script playable casts to its own class and to the classes it
// derives from.
TEST_F(PlayableBindingsTest, APlayableNamesItsManagedClassAndCastsOnlyAlongIt)
{
    MonoClass* handleClass = GetCoreScriptingClasses().playable;
    ASSERT_NE(nullptr, handleClass);
    const HPlayable mixer = Mixer();
    Playable* native = mixer.GetPlayable();
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(handleClass, native->GetType());
    EXPECT_TRUE(native->DerivesFrom(handleClass));
    // A mixer made natively reports the plain Playable class, so even the managed mixer class does
    // not match it.
    EXPECT_FALSE(native->DerivesFrom(GetCoreScriptingClasses().genericMixerPlayable)) << "exactly its class";
    EXPECT_FALSE(native->DerivesFrom(nullptr));

    HNode* node = mixer.m_Node;
    int version = int(mixer.m_Version);
    void* typeOf[] = {&node, &version};
    EXPECT_EQ(scripting_class_get_object(handleClass), Call("Playables", "GetTypeOfInternal", 2, typeOf).value);
    void* toHandle[] = {scripting_class_get_object(handleClass), &node, &version};
    const StaticCallResult cast = Call("Playables", "CastToInternal", 3, toHandle);
    ASSERT_EQ("", cast.exception);
    ASSERT_NE(nullptr, cast.value);
    HPlayable boxed;
    // The cast returned a boxed value, so its data is reached by unboxing and not through a field
    // offset as with a script playable.
    std::memcpy(&boxed, scripting_object_unbox(cast.value), sizeof(boxed));
    EXPECT_EQ(mixer.m_Node, boxed.m_Node);
    EXPECT_EQ(mixer.m_Version, boxed.m_Version);
    // The cast made a new box and did not attach it to the native playable.
    EXPECT_EQ(nullptr, native->GetInstance()) << "a boxed handle is no script object";
    void* toMixer[] = {scripting_class_get_object(GetCoreScriptingClasses().genericMixerPlayable), &node, &version};
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              Call("Playables", "CastToInternal", 3, toMixer).exception);

    MonoClass* custom = scripting_class_from_name(m_EngineImage, kDirectorNamespace, "CustomAnimationPlayable");
    ASSERT_NE(nullptr, custom);
    void* type[] = {scripting_class_get_object(custom)};
    const StaticCallResult created = Call("Playable", "InternalCreate", 1, type);
    ASSERT_EQ("", created.exception);
    ASSERT_NE(nullptr, created.value);
    // Looked up on the derived class although script playables share the field name. The offset is
    // then used on an object of that same class.
    MonoClassField* field = scripting_class_get_field_from_name(custom, "handle");
    ASSERT_NE(nullptr, field);
    HPlayable bound;
    std::memcpy(&bound, reinterpret_cast<char*>(created.value) + scripting_field_get_offset(field), sizeof(bound));
    ASSERT_TRUE(bound.IsValid());
    Playable* script = bound.GetPlayable();
    EXPECT_EQ(custom, script->GetType());
    // DerivesFrom compares for the exact class. The cast to scriptPlayable in the table below
    // still succeeds, so CastToInternal also accepts base classes.
    EXPECT_FALSE(script->DerivesFrom(GetCoreScriptingClasses().scriptPlayable)) << "DerivesFrom is exact";
    // The two variables are given the script playable's values, and the arrays built in the loop
    // take their addresses.
    node = bound.m_Node;
    version = int(bound.m_Version);
    // The cast to the core Playable class fails here, though it succeeded for the mixer: that
    // class accepts playables without a script object.
    const struct
    {
        MonoClass* klass;
        bool casts;
    } casts[] = {{custom, true}, {GetCoreScriptingClasses().scriptPlayable, true}, {handleClass, false}};
    for (const auto& c : casts)
    {
        void* arguments[] = {scripting_class_get_object(c.klass), &node, &version};
        const StaticCallResult result = Call("Playables", "CastToInternal", 3, arguments);
        EXPECT_EQ(c.casts ? "" : "InvalidCastException: Invalid cast between unrelated Playable types",
                  result.exception)
            << scripting_class_get_name(c.klass);
        EXPECT_EQ(c.casts, result.value != nullptr) << scripting_class_get_name(c.klass);
    }
}

TEST_F(PlayableBindingsTest, ThePlayerTestsTheGraphBeforeItselfAndKeepsItsClock)
{
    MonoClass* playerClass = scripting_class_from_name(m_EngineImage, kDirectorNamespace, "DirectorPlayer");
    ASSERT_NE(nullptr, playerClass);
    // Ties the native base type to its managed class, so a wrapper can be made for the test player
    // derived from it. The last line of the test removes the tie.
    Scripting::RegisterScriptingClassForType(TypeOf<DirectorPlayer>(), playerClass);
    auto* player = static_cast<TestDirectorPlayer*>(
        Object::Produce(TypeOf<TestDirectorPlayer>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, player);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(player);
    ASSERT_NE(nullptr, wrapper);
    // Calls an instance method on the given receiver and turns an exception into its condition
    // text. The receiver is a parameter, so the same lambda serves after the native player has
    // been destroyed.
    auto invoke = [&](MonoObject* self, const char* method, int count, void** arguments)
    {
        StaticCallResult result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(scripting_class_get_method_from_name(playerClass, method, count), self,
                                               arguments, &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    };
    HPlayable graph = Mixer();
    void* play[] = {&graph};
    EXPECT_EQ("", invoke(wrapper, "Play", 1, play).exception);
    EXPECT_EQ(graph.m_Node, player->GetPlaying().m_Node);
    // The clock belongs to the played graph's controller.
    double time = 2.5;
    void* setTime[] = {&time};
    invoke(wrapper, "SetTime", 1, setTime);
    // The 2.5 set above is read back while a graph is playing. After Stop the same SetTime has
    // nowhere to store it, and the time reads 0.
    EXPECT_EQ(2.5, UnboxedResult<double>(invoke(wrapper, "GetTime", 0, nullptr)));
    EXPECT_EQ("", invoke(wrapper, "Stop", 0, nullptr).exception);
    EXPECT_EQ(nullptr, player->GetPlaying().m_Node);
    invoke(wrapper, "SetTime", 1, setTime);
    EXPECT_EQ(0.0, UnboxedResult<double>(invoke(wrapper, "GetTime", 0, nullptr))) << "no controller, no clock";
    int mode = kDirectorUpdateModeManual;
    void* setMode[] = {&mode};
    invoke(wrapper, "SetTimeUpdateMode", 1, setMode);
    // Unlike the time, the update mode is kept by the player, so it can be set and read while
    // nothing plays.
    EXPECT_EQ(int(kDirectorUpdateModeManual), UnboxedResult<int>(invoke(wrapper, "GetTimeUpdateMode", 0, nullptr)));

    // From here on the wrapper has no native player behind it, so each call shows whether the
    // graph or the receiver is tested first.
    DestroySingleObject(player);
    const char invalid[] = "InvalidOperationException: the Playable you are attempting to play is invalid";
    HPlayable never{};
    void* playNever[] = {&never};
    // Both the graph and the receiver are bad, and the graph's message comes back. The null graph
    // gives the same text, so this call does not tell the two apart.
    EXPECT_EQ(invalid, invoke(wrapper, "Play", 1, playNever).exception) << "the graph is tested before self";
    HPlayable null = HPlayable::Null;
    void* playNull[] = {&null};
    EXPECT_EQ(invalid, invoke(wrapper, "Play", 1, playNull).exception);
    // The graph is still a valid handle, so the first test passes and the missing player is what
    // raises.
    EXPECT_EQ("NullReferenceException", invoke(wrapper, "Play", 1, play).exception);
    EXPECT_EQ("NullReferenceException", invoke(wrapper, "GetTime", 0, nullptr).exception);
    Scripting::RegisterScriptingClassForType(TypeOf<DirectorPlayer>(), nullptr);
}
// The director calls a script playable's own callbacks: PrepareFrame at binding (frame 0) and after
// every tick, ProcessFrame from the base player, OnDestroy when it is deleted. A class that handles
// none of them is prepared on the workers; a generic subclass shares its parent's record.
TEST_F(PlayableBindingsTest, ScriptPlayablesReceiveTheirCallbacksFromTheDirector)
{
    // Runs a static method without arguments from the test's own script assembly and fails the
    // test if it raises.
    auto staticCall = [&](const char* klass, const char* method)
    {
        MonoClass* found = scripting_class_from_name(m_FixtureImage, "DirectorFixture", klass);
        EXPECT_NE(nullptr, found) << klass;
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(scripting_class_get_method_from_name(found, method, 0), nullptr,
                                                     nullptr, &exception);
        EXPECT_EQ(nullptr, exception) << klass << "." << method;
        return result;
    };
    // Returns the text written since the last call and empties it, so each expectation below
    // covers only the steps just before it.
    auto takeLog = [&]
    { return MonoStringToCpp(reinterpret_cast<MonoString*>(staticCall("LoggingPlayable", "TakeLog"))); };
    // Looked up on the base script class and used for all three objects, since a field inherited
    // from a base class has the same offset in the derived ones.
    MonoClassField* field = scripting_class_get_field_from_name(GetCoreScriptingClasses().scriptPlayable, "handle");
    ASSERT_NE(nullptr, field);
    auto handleOf = [&](MonoObject* object)
    {
        HPlayable handle;
        std::memcpy(&handle, reinterpret_cast<char*>(object) + scripting_field_get_offset(field), sizeof(handle));
        EXPECT_TRUE(handle.IsValid());
        return handle;
    };
    const HPlayable logging = handleOf(staticCall("LoggingPlayable", "Make"));
    const HPlayable quiet = handleOf(staticCall("QuietPlayable", "Make"));
    const HPlayable generic = handleOf(staticCall("LoggingPlayable", "MakeGeneric"));
    // An index marks a class with callbacks the director has to call, and -1 one without any. The
    // same difference decides whether a playable may be prepared off the main thread.
    EXPECT_GE(logging.GetPlayable()->GetScriptMethodsIndex(), 1);
    EXPECT_FALSE(logging.GetPlayable()->IsMultithreadable());
    EXPECT_EQ(-1, quiet.GetPlayable()->GetScriptMethodsIndex());
    EXPECT_TRUE(quiet.GetPlayable()->IsMultithreadable());
    EXPECT_EQ(logging.GetPlayable()->GetScriptMethodsIndex(), generic.GetPlayable()->GetScriptMethodsIndex());

    DirectorManager& director = GetDirectorManager();
    // The director is shared, so the test compares against the counts from before and not against
    // fixed numbers. The second argument chooses the main thread's jobs or the workers'.
    const size_t mainBefore = director.GetPrepareJobCount(kDirectorUpdate, false);
    const size_t workersBefore = director.GetPrepareJobCount(kDirectorUpdate, true);
    auto newPlayer = []
    {
        return static_cast<TestDirectorPlayer*>(
            Object::Produce(TypeOf<TestDirectorPlayer>(), 0, kMemBaseObject, kCreateObjectDefault));
    };
    TestDirectorPlayer* player = newPlayer();
    TestDirectorPlayer* quietPlayer = newPlayer();
    player->Play(logging, nullptr);
    quietPlayer->Play(quiet, nullptr);
    // Each player adds one job: the logging graph on the main thread and the quiet one on the
    // workers.
    EXPECT_EQ(mainBefore + 1, director.GetPrepareJobCount(kDirectorUpdate, false));
    EXPECT_EQ(workersBefore + 1, director.GetPrepareJobCount(kDirectorUpdate, true));
    // Written by Play, before any stage has run, which is why the frame number and the time are
    // both 0.
    EXPECT_EQ("prepare 0 0ms; ", takeLog());
    for (int frame = 0; frame < 2; ++frame)
    {
        // The tick moves the controller on by 0.1 seconds, and the stage then runs the player's
        // processing. After two rounds the log shows 100 and 200 ms, so the time adds up from
        // frame to frame.
        player->GetPlayableController()->Tick(0.1f);
        director.ExecuteStage(kDirectorUpdate);
    }
    EXPECT_EQ("prepare 1 100ms; process 1; prepare 2 200ms; process 2; ", takeLog());

    // A class that handles PrepareFrame but not OnSetTime keeps a new time from its inputs; one
    // without callbacks passes it on.
    const HPlayable loggingInput = Mixer(), quietInput = Mixer();
    // Connected after the players have run, so the inputs are still at time 0 when the new times
    // are set.
    ASSERT_TRUE(Playable::Connect(loggingInput.GetPlayable(), logging.GetPlayable(), 0, 0));
    ASSERT_TRUE(Playable::Connect(quietInput.GetPlayable(), quiet.GetPlayable(), 0, 0));
    logging.GetPlayable()->SetTime(3.0);
    quiet.GetPlayable()->SetTime(3.0);
    // Setting 3.0 on both parents reaches the quiet one's input and stops at the logging one.
    EXPECT_EQ(0.0, loggingInput.GetPlayable()->GetTime());
    EXPECT_EQ(3.0, quietInput.GetPlayable()->GetTime());
    EXPECT_EQ("", takeLog()) << "no callback for it";

    EXPECT_EQ("", Destroy(logging));
    // The destroy call only schedules the deletion. The stage carries it out, and the script's
    // OnDestroy runs then.
    director.ExecuteStage(kDirectorUpdate);
    EXPECT_EQ("destroyed; ", takeLog()) << "deleted at the next stage, and no longer prepared";
    EXPECT_FALSE(logging.IsValid());
    EXPECT_FALSE(loggingInput.IsValid()) << "its input subtree went with it";
    // The count is back at its starting value although the player itself still exists, so
    // destroying the graph was enough to remove its job.
    EXPECT_EQ(mainBefore, director.GetPrepareJobCount(kDirectorUpdate, false)) << "its controller left";
    // The players go before the remaining graph, so quiet is no longer being played when it is
    // destroyed. The fixture's TearDown completes the last two destructions.
    DestroySingleObject(player);
    DestroySingleObject(quietPlayer);
    EXPECT_EQ("", Destroy(quiet));
    EXPECT_EQ("", Destroy(generic));
}
} // namespace
