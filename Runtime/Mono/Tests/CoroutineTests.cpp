// Coroutines and delayed invocations of script behaviours through the real delayed-call passes on a
// settable clock: when each yielded value resumes, how the records end, and how they are stopped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedInvoke.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Time stands still unless a test moves it, so a wait comes due only through NextFrame. The active
// time follows the fixed clock while m_InFixedStep is set and the dynamic clock otherwise.
class CoroutineTestClocks : public DelayedCallClocks
{
public:
    double GetFixedTime() const override { return m_Fixed; }
    double GetDynamicTime() const override { return m_Dynamic; }
    double GetActiveTime() const override { return m_InFixedStep ? m_Fixed : m_Dynamic; }
    int GetFrameCount() const override { return m_Frame; }

    double m_Fixed = 0.0;
    double m_Dynamic = 0.0;
    bool m_InFixedStep = false;
    int m_Frame = 0;
};

class CoroutineTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the check here
        // keeps the rest from using a runtime that did not come up.
        if (HasFatalFailure())
            return;
        // A manager already in the context is reused, since only an empty slot gets a new one.
        // Calls left over by one test would therefore be seen by the next one in the same process.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        // The clocks are handed over by address and belong to this fixture.
        SetDelayedCallClocks(&m_Clocks);
        SetIsWorldPlaying(true);
        // The managed log is reached through the class, not an instance, so steps written earlier
        // can still be in it. Taking them here makes the test start from an empty log.
        Steps();
    }
    // The fixture, and m_Clocks with it, is destroyed after this, so the pointer given out in
    // SetUp has to be withdrawn first.
    void TearDown() override { SetDelayedCallClocks(nullptr); }

    // Returns the steps logged since the last call and empties the log. Each expectation thus
    // covers just what ran in between, and a bare call throws away steps a test does not care
    // about.
    std::string Steps()
    {
        ScriptingInvocation take(FixtureClass("LifeCycleLog"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }

    // Builds a live script on a new active object. The component is attached and given its class
    // before AwakeFromLoad, and the callers rely on GetInstance() working afterwards. The object's
    // name, "Holder", is part of a log message one of the tests expects.
    MonoBehaviour& MakeScript()
    {
        GameObject* gameObject = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*gameObject, *behaviour);
        behaviour->SetClass(FixtureClass("CoroutineScript"));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *behaviour;
    }

    // A script method on the behaviour's instance (its result, or null).
    MonoObject* CallScript(MonoBehaviour& behaviour, const char* method)
    {
        // The exception is caught and reported with the method's name, so a failing script call
        // shows up here and not as a missing step later on.
        ScriptingInvocation invocation(behaviour.GetInstance(), method);
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }

    // Hands the script the operation that its YieldOperation coroutine will yield, so this has to
    // come before that coroutine is started.
    void GiveOperation(MonoBehaviour& behaviour, MonoObject* operation)
    {
        ScriptingInvocation set(behaviour.GetInstance(), "SetOperation");
        set.AddObject(operation);
        MonoObject* exception = nullptr;
        set.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
    }

    // The passes of delayed calls as the player loop runs them.
    void FramePass() { GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate); }
    void FixedPass()
    {
        // The flag must be set just for the length of the pass, because it decides which clock
        // GetActiveTime reads. Left on, it would make later frame passes read the fixed clock.
        m_Clocks.m_InFixedStep = true;
        GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate);
        m_Clocks.m_InFixedStep = false;
    }
    void EndOfFramePass() { GetDelayedCallManager().Update(DelayedCallManager::kRunEndOfFrame); }
    // Moves the frame count and both clocks but runs no pass; the caller chooses which passes see
    // the new frame. Without the new frame number a coroutine that yielded null stays waiting, as
    // pass 1 of the first test shows.
    void NextFrame(double seconds)
    {
        ++m_Clocks.m_Frame;
        m_Clocks.m_Dynamic += seconds;
        // Keeping both clocks equal lets a fixed pass find the same calls due as a frame pass at
        // that moment.
        m_Clocks.m_Fixed = m_Clocks.m_Dynamic;
    }

    CoroutineTestClocks m_Clocks;
};

// An operation that finishes when the test says so. Setting m_Done does not resume a waiter by
// itself; the test also calls InvokeCoroutine, as the end of a real operation would have to.
class PendingOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    bool m_Done = false;
};

// One row: the coroutine to start, the step it logs on resuming, and the index of the pass that
// must cause it.
struct YieldCase
{
    const char* method;
    const char* resumedStep;
    // The first of the passes below that resumes it.
    int resumingPass;
};

// Passes: 0 end of frame, 1 frame pass, 2 fixed step (all in the starting frame), then frame passes
// of the following frames at 0.1 s, 0.2 s and 0.3 s.
constexpr int kPassCount = 6;

