// Marrowyn's Game Center glue over a scripted GameKit: the callback queue's order and threads,
// sign-in, friends and users with their photos, scores and leaderboards, as the calls the glue
// makes into the managed GameCenterPlatform (recorded in the runtime's place).
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/MacOS/Shell/GameCenterAchievements.h"
#include "Platform/MacOS/Shell/GameCenterCallbacks.h"
#include "Platform/MacOS/Shell/GameCenterGlue.h"
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Platform/MacOS/Shell/GameCenterScores.h"
#include "Platform/MacOS/Tests/StandInGameCenter.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/GameCenter.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// One managed call as the runtime would have got it.
struct Call
{
    std::string name;
    std::vector<std::string> arguments; // ints as numbers, texts quoted, "null", objects as "object"
    bool mainThread = false;
    // The managed object a method is called on; the leaderboard test compares it with the object
    // registered as the leaderboard's managed self.
    MonoObject* target = nullptr;
    const void* record = nullptr; // a struct argument's address (valid during the call only)
    bool handleLiveDuringCall = false;
};
// Guards s_Calls, because some answers call the handler on the thread that delivers them and not
// on the main one.
std::mutex s_CallsMutex;
std::vector<Call> s_Calls;
// A handle whose liveness the recorder notes during each call.
ScriptingGCHandle s_WatchedHandle = kInvalidScriptingGCHandle;
// Lets a test act in the middle of a managed call, either to queue more work or to read a struct
// argument while its address is still good.
std::function<void(const Call&)> s_DuringCall;

// Takes the place of the managed runtime: each invocation is turned into a Call and appended to
// s_Calls. It reports no exception and returns null, so code that expects a managed result gets
// none.
MonoObject* Record(const ScriptingInvocation& invocation, MonoObject** exception)
{
    *exception = nullptr;
    Call call;
    call.name = invocation.GetMethodName();
    call.mainThread = Thread::CurrentThreadIsMainThread();
    call.target = invocation.GetTarget();
    // Sampled now because the handle may be freed as soon as this handler returns, when the test
    // could no longer tell whether it had been live.
    call.handleLiveDuringCall = scripting_gchandle_is_live(s_WatchedHandle);
    for (int i = 0; i < invocation.GetCount(); ++i)
        switch (invocation.GetTypeAt(i))
        {
        case ScriptingArguments::kInt:
            call.arguments.push_back(std::to_string(invocation.GetIntAt(i)));
            break;
        case ScriptingArguments::kString:
            call.arguments.push_back(invocation.GetTextAt(i) != nullptr
                                         ? "'" + std::string(invocation.GetTextAt(i)) + "'"
                                         : std::string("null"));
            break;
        case ScriptingArguments::kStruct:
            // For a struct, the entry in the native argument array is the struct's own address.
            // The cast is needed because the array is asked for through a const reference.
            call.record = const_cast<ScriptingInvocation&>(invocation).InMonoFormat()[i];
            call.arguments.push_back("record");
            break;
        default:
            call.arguments.push_back(invocation.GetObjectAt(i) != nullptr ? "object" : "null");
        }
    // Runs before the lock is taken, so a hook may itself cause a managed call without blocking on
    // s_CallsMutex. It also runs before the call is stored, so s_Calls does not yet hold it.
    if (s_DuringCall)
        s_DuringCall(call);
    std::lock_guard<std::mutex> lock(s_CallsMutex);
    s_Calls.push_back(call);
    return nullptr;
}

// Renders each call as one line, such as "SetFriends(record, 0)", so a whole sequence can be
// compared at once. The lock is held while the list is read, as another thread may be appending.
std::vector<std::string> CallTexts()
{
    std::lock_guard<std::mutex> lock(s_CallsMutex);
    std::vector<std::string> texts;
    for (const Call& call : s_Calls)
    {
        std::string text = call.name + "(";
        for (size_t i = 0; i < call.arguments.size(); ++i)
            text += (i ? ", " : "") + call.arguments[i];
        texts.push_back(text + ")");
    }
    return texts;
}

// A stand-in for a managed object: a plain address the handle table can hold.
MonoObject* FakeObject(int n)
{
    // Sixteen slots, so n must lie between 0 and 15. Equal numbers give equal addresses and
    // different numbers different ones, none of them null; the contents are never read as an
    // object.
    static char s_Objects[16][32];
    return reinterpret_cast<MonoObject*>(s_Objects[n]);
}

