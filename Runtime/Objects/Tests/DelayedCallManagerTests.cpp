// Delayed calls over settable clocks: ordering, pass masks, frame gating, repeats, dropped objects,
// cancelling from inside a pass and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Nothing here advances on its own: a test assigns the fields, so due times are exact. Scheduling
// reads the clock of the record's mode, while a pass compares due times with the active one. In
// the scenario with fixed at 10, a record due at 11 runs when active reaches 11, though fixed
// still says 10.
class FakeClocks : public DelayedCallClocks
{
public:
    double GetFixedTime() const override { return fixed; }
    double GetDynamicTime() const override { return dynamic; }
    double GetActiveTime() const override { return active; }
    int GetFrameCount() const override { return frame; }

    double fixed = 0, dynamic = 0, active = 0;
    int frame = 0;
};

// Callbacks append their label and a space, and a cleanup puts "~" in front, so one string compare
// checks both which calls ran and in what order. The callbacks handed to the manager capture
// nothing, so whatever they share has to sit in statics like these.
std::string s_CallJournal;
DelayedCallManager* s_Manager = nullptr;
// Objects a test or callback has already destroyed. TearDown skips them, so code that destroys an
// object made by NewObject must add it here first or it is destroyed a second time.
std::vector<Object*> s_Destroyed;
// Lets a call schedule itself again: a lambda without captures cannot name itself, so the test
// stores it here before the first pass.
DelayedCallManager::DelayedCall s_ChainCall = nullptr;

// User data is the record's label.
const char* Label(void* userData)
{
    return static_cast<const char*>(userData);
}
// Only the pointer travels through the manager, not the text, so a label must outlive its record
// and the cleanup that reads it. String literals do; built strings need static storage.
void* Data(const char* label)
{
    return const_cast<char*>(label);
}

CallObjectState Call(Object*, void* userData)
{
    s_CallJournal += std::string(Label(userData)) + " ";
    return kCallObjectFinished;
}
// Same as Call except for the result: keeping the user data means the manager runs no cleanup
// after the call in a pass, so no "~label" follows.
CallObjectState CallKeep(Object*, void* userData)
{
    s_CallJournal += std::string(Label(userData)) + " ";
    return kCallObjectKeepUserData;
}
CallObjectState Cleanup(void* userData)
{
    s_CallJournal += "~" + std::string(Label(userData)) + " ";
    return kCallObjectFinished;
}

// Stands in for the high-level destruction: a destroyed behaviour's RemoveFromManager cancels its
// own delayed calls before the object goes.
void RecordingDestroy(Object* object, bool forceDestroy)
{
    // The "!" marks a forced destruction. The delayed destructions below expect plain "destroy ",
    // which also pins that they are not forced.
    s_CallJournal += "destroy" + std::string(forceDestroy ? "!" : "") + " ";
    s_Destroyed.push_back(object);
    // Cancelling has to come while the object is still alive, because the PPtr is built from it.
    // The cleanups of its other records therefore land in the journal right after "destroy ".
    s_Manager->CancelAllCallDelayed(PPtr<Object>(object));
    DestroySingleObject(object);
}

class DelayedCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // File-scope state survives from one test to the next, so it is emptied here.
        s_CallJournal.clear();
        s_Destroyed.clear();
        SetDelayedCallClocks(&m_Clocks);
        SetDestroyObjectHighLevelFunction(RecordingDestroy);
        s_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // CallDelayed and DestroyObjectDelayed take no manager argument; registering this one in
        // the context is what leads them to s_Manager.
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, s_Manager);
        m_Target = NewObject();
    }
    // The manager goes first, while the targets, the clocks and the destroy hook are still in
    // place, because clearing can run calls as well as cleanups. s_Manager is reset last since
    // RecordingDestroy uses it during that clear.
    void TearDown() override
    {
        DestroySingleObject(s_Manager); // clears: every remaining cleanup runs
        // Destroyed objects are only compared by address here, never dereferenced.
        for (Object* object : m_Objects)
            if (std::find(s_Destroyed.begin(), s_Destroyed.end(), object) == s_Destroyed.end())
                DestroySingleObject(object);
        SetDestroyObjectHighLevelFunction(nullptr);
        SetDelayedCallClocks(nullptr);
        s_Manager = nullptr;
    }
    Object* NewObject()
    {
        m_Objects.push_back(Object::Produce(TypeOf<TestNamedObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        return m_Objects.back();
    }

public:
    // Goes through the free CallDelayed with Cleanup attached to every record. A null target means
    // m_Target, so a test that wants a record without an object must call CallDelayed itself. A
    // rate of 0 makes a single run.
    void Schedule(const char* label, float delay, int mode, float rate = 0, Object* target = nullptr,
                  DelayedCallManager::DelayedCall call = Call)
    {
        CallDelayed(call, PPtr<Object>(target != nullptr ? target : m_Target), delay, Data(label), rate, Cleanup, mode);
    }
    // Runs one Update and returns what it journaled, dropping anything journaled before. It moves
    // the active time and the frame but leaves fixed and dynamic alone, so calls scheduled from
    // inside a pass still count from whatever the test last put there. Leaving out the frame sets
    // it back to 0.
    std::string Pass(int mask, double time, int frame = 0)
    {
        s_CallJournal.clear();
        m_Clocks.active = time;
        m_Clocks.frame = frame;
        s_Manager->Update(mask);
        return s_CallJournal;
    }

protected:
    FakeClocks m_Clocks;
    Object* m_Target = nullptr;
    std::vector<Object*> m_Objects;
};

enum
{
    kFixed = DelayedCallManager::kRunFixedFrameRate,
    kDynamic = DelayedCallManager::kRunDynamicFrameRate,
    kStartup = DelayedCallManager::kRunStartupFrame,
    kNextFrame = DelayedCallManager::kNotBeforeNextFrame,
    kEndOfFrame = DelayedCallManager::kRunEndOfFrame,
    kOnClear = DelayedCallManager::kRunOnClear
};

struct ScheduleStep
{
    const char* label;
    float delay;
    int mode;
    float rate;
};
struct PassStep
{
    int mask;
    double time;
    int frame;
    const char* expected;
};
// The clock values apply while the schedule is entered. The passes then run in order on the same
// manager, so each expected string depends on what the earlier passes left queued.
struct Scenario
{
    const char* name;
    double fixed, dynamic, active;
    int frame;
    std::vector<ScheduleStep> schedule;
    std::vector<PassStep> passes;
};

TEST_F(DelayedCallTest, Scenarios)
{
    // Due time is clock plus delay. With fixed 10, dynamic 20 and active 15, a delay of 1 gives
    // "f" 11, "d" 21 and "n" 16; "b" has both modes and takes the earlier clock, so 11. The
    // overdue repeat starts at 0 with rate 0.1: at time 0.35 its runs for 0, 0.1, 0.2 and 0.3 take
    // one pass each, and the fifth pass finds it due at about 0.4.
    const Scenario scenarios[] = {
        {"equal times run in scheduling order",
         0,
         0,
         0,
         0,
         {{"a", 1, kDynamic, 0}, {"b", 0.5F, kDynamic, 0}, {"c", 1, kDynamic, 0}, {"d", 1, kDynamic, 0}},
         {{kDynamic, 0.9, 0, "b ~b "}, {kDynamic, 1.0, 0, "a ~a c ~c d ~d "}}},
        {"a pass runs only the modes of its mask",
         0,
         0,
         0,
         0,
         {{"a", 0, kDynamic, 0}, {"e", 0, kEndOfFrame, 0}},
         {{kFixed, 5, 0, ""}, {kStartup, 5, 0, ""}, {kEndOfFrame, 5, 0, "e ~e "}, {kDynamic, 5, 0, "a ~a "}}},
        {"the due time counts from the clock of the mode",
         10,
         20,
         15,
         0,
         {{"f", 1, kFixed, 0}, {"d", 1, kDynamic, 0}, {"b", 1, kFixed | kDynamic, 0}, {"n", 1, kStartup, 0}},
         {{0x7F, 10.5, 0, ""}, {0x7F, 11, 0, "f ~f b ~b "}, {0x7F, 16, 0, "n ~n "}, {0x7F, 21, 0, "d ~d "}}},
        {"not before the next frame",
         0,
         0,
         0,
         3,
         {{"a", -1, kDynamic | kNextFrame, 0}},
         {{kDynamic, 1, 3, ""}, {kDynamic, 1, 4, "a ~a "}}},
        {"an overdue repeat catches up one run per pass",
         0,
         0,
         0,
         0,
         {{"r", 0, kDynamic, 0.1F}},
         {{kDynamic, 0.35, 0, "r "},
          {kDynamic, 0.35, 0, "r "},
          {kDynamic, 0.35, 0, "r "},
          {kDynamic, 0.35, 0, "r "},
          {kDynamic, 0.35, 0, ""}}},
        {"a repeat gated by frame runs once per frame",
         0,
         0,
         0,
         0,
         {{"r", 0, kDynamic | kNextFrame, 0.01F}},
         {{kDynamic, 1, 1, "r "}, {kDynamic, 1, 1, ""}, {kDynamic, 1, 2, "r "}}},
        {"a repeat is re-inserted behind equal times",
         0,
         0,
         0,
         0,
         {{"r", 0, kDynamic, 1}, {"x", 1, kDynamic, 0}},
         {{kDynamic, 0, 0, "r "}, {kDynamic, 1, 0, "x ~x r "}}},
        {"a repeat due before the last record goes behind its equals and ahead of later times",
         0,
         0,
         0,
         0,
         {{"r", 0, kDynamic, 1}, {"x", 1, kDynamic, 0}, {"y", 5, kDynamic, 0}},
         {{kDynamic, 0, 0, "r "}, {kDynamic, 1, 0, "x ~x r "}, {kDynamic, 2, 0, "r "}, {kDynamic, 5, 0, "r y ~y "}}},
    };
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        // The clocks must be set before scheduling, since the due time is worked out then. The
        // frame matters too: scheduled in frame 3, a next-frame call stays back in frame 3 even
        // though its delay of -1 makes it long due.
        m_Clocks.fixed = s.fixed;
        m_Clocks.dynamic = s.dynamic;
        m_Clocks.active = s.active;
        m_Clocks.frame = s.frame;
        for (const ScheduleStep& step : s.schedule)
            Schedule(step.label, step.delay, step.mode, step.rate);
        for (size_t i = 0; i < s.passes.size(); ++i)
            EXPECT_EQ(s.passes[i].expected, Pass(s.passes[i].mask, s.passes[i].time, s.passes[i].frame))
                << "pass " << i;
        // Repeating records outlive their scenario; without this they would run in the next one.
        // Their cleanups do reach the journal, but the next Pass empties it first.
        s_Manager->CancelAllCallDelayed(PPtr<Object>(m_Target));
    }
}