TEST_F(CoroutineTest, EachYieldedValueResumesInThePassAndFrameItAsksFor)
{
    // The clock is not reset between rows, so the times of the passes count from the start of each
    // row. YieldNull and YieldOther use up 0.1 s each, so YieldSeconds starts at 0.2 s, still
    // waits at 0.3 s and 0.4 s, and resumes at 0.5 s, which is pass 5.
    const YieldCase cases[] = {
        {"YieldEndOfFrame", "end1;", 0}, {"YieldFixed", "fixed1;", 2},     {"YieldNull", "null1;", 3},
        {"YieldOther", "other1;", 3},    {"YieldSeconds", "seconds1;", 5},
    };
    for (const YieldCase& yield : cases)
    {
        SCOPED_TRACE(yield.method);
        MonoBehaviour& behaviour = MakeScript();
        EXPECT_NE(nullptr, behaviour.StartCoroutineManaged(yield.method, nullptr));
        // The first step runs inside the start call. Its entry is dropped here so that the loop
        // sees nothing but the resumption.
        Steps();
        int resumedAt = -1;
        // Stops at the first pass that logs anything. If none does, resumedAt stays -1 and matches
        // no row.
        for (int pass = 0; pass < kPassCount && resumedAt < 0; ++pass)
        {
            if (pass == 0)
                EndOfFramePass();
            else if (pass == 1)
                FramePass();
            else if (pass == 2)
                FixedPass();
            else
            {
                NextFrame(0.1);
                FramePass();
            }
            const std::string steps = Steps();
            if (!steps.empty())
            {
                EXPECT_EQ(yield.resumedStep, steps);
                resumedAt = pass;
            }
        }
        EXPECT_EQ(yield.resumingPass, resumedAt);
        EXPECT_FALSE(behaviour.HasCoroutines());
        // The behaviour is destroyed before the next row makes its own, so no two rows have live
        // scripts at the same time.
        DestroyObjectHighLevel(&behaviour);
    }
    // The managed handles keep their records until they are collected; nothing else does.
    EXPECT_EQ(0, GetDelayedCallManager().GetCallCount());
}

TEST_F(CoroutineTest, EnumeratorsOfEveryKindStepUntilTheyEndOrThrow)
{
    struct StepCase
    {
        const char* method;
        const char* firstSteps;
        // The steps of three later frames joined together. A row fixes their order, not the frame
        // in which each one ran.
        const char* laterSteps;
        // Expected once in the log ("" for none).
        const char* message;
    };
    const StepCase cases[] = {
        {"YieldNull", "null0;", "null1;", ""},
        {"ThrowOnSecondStep", "late0;", "", "second step"},
        {"ThrowFromCurrent", "current0;", "", "current failed"},
        {"StructSteps", "struct0;", "struct1;struct2;", ""},
    };
    for (const StepCase& step : cases)
    {
        SCOPED_TRACE(step.method);
        MonoBehaviour& behaviour = MakeScript();
        LogCapture log;
        // Unlike StartCoroutineManaged, this start leaves no managed handle holding the record,
        // which is why the live count below can be expected to reach 0 as soon as the enumerator
        // ends.
        behaviour.StartCoroutine(step.method, nullptr);
        EXPECT_EQ(step.firstSteps, Steps());
        std::string later;
        for (int frame = 0; frame < 3; ++frame)
        {
            NextFrame(0.1);
            FramePass();
            later += Steps();
        }
        EXPECT_EQ(step.laterSteps, later);
        const std::string text = log.Text();
        // A row without a message demands an empty log, so an unexpected error fails the row even
        // if its steps are right.
        if (*step.message == '\0')
            EXPECT_EQ("", text);
        else
        {
            const size_t at = text.find(step.message);
            EXPECT_NE(std::string::npos, at) << text;
            // Searching on from just behind the first hit proves that the exception was logged
            // once, not once for each frame. If there was no hit, at + 1 wraps round to 0 and the
            // search again finds nothing, so only the check above fails.
            EXPECT_EQ(std::string::npos, text.find(step.message, at + 1)) << text;
        }
        // Ending by itself and ending by an exception must leave the same state: no record,
        // nothing listed on the behaviour and no delayed call that could fire into an ended
        // coroutine.
        EXPECT_EQ(0, Coroutine::GetLiveCount());
        EXPECT_FALSE(behaviour.HasCoroutines());
        EXPECT_EQ(0, GetDelayedCallManager().GetCallCount());
        DestroyObjectHighLevel(&behaviour);
    }
}

TEST_F(CoroutineTest, ANestedEnumeratorResumesItsOuterCoroutineWhenItFinishes)
{
    MonoBehaviour& behaviour = MakeScript();
    EXPECT_NE(nullptr, behaviour.StartCoroutine("YieldNested", nullptr));
    // Yielding the inner enumerator starts it at once, so both first steps are logged before the
    // outer start call returns.
    EXPECT_EQ("outer0;inner0;", Steps());
    // One record for the outer coroutine and one for the inner one it waits for.
    EXPECT_EQ(2, Coroutine::GetLiveCount());
    NextFrame(0.1);
    FramePass();
    // The outer one runs its next step at the end of the inner one's last step.
    EXPECT_EQ("inner1;outer1;", Steps());
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    EXPECT_FALSE(behaviour.HasCoroutines());
}

