// Application calls on the real runtime: quitting, command-line options, streaming answers of the
// build settings, the fixed answers of this player, the log callback's single entry and what is
// handed to the shell.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/InternetReachability.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"

namespace
{
// The openURL hook writes here, and SetUp empties it so that a test sees only its own URLs.
std::vector<std::string> s_OpenedURLs;

// Gives each test a shell with known answers, and build settings only when a test asks for them.
class ApplicationBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The shell operations are installed before the base class sets up the runtime, so they are in
    // place for whatever start-up asks. Operations not assigned here, such as the persistent data
    // path, keep their defaults, and one test relies on that.
    void SetUp() override
    {
        s_OpenedURLs.clear();
        PlatformApplicationOperations operations;
        operations.runtimePlatform = []() { return 13; };
        operations.openURL = [](const std::string& url) { s_OpenedURLs.push_back(url); };
        operations.dataPath = []() { return std::string("/games/Data"); };
        SetPlatformApplicationOperations(&operations);
        ManagedObjectsRuntimeTest::SetUp();
    }
    void TearDown() override
    {
        SetPlatformApplicationOperations(nullptr);
        // One test lowers this process-wide value to 1, so it is put back for the tests that
        // follow.
        SetInternetReachability(2);
        if (m_BuildSettings != nullptr)
        {
            // The context lets go of the pointer before the object dies, so nobody can look up
            // destroyed build settings.
            SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(m_BuildSettings);
        }
    }

    // The method is looked up with the number of arguments, so the vector's size must match the
    // managed signature. Its elements follow the usual rule: the address of a value, or the
    // managed reference itself.
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Application", method, int(arguments.size()),
                                arguments.data());
    }
    // Null and empty are different answers here: a null string is reported as a failure, while ""
    // is returned for the caller to compare.
    std::string CallString(const char* method, std::vector<void*> arguments = {})
    {
        const StaticCallResult result = Call(method, arguments);
        EXPECT_EQ("", result.exception) << method;
        EXPECT_NE(nullptr, result.value) << method << " answered null";
        return MonoStringToCpp(reinterpret_cast<MonoString*>(result.value));
    }
    // Makes scenes named Assets/Level0.scene upwards, so a count of 3 ends at Level2. Call it at
    // most once in a test, because a second call would overwrite the only pointer TearDown has for
    // destroying the object.
    void MakeBuildSettings(int sceneCount)
    {
        m_BuildSettings = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        for (int i = 0; i < sceneCount; ++i)
            m_BuildSettings->scenes.push_back(core::string(("Assets/Level" + std::to_string(i) + ".scene").c_str()));
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_BuildSettings);
    }

    // Stays null in tests that need no build settings, and TearDown then leaves the context alone.
    BuildSettings* m_BuildSettings = nullptr;
};

// Quit sets both the request and the answer of GetShouldQuit, and CancelQuit has to take both
// back. The input manager is shared, so the test also ends with no quit pending.
TEST_F(ApplicationBindingsTest, CancelQuitAfterQuitLeavesNothingToQuit)
{
    InputManager& input = GetInputManager();
    Call("Quit");
    EXPECT_TRUE(input.m_QuitRequested);
    EXPECT_TRUE(input.GetShouldQuit());
    Call("CancelQuit");
    EXPECT_FALSE(input.m_QuitRequested);
    EXPECT_FALSE(input.GetShouldQuit());
}