// Runs the glue against a scripted service. A test prepares m_Kit, calls the glue, lets the kit
// answer with AnswerNext, AnswerAt or AnswerAll, and then calls Frame for whatever was queued.
// Calls seen before Frame were therefore made directly by the answer, and calls seen only after it
// came through the queue.
class GameCenterTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The type hierarchy, so that photos can become textures.
        if (Tavlo::Type::FindTypeByName("Texture2D") == nullptr || TypeOf<Texture2D>()->factory == nullptr)
        {
            // Needed only by the first test in the process; the check above finds the types in
            // place later on.
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        // The textures alive beforehand, so that TearDown removes only those that the test added.
        m_TexturesBefore = Textures();
        ScriptingInvocation::SetHandler(&Record);
        s_Calls.clear();
        s_DuringCall = nullptr;
        s_WatchedHandle = kInvalidScriptingGCHandle;
        // The kit must be attached before UseService, which looks the service up through the
        // platform.
        m_Platform.gameCenter = &m_Kit;
        UseService();
    }
    void TearDown() override
    {
        // Drained first, while Record is still the handler and the kit still attached. Leftover
        // callbacks would otherwise turn up in the next test, or be delivered with no handler set.
        DeliverAll();
        ScriptingInvocation::SetHandler(nullptr);
        s_DuringCall = nullptr;
        m_Platform.gameCenter = nullptr;
        // The lookup is repeated after the kit is detached, so no answer based on this test's kit
        // is carried over.
        GameCenter::ResetGCClassesForTests();
        GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
        GameCenter::GcAchievement::ResetForTests();
        // Photos became textures that no managed object owns here: the test lets them go.
        for (int id : Textures())
            if (m_TexturesBefore.count(id) == 0)
                if (Object* texture = Object::IDToPointer(id))
                    DestroySingleObject(texture);
        RuntimeStartupTest::TearDown();
    }
    // Returns instance identifiers and not pointers: an identifier can be looked up again later,
    // and one whose object has gone gives null instead of a dangling address.
    static std::set<int> Textures()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Texture2D>(), found);
        std::set<int> ids;
        for (Object* object : found)
            ids.insert(object->GetInstanceID());
        return ids;
    }
    std::set<int> m_TexturesBefore;
    // The lookup made again over the platform as it is now.
    void UseService()
    {
        // The remembered classes are dropped first; the support check that follows then works from
        // the present kit.
        GameCenter::ResetGCClassesForTests();
        GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
    }
    // One frame's delivery, as the player loop's slot makes it.
    void Frame() { GameCenter::ExecuteGameCenterCallbacks(); }
    void DeliverAll()
    {
        // Goes on until the queue is empty, so callbacks queued by a delivery are delivered too. A
        // script hook that queued a new callback on every delivery would keep this loop running
        // for ever.
        while (GameCenter::CountQueuedGameCenterCallbacks() != 0)
            Frame();
    }
    static GameCenterKit::Image Photo(int width, int height)
    {
        GameCenterKit::Image image;
        image.width = width;
        image.height = height;
        // Four bytes for each pixel, so 4 x 4 gives 64 bytes. The count has to agree with the
        // size, or the conversion to a texture refuses the image. Multiplying as size_t keeps the
        // product out of int range.
        image.pixels.assign(size_t(width) * size_t(height) * 4, 0x7f);
        return image;
    }
    void AddPlayer(GameCenterKit::Object object, const char* alias, const char* id, bool isFriend)
    {
        StandInGameCenter::Player& player = m_Kit.players[object];
        // The kit finds players by object number. The flag in front of each text says that the
        // text is present, which keeps an absent text distinct from an empty one.
        player.alias = {true, alias};
        player.playerID = {true, id};
        player.isFriend = isFriend;
        player.photo = Photo(4, 4);
    }

    StandInMacPlatform m_Platform;
    StandInGameCenter m_Kit;
};

TEST_F(GameCenterTest, QueuedCallbacksArriveOnePerFrameInOrderAndOnesQueuedDuringDeliveryComeLast)
{
    s_DuringCall = [](const Call& call)
    {
        // The first delivery's script asks again, and that request completes at once.
        if (call.name == "ClearFriends")
            GameCenter::TriggerCallbackOnMainThread("ClearUsers", 9);
    };
    // Covers the three argument shapes used here: a number alone, a number with a text, and a
    // number with a null text, which must arrive as null and not as ''.
    GameCenter::TriggerCallbackOnMainThread("ClearFriends", 1);
    GameCenter::TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 0, "no network");
    GameCenter::TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 1, static_cast<const char*>(nullptr));
    const std::vector<std::string> kOrder = {"ClearFriends(1)", "AuthenticateCallbackWrapper(0, 'no network')",
                                             "AuthenticateCallbackWrapper(1, null)", "ClearUsers(9)"};
    // After frame n exactly the first n calls have arrived. ClearUsers(9) is queued during frame 1
    // but waits behind the two older entries until frame 4.
    for (size_t frame = 1; frame <= kOrder.size(); ++frame)
    {
        Frame();
        EXPECT_EQ(std::vector<std::string>(kOrder.begin(), kOrder.begin() + long(frame)), CallTexts());
    }
    // A frame with an empty queue delivers nothing and repeats nothing.
    Frame();
    EXPECT_EQ(4u, CallTexts().size());
}

TEST_F(GameCenterTest, AHandleIsFreedOnlyAfterTheMethodReturnedAndTheTargetLeadsTheArguments)
{
    const ScriptingGCHandle handle = scripting_gchandle_new(FakeObject(1));
    s_WatchedHandle = handle;
    // The handle is passed in place of the object; the queue resolves it at delivery, so the
    // script receives "object", and frees it afterwards.
    GameCenter::TriggerCallbackOnMainThread("ProgressCallbackWrapper", handle, 1);
    Frame();
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ("ProgressCallbackWrapper(object, 1)", CallTexts()[0]);
    EXPECT_TRUE(s_Calls[0].handleLiveDuringCall);
    EXPECT_FALSE(scripting_gchandle_is_live(handle));
}

TEST_F(GameCenterTest, ACallbackWhoseManagedObjectIsGoneIsDroppedNotCalled)
{
    // A delivered callback whose object was already gone reached the script with a null object.
    const ScriptingGCHandle gone = scripting_gchandle_new(FakeObject(2));
    GameCenter::TriggerCallbackOnMainThread("ScoreCallbackWrapper", gone, 1);
    scripting_gchandle_free(gone); // the domain that held it unloaded
    GameCenter::TriggerCallbackOnMainThread("ClearUsers", 2);
    // Two frames are enough whether or not dropping the dead entry uses up one of them.
    Frame();
    Frame();
    EXPECT_EQ(std::vector<std::string>{"ClearUsers(2)"}, CallTexts());
    // A callback asked for with no object at all still arrives, with null.
    GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper", scripting_gchandle_new(nullptr));
    Frame();
    EXPECT_EQ("TriggerUsersCallbackWrapper(null)", CallTexts().back());
}