TEST_F(CoroutineTest, AnOuterCoroutineWhoseNestedEnumeratorThrowsAtOnceLeavesNoRecord)
{
    // A yielded enumerator that threw in its first step kept a reference on the outer coroutine,
    // so its record stayed listed on the behaviour until the process ended.
    MonoBehaviour& behaviour = MakeScript();
    {
        LogCapture log;
        // The result is null because the outer coroutine is already over when the call returns:
        // the inner one failed during the outer one's first step.
        EXPECT_EQ(nullptr, behaviour.StartCoroutine("YieldThrowing", nullptr));
        EXPECT_NE(std::string::npos, log.Text().find("first step"));
    }
    EXPECT_EQ("outerThrow0;", Steps());
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    EXPECT_FALSE(behaviour.HasCoroutines());
    // A further frame shows that the outer coroutine was dropped and not left waiting for a later
    // pass.
    NextFrame(0.1);
    FramePass();
    EXPECT_EQ("", Steps());
}

TEST_F(CoroutineTest, ACoroutineEndedInItsFirstStepGivesNoRecord)
{
    MonoBehaviour& behaviour = MakeScript();
    // The first step is also the last here. Even the start that makes managed handles then returns
    // null, so a null result does not mean that the method did not run.
    EXPECT_EQ(nullptr, behaviour.StartCoroutineManaged("Nothing", nullptr));
    EXPECT_EQ("nothing;", Steps());
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    {
        LogCapture log;
        EXPECT_EQ(nullptr, behaviour.StartCoroutine("Missing", nullptr));
        EXPECT_NE(std::string::npos, log.Text().find("Coroutine 'Missing' couldn't be started!"));
    }
    // The third way to get null: the method exists, but its game object is inactive. It is refused
    // before the first step, unlike "Nothing" above.
    behaviour.GetGameObject().Deactivate(kNormalDeactivate);
    LogCapture log;
    EXPECT_EQ(nullptr, behaviour.StartCoroutine("YieldNull", nullptr));
    EXPECT_NE(std::string::npos,
              log.Text().find("Coroutine 'YieldNull' couldn't be started because the the game object 'Holder' "
                              "is inactive!"));
    // "nothing;" was taken earlier, so an empty log proves that neither the missing method nor the
    // refused one ran a step.
    EXPECT_EQ("", Steps());
}

TEST_F(CoroutineTest, ANaNWaitIsLoggedAndEndsTheCoroutineInsteadOfWaitingForever)
{
    MonoBehaviour& behaviour = MakeScript();
    LogCapture log;
    behaviour.StartCoroutine("YieldNaN", nullptr);
    // The step before the yield still runs; it is the yielded wait that is refused. Ordered
    // comparisons with NaN are false, so a due time computed from it could never be reached.
    EXPECT_EQ("nan0;", Steps());
    EXPECT_NE(std::string::npos,
              log.Text().find("float.NaN has been passed into WaitForSeconds which will result in an infinite "
                              "wait time."));
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    // No call may have been queued for the refused wait, as it would hold its record for good.
    EXPECT_EQ(0, GetDelayedCallManager().GetCallCount());
    EXPECT_FALSE(behaviour.HasCoroutines());
}

TEST_F(CoroutineTest, StoppingEndsTheRecordsWhateverTheyWaitFor)
{
    MonoBehaviour& behaviour = MakeScript();
    behaviour.StartCoroutine("YieldNull", nullptr);
    behaviour.StartCoroutine("YieldSeconds", nullptr);
    behaviour.StartCoroutine("YieldNested", nullptr);
    behaviour.StartCoroutine("WaitOnLong", nullptr);
    Steps();
    // YieldNull and YieldSeconds have one record each, YieldNested has two (outer and inner), and
    // WaitOnLong has two (the waiter and the coroutine it waits for): 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(6, Coroutine::GetLiveCount());
    behaviour.StopAllCoroutines();
    EXPECT_FALSE(behaviour.HasCoroutines());
    // Only the ended record of the handle the script's StartCoroutine made is kept, for that handle.
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    // The frame moves on and the clock passes the due time of YieldSeconds, so a delayed call that
    // had survived the stop would log a step here.
    NextFrame(1.0);
    FramePass();
    EXPECT_EQ("", Steps());

    // Deactivation stops them too; disabling does not.
    behaviour.StartCoroutine("YieldNull", nullptr);
    behaviour.SetEnabled(false);
    // The ended record kept for the script's handle, plus the new YieldNull, which goes on
    // although its behaviour is disabled.
    EXPECT_EQ(2, Coroutine::GetLiveCount());
    behaviour.GetGameObject().Deactivate(kNormalDeactivate);
    // The YieldNull record is gone, and the one kept for the handle remains.
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    EXPECT_EQ(0, GetDelayedCallManager().GetCallCount());
}