TEST_F(ApplicationBindingsTest, AnOptionsValueIsTheArgumentAfterItUnlessThatIsAnotherOption)
{
    // The value and the presence are separate columns because "" is ambiguous: it is the answer
    // for a missing option and for one that has no value.
    struct Case
    {
        std::vector<const char*> argv;
        const char* option;
        const char* value;
        bool present;
    };
    // Options are named without their dash and matched without regard to case, so "B" finds "-b"
    // and gives "2". In the first row the next argument starts with a dash, so the value is ""
    // though the option is present. In the fourth row "out.txt" has no dash and is no option at
    // all.
    const Case cases[] = {
        {{"player", "-logfile", "-batchmode"}, "logfile", "", true},
        {{"player", "-LogFile", "out.txt"}, "logfile", "out.txt", true},
        {{"player", "-logfile"}, "logfile", "", true},
        {{"player", "out.txt"}, "logfile", "", false},
        {{"player", "-a", "1", "-b", "2"}, "B", "2", true},
    };
    for (const Case& c : cases)
    {
        // Replaces the whole command line, so no option is carried from one row to the next.
        SetupArgv(int(c.argv.size()), const_cast<const char**>(c.argv.data()));
        MonoString* option = MonoStringNew(c.option);
        EXPECT_EQ(c.value, CallString("GetValueForARGV", {option})) << c.option;
        EXPECT_EQ(c.present, UnboxedResult<bool>(Call("HasARGV", {option}))) << c.option;
    }
    // Leaves a command line without options for whatever runs next in this process.
    const char* none[] = {"player"};
    SetupArgv(1, none);
}

TEST_F(ApplicationBindingsTest, StreamingAnswersFollowTheBuildSettingsSceneCount)
{
    MakeBuildSettings(3);
    // With three scenes the valid indices are 0 to 2, so -1 and 3 test both sides of the range.
    struct Case
    {
        int index;
        float progress;
    };
    for (const Case& c : {Case{-1, 0.0f}, Case{0, 1.0f}, Case{2, 1.0f}, Case{3, 0.0f}})
    {
        int index = c.index;
        EXPECT_EQ(c.progress, UnboxedResult<float>(Call("GetStreamProgressForLevel", {&index}))) << c.index;
        // The yes-or-no answer must agree with the progress: true exactly where the progress is 1.
        EXPECT_EQ(c.progress == 1.0f, UnboxedResult<bool>(Call("CanStreamedLevelBeLoaded", {&index}))) << c.index;
    }
    // The query by name does not depend on the scene list: a name that is not among the three
    // scenes still answers 1.
    EXPECT_EQ(1.0f, UnboxedResult<float>(Call("GetStreamProgressForLevelByName", {MonoStringNew("Nowhere")})));
    EXPECT_EQ(0, UnboxedResult<int>(Call("get_streamedBytes")));
}

TEST_F(ApplicationBindingsTest, FeaturesOfOtherPlayersAnswerTheirFixedValues)
{
    EXPECT_FALSE(UnboxedResult<bool>(Call("get_isEditor")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("get_isWebPlayer")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("get_webSecurityEnabled")));
    EXPECT_EQ("", CallString("get_webSecurityHostUrl"));
    // 13 and the data path below are the answers of the shell operations installed in SetUp, so
    // these two lines show the calls reaching the shell.
    EXPECT_EQ(13, UnboxedResult<int>(Call("get_platform")));
    EXPECT_EQ("/games/Data", CallString("get_dataPath"));
    EXPECT_EQ("", CallString("get_persistentDataPath")) << "a shell without the folder answers empty, not null";
    // Set to a value other than the 2 that TearDown restores, so the answer is seen to follow the
    // setting.
    SetInternetReachability(1);
    EXPECT_EQ(1, UnboxedResult<int>(Call("get_internetReachability")));
    // Mode 3 returns to the script without an exception, unlike modes 0 and 2, which end the
    // process.
    int mode = 3;
    EXPECT_EQ("", Call("ForceCrash", {&mode}).exception);

    // Opened after the calls above, so the two lines counted below belong to the external call and
    // to Unload.
    LogCapture log;
    Call("Internal_ExternalCall", {MonoStringNew("alert('hi')")});
    Call("Unload");
    const std::vector<LogCapture::Line> lines = log.Lines();
    // An assertion that stops the test, because the lines are indexed next.
    ASSERT_EQ(2u, lines.size()) << log.Text();
    EXPECT_EQ(kLogTypeLog, lines[0].type);
    EXPECT_NE(std::string::npos, lines[0].text.find("External Call: alert('hi')")) << lines[0].text;
    EXPECT_EQ(kLogTypeWarning, lines[1].type);
    EXPECT_NE(std::string::npos,
              lines[1].text.find("Application.Unload is only supported on iOS, Android and Windows Store apps."));
}

