/*
 * Checks the start-up table and RuntimeStatic by letting callbacks append tags to one shared
 * string and comparing that string with the expected sequence. A scenario registers its entries
 * first, then drives the passes, either directly or through RuntimeInitialize and RuntimeCleanup,
 * and clears the string where one pass has to be judged alone. The TEST bodies only wrap a
 * scenario in EXPECT_EXIT, so the verdict travels as an exit status. Filling the table is the
 * exception: there the process is expected to end inside Register.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// The table is process-wide and never shrinks, so each scenario runs in a child process and
// reports through its exit status (0 when everything matched) and standard error.
std::string s_Calls;

// userData is the tag passed at registration. It is read when a pass runs, long after Register
// returned, so the tags live in static arrays.
void Record(void* userData)
{
    s_Calls += static_cast<const char*>(userData);
    s_Calls += ' ';
}

// One exact comparison catches wrong order, missing calls and repeated calls together. The
// expected text needs the trailing space that Record adds after the last tag.
int Check(const std::string& expected)
{
    if (s_Calls == expected)
        return 0;
    fprintf(stderr, "calls: '%s'\n", s_Calls.c_str());
    return 1;
}

void OrderScenario()
{
    static char a[] = "i+1", b[] = "i-1", c[] = "i0", d[] = "c+1", e[] = "c-1", f[] = "c0", g[] = "null-c";
    (void)d;
    (void)e;
    (void)f;
    RegisterRuntimeInitializeAndCleanup::Register(&Record, nullptr, 1, a);
    RegisterRuntimeInitializeAndCleanup::Register(&Record, nullptr, -1, b);
    RegisterRuntimeInitializeAndCleanup::Register(&Record, nullptr, 0, c);
    // With no initialise callback this entry is absent from the first check; the other three have
    // no clean-up callback, so it alone shows up in the second.
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &Record, 0, g);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); // nothing runs twice
    const int initialised = Check("i-1 i0 i+1 ");
    s_Calls.clear();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // Status 2 means the initialise order was wrong, 1 that the clean-up was.
    exit(initialised != 0 ? 2 : Check("null-c "));
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, InitialisesByAscendingOrderAndCleansUpInReverse)
{
    EXPECT_EXIT(OrderScenario(), testing::ExitedWithCode(0), "");
}

char s_First[] = "first", s_Second[] = "second", s_Late[] = "late", s_Same[4][3] = {"s0", "s1", "s2", "s3"};

// Runs as an initialise callback and adds an entry while the pass is still going on.
void RegisterLate(void* userData)
{
    Record(userData);
    // An entry with a lower order than the running one still runs in this pass.
    RegisterRuntimeInitializeAndCleanup::Register(&Record, &Record, -100, s_Late);
}

void CleanupRecord(void* userData)
{
    s_Calls += "~";
    Record(userData);
}

void LateAndStableScenario()
{
    // Four entries share order 5, so a sort that does not keep registration order would show up as
    // shuffled digits.
    for (auto& name : s_Same)
        RegisterRuntimeInitializeAndCleanup::Register(&Record, &CleanupRecord, 5, name);
    RegisterRuntimeInitializeAndCleanup::Register(&RegisterLate, &CleanupRecord, 6, s_First);
    RegisterRuntimeInitializeAndCleanup::Register(&Record, &CleanupRecord, 7, s_Second);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // late has order -100 but is added while the entry of order 6 runs, so it comes after second
    // (order 7) in this pass.
    const int first = Check("s0 s1 s2 s3 first second late ");
    s_Calls.clear();
    // The next pass sorts again (late moves first) and runs nothing already run.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    const int second = Check("");
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // Clean-up walks the newly sorted table backwards: late now sorts first and is therefore
    // cleaned up last. Its clean-up callback is Record, so its tag has no tilde.
    exit(first != 0 ? 2 : second != 0 ? 3 : Check("~second ~first ~s3 ~s2 ~s1 ~s0 late "));
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, EntriesAddedDuringThePassRunInItAndEqualOrdersKeepTheirOrder)
{
    EXPECT_EXIT(LateAndStableScenario(), testing::ExitedWithCode(0), "");
}

void FillTheTable()
{
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::kMaxEntries; ++i)
    {
        if (RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr) ==
            RegisterRuntimeInitializeAndCleanup::kMaxEntries)
            break;
    }
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr);
    // Reached only if the extra registration returns, and then status 0 fails the expected 255.
    exit(0);
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, The401stRegistrationEndsTheProcess)
{
    EXPECT_EXIT(FillTheTable(), testing::ExitedWithCode(255), "");
}

// Counts living instances, so that a missed or doubled destruction shows as a number other than
// zero.
struct Counted
{
    Counted() { ++s_Alive; }
    ~Counted() { --s_Alive; }
    int value = 42;
    static int s_Alive;
};
int Counted::s_Alive = 0;

void RuntimeStaticScenario()
{
    // The holders register themselves when control passes these declarations, which must happen
    // before ExecuteInitializations below. Exit codes 2 to 6 tell which step failed.
    static RuntimeStatic<Counted> s_AtStart(kMemUtility, 16, "Area", "AtStart");
    static RuntimeStatic<Counted> s_NeverUsed(kMemUtility, 16, "Area", "NeverUsed", kRuntimeStaticCreateOnFirstUse);
    static RuntimeStatic<Counted> s_OnFirstUse(kMemUtility, 64, nullptr, nullptr, kRuntimeStaticCreateOnFirstUse);
    if (s_AtStart.Get() != nullptr || Counted::s_Alive != 0)
        exit(2);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (s_AtStart.Get() == nullptr || s_AtStart->value != 42 || s_NeverUsed.IsInitialized() || Counted::s_Alive != 1)
        exit(3);
    // The arrow operator creates the instance, so it has to be evaluated before Get, which only
    // returns the pointer.
    if (s_OnFirstUse->value != 42 || reinterpret_cast<uintptr_t>(s_OnFirstUse.Get()) % 64 != 0)
        exit(4);
    // The names are copied into the holder itself and can be read without an instance.
    if (std::string(s_NeverUsed.GetObjectName()) != "NeverUsed")
        exit(5);
    // Fault: destroying a holder whose instance never existed dereferenced null.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // Two instances were made and two destroyed; the holder that was never used must not change
    // the count.
    if (Counted::s_Alive != 0 || s_AtStart.Get() != nullptr || s_OnFirstUse.Get() != nullptr)
        exit(6);
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup(); // a second clean-up finds nothing to destroy
    exit(0);
}

TEST(RuntimeStaticDeathTest, CreatedByTheTableOrOnFirstUseAndDestroyedOnlyWhenCreated)
{
    EXPECT_EXIT(RuntimeStaticScenario(), testing::ExitedWithCode(0), "");
}

void RuntimeScenario()
{
    static char name[] = "runtime";
    if (IsRuntimeInitialized()) // an earlier test of this process started it
        RuntimeCleanup();
    RegisterRuntimeInitializeAndCleanup::Register(&Record, &CleanupRecord, 0, name);
    RuntimeInitialize();
    const int initialised = Check("runtime ");
    RuntimeCleanup();
    exit(initialised != 0 ? 2 : Check("runtime ~runtime "));
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, RuntimeInitializeAndCleanupRunTheTable)
{
    EXPECT_EXIT(RuntimeScenario(), testing::ExitedWithCode(0), "");
}

void RestartScenario()
{
    static char name[] = "again";
    if (IsRuntimeInitialized())
        RuntimeCleanup();
    RegisterRuntimeInitializeAndCleanup::Register(&Record, &CleanupRecord, 0, name);
    RuntimeInitialize();
    RuntimeCleanup();
    RuntimeInitialize();
    RuntimeCleanup();
    // Two full cycles come from a single registration, since entries stay in the table across a
    // clean-up.
    exit(Check("again ~again again ~again "));
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, ARuntimeStartedAgainAfterItsCleanUpInitialisesAgain)
{
    // A clean-up left every entry marked as initialised, so a second start re-created nothing.
    EXPECT_EXIT(RestartScenario(), testing::ExitedWithCode(0), "");
}
} // namespace