// A record kept for a managed handle the runtime never collected (a script held it to the end) was
// lost with the runtime: nothing releases it once no finaliser can run.
using CoroutineDeathTest = CoroutineTest;
TEST_F(CoroutineDeathTest, TheRuntimesEndReleasesTheRecordsOfHandlesNeverCollected)
{
    // CleanupMono ends the runtime for the whole process, so the body has to run in a child. In
    // this style the child starts the test binary afresh and goes through SetUp itself, instead of
    // carrying on from a fork of a process with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through stderr, the stream a death test matches against, and leaves by
    // _exit so that no exit handlers or static destructors run after the runtime is gone. Stopping
    // leaves two ended records, one for each script handle, and the cleanup must bring that to 0.
    EXPECT_EXIT(
        {
            MonoBehaviour& behaviour = MakeScript();
            // Each waits on a handle the script's own StartCoroutine made.
            behaviour.StartCoroutine("WaitOnLong", nullptr);
            behaviour.StartCoroutine("WaitOnLong", nullptr);
            Steps();
            behaviour.StopAllCoroutines();
            const int heldBefore = Coroutine::GetLiveCount();
            CleanupMono();
            const std::string text = "held " + std::to_string(heldBefore) + ", left " +
                                     std::to_string(Coroutine::GetLiveCount()) + "\n";
            (void)!write(2, text.data(), text.size());
            _exit(0);
        },
        testing::ExitedWithCode(0), "held 2, left 0\n");
}

TEST_F(CoroutineTest, StoppingByNameEndsEveryTimerWaiterButOnlyTheFirstCoroutineWaiter)
{
    MonoBehaviour& behaviour = MakeScript();
    behaviour.StartCoroutine("Timer", nullptr);
    behaviour.StartCoroutine("Timer", nullptr);
    behaviour.StartCoroutine("WaitOnLong", nullptr);
    behaviour.StartCoroutine("WaitOnLong", nullptr);
    Steps();
    // Two timers, two waiters and the two coroutines they wait for.
    EXPECT_EQ(6, Coroutine::GetLiveCount());
    behaviour.StopCoroutine("Timer");
    // Both timers end: 6 - 2 = 4.
    EXPECT_EQ(4, Coroutine::GetLiveCount());
    behaviour.StopCoroutine("WaitOnLong");
    // Just the first waiter's record goes, 4 - 1 = 3. The coroutine it waited for was not named
    // and runs on, next to the second waiter and the coroutine that one waits for.
    EXPECT_EQ(3, Coroutine::GetLiveCount());
    // The second waiter still resumes when what it waits for finishes.
    NextFrame(200.0);
    FramePass();
    // Both awaited coroutines finish in this pass, but one waiter is left, so the step appears
    // once.
    EXPECT_EQ("wait1;", Steps());
    // What is left are the two finished records of the handles the script's StartCoroutine made.
    EXPECT_EQ(2, Coroutine::GetLiveCount());
}

TEST_F(CoroutineTest, ASecondWaiterOnOneHandleIsNeverResumed)
{
    MonoBehaviour& behaviour = MakeScript();
    // The script keeps the handle of this coroutine, and both WaitOnShared coroutines yield that
    // same handle.
    EXPECT_NE(nullptr, CallScript(behaviour, "StartShared"));
    EXPECT_NE(nullptr, behaviour.StartCoroutine("WaitOnShared", nullptr));
    LogCapture log;
    // The refused waiter has run its first step by now, hence "shared0;" twice below, but it ends
    // at its yield and so gives null.
    EXPECT_EQ(nullptr, behaviour.StartCoroutine("WaitOnShared", nullptr));
    EXPECT_NE(std::string::npos, log.Text().find("Another coroutine is already waiting for this coroutine!\n"
                                                 "Currently only one coroutine can wait for another coroutine!"));
    EXPECT_EQ("twice0;shared0;shared0;", Steps());
    NextFrame(0.1);
    FramePass();
    NextFrame(0.1);
    FramePass();
    // The remaining waiter resumes in the same pass as the last step of the shared coroutine, with
    // no extra frame between them. "shared1;" appears once, for the first waiter.
    EXPECT_EQ("twice1;twice2;shared1;", Steps());
    // Only the handle's record is left, finished, until the handle goes.
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    // A finished handle resumes a new waiter at once.
    behaviour.StartCoroutine("WaitOnShared", nullptr);
    // No pass runs between the start and this check, so the new waiter went through its yield
    // without waiting.
    EXPECT_EQ("shared0;shared1;", Steps());
}

TEST_F(CoroutineTest, AnOperationResumesOneCoroutineWhenDoneAndASecondYieldGoesOnNextFrame)
{
    MonoBehaviour& behaviour = MakeScript();
    // Counted beforehand, so the check at the end concerns this operation alone.
    const int operationsBefore = AsyncOperation::GetLiveCount();
    PendingOperation* operation = new PendingOperation();
    MonoObject* wrapper = scripting_object_new(GetCoreScriptingClasses().asyncOperation);
    SetNativeValue<AsyncOperation>(wrapper, operation);
    GiveOperation(behaviour, wrapper);

    behaviour.StartCoroutine("YieldOperation", nullptr);
    {
        LogCapture log;
        // The second yield is only warned about. Its coroutine is not ended; it treats the yield
        // as a wait of one frame.
        behaviour.StartCoroutine("YieldOperation", nullptr);
        EXPECT_NE(std::string::npos,
                  log.Text().find("This asynchronous operation is already being yielded from another "
                                  "coroutine. An asynchronous operation can only be yielded once."));
    }
    EXPECT_EQ("op0;op0;", Steps());
    NextFrame(0.1);
    FramePass();
    // This step belongs to the second coroutine. The first still waits for the operation and is
    // the one record counted next.
    EXPECT_EQ("op1;", Steps());
    EXPECT_EQ(1, Coroutine::GetLiveCount());

    operation->m_Done = true;
    // Resumes the waiter directly, inside this call and without a delayed-call pass.
    operation->InvokeCoroutine();
    EXPECT_EQ("op1;", Steps());
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    // Only the creator's reference is left: the record released the one it held.
    SetNativeValue<AsyncOperation>(wrapper, nullptr);
    // The wrapper's pointer is cleared before this release because the release frees the
    // operation, and the wrapper would otherwise be left pointing at freed memory.
    operation->Release();
    EXPECT_EQ(operationsBefore, AsyncOperation::GetLiveCount());
}