TEST_F(ApplicationBindingsTest, TheLogCallbackHasOneEntryHoweverOftenItIsDefined)
{
    const auto& callbacks = GlobalCallbacks::Get().logCallback;
    // Other code may have registered already, so the test compares against this count and not
    // against zero. Defining twice gives before + 1, and undefining twice gives before again, not
    // one less.
    const uint32_t before = callbacks.GetNumRegistered();
    bool on = true;
    bool off = false;
    Call("SetLogCallbackDefined", {&on});
    Call("SetLogCallbackDefined", {&on});
    EXPECT_EQ(before + 1, callbacks.GetNumRegistered());
    Call("SetLogCallbackDefined", {&off});
    EXPECT_EQ(before, callbacks.GetNumRegistered());
    Call("SetLogCallbackDefined", {&off});
    EXPECT_EQ(before, callbacks.GetNumRegistered());
}

TEST_F(ApplicationBindingsTest, OpenURLHandsTheShellTheURLAsUTF8)
{
    // The last letter is two bytes in UTF-8. It passes through a managed string, which holds
    // UTF-16, and must come out as the same two bytes.
    Call("OpenURL", {MonoStringNew("https://example.org/caf\xC3\xA9")});
    // A null URL still reaches the shell, as an empty string.
    Call("OpenURL", {nullptr});
    EXPECT_EQ((std::vector<std::string>{"https://example.org/caf\xC3\xA9", ""}), s_OpenedURLs);
}
} // namespace

namespace
{
// Asks the listener script for the text it has gathered so far. Reading does not empty it, since a
// second read after the listener stops expects the same text.
std::string HeardByListener(MonoClass* listener)
{
    ScriptingInvocation heard(listener, "Heard");
    return MonoStringToCpp(heard.Invoke<MonoString*>());
}

TEST_F(ApplicationBindingsTest, AListeningScriptHearsMainThreadMessagesUntilItStops)
{
    // The listener comes from the managed test fixture, so the message takes the full way from the
    // native log into a script.
    MonoClass* listener = FixtureClass("LogListener");
    ScriptingInvocation(listener, "Listen").Invoke<MonoObject*>();
    {
        // Keeps these deliberate messages in a capture of their own.
        LogCapture quiet;
        DebugStringToFile("heard", 0, "", 1, kLogModeScriptingWarning);
        // A thread the runtime does not know has no domain: the message is not handed to scripts.
        std::thread other([] { DebugStringToFile("from elsewhere", 0, "", 2, kLogModeError); });
        // Joined before the listener is read, so the other thread's message has been logged by
        // then and its absence means something.
        other.join();
    }
    // One entry, closed by a bar: the 2 is the type the script received for the scripting warning.
    // Had the other thread's message been handed on, a second entry would follow.
    EXPECT_EQ("2:heard|", HeardByListener(listener));
    ScriptingInvocation(listener, "StopListening").Invoke<MonoObject*>();
    {
        LogCapture quiet;
        DebugStringToFile("not heard", 0, "", 3, kLogModeLog);
    }
    // Unchanged text shows that the third message was logged after the listener had been taken
    // out.
    EXPECT_EQ("2:heard|", HeardByListener(listener));
}
} // namespace

namespace
{
// When the managed runtime sees the crash, it summarises every thread and runs a debugger over the
// process for a native backtrace, which takes seconds (far more under the sanitizers) and adds
// nothing to what these tests read: the engine's report and the signal. The death-test children
// start their runtime again, from the environment this sets.
class ApplicationBindingsDeathTest : public ApplicationBindingsTest
{
protected:
    // The variable is set before the base SetUp, because the runtime reads it when it starts. A
    // value the caller already has in the environment is left as it is, and the flag records which
    // of the two happened.
    void SetUp() override
    {
        m_SetDebugOptions = getenv("MONO_DEBUG") == nullptr;
        if (m_SetDebugOptions)
            setenv("MONO_DEBUG", "no-gdb-backtrace", 0);
        ApplicationBindingsTest::SetUp();
    }
    // The variable is removed after the base class has finished, and only if SetUp was the one to
    // add it.
    void TearDown() override
    {
        ApplicationBindingsTest::TearDown();
        if (m_SetDebugOptions)
            unsetenv("MONO_DEBUG");
    }

