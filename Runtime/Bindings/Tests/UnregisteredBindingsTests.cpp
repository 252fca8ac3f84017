// The binding groups no registration runs: registered by hand, the Java-bridge and speech calls give
// their neutral answers through the runtime; the empty groups register nothing; the screen-recording
// entry points answer a live callback once and free its handle; the game-service calls reach the
// installed glue.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Motion.h"
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/ReplayKitBindings.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/GameCenter.h"

// Motion is abstract; its clips and blend trees answer for it.
class TestMotion : public Motion
{
    TAVLO_DECLARE_OBJECT(TestMotion, Motion)
public:
    TestMotion(MemLabelIdentifier label, ObjectCreationMode mode) : Motion(label, mode) {}
    // The three float answers, 2.5, 0.5 and 4, all differ, so a call wired to the wrong question
    // shows up in the test.
    float GetAverageDuration() override { return 2.5f; }
    float GetAverageAngularSpeed() override { return 0.5f; }
    Vector3f GetAverageSpeed() override { return Vector3f(1, 2, 3); }
    float GetApparentSpeed() override { return 4.0f; }
    bool IsHumanMotion() override { return true; }
    bool IsLooping() override { return true; }
    bool IsLegacy() override { return false; }
};
// Gives the class the type that TypeOf and Object::Produce need to build it in the motion test.
TAVLO_IMPLEMENT_CLASS(TestMotion, "TestMotion", "", 1541, kClassNone);

namespace
{
// Reaches two sets of script classes: the engine's own, whose calls are under test, and a recorder
// in the fixture image that notes what a broadcast callback receives.
class UnregisteredBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    StaticCallResult Static(const char* nameSpace, const char* className, const char* method,
                            std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, nameSpace, className, method, int(arguments.size()), arguments.data());
    }
    // The recorder keeps its findings in script statics, so they are read back through static
    // calls without an object.
    StaticCallResult Recorder(const char* method)
    {
        return CallEngineStatic(m_FixtureImage, "", "BroadcastRecorder", method, 0, nullptr);
    }
    // The count runs on through a test, so the broadcast test expects 1, 2 and 3 in turn.
    int Calls() { return UnboxedResult<int>(Recorder("Calls")); }
    bool Flag() { return UnboxedResult<bool>(Recorder("Flag")); }
    std::string Text() { return MonoStringToCpp(reinterpret_cast<MonoString*>(Recorder("Text").value)); }
};

TEST_F(UnregisteredBindingsTest, RegisteredByHandTheBridgeAndSpeechCallsAnswerZeroAndNull)
{
    // The registration has to come before the first call: the runtime can only resolve an internal
    // call whose name has been registered.
    ExportAndroidJNIBindings();
    ExportSpeechBindings();
    // An arbitrary non-null value. It stands for a handle and is never a real object, so the calls
    // must give their answers without following it.
    void* sentinel = reinterpret_cast<void*>(0x1234);
    // Starts out non-null, so finding null afterwards proves that the call wrote its result.
    void* object = sentinel;
    StaticCallResult found = Static("TavloEngine", "AndroidJNI", "INTERNAL_CALL_FindClass", {&sentinel, &object});
    EXPECT_EQ("", found.exception);
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(nullptr, Static("TavloEngine", "AndroidJNI", "GetStringUTFChars", {&sentinel}).value);
    EXPECT_EQ(0.0f, UnboxedResult<float>(Static("TavloEngine", "AndroidJNI", "CallFloatMethod", {&sentinel})));
    EXPECT_EQ(0.0, UnboxedResult<double>(Static("TavloEngine", "AndroidJNI", "GetStaticDoubleField", {&sentinel})));
    EXPECT_EQ(0, UnboxedResult<int>(Static("TavloEngine", "AndroidJNI", "GetVersion", {&sentinel})));
    EXPECT_EQ(0, UnboxedResult<int64_t>(Static("TavloEngine", "AndroidJNI", "CallLongMethod", {&sentinel})));
    EXPECT_FALSE(UnboxedResult<bool>(Static("TavloEngine", "AndroidJNI", "IsSameObject", {&sentinel})));
    EXPECT_EQ(nullptr, Static("TavloEngine", "AndroidJNI", "FromIntArray", {&sentinel}).value);
    // There is no result to look at, so the absence of an exception is the whole check.
    EXPECT_EQ("", Static("TavloEngine", "AndroidJNI", "SetIntField", {&sentinel}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(Static("TavloEngine", "AndroidJNIHelper", "get_debug")));

    // The class lookup has set this to null. Without putting the marker back, the check below
    // would pass even if the recognizer's creation wrote nothing.
    object = sentinel;
    int confidence = 1, topic = 2;
    EXPECT_EQ("", Static("TavloEngine.Windows.Speech", "DictationRecognizer", "INTERNAL_CALL_Create",
                         {nullptr, &confidence, &topic, &object})
                      .exception);
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0.0f, UnboxedResult<float>(Static("TavloEngine.Windows.Speech", "DictationRecognizer",
                                                "GetAutoSilenceTimeoutSeconds", {&sentinel})));
    EXPECT_FALSE(
        UnboxedResult<bool>(Static("TavloEngine.Windows.Speech", "PhraseRecognitionSystem", "get_isSupported")));
    EXPECT_EQ(0, UnboxedResult<int>(Static("TavloEngine.Windows.Speech", "PhraseRecognitionSystem", "get_Status")));
}