// What the web layer's wait was asked for, standing in for a download that is never started.
struct RecordedDownloadWait
{
    // Wait is installed as a plain function pointer and gets no context of its own, so what it
    // records has to be static. Each accepted wait overwrites the one before.
    static RecordedDownloadWait s_Last;
    int calls = 0;
    Object* owner = nullptr;
    void* record = nullptr;
    // The download's side of the contract: resume continues the coroutine and takes the owner and
    // the record, while cleanup takes the record and gives it up. The test calls both by hand.
    CallObjectState (*resume)(Object*, void*) = nullptr;
    void (*cleanup)(void*) = nullptr;

    static bool Wait(MonoObject* download, Object* owner, void* record, CallObjectState (*resume)(Object*, void*),
                     void (*cleanup)(void*))
    {
        void* native = nullptr;
        // The native pointer sits directly behind the object header of the managed wrapper. It is
        // copied out byte by byte, so the read depends on neither the alignment nor the type of
        // the slot.
        memcpy(&native, reinterpret_cast<const char*>(download) + kScriptingObjectHeaderSize, sizeof(native));
        // A null pointer stands for a disposed download. Returning false tells the coroutine that
        // nothing will ever call back, and the wait is not counted.
        if (native == nullptr)
            return false;
        ++s_Last.calls;
        s_Last.owner = owner;
        s_Last.record = record;
        s_Last.resume = resume;
        s_Last.cleanup = cleanup;
        return true;
    }
};
RecordedDownloadWait RecordedDownloadWait::s_Last;

TEST_F(CoroutineTest, AYieldedDownloadResumesItsCoroutineOnlyWhenTheDownloadCallsBackAndADisposedOneNever)
{
    ASSERT_NE(nullptr, GetCoreScriptingClasses().www);
    // The installed wait is put back and the stand-in pointer cleared on every way out, so no
    // finaliser ever sees the pointer.
    struct Restore
    {
        Coroutine::DownloadWait installed = Coroutine::GetDownloadWait();
        MonoObject* download = nullptr;
        ~Restore()
        {
            // Still null if the test is left before a download was made; there is no slot to clear
            // then.
            if (download != nullptr)
                memset(reinterpret_cast<char*>(download) + kScriptingObjectHeaderSize, 0, sizeof(void*));
            Coroutine::SetDownloadWait(installed);
        }
    } restore;
    Coroutine::SetDownloadWait(&RecordedDownloadWait::Wait);
    // The record is static and outlives a test run, so it is reset to let the call count start
    // from 0.
    RecordedDownloadWait::s_Last = RecordedDownloadWait();
    MonoBehaviour& behaviour = MakeScript();
    // Makes a wrapper, writes the given value into the slot that Wait reads and hands the wrapper
    // to the script. 0 makes a disposed download.
    const auto giveDownload = [&](uintptr_t native)
    {
        MonoObject* wrapper = scripting_object_new(GetCoreScriptingClasses().www);
        memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &native, sizeof(native));
        ScriptingInvocation set(behaviour.GetInstance(), "SetDownload");
        set.AddObject(wrapper);
        MonoObject* exception = nullptr;
        set.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        return wrapper;
    };

    // A download (any non-null native pointer: the stand-in never touches it) holds the coroutine
    // across frames until it calls back, once; its clean-up then ends the record.
    restore.download = giveDownload(0x10);
    behaviour.StartCoroutine("YieldDownload", nullptr);
    EXPECT_EQ("www0;", Steps());
    ASSERT_EQ(1, RecordedDownloadWait::s_Last.calls);
    EXPECT_EQ(&behaviour, RecordedDownloadWait::s_Last.owner);
    // Both kinds of pass run in each of three frames, so the coroutine can be shown not to wait
    // for a frame or for the end of one.
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame(0.1);
        FramePass();
        EndOfFramePass();
    }
    EXPECT_EQ("", Steps()) << "a yielded download is not a one-frame wait";
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    // The resume has to come before the clean-up: the record is gone once the clean-up has run,
    // and its pointer must not be used again.
    RecordedDownloadWait::s_Last.resume(RecordedDownloadWait::s_Last.owner, RecordedDownloadWait::s_Last.record);
    EXPECT_EQ("www1;", Steps());
    RecordedDownloadWait::s_Last.cleanup(RecordedDownloadWait::s_Last.record);
    EXPECT_EQ(0, Coroutine::GetLiveCount());

    // A disposed download (no native one) never resumes, and its record does not linger.
    giveDownload(0);
    behaviour.StartCoroutine("YieldDownload", nullptr);
    NextFrame(0.1);
    FramePass();
    EXPECT_EQ("www0;", Steps());
    // Still the one call from the first download, because Wait turned the second away before
    // counting it.
    EXPECT_EQ(1, RecordedDownloadWait::s_Last.calls);
    EXPECT_EQ(0, Coroutine::GetLiveCount());
}