    bool m_SetDebugOptions = false;
};

TEST_F(ApplicationBindingsDeathTest, ForcedCrashesEndTheProcessTheWayTheirModeSays)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the crash handler is signal-unsafe by design";
#endif
    // In this style the child runs the test program afresh instead of going on from a bare fork,
    // which matters in a process where the runtime has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Mode 0 reads through a null pointer, yet the process must end by SIGABRT: the crash is
    // reported first and the abort follows. The (.|\n)* in the pattern lets the two messages stand
    // on different lines, as a dot alone does not match a line break.
    EXPECT_EXIT(
        {
            // The console is standard output; the death test reads standard error.
            dup2(2, 1);
            int mode = 0;
            Call("ForceCrash", {&mode});
        },
        testing::KilledBySignal(SIGABRT),
        "Forcing a crash -- Intentionally Dereferencing NULL pointer\n(.|\n)*Receiving unhandled NULL exception");
    // If mode 2 returned, _exit(0) would end the child normally and the signal check would fail.
    // The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            int mode = 2;
            Call("ForceCrash", {&mode});
            _exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");

    // Mode 1 runs in the test process itself because it only logs: one error line, no exception,
    // and the call returns.
    LogCapture log;
    int mode = 1;
    EXPECT_EQ("", Call("ForceCrash", {&mode}).exception);
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_NE(std::string::npos, lines[0].text.find("Intentionally caused fatal error"));
}
} // namespace

namespace
{
TEST_F(ApplicationBindingsTest, EventListenersRunInOrderAndOneThatThrowsIsLoggedWithoutStoppingTheRest)
{
    MonoClass* listeners = FixtureClass("EventListeners");
    MonoObject* exception = nullptr;
    MonoObject* target = scripting_object_new_and_invoke_default_constructor(listeners, &exception);
    ASSERT_NE(nullptr, target);
    // The object and the method list are held by handles, so both survive any collection during
    // the calls below until the handles are freed at the end.
    const ScriptingGCHandle targetHandle = scripting_gchandle_new(target);
    MonoObject* methods = ScriptingInvocation(listeners, "Methods").Invoke<MonoObject*>();
    ASSERT_NE(nullptr, methods);
    const ScriptingGCHandle methodsHandle = scripting_gchandle_new(methods);
    ScriptingInvocation arguments(listeners, "Arguments");
    // The single argument passed to each listener; it shows up in the text checked below.
    arguments.AddString("go");
    MonoObject* argumentArray = arguments.Invoke<MonoObject*>();
    ASSERT_NE(nullptr, argumentArray);

    // The binding takes the method list as a handle value, so the array below holds the address of
    // this variable, while the target and the arguments are passed as references.
    intptr_t handle = intptr_t(methodsHandle);
    LogCapture log;
    void* call[] = {target, &handle, argumentArray};
    // No exception may reach the caller even though one listener throws. It ends up in the log
    // instead.
    EXPECT_EQ(
        "",
        CallEngineStatic(m_EngineImage, "TavloEngine", "WeakListenerBindings", "InvokeCallbacks", 3, call).exception);
    // The offset is added to the address of the object itself, so it already counts the object
    // header. The field is read directly, without running more script code.
    const int32_t offset = scripting_field_get_offset(scripting_class_get_field_from_name(listeners, "heard"));
    MonoString* heard = *reinterpret_cast<MonoString**>(reinterpret_cast<char*>(target) + offset);
    // Both listeners that finished are here, in order and each with its argument.
    EXPECT_EQ("first go;last go;", MonoStringToCpp(heard));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Error Invoking TavloEvent")) << text;
    EXPECT_NE(std::string::npos, text.find("listener broke")) << text;

    // A null target returns at once.
    void* noTarget[] = {nullptr, &handle, argumentArray};
    // The handle and the arguments are still valid here, so the null target is the only thing that
    // differs from the first call.
    EXPECT_EQ("", CallEngineStatic(m_EngineImage, "TavloEngine", "WeakListenerBindings", "InvokeCallbacks", 3, noTarget)
                      .exception);
    scripting_gchandle_free(methodsHandle);
    scripting_gchandle_free(targetHandle);
}
} // namespace