TEST_F(DelayedCallTest, ACallScheduledDuringAPassRunsInTheNextOne)
{
    // The lambda must capture nothing, so it reaches the fixture through a static. The assignment
    // is separate because a static's initialiser runs once, while the fixture is new for every
    // test run.
    static DelayedCallTest* self = nullptr;
    self = this;
    auto scheduleMore = [](Object*, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        self->Schedule("inner", 0, kDynamic);
        return kCallObjectKeepUserData;
    };
    Schedule("outer", 0, kDynamic, 0, nullptr, scheduleMore);
    Schedule("z", 0, kDynamic);
    // "inner" lands behind "z", so the walk reaches it in the same pass and must pass it by.
    EXPECT_EQ("outer z ~z ", Pass(kDynamic, 0));
    // Neither the time nor the frame has moved since the first pass. What makes "inner" eligible
    // is that a new pass has begun.
    EXPECT_EQ("inner ~inner ", Pass(kDynamic, 0));
}

TEST_F(DelayedCallTest, CallsScheduledFromACallKeepTimeOrderWhereverTheyLand)
{
    static DelayedCallTest* self = nullptr;
    self = this;
    // Each run schedules the next label: "second" lands behind its equal ("mid") and ahead of a
    // later record ("late"), "third" behind every record.
    auto chain = [](Object*, void* userData) -> CallObjectState
    {
        // With dynamic at 0, "first" schedules "second" for 1. The test then sets dynamic to 1
        // before the pass that runs "second", so "third" is due at 1 + 5 = 6 and comes after
        // "late", which is due at 5.
        const std::string label = Label(userData);
        s_CallJournal += label + " ";
        if (label == "first")
            self->Schedule("second", 1, kDynamic, 0, nullptr, s_ChainCall);
        else if (label == "second")
            self->Schedule("third", 5, kDynamic, 0, nullptr, s_ChainCall);
        return kCallObjectFinished;
    };
    s_ChainCall = chain;
    Schedule("first", 0, kDynamic, 0, nullptr, chain);
    Schedule("mid", 1, kDynamic);
    Schedule("late", 5, kDynamic);
    m_Clocks.dynamic = 0;
    EXPECT_EQ("first ~first ", Pass(kDynamic, 0));
    m_Clocks.dynamic = 1;
    EXPECT_EQ("mid ~mid second ~second ", Pass(kDynamic, 1));
    // Time 4 lies between the records due at 1 and those due at 5 and 6, so a pass here must find
    // nothing.
    EXPECT_EQ("", Pass(kDynamic, 4));
    EXPECT_EQ("late ~late ", Pass(kDynamic, 5));
    EXPECT_EQ("third ~third ", Pass(kDynamic, 6));
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, CallsDueAtOnceAndDelayedCallsOfEqualTimesKeepSchedulingOrder)
{
    // Calls due at once wait apart from delayed ones; at equal times every walk (a pass, a cancel,
    // a clear) must still follow scheduling order across both.
    auto scheduleMixed = [this]()
    {
        // The clock is moved before each call so that different delays meet at the same due time:
        // 0 + 1, 1 + 0 and 2 - 1 all give 1. Only "earlier" differs, with 0, and so leads every
        // walk although it was scheduled third. The other six tie and must keep their scheduling
        // order.
        m_Clocks.dynamic = 0;
        Schedule("delayed1", 1, kDynamic);
        m_Clocks.dynamic = 1;
        Schedule("now1", 0, kDynamic);
        m_Clocks.dynamic = 0;
        Schedule("earlier", 0, kDynamic); // due before the queued "now1"
        Schedule("delayed2", 1, kDynamic);
        m_Clocks.dynamic = 1;
        Schedule("now2", 0, kDynamic);
        m_Clocks.dynamic = 2;
        Schedule("now3", -1, kDynamic);
        m_Clocks.dynamic = 0;
        Schedule("delayed3", 1, kDynamic);
        // The call count covers both stores, while the test-only count below covers just the calls
        // that wait as due at once.
        EXPECT_EQ(7u, s_Manager->GetCallCount());
        // Guards that the walks below merge the two stores at all.
        EXPECT_EQ(3u, s_Manager->GetQueuedCallCountForTests());
    };
    scheduleMixed();
    EXPECT_EQ("earlier ~earlier delayed1 ~delayed1 now1 ~now1 delayed2 ~delayed2 now2 ~now2 now3 ~now3 "
              "delayed3 ~delayed3 ",
              Pass(kDynamic, 1));
    EXPECT_EQ(0u, s_Manager->GetCallCount());

    scheduleMixed();
    // Scheduling does not empty the journal, and a cancel or clear is not run through Pass, so the
    // output of the earlier walk has to be removed by hand.
    s_CallJournal.clear();
    s_Manager->CancelAllCallDelayed(PPtr<Object>(m_Target));
    EXPECT_EQ("~earlier ~delayed1 ~now1 ~delayed2 ~now2 ~now3 ~delayed3 ", s_CallJournal);
    EXPECT_EQ(0u, s_Manager->GetCallCount());

    scheduleMixed();
    s_CallJournal.clear();
    s_Manager->ClearAll();
    EXPECT_EQ("~earlier ~delayed1 ~now1 ~delayed2 ~now2 ~now3 ~delayed3 ", s_CallJournal);
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, AHeldBackCallDueAtOnceKeepsItsPlaceWhileLaterOnesRunAndCome)
{
    // A call that schedules itself for the next frame, as a coroutine yielding null does, moves
    // through the store of calls due at once pass after pass.
    static DelayedCallTest* self = nullptr;
    static int s_Loops = 0;
    self = this;
    s_Loops = 0;
    auto loop = [](Object*, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        ++s_Loops;
        // The gate is the frame, not the time: a delay of 0 is due at once, yet the new record
        // waits for a later frame. So each of the 200 passes runs exactly one "loop". Keeping the
        // user data means no "~loop" until the final cancel.
        self->Schedule("loop", 0, kDynamic | kNextFrame, 0, nullptr, s_ChainCall);
        return kCallObjectKeepUserData;
    };
    s_ChainCall = loop;
    Schedule("loop", 0, kDynamic | kNextFrame, 0, nullptr, loop);
    for (int frame = 1; frame <= 200; ++frame)
        ASSERT_EQ("loop ", Pass(kDynamic, frame * 0.01, frame)) << "frame " << frame;
    EXPECT_EQ(200, s_Loops);

    // A fixed-step call ahead of a hundred per-frame ones: the per-frame passes leave it where it
    // is while the records behind it run, and the store grows and closes its gaps around it.
    static std::vector<std::string> labels;
    labels.clear();
    // All labels are stored before the first c_str() is taken. Growing the vector later could move
    // the strings and leave the manager with dangling pointers. The vector is static so that the
    // text also outlives the test body, as TearDown may still run cleanups that read it.
    for (int i = 0; i < 100; ++i)
        labels.push_back("n" + std::to_string(i));
    // Dynamic stayed at 0 during the 200 frames, so the waiting "loop" record is due at 0 and
    // sorts ahead of everything scheduled from here on at 2.0.
    m_Clocks.dynamic = 2.0;
    m_Clocks.fixed = 2.0;
    Schedule("fixed", 0, kFixed);
    std::string expected = "loop ";
    for (const std::string& label : labels)
    {
        Schedule(label.c_str(), 0, kDynamic);
        expected += label + " ~" + label + " ";
    }
    EXPECT_EQ(102u, s_Manager->GetCallCount()); // "loop", "fixed" and the hundred
    EXPECT_EQ(expected, Pass(kDynamic, 2.01, 201));
    for (int frame = 202; frame <= 300; ++frame)
        ASSERT_EQ("loop ", Pass(kDynamic, frame * 0.01, frame)) << "frame " << frame;
    Schedule("after", 0, kDynamic);
    // "fixed" was due all along, but the hundred dynamic passes for frames 201 to 300 did not have
    // its mode in their mask.
    EXPECT_EQ("fixed ~fixed ", Pass(kFixed, 3.0, 300));
    EXPECT_EQ("loop after ~after ", Pass(kDynamic, 3.01, 301));
    EXPECT_EQ(1u, s_Manager->GetCallCount());

    // Cancelled from inside a pass: a queued record behind the cancelling one never runs.
    static Object* victim = nullptr;
    victim = NewObject();
    auto cancelVictim = [](Object*, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        s_Manager->CancelAllCallDelayed(PPtr<Object>(victim));
        return kCallObjectKeepUserData;
    };
    // The waiting "loop" was rescheduled while dynamic was 2.0, so it still runs before the four
    // records that are due at 3.01.
    m_Clocks.dynamic = 3.01;
    Schedule("killer", 0, kDynamic, 0, nullptr, cancelVictim);
    Schedule("v1", 0, kDynamic, 0, victim);
    Schedule("v2", 0, kDynamic, 0, victim);
    Schedule("tail", 0, kDynamic);
    // The victim's cleanups run inside the cancel, during the killer's own call, so they stand
    // before "tail". The killer keeps its user data and gets no cleanup.
    EXPECT_EQ("loop killer ~v1 ~v2 tail ~tail ", Pass(kDynamic, 3.02, 302));
    EXPECT_EQ(1u, s_Manager->GetCallCount());
    s_CallJournal.clear();
    s_Manager->CancelAllCallDelayed(PPtr<Object>(m_Target));
    EXPECT_EQ("~loop ", s_CallJournal);
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, CleanupsFollowTheCallResultAndTheObject)
{
    Object* doomed = NewObject();
    Schedule("gone", 1, kDynamic, 0, doomed);
    Schedule("keep", 1, kDynamic, 0, nullptr, CallKeep);
    Schedule("none", 1, kDynamic, 0, nullptr);
    // Called directly because Schedule would replace a missing object with m_Target.
    CallDelayed(Call, PPtr<Object>(0), 1, Data("null"), 0, Cleanup, kDynamic);
    s_Destroyed.push_back(doomed);
    // This bypasses RecordingDestroy, so the object's record is not cancelled and the pass meets
    // it with its object gone.
    DestroySingleObject(doomed);
    // A gone object (or identifier 0) drops the call and runs only the cleanup; a call that keeps
    // its user data gets no cleanup.
    EXPECT_EQ("~gone keep none ~none ~null ", Pass(kDynamic, 1));
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, AnOwnerDestroyedByAnEarlierCallOfThePassDropsItsLaterCalls)
{
    // A call that destroyed its own owner (its records left in place) had the owner's later records
    // of the same pass run on the destroyed object.
    static Object* s_SharedOwner = nullptr;
    // Holds the object most recently handed to noteOwner. It ends as m_Target, from "other"; had
    // "c" run after that, it would hold the destroyed owner instead.
    static Object* s_OwnerSeen = nullptr;
    s_SharedOwner = NewObject();
    s_OwnerSeen = nullptr;
    auto destroyOwner = [](Object* object, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        s_Destroyed.push_back(object);
        // Destroying directly leaves the owner's records queued. "b" and "c" must then be dropped
        // by the pass itself, each at its own place in the order, with only their cleanups run.
        DestroySingleObject(object);
        return kCallObjectKeepUserData;
    };
    auto noteOwner = [](Object* object, void* userData) -> CallObjectState
    {
        s_OwnerSeen = object;
        return Call(object, userData);
    };
    Schedule("a", 1, kDynamic, 0, s_SharedOwner, noteOwner);
    Schedule("kill", 1, kDynamic, 0, s_SharedOwner, destroyOwner);
    Schedule("b", 1, kDynamic, 0, s_SharedOwner, noteOwner);
    Schedule("other", 1, kDynamic, 0, nullptr, noteOwner);
    Schedule("c", 1, kDynamic, 0, s_SharedOwner, noteOwner);
    EXPECT_EQ("a ~a kill ~b other ~other ~c ", Pass(kDynamic, 1));
    EXPECT_EQ(m_Target, s_OwnerSeen);
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, CancellingAndQueries)
{
    // Behaves like Call but is a different function, so matching by function can tell "c" from "a"
    // and "b".
    auto other = [](Object* o, void* d) { return Call(o, d); };
    // The first argument is the user data of the record under test, the second the extra pointer
    // given to the query, null here. A null predicate accepts any user data.
    auto isB = [](void* userData, void*) { return std::string(Label(userData)) == "b"; };
    Schedule("a", 1, kDynamic, 0.5F);
    Schedule("b", 1, kDynamic);
    Schedule("c", 2, kDynamic, 0, nullptr, other);
    Object* second = NewObject();
    Schedule("d", 2, kDynamic, 0, second);

    EXPECT_TRUE(s_Manager->HasDelayedCall(PPtr<Object>(m_Target), Call, nullptr, nullptr));
    EXPECT_TRUE(s_Manager->HasDelayedCall(PPtr<Object>(m_Target), Call, isB, nullptr));
    EXPECT_FALSE(s_Manager->HasDelayedCall(PPtr<Object>(second), other, nullptr, nullptr));

    // "a" has the same object and function as "b", so the predicate alone decides that it stays.
    s_Manager->CancelCallDelayed(PPtr<Object>(m_Target), Call, isB, nullptr);
    EXPECT_EQ("~b ", s_CallJournal);
    EXPECT_FALSE(s_Manager->HasDelayedCall(PPtr<Object>(m_Target), Call, isB, nullptr));
    s_CallJournal.clear();
    // The repeating call's cleanup runs when it is cancelled, never from Update.
    EXPECT_EQ("a ", Pass(kDynamic, 1));
    s_CallJournal.clear();
    // Takes two functions and drops the object's records of either one, in due order: "a", now
    // waiting for its repeat at 1.5, then "c" at 2. "d" has another object and stays.
    s_Manager->CancelCallDelayed2(PPtr<Object>(m_Target), Call, other);
    EXPECT_EQ("~a ~c ", s_CallJournal);
    s_CallJournal.clear();
    s_Manager->CancelAllCallDelayed(PPtr<Object>(second));
    EXPECT_EQ("~d ", s_CallJournal);
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, ACallCancellingTheNextRecordKeepsThePassValid)
{
    static Object* victim = nullptr;
    victim = NewObject();
    auto cancelVictim = [](Object*, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        s_Manager->CancelAllCallDelayed(PPtr<Object>(victim));
        return kCallObjectKeepUserData;
    };
    // The delay of 1 keeps these records out of the due-at-once store, so this covers removal of
    // the next two records from under a walk over delayed ones.
    Schedule("killer", 1, kDynamic, 0, nullptr, cancelVictim);
    Schedule("v1", 1, kDynamic, 0, victim);
    Schedule("v2", 1, kDynamic, 0, victim);
    Schedule("after", 1, kDynamic);
    EXPECT_EQ("killer ~v1 ~v2 after ~after ", Pass(kDynamic, 1));
}