TEST_F(CoroutineTest, StoppingACoroutineThatWaitsForAnOperationDropsTheContinuation)
{
    MonoBehaviour& behaviour = MakeScript();
    const int operationsBefore = AsyncOperation::GetLiveCount();
    PendingOperation* operation = new PendingOperation();
    MonoObject* wrapper = scripting_object_new(GetCoreScriptingClasses().asyncOperation);
    SetNativeValue<AsyncOperation>(wrapper, operation);
    GiveOperation(behaviour, wrapper);
    behaviour.StartCoroutine("YieldOperation", nullptr);
    // While the coroutine waits, the operation holds the continuation. Stopping by name must take
    // it back out, or finishing the operation would resume an ended record.
    EXPECT_TRUE(operation->HasCoroutineCallback());
    behaviour.StopCoroutine("YieldOperation");
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(0, Coroutine::GetLiveCount());
    operation->m_Done = true;
    // The operation finishes after the stop and finds nothing to resume, so "op0;" stays the only
    // step.
    operation->InvokeCoroutine();
    EXPECT_EQ("op0;", Steps());
    SetNativeValue<AsyncOperation>(wrapper, nullptr);
    operation->Release();
    // Back at the starting count after a single release, which shows that the stopped record gave
    // up its reference as well.
    EXPECT_EQ(operationsBefore, AsyncOperation::GetLiveCount());
}

TEST_F(CoroutineTest, AStartThatReturnsAnEnumeratorRunsOnAsACoroutine)
{
    GameObject* gameObject = MonoCreateGameObject("Holder");
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    GameObject::AddComponentInternal(*gameObject, *behaviour);
    behaviour->SetClass(FixtureClass("CoroutineStart"));
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    // By the end of this pass the enumerator returned from Start has run its first step. From
    // there it is an ordinary coroutine, listed on the behaviour and resumed by the frame passes.
    GetDelayedCallManager().Update(DelayedCallManager::kRunStartupFrame);
    EXPECT_EQ("start0;", Steps());
    EXPECT_TRUE(behaviour->HasCoroutines());
    NextFrame(0.1);
    FramePass();
    EXPECT_EQ("start1;", Steps());
    EXPECT_FALSE(behaviour->HasCoroutines());
}

TEST_F(CoroutineTest, OnlyScriptBehavioursStartOrStopCoroutines)
{
    GameObject* gameObject = MonoCreateGameObject("Plain");
    MonoObject* transform = Scripting::ScriptingWrapperFor(gameObject->QueryComponentTransform());
    MonoBehaviour& behaviour = MakeScript();
    // The enumerator comes from a real script, so the target is the only thing wrong with the
    // calls below.
    MonoObject* enumerator = CallScript(behaviour, "YieldNullEnumerator");
    ASSERT_NE(nullptr, enumerator);
    struct Case
    {
        const char* method;
        const char* message;
    };
    const Case cases[] = {
        {"StartCoroutine_Auto_Internal", "Coroutines can only be started from a MonoBehaviour"},
        {"StopCoroutineViaEnumerator_Auto", "Coroutines can only be stopped on a MonoBehaviour"},
    };
    for (const Case& call : cases)
    {
        SCOPED_TRACE(call.method);
        // The method is looked up on MonoBehaviour but invoked on a transform's wrapper, a pairing
        // that ordinary script code could not compile. This reaches the native check of the
        // target.
        ScriptingInvocation invocation(
            transform, scripting_class_get_method_from_name(EngineClass("MonoBehaviour"), call.method, 1));
        invocation.AddObject(enumerator);
        invocation.SetLogException(false);
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // Has to be fatal, as the lines below read the exception's class and message.
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("ArgumentException", scripting_class_get_name(scripting_object_get_class(exception)));
        ScriptingInvocation message(exception, "get_Message");
        EXPECT_EQ(call.message, MonoStringToCpp(message.Invoke<MonoString*>()));
    }
    EXPECT_EQ(0, Coroutine::GetLiveCount());
}

TEST_F(CoroutineTest, StoppingAWaitedForCoroutineEndsItsWaiterToo)
{
    MonoBehaviour& behaviour = MakeScript();
    CallScript(behaviour, "StartShared");
    behaviour.StartCoroutine("WaitOnShared", nullptr);
    EXPECT_EQ("twice0;shared0;", Steps());
    EXPECT_EQ(2, Coroutine::GetLiveCount());
    CallScript(behaviour, "StopShared");
    // Only the stopped record stays, for the script's handle; its waiter had nothing else holding it.
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    // The waiter never reached its step after the yield: stopping the awaited coroutine ends it
    // and does not count as finishing.
    EXPECT_FALSE(behaviour.HasCoroutines());
    NextFrame(0.1);
    FramePass();
    EXPECT_EQ("", Steps());
}