TEST_F(GameCenterTest, AThousandCallbacksFromFourThreadsReachTheMainThreadInTheOrderEachThreadQueuedThem)
{
    // With 250 values per thread and a step of 1000 between threads no two values coincide: item 7
    // of thread 2 is 2007.
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [t]
            {
                for (int i = 0; i < kEach; ++i)
                    GameCenter::TriggerCallbackOnMainThread("ClearUsers", t * 1000 + i, int64_t(t));
            });
    // The main thread delivers while they queue.
    size_t delivered = 0;
    // The loop ends only when all 1000 calls are recorded. It runs while the producers are still
    // queuing, so adding and removing really overlap.
    while (delivered < size_t(kThreads * kEach))
    {
        Frame();
        std::lock_guard<std::mutex> lock(s_CallsMutex);
        delivered = s_Calls.size();
        if (delivered == 0 && GameCenter::CountQueuedGameCenterCallbacks() == 0)
            std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    int next[kThreads] = {};
    for (const Call& call : s_Calls)
    {
        ASSERT_TRUE(call.mainThread);
        ASSERT_EQ(2u, call.arguments.size());
        const int value = std::stoi(call.arguments[0]), thread = std::stoi(call.arguments[1]);
        // Threads may interleave freely, but each one's own values must come without gaps: if 2007
        // arrives, next[2] has to be 7.
        ASSERT_EQ(thread * 1000 + next[thread], value);
        ++next[thread];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kEach, next[t]);
    // One more frame after the full count shows that nothing was delivered twice.
    Frame();
    EXPECT_EQ(size_t(kThreads * kEach), s_Calls.size());
}