TEST_F(DelayedCallTest, ClearAllRunsEachCleanupOnceWhenADestructionCancelsOthers)
{
    // Regression: a delayed destruction run by the clear cancels its object's other records in the
    // middle of the walk; each cleanup must still run exactly once.
    static DelayedCallTest* self = nullptr;
    self = this;
    Object* doomed = NewObject();
    const int doomedID = doomed->GetInstanceID();
    // Due times set the order of the clear: the destruction and "same" at 1, "onclear" at 2,
    // "plain" at 3, "first" at 5, "later" at 9. The destruction comes up first and takes the three
    // records of its object with it.
    Schedule("first", 5, kDynamic, 0, doomed);
    DestroyObjectDelayed(doomed, 1);
    Schedule("same", 1, kDynamic, 0, doomed);
    Schedule("later", 9, kDynamic, 0, doomed);
    auto scheduleDuringClear = [](Object*, void* userData) -> CallObjectState
    {
        s_CallJournal += std::string(Label(userData)) + " ";
        // Due at -5, before everything else, and marked to run on clear, yet it must neither run
        // nor jump ahead: its cleanup comes last.
        self->Schedule("added", -5, kDynamic | kOnClear);
        // Unlike in a pass, keeping the user data does not spare the cleanup during a clear: the
        // expected journal has "~onclear" right after "onclear".
        return kCallObjectKeepUserData;
    };
    Schedule("onclear", 2, kDynamic | kOnClear, 0, nullptr, scheduleDuringClear);
    Schedule("plain", 3, kDynamic);

    s_Manager->ClearAll();
    // The destruction cancels "same", "first" and "later" (their cleanups run then); the record
    // added by a clear-time call gets only its cleanup.
    EXPECT_EQ("destroy ~same ~first ~later onclear ~onclear ~plain ~added ", s_CallJournal);
    EXPECT_EQ(0u, s_Manager->GetCallCount());
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
}