TEST_F(CoroutineTest, TheScriptStartsAndStopsThroughItsOwnCalls)
{
    MonoBehaviour& behaviour = MakeScript();
    MonoObject* handle = CallScript(behaviour, "StartByEnumerator");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ("null0;", Steps());
    CallScript(behaviour, "StartShared");
    CallScript(behaviour, "StopShared");
    NextFrame(0.1);
    FramePass();
    // The shared coroutine was stopped after its first step, so the frame brings only the step of
    // the one started by enumerator.
    EXPECT_EQ("twice0;null1;", Steps());

    // Both calls are prepared while the behaviour is alive, since GetInstance is called on it.
    // They are invoked after it has been destroyed.
    ScriptingInvocation startNull(FixtureClass("CoroutineScript"), "TryStartNull");
    startNull.AddObject(behaviour.GetInstance());
    ScriptingInvocation stopNull(FixtureClass("CoroutineScript"), "TryStopNull");
    stopNull.AddObject(behaviour.GetInstance());
    // The null arguments are refused before the destroyed behaviour is looked at.
    DestroyObjectHighLevel(&behaviour);
    EXPECT_EQ("NullReferenceException[(null)]", MonoStringToCpp(startNull.Invoke<MonoString*>()));
    EXPECT_EQ("NullReferenceException[(null)]", MonoStringToCpp(stopNull.Invoke<MonoString*>()));
}

TEST_F(CoroutineTest, ACollectedHandleIsReleasedOnTheMainThreadBeforeTheNextPass)
{
    // The finaliser freed records and flipped their flags on its own thread while the main thread
    // used them; the release is handed over and happens at the head of the next pass.
    MonoBehaviour& behaviour = MakeScript();
    MonoObject* handle = behaviour.StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(nullptr, handle);
    NextFrame(0.1);
    FramePass();
    // The coroutine has finished, and the managed handle alone keeps its record.
    EXPECT_EQ(1, Coroutine::GetLiveCount());

    // Calls the handle's release directly, so the test does not depend on when the collector runs.
    ScriptingInvocation finalise(handle, "ReleaseCoroutine");
    MonoObject* exception = nullptr;
    finalise.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);
    // The release has only been queued; the record must still exist until the main thread's next
    // pass.
    EXPECT_EQ(1, Coroutine::GetLiveCount());
    FramePass();
    EXPECT_EQ(0, Coroutine::GetLiveCount());
}

TEST_F(CoroutineTest, HandlesReleasedFromAnotherThreadAreFreedByThePassesOnly)
{
    MonoBehaviour& behaviour = MakeScript();
    constexpr int kHandles = 64;
    std::vector<Coroutine*> records;
    for (int i = 0; i < kHandles; ++i)
    {
        MonoObject* handle = behaviour.StartCoroutineManaged("YieldNull", nullptr);
        ASSERT_NE(nullptr, handle);
        // The records are collected as native pointers because the thread below is a plain
        // std::thread not attached to the managed runtime, so it should touch no managed object.
        records.push_back(Coroutine::FromManagedHandle(handle));
    }
    NextFrame(0.1);
    FramePass();
    ASSERT_EQ(kHandles, Coroutine::GetLiveCount());

    std::atomic<bool> done{false};
    std::thread finaliser(
        [&]
        {
            for (Coroutine* record : records)
                Coroutine::QueueReleaseFromManagedHandle(record);
            // Set after the last record is queued, so once the main thread reads true, all 64 have
            // been handed over.
            done.store(true);
        });
    // The passes run while the other thread hands records over; the join bounds the loop.
    while (!done.load())
        FramePass();
    finaliser.join();
    // Records queued after the last pass of the loop had taken its share are still waiting, and
    // this pass frees them.
    FramePass();
    EXPECT_EQ(0, Coroutine::GetLiveCount());
}

// A handle released twice (a script's own call, then its finaliser's) queued its record twice; once
// the record was freed, the second release read it after the free.
TEST_F(CoroutineTest, AHandleReleasedTwiceGivesItsRecordUpOnce)
{
    MonoBehaviour& behaviour = MakeScript();
    MonoObject* first = behaviour.StartCoroutineManaged("YieldNull", nullptr);
    MonoObject* second = behaviour.StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    NextFrame(0.1);
    FramePass();
    ASSERT_EQ(2, Coroutine::GetLiveCount());
    Coroutine::ReleaseManagedHandle(first);
    // The first release clears the handle's link to its record, so a second one finds nothing to
    // queue.
    EXPECT_EQ(nullptr, Coroutine::FromManagedHandle(first));
    Coroutine::ReleaseManagedHandle(first);
    Coroutine::ReleaseManagedHandle(second);
    FramePass();
    // The other order: this handle's record was already freed by the pass in between. The first
    // handle was released twice before any pass.
    Coroutine::ReleaseManagedHandle(second);
    NextFrame(0.2);
    FramePass();
    FramePass();
    EXPECT_EQ(0, Coroutine::GetLiveCount());
}

