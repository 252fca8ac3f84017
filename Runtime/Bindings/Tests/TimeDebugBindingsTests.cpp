// Time and Debug calls on the real runtime: the clamps of the time setters as scripts meet them,
// and the log mode, source, line and context of a script's log message.
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// One console callback, copied. The strings are owned here because the callback gets bare pointers
// and the checks run after it has returned.
struct ConsoleEntry
{
    std::string message;
    std::string file;
    int line;
    uint32_t mode;
    int instanceID;
};
// The callback is a plain function with no user pointer, so its entries go to file scope. The test
// clears them before each message.
std::vector<ConsoleEntry> s_ConsoleEntries;

// Keeps the values the log test checks and drops the other parameters, which stay unnamed.
void RecordConsoleEntry(const char* message, int, const char* file, int line, uint32_t mode, int instanceID, int,
                        LogEntryCallback)
{
    s_ConsoleEntries.push_back(ConsoleEntry{message, file, line, mode, instanceID});
}

// Installs a time manager of its own for each test, so values set by one test do not carry over
// into the next.
class TimeDebugBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset runs before the manager is put in the context, so no script call meets it without
        // its defaults.
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // Done here and not at the end of the log test, so a failed assertion there cannot leave
        // the callback registered.
        UnregisterLogToConsole(&RecordConsoleEntry);
        // The context lets go of the manager before it is destroyed, so nothing can look up a dead
        // object. The pointer is still null if the base set-up failed.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        if (m_Time != nullptr)
            DestroySingleObject(m_Time);
    }

    // The number of arguments is passed along with the name, so the vector must hold one entry for
    // each parameter of the method.
    StaticCallResult Time(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Time", method, int(arguments.size()), arguments.data());
    }
    float TimeFloat(const char* method) { return UnboxedResult<float>(Time(method)); }
    // The error lines a setter logs.
    std::string SetFloat(const char* method, float value)
    {
        // The capture lasts for this one call, so the returned text holds nothing logged earlier.
        LogCapture log;
        EXPECT_EQ("", Time(method, {&value}).exception);
        return log.Text();
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(TimeDebugBindingsTest, FixedStepAndMaximumDeltaAreHeldToTheirRanges)
{
    struct Case
    {
        float set;
        float stored;
    };
    // 0 and -3 are raised to 0.0001, 20 is cut to 10, and 0.05 lies inside the range and comes
    // back unchanged.
    for (const Case& c : {Case{0.0f, 0.0001f}, Case{20.0f, 10.0f}, Case{0.05f, 0.05f}, Case{-3.0f, 0.0001f}})
    {
        SetFloat("set_fixedDeltaTime", c.set);
        EXPECT_EQ(c.stored, TimeFloat("get_fixedDeltaTime")) << c.set;
        // The maximum delta may not fall below the fixed step, so raising the step has to pull it
        // up: after the step is stored as 10, the maximum must be at least 10.
        EXPECT_GE(TimeFloat("get_maximumDeltaTime"), c.stored) << c.set;
    }
    // With a step of 0.5, a maximum of 0.1 is raised to 0.5, and so is a particle maximum of 0.2.
    // A maximum of 2 is above the step and is kept.
    SetFloat("set_fixedDeltaTime", 0.5f);
    SetFloat("set_maximumDeltaTime", 0.1f);
    EXPECT_EQ(0.5f, TimeFloat("get_maximumDeltaTime"));
    SetFloat("set_maximumParticleDeltaTime", 0.2f);
    EXPECT_EQ(0.5f, TimeFloat("get_maximumParticleDeltaTime"));
    SetFloat("set_maximumDeltaTime", 2.0f);
    EXPECT_EQ(2.0f, TimeFloat("get_maximumDeltaTime"));

    int capture = -5;
    Time("set_captureFramerate", {&capture});
    EXPECT_EQ(-5, UnboxedResult<int>(Time("get_captureFramerate"))) << "stored without a check";
}

TEST_F(TimeDebugBindingsTest, TimeSinceLevelLoadIsSummedInSixtyFourBitsBeforeItIsNarrowed)
{
    // Times this large lose their fractions as 32-bit floats: narrowed before the sum, both would
    // round to the same value and the script would read 0.
    m_Time->SetTime(16777217.5);
    // Marks the level's start at the time set just before, so it has to stand between the two
    // SetTime calls. The difference is 16777218.25 - 16777217.5 = 0.75, while as 32-bit floats
    // both times round to 16777218.
    m_Time->DidFinishLoadingScene();
    m_Time->SetTime(16777218.25);
    EXPECT_EQ(0.75f, TimeFloat("get_timeSinceLevelLoad"));
    EXPECT_EQ(float(16777218.25), TimeFloat("get_time"));
}

TEST_F(TimeDebugBindingsTest, TimeScaleOutsideZeroToHundredIsRefusedWithAnError)
{
    const std::string error = "Time.timeScale is out of range. Needs to be between 0 and 100.";
    struct Case
    {
        float set;
        bool accepted;
    };
    // Both ends of the range are accepted. The order matters for the refused values: 100.5 and -1
    // come after 0, so the scale must still read 0 after each of them.
    for (const Case& c :
         {Case{100.0f, true}, Case{0.0f, true}, Case{100.5f, false}, Case{-1.0f, false}, Case{2.5f, true}})
    {
        const float before = TimeFloat("get_timeScale");
        const std::string logged = SetFloat("set_timeScale", c.set);
        EXPECT_EQ(c.accepted ? c.set : before, TimeFloat("get_timeScale")) << c.set;
        // The comparison works both ways: a refusal must log the error, and an accepted value must
        // not.
        EXPECT_EQ(!c.accepted, logged.find(error) != std::string::npos) << c.set << ": " << logged;
    }
}

TEST_F(TimeDebugBindingsTest, AScriptMessageCarriesTheModeOfItsTypeTheBindingsSourceAndItsContext)
{
    GameObject* context = MonoCreateGameObject("Context");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(context);
    struct Case
    {
        // The number as the script passes it. 7 and -1 lie outside 0 to 4 and get the same mode as
        // type 1, the assert.
        int type;
        uint32_t mode;
        LogType logType;
    };
    const Case cases[] = {
        {0, 0x4100, kLogTypeError},     {1, 0x204000, kLogTypeAssert},   {2, 0x4200, kLogTypeWarning},
        {3, 0x4400, kLogTypeLog},       {4, 0x24000, kLogTypeException}, {7, 0x204000, kLogTypeAssert},
        {-1, 0x204000, kLogTypeAssert},
    };
    RegisterLogToConsole(&RecordConsoleEntry);
    for (const Case& c : cases)
    {
        // Each type is logged with a context object and without one. Without one the entry's
        // instance ID must be 0.
        for (MonoObject* given : {wrapper, static_cast<MonoObject*>(nullptr)})
        {
            // Emptied for each message, so the size of 1 asserted below counts this call alone.
            s_ConsoleEntries.clear();
            int type = c.type;
            const std::string text = "message " + std::to_string(c.type);
            void* arguments[] = {&type, MonoStringNew(text), given};
            {
                LogCapture quiet;
                EXPECT_EQ(
                    "", CallEngineStatic(m_EngineImage, "TavloEngine", "DebugLogHandler", "Internal_Log", 3, arguments)
                            .exception);
            }
            ASSERT_EQ(1u, s_ConsoleEntries.size()) << c.type;
            const ConsoleEntry& entry = s_ConsoleEntries[0];
            // rfind with position 0 matches only at the very start, so this is a prefix test: more
            // text may follow the script's message.
            EXPECT_EQ(0u, entry.message.rfind(text, 0)) << entry.message;
            EXPECT_EQ("artifacts/generated/common/runtime/DebugBindings.gen", entry.file);
            EXPECT_EQ(51, entry.line);
            EXPECT_EQ(c.mode, entry.mode) << c.type;
            EXPECT_EQ(c.logType, LogTypeFromMode(entry.mode)) << c.type;
            EXPECT_EQ(given != nullptr ? context->GetInstanceID() : 0, entry.instanceID) << c.type;
        }
    }
}

TEST_F(TimeDebugBindingsTest, TheDeveloperConsoleIsAbsent)
{
    // Starts as true, so the setter really asks for the console, and the getter must answer false
    // all the same.
    bool visible = true;
    EXPECT_EQ("", CallEngineStatic(m_EngineImage, "TavloEngine", "Debug", "set_developerConsoleVisible", 1,
                                   std::vector<void*>{&visible}.data())
                      .exception);
    EXPECT_FALSE(UnboxedResult<bool>(
        CallEngineStatic(m_EngineImage, "TavloEngine", "Debug", "get_developerConsoleVisible", 0, nullptr)));
}
} // namespace