TEST_F(GameCenterTest, SignInAnswersAsTheServiceDoesWithoutItOrWithItsErrors)
{
    struct Case
    {
        const char* name;
        bool bundle, localPlayerClass, signedIn;
        // What the handler gets once installed: none, a view controller, an error, success.
        enum
        {
            kNoAnswer,
            kViewController,
            kError,
            kErrorWithoutText,
            kSignedIn
        } answer;
        // Direct calls are made inside Authenticate itself; queued ones appear only when frames
        // run after the handler has been answered.
        std::vector<std::string> direct, queued;
    } kCases[] = {
        {"no bundle",
         false,
         true,
         false,
         Case::kNoAnswer,
         {"AuthenticateCallbackWrapper(0, 'GameCenter is not supported')"},
         {}},
        {"no local-player class",
         true,
         false,
         false,
         Case::kNoAnswer,
         {"AuthenticateCallbackWrapper(0, 'GameCenter is not supported')"},
         {}},
        {"already signed in", true, true, true, Case::kNoAnswer, {"AuthenticateCallbackWrapper(1, null)"}, {}},
        {"GameKit's own view", true, true, false, Case::kViewController, {}, {}},
        {"refused", true, true, false, Case::kError, {}, {"AuthenticateCallbackWrapper(0, 'The user cancelled')"}},
        {"refused without a text",
         true,
         true,
         false,
         Case::kErrorWithoutText,
         {},
         {"AuthenticateCallbackWrapper(0, null)"}},
        {"signed in", true, true, false, Case::kSignedIn, {}, {"AuthenticateCallbackWrapper(1, null)"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        m_Kit.bundle = c.bundle;
        m_Kit.authenticated = c.signedIn;
        m_Kit.authenticateHandler = nullptr;
        // Erased first and put back on demand, so that each case sets the class list itself
        // whatever the case before it left.
        m_Kit.classes.erase("GKLocalPlayer");
        if (c.localPlayerClass)
            m_Kit.classes.insert("GKLocalPlayer");
        UseService();
        GameCenter::GcLocalUser& user = GameCenter::GcLocalUser::GetInstance();
        user.Authenticate();
        EXPECT_EQ(c.direct, CallTexts());
        // Exactly one of two things happens: an immediate answer, or a handler installed to wait
        // for the service.
        EXPECT_EQ(c.direct.empty(), bool(m_Kit.authenticateHandler));
        if (m_Kit.authenticateHandler)
        {
            GameCenterKit::Error error;
            // The second flag says whether the error carries a text. In the case without one the
            // text is filled in all the same, and the script must still get null.
            if (c.answer == Case::kError || c.answer == Case::kErrorWithoutText)
                error = {true, c.answer == Case::kError, "The user cancelled"};
            // Set before the handler runs, so that anything it asks of the kit already sees the
            // new sign-in state.
            m_Kit.authenticated = c.answer == Case::kSignedIn;
            m_Kit.authenticateHandler(c.answer == Case::kViewController ? 77 : 0, error);
            m_Kit.AnswerAll(); // the photo
        }
        // Removes what the handler and the photo's answer called directly, which leaves only
        // queued calls for the comparison.
        s_Calls.clear();
        DeliverAll();
        EXPECT_EQ(c.queued, CallTexts());
        EXPECT_EQ(c.signedIn || c.answer == Case::kSignedIn, user.GetAuthenticated());
    }
}

TEST_F(GameCenterTest, TheLocalUsersNamesComeAsTheServiceHasThemAndTextThatIsNotUTF8IsLeftOut)
{
    // A player identifier of the service that was not UTF-8 reached the scripts as it came.
    m_Kit.players[StandInGameCenter::kLocal].alias = {true, "Ilse"};
    // The byte 0xff cannot occur in UTF-8, so the whole identifier comes back empty and a log line
    // tells of it.
    m_Kit.players[StandInGameCenter::kLocal].playerID = {true, "G:1\xff"};
    m_Kit.underage = true;
    GameCenter::GcLocalUser& user = GameCenter::GcLocalUser::GetInstance();
    LogCapture log;
    EXPECT_EQ("Ilse", user.GetUserName());
    EXPECT_EQ("", user.GetUserID());
    EXPECT_NE(std::string::npos, log.Text().find("not UTF-8")) << log.Text();
    EXPECT_TRUE(user.GetIsUnderage());
    m_Kit.players[StandInGameCenter::kLocal].alias = {};
    EXPECT_EQ("", user.GetUserName());
    m_Kit.bundle = false;
    UseService();
    // The name is put back so that the empty answer below can only come from the missing service,
    // not from an absent alias.
    m_Kit.players[StandInGameCenter::kLocal].alias = {true, "Ilse"};
    EXPECT_EQ("", user.GetUserName());
    EXPECT_FALSE(user.GetIsUnderage());
}

TEST_F(GameCenterTest, FriendsArriveClearedThenOneByOneWithTheirPhotosAndTheBatchCompletesInALaterFrame)
{
    AddPlayer(10, "Ada", "G:10", true);
    AddPlayer(11, "Bo", "G:11", true);
    AddPlayer(12, "Cy", "G:12", true);
    m_Kit.friendPlayers = {10, 11, 12};
    std::vector<int> friendFlags;
    s_DuringCall = [&](const Call& call)
    {
        // The flag is read here because the record's address is valid only until the call returns.
        if (call.name == "SetFriends")
            friendFlags.push_back(static_cast<const GameCenter::GcUserProfileData*>(call.record)->isFriend);
    };
    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeObject(3));
    // Answering the list fills in the friends directly and leaves three photo requests pending, in
    // the order 0, 1, 2.
    m_Kit.AnswerNext(); // the friend list
    EXPECT_EQ((std::vector<std::string>{"ClearFriends(3)", "SetFriends(record, 0)", "SetFriends(record, 1)",
                                        "SetFriends(record, 2)"}),
              CallTexts());
    EXPECT_EQ((std::vector<int>{1, 1, 1}), friendFlags);
    // Photos arrive out of order, the last one on another thread.
    s_Calls.clear();
    // Taking the third request and then the first leaves only friend 1's photo, which the thread
    // answers. Each image carries its friend's index, so the order of arrival does not matter.
    m_Kit.AnswerAt(2);
    m_Kit.AnswerAt(0);
    std::thread([&] { m_Kit.AnswerNext(); }).join();
    const std::vector<std::string> photos = CallTexts();
    ASSERT_EQ(3u, photos.size());
    EXPECT_EQ("SetFriendImage(null, 2)", photos[0]);
    EXPECT_EQ("SetFriendImage(null, 0)", photos[1]);
    EXPECT_EQ("SetFriendImage(null, 1)", photos[2]);
    // Images are handed over on whichever thread the service answers, without passing through the
    // queue.
    EXPECT_FALSE(s_Calls[2].mainThread);
    s_Calls.clear();
    Frame();
    // The completion is queued once the last photo is in, so it reaches the main thread after all
    // the images.
    EXPECT_EQ(std::vector<std::string>{"TriggerFriendsCallbackWrapper(object, 1)"}, CallTexts());
}

TEST_F(GameCenterTest, NoFriendsOrAFailedListCompletesAtOnceAndTheOlderListGoesByIdentifiers)
{
    // The list is filled as well, to show that the error wins: the friends are cleared to 0. The
    // completion still carries 1.
    m_Kit.friendsError = {true, true, "offline"};
    m_Kit.friendPlayers = {10};
    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeObject(4));
    m_Kit.AnswerAll();
    DeliverAll();
    EXPECT_EQ((std::vector<std::string>{"ClearFriends(0)", "TriggerFriendsCallbackWrapper(object, 1)"}), CallTexts());

    // The older call: identifiers, then the players, who all count as friends.
    s_Calls.clear();
    m_Kit.friendsError = {};
    // Without this selector the glue takes the older route, which first asks for identifiers and
    // then for the players behind them.
    m_Kit.selectors.erase("loadFriendPlayersWithCompletionHandler:");
    AddPlayer(20, "Di", "G:20", false);
    m_Kit.friendIdentifiers = {"G:20"};
    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeObject(4));
    m_Kit.AnswerAll();
    DeliverAll();
    EXPECT_EQ((std::vector<std::string>{"ClearFriends(1)", "SetFriends(record, 0)", "SetFriendImage(null, 0)",
                                        "TriggerFriendsCallbackWrapper(object, 1)"}),
              CallTexts());
    // A lookup that finds nobody completes without clearing.
    s_Calls.clear();
    // No player has this identifier, so the lookup gives an empty result.
    m_Kit.friendIdentifiers = {"G:99"};
    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeObject(4));
    m_Kit.AnswerAll();
    DeliverAll();
    EXPECT_EQ(std::vector<std::string>{"TriggerFriendsCallbackWrapper(object, 1)"}, CallTexts());
    // Without GameKit nothing is asked and nothing answers.
    s_Calls.clear();
    m_Kit.bundle = false;
    UseService();
    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeObject(4));
    GameCenter::GcLocalUser::LoadUsers(nullptr, FakeObject(5));
    EXPECT_TRUE(m_Kit.pending.empty());
    DeliverAll();
    // An empty list of users needs no service: its callback still comes.
    EXPECT_EQ(std::vector<std::string>{"TriggerUsersCallbackWrapper(object)"}, CallTexts());
}