TEST_F(CoroutineTest, InvokeRefusesRatesAndDelaysThatCannotBeScheduled)
{
    // A delay that is not finite was dropped by the delayed-call manager without the script hearing of it.
    struct InvokeCase
    {
        float delay;
        float rate;
        const char* outcome;
    };
    const float nan = std::nanf("");
    // A rate of 0 means no repeat and is accepted. Any other rate must be larger than the limit,
    // so 0.00001 itself is refused. A NaN rate gets the message about the limit, while an infinite
    // one is larger than the limit and gets the message about finite numbers.
    const InvokeCase cases[] = {
        {0.5f, 0.0f, "scheduled"},
        {0.5f, 0.00002f, "scheduled"},
        {0.5f, 0.00001f, "TavloException[Invoke repeat rate has to be larger than 0.00001F)]"},
        {0.5f, -1.0f, "TavloException[Invoke repeat rate has to be larger than 0.00001F)]"},
        {0.5f, nan, "TavloException[Invoke repeat rate has to be larger than 0.00001F)]"},
        {nan, 0.0f, "TavloException[Invoke delay and repeat rate have to be finite numbers of seconds]"},
        {INFINITY, 0.0f, "TavloException[Invoke delay and repeat rate have to be finite numbers of seconds]"},
        {0.5f, INFINITY, "TavloException[Invoke delay and repeat rate have to be finite numbers of seconds]"},
    };
    MonoBehaviour& behaviour = MakeScript();
    for (const InvokeCase& invoke : cases)
    {
        SCOPED_TRACE(invoke.outcome);
        // An accepted row leaves "Ping" scheduled, which would make IsInvoking true for a refused
        // row after it.
        CancelInvoke(behaviour);
        LogCapture log;
        ScriptingInvocation attempt(behaviour.GetInstance(), "TryInvoke");
        attempt.AddString("Ping");
        attempt.AddFloat(invoke.delay);
        attempt.AddFloat(invoke.rate);
        EXPECT_EQ(invoke.outcome, MonoStringToCpp(attempt.Invoke<MonoString*>()));
        EXPECT_EQ(std::string(invoke.outcome) == "scheduled", IsInvoking(behaviour, "Ping"));
        // The refusal reaches the script as an exception; it must not be logged on the native side
        // as well.
        EXPECT_EQ("", log.Text());
    }
    // A refusal leaves the requests already made alone: the one left runs when due.
    ASSERT_EQ(kInvokeScheduled, InvokeDelayed(behaviour, "Ping", 0.5f, 0.0f));
    EXPECT_EQ(kInvokeNotFinite, InvokeDelayed(behaviour, "Ping", nan, 0.0f));
    // 0.6 s is past the 0.5 s of the accepted request. One "ping;" shows that the refused request
    // neither replaced it nor added a second call.
    NextFrame(0.6);
    FramePass();
    EXPECT_EQ("ping;", Steps());
}

TEST_F(CoroutineTest, InvokeRunsOnDisabledBehavioursAndRepeatsKeepTheirPhase)
{
    MonoBehaviour& behaviour = MakeScript();
    behaviour.SetEnabled(false);
    // Ping is due at 1.0 and then every second, Pong at 1.0 only. Both first run late, at 1.5, in
    // a fixed pass.
    ASSERT_EQ(kInvokeScheduled, InvokeDelayed(behaviour, "Ping", 1.0f, 1.0f));
    ASSERT_EQ(kInvokeScheduled, InvokeDelayed(behaviour, "Pong", 1.0f, 0.0f));
    EXPECT_TRUE(IsInvoking(behaviour));
    NextFrame(1.5);
    FixedPass();
    EXPECT_EQ("ping;pong;", Steps());
    EXPECT_FALSE(IsInvoking(behaviour, "Pong"));
    // Due at 2.0 and 3.0 whatever the late pass at 1.5 did.
    NextFrame(0.7);
    FramePass();
    EXPECT_EQ("ping;", Steps());
    // The clock goes from 2.2 to 2.9, where nothing is due. Had the repeat been counted from the
    // late run at 1.5, it would have been due at 2.5, silent at 2.2 and logged here instead.
    NextFrame(0.7);
    FramePass();
    EXPECT_EQ("", Steps());
    NextFrame(0.1);
    FramePass();
    EXPECT_EQ("ping;", Steps());

    ASSERT_EQ(kInvokeScheduled, InvokeDelayed(behaviour, "Pong", 0.5f, 0.0f));
    // Cancelling by name removes the repeating Ping alone. The clock then moves on by 5 s, over
    // several of Ping's due times, and only Pong's single call is logged.
    CancelInvoke(behaviour, "Ping");
    EXPECT_FALSE(IsInvoking(behaviour, "Ping"));
    EXPECT_TRUE(IsInvoking(behaviour, "Pong"));
    NextFrame(5.0);
    FramePass();
    EXPECT_EQ("pong;", Steps());
    EXPECT_FALSE(IsInvoking(behaviour));
}
} // namespace