namespace
{
// Drops the handle's reference as its finalizer would, and clears the handle so the finalizer
// finds nothing left to drop.
void ReleaseHandle(MonoObject* handle)
{
    // The native pointer is the first field after the managed object header, and memcpy reads it
    // without an aliased access. The handle must still hold an operation, because Release is
    // called without a null check.
    AsyncOperation* operation = nullptr;
    memcpy(&operation, reinterpret_cast<char*>(handle) + kScriptingObjectHeaderSize, sizeof(operation));
    operation->Release();
    operation = nullptr;
    memcpy(reinterpret_cast<char*>(handle) + kScriptingObjectHeaderSize, &operation, sizeof(operation));
}

// Borrows the pointer without taking a reference, so it is good only while the handle keeps its
// own. A null handle gives null, which lets a test assert on the result alone.
AsyncOperation* NativeOperationOf(MonoObject* handle)
{
    AsyncOperation* operation = nullptr;
    if (handle != nullptr)
        memcpy(&operation, reinterpret_cast<char*>(handle) + kScriptingObjectHeaderSize, sizeof(operation));
    return operation;
}

TEST_F(ApplicationBindingsTest, AnAuthorizationRequestIsAnOperationHandleUntilTheReplyGrantsItsModes)
{
    // This player grants the camera and the microphone (1 and 2) from the start; 4 must be asked for.
    int granted12 = 3;
    // Modes are bits: 3 is 1 | 2, and both must be granted for a true answer.
    EXPECT_TRUE(UnboxedResult<bool>(Call("HasUserAuthorization", {&granted12})));
    int mode = 4;
    EXPECT_FALSE(UnboxedResult<bool>(Call("HasUserAuthorization", {&mode})));
    const StaticCallResult request = Call("RequestUserAuthorization", {&mode});
    ASSERT_NE(nullptr, request.value);
    EXPECT_EQ(GetCoreScriptingClasses().asyncOperation, scripting_object_get_class(request.value));
    AsyncOperation* pending = NativeOperationOf(request.value);
    ASSERT_NE(nullptr, pending);
    EXPECT_FALSE(pending->IsDone());
    // While the request waits for its reply, the mode asked for can be read back, and it returns
    // to 0 once the reply has come.
    EXPECT_EQ(4, UnboxedResult<int>(Call("GetUserAuthorizationRequestMode_Internal")));
    {
        LogCapture log;
        // A second request during the first does not answer null. It gets a handle whose operation
        // is already done, so a script waiting on it does not hang.
        const StaticCallResult second = Call("RequestUserAuthorization", {&mode});
        AsyncOperation* refused = NativeOperationOf(second.value);
        ASSERT_NE(nullptr, refused);
        EXPECT_TRUE(refused->IsDone());
        EXPECT_NE(std::string::npos, log.Text().find("A RequestUserAuthorization is already pending."));
        // Each handle carries its own reference, so the refused one is released separately from
        // the first.
        ReleaseHandle(second.value);
    }
    bool granted = true, remember = false;
    Call("ReplyToUserAuthorizationRequest", {&granted, &remember});
    // The reply completes the very operation the first handle refers to, which is why the pointer
    // taken earlier can be asked again.
    EXPECT_TRUE(pending->IsDone());
    EXPECT_TRUE(UnboxedResult<bool>(Call("HasUserAuthorization", {&mode})));
    EXPECT_EQ(0, UnboxedResult<int>(Call("GetUserAuthorizationRequestMode_Internal")));
    // Released last, because pending borrows this handle's reference.
    ReleaseHandle(request.value);
}
} // namespace
