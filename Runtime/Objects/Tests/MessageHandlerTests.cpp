/*
 * Exercises the registry of message records and the handler tables resolved from it: how messages
 * are numbered, which classes count as handling a message, and what a delivery then calls. The
 * fixture has the messages made ready once for the suite and empties g_Calls before each test.
 * Handlers and can-handle tests append to that shared journal, so a test compares it with an exact
 * list to prove both what ran and in which order. Two things are kept apart throughout: the
 * per-class bit set by resolving, read through Handles, and the callback that a delivery really
 * invokes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Tests/Support/LogCapture.h"

// Registers no handler of its own: the tests give it handlers after the callbacks were resolved.
class LateHandlerComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(LateHandlerComponent, Tavlo::Component)
public:
    LateHandlerComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};
TAVLO_IMPLEMENT_CLASS(LateHandlerComponent, "LateHandlerComponent", "", 1666, kClassNone);

namespace
{
// The tests share one MessageHandler, the one Get returns, so a handler registered by one test is
// not taken back for those that run later. Tests that add handlers therefore use a class of their
// own.
class MessageHandlerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMessagesReady(); }
    // Several tests compare the whole journal, so an entry left by an earlier test would make them
    // fail.
    void SetUp() override { g_Calls.clear(); }
    static int ID(const MessageIdentifier& message) { return message.messageID; }
    // Answers for the class only, by runtime type index and message number. Whether one particular
    // object wants the message is a separate question, put to WillHandleMessage.
    static bool Handles(const Tavlo::Type* type, const MessageIdentifier& message)
    {
        return MessageHandler::Get().HasMessageCallback(type->GetRuntimeTypeIndex(), message.messageID);
    }
};

// The rows stand in registration order while the numbers follow the sorted names.
// ForceRecreateCollider gets 0 because 'F' sorts before 'O', and OnCollisionEnter (17) precedes
// OnCollisionEnter2D (18) because a prefix sorts before the longer name. Adding a message shifts
// the number of each name that sorts after it.
TEST_F(MessageHandlerTest, BuiltInMessagesAreNumberedByteWiseAlphabetically)
{
    const struct
    {
        const char* name;
        int number;
    } expected[] = {
        {"OnTriggerEnter", 63}, {"OnTriggerExit", 65}, {"OnTriggerStay", 67}, {"OnCollisionEnter", 17},
        {"OnCollisionExit", 19}, {"OnCollisionStay", 21}, {"OnCollisionEnter2D", 18}, {"OnCollisionExit2D", 20},
        {"OnCollisionStay2D", 22}, {"OnTriggerEnter2D", 64}, {"OnTriggerExit2D", 66}, {"OnTriggerStay2D", 68},
        {"OnJointBreak2D", 42}, {"OnJointBreak", 41}, {"OnTransformChanged", 60},
        {"OnBeforeTransformParentChanged", 9}, {"OnTransformParentChanged", 62}, {"OnTransformChildrenChanged", 61},
        {"OnParticleCollision", 48}, {"OnParticleTrigger", 49}, {"OnDidModifyMeshValidity", 33},
        {"OnDidModifyMeshDelete", 32}, {"OnDidModifyMeshBounds", 31}, {"OnDidModifyMesh", 30},
        {"OnLayersChanged", 43}, {"OnDestroyedComponent", -1}, {"OnDidAddComponent", 25},
        {"OnDidRemoveComponent", 35}, {"OnBecameVisible", 8}, {"OnBecameInvisible", 7}, {"OnWillRenderObject", 69},
        {"OnPreCull", 53}, {"OnPostRender", 52}, {"OnPreRender", 54}, {"OnControllerColliderHit", 24},
        {"OnAnimatorMove", 2}, {"OnAnimatorMoveBuiltin", 3}, {"OnAnimatorIK", 1}, {"ForceRecreateCollider", 0},
        {"OnServerInitialized", 57}, {"OnPlayerConnected", 50}, {"OnConnectedToServer", 23},
        {"OnPlayerDisconnected", 51}, {"OnDisconnectedFromServer", 38}, {"OnFailedToConnect", 39},
        {"OnFailedToConnectToMasterServer", 40}, {"OnDisconnectedFromMasterServer", 37}, {"OnMasterServerEvent", 45},
        {"OnLevelWasLoaded", 44}, {"OnApplicationPause", 5}, {"OnApplicationFocus", 4}, {"OnApplicationQuit", 6},
        {"OnTerrainChanged", 59}, {"OnDidModifyAnimatorController", 27}, {"OnDidModifyMotion", 34},
        {"OnDidDeleteMotion", 26}, {"OnDidVelocityChange", 36}, {"OnDidModifyAvatar", 29},
        {"OnRectTransformRemoved", 56}, {"OnDidModifyAudioMixer", 28}, {"OnChangeAudioMixerFloat", 14},
        {"OnChangeAudioMixerMute", 15}, {"OnChangeAudioMixerSolo", 16}, {"OnChangeAudioMixerBypassGroupEffects", 12},
        {"OnChangeAudioMixerBypassSingleEffect", 13}, {"OnRectTransformDimensionsChange", 55}, {"OnMovieEvent", 47},
        {"OnCanvasGroupChanged", 10}, {"OnCanvasHierarchyChanged", 11}, {"OnSetPolygon2D", 58},
        {"OnMeshFilterChanged", 46},
    };
    const MessageIdentifier::RegisteredMessages& registered = *MessageIdentifier::GetRegisteredMessages();
    // Must stop the test on a mismatch: the loop below indexes expected by position, and a longer
    // registry would run past its 71 rows.
    ASSERT_EQ(71u, registered.size());
    size_t i = 0;
    for (const MessageIdentifier* record : registered)
    {
        EXPECT_STREQ(expected[i].name, record->messageName);
        EXPECT_EQ(expected[i].number, record->messageID) << record->messageName;
        // Looking a message up by name has to agree with its record, including -1 for the one that
        // has no number.
        EXPECT_EQ(expected[i].number, MessageHandler::Get().MessageNameToID(record->messageName));
        // -1 is not a valid number to look up, so the way back from number to name is checked for
        // numbered messages only.
        if (expected[i].number >= 0)
        {
            EXPECT_STREQ(record->messageName, MessageHandler::Get().MessageIDToName(expected[i].number));
        }
        ++i;
    }
    // One less than the 71 records, since OnDestroyedComponent takes no number.
    EXPECT_EQ(70u, MessageHandler::Get().GetMessageCount());
    // Number 5 is OnApplicationPause, whose parameter is a bool.
    EXPECT_EQ(GetBuiltinTypeRecord("bool"), MessageHandler::Get().MessageIDToParameterType(5));
}

TEST_F(MessageHandlerTest, InheritedHandlerReachesDerivedClassesAndOwnHandlerWins)
{
    EXPECT_TRUE(Handles(TypeOf<RecordingComponent>(), MessageIdentifier::kLayerChanged));
    EXPECT_TRUE(Handles(TypeOf<DerivedRecordingComponent>(), MessageIdentifier::kLayerChanged));
    EXPECT_TRUE(Handles(TypeOf<DerivedRecordingComponent>(), MessageIdentifier::kDidRemoveComponent));
    // Inheritance runs downwards only: a handler on RecordingComponent leaves its base class
    // without one.
    EXPECT_FALSE(Handles(TypeOf<Tavlo::Component>(), MessageIdentifier::kLayerChanged));
    EXPECT_FALSE(Handles(TypeOf<RecordingComponent>(), MessageIdentifier::kPlayerPause));

    GameObject* go = ProduceTestObject<GameObject>("go");
    auto* derived = ProduceTestObject<DerivedRecordingComponent>("derived");
    auto* own = ProduceTestObject<OwnHandlerComponent>("own");
    go->AddComponentInternal(derived);
    go->AddComponentInternal(own);
    // Drops whatever was recorded while the objects were built, so that the list below holds this
    // one delivery alone.
    g_Calls.clear();
    MessageData data;
    go->SendMessageAny(MessageIdentifier::kLayerChanged, data);
    // One entry for each component, in the order they were added. The second shows that a class's
    // own handler replaces the inherited one instead of running in addition to it.
    EXPECT_EQ((std::vector<std::string>{"derived OnLayersChanged", "own own OnLayersChanged"}), g_Calls);
    DestroyGameObject(go);
}

TEST_F(MessageHandlerTest, CatchAllCoversOnlyScriptMessagesAndAsksTheCanHandleTest)
{
    const Tavlo::Type* script = TypeOf<TestScript>();
    int scriptMessages = 0;
    for (const MessageIdentifier* record : *MessageIdentifier::GetRegisteredMessages())
    {
        // The record without a number has no bit to ask for.
        if (record->messageID < 0)
            continue;
        // A catch-all must set the bit for exactly those messages that carry kSendToScripts, so
        // the two answers are compared in both directions.
        EXPECT_EQ(record->HasOption(MessageIdentifier::kSendToScripts), Handles(script, *record))
            << record->messageName;
        scriptMessages += Handles(script, *record) ? 1 : 0;
    }
    EXPECT_EQ(47, scriptMessages); // the rows with option 1

    TestScript* behaviour = ProduceTestObject<TestScript>("s");
    RecordingComponent* plain = ProduceTestObject<RecordingComponent>("plain");
    MessageHandler& handler = MessageHandler::Get();
    behaviour->m_HasMethods = false;
    // The class bit is set for this message, yet the answer is no, because the object's own
    // can-handle test is asked as well and follows m_HasMethods.
    EXPECT_FALSE(handler.WillHandleMessage(behaviour, script->GetRuntimeTypeIndex(), ID(MessageIdentifier::kPlayerPause)));
    behaviour->m_HasMethods = true;
    EXPECT_TRUE(handler.WillHandleMessage(behaviour, script->GetRuntimeTypeIndex(), ID(MessageIdentifier::kPlayerPause)));
    // Refused by the class bit, before the object is asked: m_HasMethods is still true here, and
    // the journal gets no entry for OnLayersChanged.
    EXPECT_FALSE(handler.WillHandleMessage(behaviour, script->GetRuntimeTypeIndex(), ID(MessageIdentifier::kLayerChanged)));
    // A class with its own handler answers without a can-handle test.
    EXPECT_TRUE(handler.WillHandleMessage(plain, TypeOf<RecordingComponent>()->GetRuntimeTypeIndex(),
                                          ID(MessageIdentifier::kLayerChanged)));
    // Two entries for four queries: only the two about OnApplicationPause reached the can-handle
    // test.
    EXPECT_EQ((std::vector<std::string>{"s can-handle OnApplicationPause", "s can-handle OnApplicationPause"}), g_Calls);
    DestroySingleObject(behaviour);
    DestroySingleObject(plain);
}

// The mismatch is reported while handlers are resolved, which is over by the time this test runs.
// The text is therefore looked up in g_ResolveLog and not captured here.
TEST_F(MessageHandlerTest, MismatchedParameterTypeIsLoggedAndTheBitCleared)
{
    char expected[512];
    // Type indices are handed out at run time, so the expected text has to be built from the
    // current one.
    snprintf(expected, sizeof(expected),
             "The message: OnDidRemoveComponent in the class with type index: %d uses a parameter type that is "
             "different from the message's parameter type: int != Component.",
             int(TypeOf<WrongParameterComponent>()->GetRuntimeTypeIndex()));
    EXPECT_NE(std::string::npos, g_ResolveLog.find(expected)) << g_ResolveLog;
    // With the bit cleared, the class counts as not handling the message, although a handler was
    // registered for it.
    EXPECT_FALSE(Handles(TypeOf<WrongParameterComponent>(), MessageIdentifier::kDidRemoveComponent));
}

TEST_F(MessageHandlerTest, HandlerForTheUnnumberedMessageIsRefused)
{
    EXPECT_EQ(-1, MessageIdentifier::kDestroyedComponentNotification.messageID);
    EXPECT_EQ(-1, MessageHandler::Get().MessageNameToID("OnDestroyedComponent"));
    // Starts after the two lookups, so the count of 1 covers the registration alone.
    LogCapture log;
    EXPECT_FALSE(MessageHandler::Get().RegisterMessageCallback(
        TypeOf<DerivedRecordingComponent>(), MessageIdentifier::kDestroyedComponentNotification,
        [](void*, int, MessageData&) {}, nullptr));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(MessageHandlerTest, ConflictingDefinitionsKeepTheFirstAndLog)
{
    // This is the live registry, not a copy, so what is pushed here is seen by any other reader
    // until it is popped.
    MessageIdentifier::RegisteredMessages& registered = *MessageIdentifier::GetRegisteredMessages();
    // Differs from the built-in definition in the parameter type alone (int against bool); the
    // next one differs in the options alone. Each of the two complaints thus has its own cause.
    MessageIdentifier otherType("OnApplicationPause", MessageIdentifier::kSendToScripts, GetBuiltinTypeRecord("int"));
    MessageIdentifier otherOptions("OnApplicationPause", MessageIdentifier::kNoOptions, GetBuiltinTypeRecord("bool"));
    registered.push_back(&otherType);
    registered.push_back(&otherOptions);
    LogCapture log;
    MessageIdentifier::SortedMessages sorted = MessageIdentifier::GetSortedMessages(false);
    // Both added records are locals of this test, and the registry holds only their addresses.
    // Left in place, they would dangle once the test returns.
    registered.pop_back();
    registered.pop_back();
    // Compares addresses, which shows that the record registered first is the one kept, not merely
    // one of the same name.
    EXPECT_EQ(&MessageIdentifier::kPlayerPause, sorted["OnApplicationPause"]);
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("There are conflicting definitions of the message: OnApplicationPause. The "
                                           "parameter of one message has to be the same across all definitions of "
                                           "that message."));
    EXPECT_NE(std::string::npos, text.find("There are conflicting options of the message: OnApplicationPause"));
    // Asked with true, the result holds a single entry, in line with the one message numbered -1.
    EXPECT_EQ(1u, MessageIdentifier::GetSortedMessages(true).size());
}

void LateOwn(void*, int messageID, MessageData&)
{
    g_Calls.push_back(std::string("own ") + MessageHandler::Get().MessageIDToName(messageID));
}

void LateCatchAll(void*, int messageID, MessageData&)
{
    g_Calls.push_back(std::string("catch-all ") + MessageHandler::Get().MessageIDToName(messageID));
}

// Resolving fixes which classes handle what; a handler registered afterwards still decides what a
// delivery to its class calls, the class's own handler before its catch-all.
TEST_F(MessageHandlerTest, HandlersRegisteredAfterResolvingAreTheOnesCalled)
{
    MessageHandler& handler = MessageHandler::Get();
    const Tavlo::Type* type = TypeOf<LateHandlerComponent>();
    const uint32_t index = type->GetRuntimeTypeIndex();
    // HandleMessage is called with this index directly, so the class must lie within the range
    // that resolving covered.
    ASSERT_LT(index, handler.GetClassCount());
    auto* late = static_cast<LateHandlerComponent*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
    MessageData data;
    const int layers = ID(MessageIdentifier::kLayerChanged);
    const int added = ID(MessageIdentifier::kDidAddComponent);

    // With neither kind of handler registered, a delivery is silently dropped.
    handler.HandleMessage(late, index, layers, data);
    EXPECT_TRUE(g_Calls.empty());
    // From here the catch-all receives OnLayersChanged even though the class bit for it is clear:
    // HandleMessage picks the callback without consulting the bits.
    handler.RegisterAllMessagesCallback(type, LateCatchAll, nullptr);
    handler.HandleMessage(late, index, layers, data);
    // Registered after the catch-all and still preferred, so precedence goes by the kind of
    // handler and not by the order of registration.
    handler.RegisterMessageCallback(type, MessageIdentifier::kLayerChanged, LateOwn, nullptr);
    handler.HandleMessage(late, index, layers, data);
    // There is no own handler for this message, so the delivery falls back to the catch-all.
    handler.HandleMessage(late, index, added, data);
    EXPECT_EQ((std::vector<std::string>{"catch-all OnLayersChanged", "own OnLayersChanged",
                                        "catch-all OnDidAddComponent"}),
              g_Calls);
    // The bits stay as resolving set them: senders that test them learn of it at the next resolve.
    EXPECT_FALSE(Handles(type, MessageIdentifier::kLayerChanged));
    DestroySingleObject(late);
}
} // namespace