// Asks for G:40 and G:41 along both routes. The friend list and the players' own flags contradict
// each other, so the flags recorded show which source was used.
TEST_F(GameCenterTest, UsersAreFriendsByTheirIdentifierInTheFriendListOrAsEachPlayerSays)
{
    AddPlayer(40, "Eve", "G:40", false);
    AddPlayer(41, "Fay", "G:41", true);
    AddPlayer(42, "Gus", "G:42", false);
    std::vector<int> friendFlags;
    // Collects the friend flag of each user in order of arrival; as in the friends test, the
    // record can only be read during the call.
    s_DuringCall = [&](const Call& call)
    {
        if (call.name == "SetUser")
            friendFlags.push_back(static_cast<const GameCenter::GcUserProfileData*>(call.record)->isFriend);
    };
    struct Case
    {
        const char* name;
        bool newerFriendList;
        std::vector<int> flags;
    } kCases[] = {
        // The friend list holds G:40 (the player itself says otherwise); G:41 is not in it.
        {"by the friend list's identifiers", true, {1, 0}},
        {"as each player says", false, {0, 1}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        friendFlags.clear();
        m_Kit.selectors.erase("loadFriendPlayersWithCompletionHandler:");
        if (c.newerFriendList)
            m_Kit.selectors.insert("loadFriendPlayersWithCompletionHandler:");
        // Holds 40 and 42 but not 41. By this list the two users asked for give {1, 0}; by their
        // own isFriend values, false and true, they give {0, 1}.
        m_Kit.friendPlayers = {40, 42};
        GameCenter::GcLocalUser::LoadUsers(std::vector<std::string>{"G:40", "G:41"}, FakeObject(13));
        m_Kit.AnswerAll();
        DeliverAll();
        EXPECT_EQ(c.flags, friendFlags);
        // The sequence of calls is the same on both routes; only the flags inside the records
        // differ.
        EXPECT_EQ((std::vector<std::string>{"ClearUsers(2)", "SetUser(record, 0)", "SetUser(record, 1)",
                                            "SetUserImage(null, 0)", "SetUserImage(null, 1)",
                                            "TriggerUsersCallbackWrapper(object)"}),
                  CallTexts());
    }
    // Identifiers nobody has complete without clearing.
    s_Calls.clear();
    GameCenter::GcLocalUser::LoadUsers(std::vector<std::string>{"G:99"}, FakeObject(13));
    m_Kit.AnswerAll();
    DeliverAll();
    EXPECT_EQ(std::vector<std::string>{"TriggerUsersCallbackWrapper(object)"}, CallTexts());
}

TEST_F(GameCenterTest, PhotosBecomeTexturesOfTheirSizeAndMalformedOnesAreRefused)
{
    // A photo whose pixels were fewer or more than its size said was copied into its texture.
    struct Case
    {
        const char* name;
        double width, height;
        // The expected count is width x height x 4, so 3 x 2 needs 24, and 20 and 28 are one pixel
        // short and one over. 5000 x 1 needs exactly 20000, so only the side limit can refuse it.
        // -3 x -2 also multiplies out to 24, so the sign has to be checked by itself.
        size_t pixelBytes;
        int textureWidth; // 0: refused
    } kCases[] = {
        {"3 x 2", 3, 2, 24, 3},
        {"fractional points truncate", 3.9, 2.2, 24, 3},
        {"fewer pixels than its size", 3, 2, 20, 0},
        {"more pixels than its size", 3, 2, 28, 0},
        {"no size", 0, 0, 0, 0},
        {"not a number", NAN, 2, 24, 0},
        {"past the largest side", 5000, 1, 20000, 0},
        {"negative", -3, -2, 24, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GameCenterKit::Image image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(c.pixelBytes, 0x40);
        LogCapture log;
        Texture2D* texture = GameCenter::GCImageToTexture2DNative(image);
        if (c.textureWidth == 0)
        {
            EXPECT_EQ(nullptr, texture);
            // Every refusal in the table logs the same message, whatever its cause.
            EXPECT_NE(std::string::npos, log.Text().find("does not match its pixels")) << log.Text();
            continue;
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.textureWidth, texture->GetDataWidth());
        EXPECT_EQ(2, texture->GetDataHeight());
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(texture->ReadPixelsBGRA32(pixels));
        // All bytes have the same value, so the comparison holds for any channel order and checks
        // size and copying only.
        EXPECT_EQ(std::vector<uint8_t>(24, 0x40), pixels);
        // Destroyed here because the conversion hands back a texture that no managed object owns.
        DestroySingleObject(texture);
    }
    Texture2D* blank = GameCenter::CreateEmptyUserImageNative();
    ASSERT_NE(nullptr, blank);
    EXPECT_EQ(76, blank->GetDataWidth());
    EXPECT_EQ(76, blank->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, blank->GetDataFormat());
    DestroySingleObject(blank);
}

TEST_F(GameCenterTest, AReportedScoreAnswersInALaterFrameAndAPlainLoadAsksForTheBestOfAllTime)
{
    // 2^40 has no bits in its lower 32, so a score cut to 32 bits on the way would arrive as 0.
    GameCenter::ReportScore(int64_t(1) << 40, "moor.best", FakeObject(6));
    ASSERT_EQ(1u, m_Kit.reportedScores.size());
    EXPECT_EQ("moor.best", m_Kit.reportedScores[0].first);
    EXPECT_EQ(int64_t(1) << 40, m_Kit.reportedScores[0].second);
    m_Kit.AnswerNext();
    // The service has answered, yet the script hears nothing until a frame runs.
    EXPECT_TRUE(s_Calls.empty());
    // An error without a text is still an error, so the second report ends with 0.
    m_Kit.reportError = {true, false, ""};
    GameCenter::ReportScore(5, "moor.best", FakeObject(6));
    m_Kit.AnswerNext();
    DeliverAll();
    EXPECT_EQ((std::vector<std::string>{"ScoreCallbackWrapper(object, 1)", "ScoreCallbackWrapper(object, 0)"}),
              CallTexts());

    s_Calls.clear();
    GameCenter::LoadScores("moor.best", FakeObject(7));
    ASSERT_EQ(1u, m_Kit.scoreRequests.size());
    const GameCenterKit::LeaderboardRequest& request = m_Kit.scoreRequests[0];
    EXPECT_EQ("moor.best", request.identifier);
    // A load without further settings asks for one entry starting at rank 1, which is the top
    // score alone, with the all-time scope 2.
    EXPECT_EQ(2, request.timeScope);
    EXPECT_EQ(1, request.rangeLocation);
    EXPECT_EQ(1, request.rangeLength);
    m_Kit.leaderboardError = {true, true, "no such board"};
    LogCapture log;
    m_Kit.AnswerNext();
    // Directly, with the (here unmade) array; nothing waits for a frame.
    EXPECT_EQ(std::vector<std::string>{"ScoreLoaderCallbackWrapper(object, null)"}, CallTexts());
    EXPECT_NE(std::string::npos, log.Text().find("Failed to load scores no such board\n")) << log.Text();
    EXPECT_EQ(0u, GameCenter::CountQueuedGameCenterCallbacks());
}

TEST_F(GameCenterTest, ScoresReachTheirRecordsWithTheValueSplitAndOutsideNumbersChecked)
{
    struct Case
    {
        const char* name;
        int64_t value;
        double date;
        int64_t rank;
        // The 64-bit value is split into two 32-bit halves. 2^32 + 5 gives high 1 and low 5; -2
        // keeps its sign bits in the upper half and gives high -1 and low -2. Dates lose their
        // fraction, and a date or rank that does not fit 32 bits is stored as 0.
        int32_t low, high, storedDate, storedRank;
    } kCases[] = {
        {"2^32 + 5", (int64_t(1) << 32) + 5, 1.6e9 + 0.75, 3, 5, 1, 1600000000, 3},
        {"negative", -2, 0, 1, -2, -1, 0, 1},
        {"a date that is no number", 7, NAN, 1, 7, 0, 0, 1},
        {"a date past 32 bits", 7, 1e12, 1, 7, 0, 0, 1},
        {"a rank past 32 bits", 7, 10, int64_t(1) << 40, 7, 0, 10, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GameCenterKit::Score score;
        score.value = c.value;
        score.date = c.date;
        score.rank = c.rank;
        GameCenter::GcScoreToManaged record;
        GameCenter::GKScoreToManaged(score, record);
        EXPECT_EQ(c.low, record.valueLow);
        EXPECT_EQ(c.high, record.valueHigh);
        EXPECT_EQ(c.storedDate, record.date);
        EXPECT_EQ(c.storedRank, record.rank);
        EXPECT_EQ(nullptr, record.playerID); // absent texts stay null
    }
}

TEST_F(GameCenterTest, ALeaderboardQueryAsksForItsRangeAndScopesAndFillsTheLeaderboardBeforeItsCallback)
{
    GameCenter::ShellLeaderboard leaderboard;
    leaderboard.RegisterManagedSelf(FakeObject(8));
    for (bool withLocal : {true, false})
    {
        SCOPED_TRACE(withLocal ? "with the local score" : "without it");
        s_Calls.clear();
        // The same leaderboard object serves both passes, so the kit's records are emptied for
        // each.
        m_Kit.scoreRequests.clear();
        m_Kit.leaderboard = {};
        m_Kit.leaderboard.scores.resize(10);
        m_Kit.leaderboard.hasLocalPlayerScore = withLocal;
        m_Kit.leaderboard.maxRange = 250;
        m_Kit.leaderboard.title = {true, "Moor runs"};
        EXPECT_FALSE(leaderboard.Loading());
        // Player scope comes before time scope in the arguments: the 1 and 0 here reappear below
        // as playerScope 1 and timeScope 0.
        leaderboard.CreateAndLoadScores(nullptr, "moor.best", 1, 10, 1, 0, FakeObject(9));
        EXPECT_TRUE(leaderboard.Loading());
        ASSERT_EQ(1u, m_Kit.scoreRequests.size());
        const GameCenterKit::LeaderboardRequest& request = m_Kit.scoreRequests[0];
        EXPECT_EQ("moor.best", request.identifier);
        EXPECT_EQ(1, request.rangeLocation);
        EXPECT_EQ(10, request.rangeLength);
        EXPECT_EQ(1, request.playerScope);
        EXPECT_EQ(0, request.timeScope);
        EXPECT_TRUE(request.playerIDs.empty());
        // The answer fills the leaderboard at once and ends the loading state, but the callback
        // waits for the next frame, so a script that gets it finds the data in place.
        m_Kit.AnswerNext();
        EXPECT_FALSE(leaderboard.Loading());
        std::vector<std::string> expected = {"SetScores(null)"};
        // When the service has no score for the local player, that setter is left out and not
        // called with an empty record.
        if (withLocal)
            expected.push_back("SetLocalScore(record)");
        expected.push_back("SetMaxRange(null)");
        expected.push_back("SetTitle('Moor runs')");
        EXPECT_EQ(expected, CallTexts());
        for (const Call& call : s_Calls)
            EXPECT_EQ(FakeObject(8), call.target);
        s_Calls.clear();
        Frame();
        EXPECT_EQ(std::vector<std::string>{"LeaderboardCallbackWrapper(object, 1)"}, CallTexts());
    }
    // An answer after the leaderboard was disposed still reaches its callback.
    s_Calls.clear();
    {
        GameCenter::ShellLeaderboard disposed;
        // The leaderboard is destroyed at the closing brace with its request still open. The later
        // answer can therefore use only the callback object, and no setter is expected.
        disposed.CreateAndLoadScores(nullptr, "moor.best", 1, 10, 0, 2, FakeObject(9));
    }
    m_Kit.AnswerNext();
    DeliverAll();
    EXPECT_EQ(std::vector<std::string>{"LeaderboardCallbackWrapper(object, 1)"}, CallTexts());
    // A failed query tells only its callback, a frame later.
    s_Calls.clear();
    m_Kit.leaderboardError = {true, false, ""};
    leaderboard.CreateAndLoadScores(nullptr, "moor.best", 1, 10, 0, 2, FakeObject(9));
    m_Kit.AnswerNext();
    // On failure the leaderboard's setters are not called; the only sign is the 0 passed to the
    // callback.
    EXPECT_TRUE(s_Calls.empty());
    Frame();
    EXPECT_EQ(std::vector<std::string>{"LeaderboardCallbackWrapper(object, 0)"}, CallTexts());
}

TEST_F(GameCenterTest, ProgressOnlyEverRisesThroughTheCacheTheFirstReportLoadsIt)
{
    // A script's progress that was no number passed every comparison with the cache and was sent.
    GameCenterKit::Achievement cached;
    cached.identifier = {true, "moor.walk"};
    cached.percentComplete = 50.0;
    GameCenterKit::Achievement done;
    done.identifier = {true, "moor.done"};
    done.percentComplete = 100.0;
    m_Kit.achievements = {cached, done};
    GameCenter::GcAchievement::ShowDefaultAchievementBanner(true);
    // The cases build on each other and must stay in this order. Sending 50.5 raises the cached
    // value from 50 to 50.5, which is why 50.2 is then refused although it is above the original
    // 50. NAN needs a check of its own, since every ordered comparison with it is false.
    struct Case
    {
        const char* name;
        const char* identifier;
        double progress;
        bool sent;
        int result;
    } kCases[] = {
        {"equal to the cached progress", "moor.walk", 50.0, false, 0},
        {"higher", "moor.walk", 50.5, true, 1},
        {"lower than the new cached value", "moor.walk", 50.2, false, 0},
        {"already finished", "moor.done", 100.0, false, 0},
        {"not cached", "moor.new", 10.0, true, 1},
        {"no number", "moor.walk", NAN, false, 0},
    };
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        m_Kit.reportedAchievements.clear();
        GameCenter::GcAchievement::ReportProgress(c.identifier, c.progress, FakeObject(10));
        // In the first case this answers the cache load. Later cases find the cache filled and
        // leave at most the report itself to answer.
        m_Kit.AnswerAll();
        EXPECT_EQ(1, m_Kit.achievementLoads); // the cache is loaded once, by the first report
        ASSERT_EQ(c.sent ? 1u : 0u, m_Kit.reportedAchievements.size());
        if (c.sent)
        {
            EXPECT_EQ(c.identifier, m_Kit.reportedAchievements[0].identifier);
            EXPECT_EQ(c.progress, m_Kit.reportedAchievements[0].percent);
            EXPECT_TRUE(m_Kit.reportedAchievements[0].banner);
        }
        EXPECT_TRUE(s_Calls.empty()); // the answer waits for a frame
        // A report that was held back still calls the script, with 0, so the caller is not left
        // waiting.
        Frame();
        EXPECT_EQ(std::vector<std::string>{"ProgressCallbackWrapper(object, " + std::to_string(c.result) + ")"},
                  CallTexts());
    }
    double percent = 0;
    // A report for an achievement the service did not list adds it to the cache.
    ASSERT_TRUE(GameCenter::GcAchievement::CachedProgress("moor.new", percent));
    EXPECT_EQ(10.0, percent);
    // A refused report answers 0.
    s_Calls.clear();
    m_Kit.achievementReportError = {true, false, ""};
    // 75 is above the cached 50.5, so the report does get past the cache and the 0 comes from the
    // service's error.
    GameCenter::GcAchievement::ReportProgress("moor.walk", 75.0, FakeObject(10));
    m_Kit.AnswerAll();
    Frame();
    EXPECT_EQ(std::vector<std::string>{"ProgressCallbackWrapper(object, 0)"}, CallTexts());
}

TEST_F(GameCenterTest, AchievementsLoadDirectlyReplaceTheCacheAndAResetAnswersInALaterFrame)
{
    GameCenterKit::Achievement walk;
    walk.identifier = {true, "moor.walk"};
    walk.percentComplete = 30.0;
    walk.completed = false;
    walk.lastReportedDateDescription = "2026-12-01";
    m_Kit.achievements = {walk};
    LogCapture log;
    GameCenter::GcAchievement::LoadAchievements(FakeObject(11));
    m_Kit.AnswerNext();
    EXPECT_EQ(std::vector<std::string>{"AchievementCallbackWrapper(object, null)"}, CallTexts());
    // The 0 in the middle of the line is the completed flag.
    EXPECT_NE(std::string::npos, log.Text().find("Nr 0: moor.walk - 0 - 2026-12-01\n")) << log.Text();
    double percent = 0;
    ASSERT_TRUE(GameCenter::GcAchievement::CachedProgress("moor.walk", percent));
    EXPECT_EQ(30.0, percent);

    GameCenterKit::Achievement record;
    record.identifier = {false, ""};
    // Calls the conversion by itself: NAN becomes 0 and the date 1.7e9 + 0.9 loses its fraction.
    record.percentComplete = NAN;
    record.completed = true;
    record.lastReportedDate = 1.7e9 + 0.9;
    GameCenter::GcAchievementData data;
    GameCenter::FillAchievementData(record, data);
    EXPECT_EQ(0.0, data.percentComplete);
    EXPECT_EQ(1, data.completed);
    EXPECT_EQ(1700000000, data.lastReportedDate);

    s_Calls.clear();
    m_Kit.achievementsError = {true, true, "offline"};
    GameCenter::GcAchievement::LoadAchievements(FakeObject(11));
    m_Kit.AnswerNext();
    EXPECT_NE(std::string::npos, log.Text().find("Failed to load achievements offline\n")) << log.Text();
    // A failed load calls the script just as directly as a successful one; the reason is only in
    // the log.
    EXPECT_EQ(std::vector<std::string>{"AchievementCallbackWrapper(object, null)"}, CallTexts());

    s_Calls.clear();
    GameCenter::GcAchievement::ResetAllAchievements();
    m_Kit.AnswerNext();
    // Set between the two resets, so the first answers 1 and the second 0, and the queue keeps
    // that order.
    m_Kit.resetError = {true, false, ""};
    GameCenter::GcAchievement::ResetAllAchievements();
    m_Kit.AnswerNext();
    EXPECT_TRUE(s_Calls.empty());
    DeliverAll();
    EXPECT_EQ((std::vector<std::string>{"TriggerResetAchievementCallback(1)", "TriggerResetAchievementCallback(0)"}),
              CallTexts());
    // A reset leaves the cache.
    EXPECT_TRUE(GameCenter::GcAchievement::CachedProgress("moor.walk", percent));
}

TEST_F(GameCenterTest, DescriptionsArriveWithTheirImagesAndTheLoadCompletesAfterTheLastImageAnswer)
{
    for (GameCenterKit::Object object : {31, 32})
    {
        GameCenterKit::AchievementDescription description;
        description.object = object;
        description.identifier = {true, "moor." + std::to_string(object)};
        description.maximumPoints = 10;
        m_Kit.descriptions.push_back(description);
    }
    // One image that loads and one that fails, to show that the completion counts answers and not
    // successes.
    m_Kit.descriptionImages[31] = Photo(2, 2);
    m_Kit.descriptionImageErrors[32] = {true, false, ""};
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(FakeObject(12));
    m_Kit.AnswerNext();
    // The clear carries the number of descriptions to come, and both are handed over before either
    // image is answered.
    EXPECT_EQ((std::vector<std::string>{"ClearAchievementDescriptions(2)", "SetAchievementDescription(record, 0)",
                                        "SetAchievementDescription(record, 1)"}),
              CallTexts());
    s_Calls.clear();
    m_Kit.AnswerAll();
    // The failed image sends nothing; the load still completes, a frame later.
    EXPECT_EQ(std::vector<std::string>{"SetAchievementDescriptionImage(null, 0)"}, CallTexts());
    s_Calls.clear();
    Frame();
    EXPECT_EQ(std::vector<std::string>{"TriggerAchievementDescriptionCallback(object)"}, CallTexts());

    // A failed load clears and completes through the queue.
    s_Calls.clear();
    m_Kit.descriptionsError = {true, true, "offline"};
    LogCapture log;
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(FakeObject(12));
    m_Kit.AnswerNext();
    // Unlike the successful load, whose clear is made directly, a failure puts the clear and the
    // completion in the queue in that order.
    EXPECT_TRUE(s_Calls.empty());
    DeliverAll();
    EXPECT_EQ(
        (std::vector<std::string>{"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback(object)"}),
        CallTexts());
    EXPECT_NE(std::string::npos, log.Text().find("Failed to load achievement descriptions offline\n")) << log.Text();
}
} // namespace

namespace
{
TEST_F(GameCenterTest, TheViewsAreAskedOfGameKitOnlyWhenItHasTheirControllerClasses)
{
    // Kept so that the last line can put it back; the installed glue would otherwise stay in place
    // for later tests.
    GameCenter::Glue* before = GameCenter::GetGlue();
    GameCenter::InstallShellGameCenterGlue();
    GameCenter::Glue& glue = *GameCenter::GetGlue();
    glue.ShowAchievementsUI();
    glue.ShowLeaderboardUI();
    glue.ShowLeaderboardUI("board.weekly", 1);
    // The plain leaderboard view has no identifier and the all-time scope.
    EXPECT_EQ((std::vector<std::string>{"achievements", "leaderboard '' 2", "leaderboard 'board.weekly' 1"}),
              m_Kit.viewsShown);

    // Without the controller classes (looked up by name) nothing is asked and nothing fails.
    m_Kit.viewsShown.clear();
    m_Kit.classes.erase("GKAchievementViewController");
    m_Kit.classes.erase("GKLeaderboardViewController");
    // Removing the names is not enough by itself, so the lookup is made again for the glue to
    // notice that the classes are gone.
    UseService();
    glue.ShowAchievementsUI();
    glue.ShowLeaderboardUI("board.weekly", 1);
    EXPECT_TRUE(m_Kit.viewsShown.empty());
    GameCenter::SetGlue(before);
}
} // namespace