TEST_F(UnregisteredBindingsTest, RegisteredByHandTheMotionCallsAskTheMotionAndTheRetargetingOnesSayNo)
{
    ExportMotionBindings();
    TestMotion* motion =
        static_cast<TestMotion*>(Object::Produce(TypeOf<TestMotion>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The wrapper is made once and used to the end of the test, also after the native motion is
    // gone.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(motion);
    ASSERT_NE(nullptr, wrapper);
    auto call = [&](MonoObject* self, const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, "Motion", self, method, std::move(arguments)); };
    EXPECT_EQ(2.5f, UnboxedResult<float>(call(wrapper, "get_averageDuration")));
    EXPECT_EQ(0.5f, UnboxedResult<float>(call(wrapper, "get_averageAngularSpeed")));
    EXPECT_EQ(4.0f, UnboxedResult<float>(call(wrapper, "get_apparentSpeed")));
    // A vector comes back through a pointer to the caller's storage and not as the return value.
    // Reading z, the last component, shows that the copy went to the end.
    Vector3f speed;
    EXPECT_EQ("", call(wrapper, "INTERNAL_get_averageSpeed", {&speed}).exception);
    EXPECT_EQ(3.0f, speed.z);
    EXPECT_TRUE(UnboxedResult<bool>(call(wrapper, "get_isLooping")));
    EXPECT_FALSE(UnboxedResult<bool>(call(wrapper, "get_legacy")));
    EXPECT_TRUE(UnboxedResult<bool>(call(wrapper, "get_isHumanMotion")));
    bool warn = true;
    // The answer is no although the motion is alive and claims to be human: this call and the
    // animator question do not ask it.
    EXPECT_FALSE(UnboxedResult<bool>(call(wrapper, "ValidateIfRetargetable", {&warn})));
    EXPECT_FALSE(UnboxedResult<bool>(call(wrapper, "get_isAnimatorMotion")));

    // A destroyed motion raises for its own questions, not for the two that never look at it.
    DestroySingleObject(motion);
    // The wrapper outlives the native object, so a call that needs the motion has to notice that
    // it is gone and raise in the script.
    EXPECT_EQ("NullReferenceException", call(wrapper, "get_isLooping").exception);
    EXPECT_FALSE(UnboxedResult<bool>(call(wrapper, "get_isAnimatorMotion")));
}

TEST_F(UnregisteredBindingsTest, TheEmptyGroupsRegisterNothing)
{
    // Only the number of names is compared, so a group that starts to register a new call makes
    // the test fail without saying which one it was.
    const size_t before = GetRegisteredInternalCallNames().size();
    for (BindingsExporter exporter : {&ExportFlareLayerBindings,
                                      &ExportAndroidInputBindings,
                                      &ExportAndroidJavaBindings,
                                      &ExportCommon2DBindings,
                                      &ExportEventProviderBindings,
                                      &ExportHandheldBindings,
                                      &ExportSecurityPublicBindings,
                                      &ExportiOSDeviceBindings,
                                      &ExportiOSInputBindings,
                                      &ExportiOSNotificationsBindings,
                                      &ExportiOSReplayKitBindings,
                                      &ExportOnDemandResourcesBindings,
                                      &ExportTVBindings,
                                      &ExportSamsungTVBindings,
                                      &ExportPPtrRemapperBindings,
                                      &ExportSerializedStateReaderBindings,
                                      &ExportSerializedStateWriterBindings,
                                      &ExportTizenBindings,
                                      &ExportWindowsCryptoBindings,
                                      &ExportWindowsDirectoryBindings,
                                      &ExportWindowsFileBindings,
                                      &ExportWSAApplicationBindings,
                                      &ExportWSACursorBindings,
                                      &ExportWSALauncherBindings,
                                      &ExportWSATilesBindings})
        exporter();
    EXPECT_EQ(before, GetRegisteredInternalCallNames().size());
}

TEST_F(UnregisteredBindingsTest, StartingABroadcastAnswersTheCallbackOnceAndFreesItsHandle)
{
    EXPECT_FALSE(TavloReplayKitAPIAvailable());
    EXPECT_FALSE(TavloReplayKitStartRecording(true, true));
    // A refused recording leaves no error text behind: the refusal shows in the return value
    // alone.
    EXPECT_EQ(nullptr, TavloReplayKitLastError());
    // Handle 0 means that there is no callback. The call must accept it and reach nobody, which
    // the count of 0 confirms.
    TavloReplayKitStartBroadcasting(0);
    EXPECT_EQ(0, Calls());

    MonoObject* recording = Recorder("Recording").value;
    ASSERT_NE(nullptr, recording);
    // The handle keeps the callback object reachable and passes to the broadcast call, which frees
    // it after answering. The test must therefore not free it again.
    const ScriptingGCHandle handle = scripting_gchandle_new(recording);
    TavloReplayKitStartBroadcasting(handle);
    EXPECT_EQ(1, Calls());
    // The answer is a failure: the flag is false and the text gives the reason.
    EXPECT_FALSE(Flag());
    EXPECT_EQ("ReplayKit unsupported on this platform.", Text());
    EXPECT_EQ(nullptr, scripting_gchandle_get_target(handle)) << "the handle was freed";

    // The status callback passes its flag and text on ("" for none); an exception is dropped.
    TavloReplayKitTriggerBroadcastStatusCallback(scripting_gchandle_new(recording), true, nullptr);
    EXPECT_EQ(2, Calls());
    EXPECT_TRUE(Flag());
    EXPECT_EQ("", Text());
    // This callback throws after it has been counted, so the count still rises to 3.
    MonoObject* throwing = Recorder("Throwing").value;
    LogCapture log;
    TavloReplayKitStartBroadcasting(scripting_gchandle_new(throwing));
    EXPECT_EQ(3, Calls());
    // Nothing may be logged either, so the dropped exception leaves no trace outside the recorder.
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// Stands in for a game service: requests are written to a list as text with their arguments, and
// queries give fixed answers without an entry. The test compares the whole list at the end.
class RecordingGlue : public GameCenter::Glue
{
public:
    // Holds a reference to the glue that made it and writes to it even from its destructor, so it
    // has to be destroyed while the glue is still alive.
    class Leaderboard : public GameCenter::GcLeaderboard
    {
    public:
        explicit Leaderboard(RecordingGlue& glue) : m_Glue(glue) {}
        // The entry shows when the leaderboard is deleted and, by appearing once, that it is not
        // deleted twice.
        ~Leaderboard() override { m_Glue.calls.push_back("~Leaderboard"); }
        // Keeps the script object the leaderboard was given, so the test can check that it is the
        // very one the load was called on.
        void RegisterManagedSelf(MonoObject* self) override { m_Glue.managedSelf = self; }
        void CreateAndLoadScores(MonoArray*, const std::string& category, int from, int count, int timeScope,
                                 int userScope, MonoObject*) override
        {
            m_Glue.calls.push_back("LoadLeaderboard " + category + " " + std::to_string(from) + " " +
                                   std::to_string(count) + " " + std::to_string(timeScope) + " " +
                                   std::to_string(userScope));
        }
        // Always true, so a false seen by the script cannot have come from a leaderboard: it means
        // that there was none to ask.
        bool Loading() const override { return true; }
        RecordingGlue& m_Glue;
    };

    void Authenticate() override { calls.push_back("Authenticate"); }
    bool GetAuthenticated() override { return true; }
    std::string GetUserName() override { return "Ada"; }
    std::string GetUserID() override { return "G:1"; }
    bool GetIsUnderage() override { return false; }
    MonoObject* GetUserImage() override { return nullptr; }
    void LoadFriends(MonoObject*) override { calls.push_back("LoadFriends"); }
    void LoadUsers(MonoArray*, MonoObject*) override { calls.push_back("LoadUsers"); }
    void LoadAchievementDescriptions(MonoObject*) override { calls.push_back("LoadAchievementDescriptions"); }
    void LoadAchievements(MonoObject*) override { calls.push_back("LoadAchievements"); }
    void ReportProgress(const std::string& id, double progress, MonoObject*) override
    {
        // std::to_string writes a double with six decimals, so 50.0 appears as 50.000000 in the
        // expected list.
        calls.push_back("ReportProgress " + id + " " + std::to_string(progress));
    }
    void ResetAllAchievements() override { calls.push_back("ResetAllAchievements"); }
    // The flag is written as a number, so true gives "Banner 1".
    void ShowDefaultAchievementBanner(bool show) override { calls.push_back("Banner " + std::to_string(show)); }
    void ShowAchievementsUI() override { calls.push_back("ShowAchievementsUI"); }
    void ReportScore(int64_t score, const std::string& category, MonoObject*) override
    {
        calls.push_back("ReportScore " + std::to_string(score) + " " + category);
    }
    void LoadScores(const std::string& category, MonoObject*) override { calls.push_back("LoadScores " + category); }
    void ShowLeaderboardUI() override { calls.push_back("ShowLeaderboardUI"); }
    // The category and scope in the text keep this overload apart from the one without arguments.
    void ShowLeaderboardUI(const std::string& category, int scope) override
    {
        calls.push_back("ShowLeaderboardUI " + category + " " + std::to_string(scope));
    }
    // The new leaderboard belongs to the caller. The bindings delete it when the script object is
    // disposed.
    GameCenter::GcLeaderboard* CreateLeaderboard() override { return new Leaderboard(*this); }

    std::vector<std::string> calls;
    MonoObject* managedSelf = nullptr;
};

TEST_F(UnregisteredBindingsTest, TheGameServiceCallsReachTheGlueAndALeaderboardLivesUntilDisposed)
{
    ExportGameCenterServicesBindings();
    const char* kNamespace = "TavloEngine.SocialPlatforms.GameCenter";
    // Without glue the queries answer neutrally and requests go nowhere.
    EXPECT_FALSE(UnboxedResult<bool>(Static(kNamespace, "GameCenterPlatform", "Internal_Authenticated")));
    EXPECT_EQ("", Static(kNamespace, "GameCenterPlatform", "Internal_Authenticate").exception);

    // Lives on the stack while the bindings hold its address, so it must be uninstalled before the
    // test returns.
    RecordingGlue glue;
    GameCenter::SetGlue(&glue);
    EXPECT_TRUE(UnboxedResult<bool>(Static(kNamespace, "GameCenterPlatform", "Internal_Authenticated")));
    EXPECT_EQ("Ada", MonoStringToCpp(reinterpret_cast<MonoString*>(
                         Static(kNamespace, "GameCenterPlatform", "Internal_UserName").value)));
    // 2 to the power of 40 does not fit in 32 bits and would arrive as 0 if it were cut to an int.
    // The list must show 1099511627776.
    int64_t score = int64_t(1) << 40;
    double progress = 50.0;
    int scope = 2;
    bool show = true;
    // The results of these four calls are not looked at. That they arrived, with their arguments
    // and in this order, is proved by the list at the end.
    Static(kNamespace, "GameCenterPlatform", "Internal_ReportScore", {&score, MonoStringNew("board"), nullptr});
    Static(kNamespace, "GameCenterPlatform", "Internal_ReportProgress", {MonoStringNew("ach"), &progress, nullptr});
    Static(kNamespace, "GameCenterPlatform", "Internal_ShowSpecificLeaderboardUI", {MonoStringNew("board"), &scope});
    Static(kNamespace, "GameCenterPlatform", "Internal_ShowDefaultAchievementBanner", {&show});

    MonoClass* klass = scripting_class_from_name(m_EngineImage, kNamespace, "GcLeaderboard");
    // The script object exists here without a native leaderboard, which is made only by the first
    // load.
    MonoObject* board = scripting_object_new(klass);
    // Finds the method by name and number of arguments and calls it on the one board. An exception
    // is reported with the method's name, so the callers need no check of their own.
    auto member = [&](const char* method, std::vector<void*> arguments = {})
    {
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(found, board, arguments.data(), &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    };
    EXPECT_FALSE(*static_cast<bool*>(scripting_object_unbox(member("Loading")))) << "never loaded";
    int from = 1, count = 10, playerScope = 0, timeScope = 2;
    member("Internal_LoadScores", {MonoStringNew("board"), &from, &count, nullptr, &playerScope, &timeScope, nullptr});
    // The leaderboard was told which script object it belongs to during the load.
    EXPECT_EQ(board, glue.managedSelf);
    // The question now reaches the recording leaderboard, which answers true.
    EXPECT_TRUE(*static_cast<bool*>(scripting_object_unbox(member("Loading"))));
    member("Dispose");
    // The second call must find nothing left to delete. The list holds a single "~Leaderboard"
    // entry.
    member("Dispose");
    // After disposal the board answers as it did before its first load, without touching the
    // deleted leaderboard.
    EXPECT_FALSE(*static_cast<bool*>(scripting_object_unbox(member("Loading"))));
    GameCenter::SetGlue(nullptr);

    // Comparing whole vectors also fails on an extra entry or a changed order. The authentication
    // request made before the glue was installed must not appear.
    const std::vector<std::string> expected = {"ReportScore 1099511627776 board", "ReportProgress ach 50.000000",
                                               "ShowLeaderboardUI board 2",       "Banner 1",
                                               "LoadLeaderboard board 1 10 0 2",  "~Leaderboard"};
    EXPECT_EQ(expected, glue.calls);
}
} // namespace