TEST_F(DelayedCallTest, DelayedDestructionRunsOnTheEarlierClock)
{
    Object* doomed = NewObject();
    const int id = doomed->GetInstanceID();
    // With a delay of 1 the destruction is due at 5 by the fixed clock and at 6 by the dynamic
    // one; it must take 5. The startup pass at 10 shows that being overdue does not help when the
    // mask has neither mode.
    m_Clocks.fixed = 4;
    m_Clocks.dynamic = 5;
    DestroyObjectDelayed(doomed, 1);
    EXPECT_EQ("", Pass(kStartup, 10));
    EXPECT_EQ("", Pass(kFixed, 4.9));
    EXPECT_EQ("destroy ", Pass(kFixed, 5));
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(0u, s_Manager->GetCallCount());
}

TEST_F(DelayedCallTest, ANonFiniteDelayOrRateIsRefusedAndHoldsNothingBack)
{
    // A NaN delay sorted first and, never coming due, blocked every later call for good.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* label;
        float delay;
        float rate;
        const char* message;
    };
    const Case cases[] = {
        {"nan-delay", nan, 0, "CallDelayed: delay nan and repeat rate 0 must be finite; the call is not scheduled."},
        {"inf-delay", inf, 0, "CallDelayed: delay inf and repeat rate 0 must be finite; the call is not scheduled."},
        {"nan-rate", 0, nan, "CallDelayed: delay 0 and repeat rate nan must be finite; the call is not scheduled."},
        {"inf-rate", 0, -inf, "CallDelayed: delay 0 and repeat rate -inf must be finite; the call is not scheduled."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Needed from the second case on: the refused call below is checked without a Pass, and
        // the previous round left "due ~due " behind.
        s_CallJournal.clear();
        LogCapture log;
        Schedule(c.label, c.delay, kDynamic, c.rate);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(c.message, log.Lines()[0].text.substr(0, log.Lines()[0].text.find('\n')));
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        // Not queued; its user data is released at once.
        EXPECT_EQ("~" + std::string(c.label) + " ", s_CallJournal);
        EXPECT_EQ(0u, s_Manager->GetCallCount());

        // An ordinary call after the refused one must still come due and run, so nothing
        // unsortable was left in front of it.
        Schedule("due", 1, kDynamic);
        EXPECT_EQ("due ~due ", Pass(kDynamic, 1));
        EXPECT_EQ(0u, s_Manager->GetCallCount());
    }
}

TEST_F(DelayedCallTest, TheUpdateCounterWrapsAsUnsigned)
{
    // Two passes before the wrap. "a" is stamped 0xFFFFFFFE and runs in pass 0xFFFFFFFF; "b" is
    // stamped 0xFFFFFFFF and runs in pass 0. Since 0xFFFFFFFF is greater than 0, a plain "stamp
    // below current pass" test would hold "b" back.
    s_Manager->SetUpdateCountForTests(0xFFFFFFFEu);
    Schedule("a", 0, kDynamic);
    EXPECT_EQ("a ~a ", Pass(kDynamic, 0));
    EXPECT_EQ(0xFFFFFFFFu, s_Manager->GetUpdateCount());
    // Scheduled with the last stamp before the wrap; the wrapping pass runs it.
    Schedule("b", 0, kDynamic);
    EXPECT_EQ("b ~b ", Pass(kDynamic, 0));
    EXPECT_EQ(0u, s_Manager->GetUpdateCount());
}
} // namespace
