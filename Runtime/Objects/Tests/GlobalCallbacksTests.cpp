/*
 * Checks the order, removal, user data and capacity of the callback lists, and what the shared
 * GlobalCallbacks record holds after start-up. Each callback appends its mark to s_Calls, so one
 * string comparison shows which entries ran, how often and in what order. The fixture clears that
 * string before each test, and a test clears it again between two invocations. Lists that outlive
 * a test have to be put back as they were found.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::string s_Calls;

void A()
{
    s_Calls += "a";
}
void B()
{
    s_Calls += "b";
}
void C()
{
    s_Calls += "c";
}
// The user data arrives as an untyped pointer and is read as a C string, so a registration must
// pass a terminated one.
void WithData(const void* userData, int scene)
{
    s_Calls += static_cast<const char*>(userData);
    s_Calls += std::to_string(scene);
}
void WithoutData(int scene)
{
    s_Calls += "plain" + std::to_string(scene);
}

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
};

TEST_F(CallbackArrayTest, InvokesInRegistrationOrderAndUnregisterKeepsIt)
{
    CallbackArray list;
    list.Register(&A);
    list.Register(&B);
    list.Register(&C);
    list.Invoke();
    EXPECT_EQ("abc", s_Calls);
    // Taking out the middle entry must close the gap without reordering: "abc" becomes "ac", not
    // "ca".
    list.Unregister(&B);
    s_Calls.clear();
    list.Invoke();
    EXPECT_EQ("ac", s_Calls);
    EXPECT_EQ(2u, list.GetNumRegistered());

    // Twice registered, twice called; one unregister removes one of them.
    list.Register(&A);
    s_Calls.clear();
    list.Invoke();
    EXPECT_EQ("aca", s_Calls);
    // Shows which of two equal entries goes. The list is A, C, A; dropping the first leaves "ca",
    // while dropping the last would leave "ac".
    list.Unregister(&A);
    s_Calls.clear();
    list.Invoke();
    EXPECT_EQ("ca", s_Calls);
    list.Unregister(&B); // not there: nothing happens
    EXPECT_EQ(2u, list.GetNumRegistered());
}

// An entry that unregistered itself while the list was raised made the walk skip the entry after it.
CallbackArray s_SelfRemovingList;
// A plain callback gets no argument, so the list it changes has to be reachable at file scope.
void RemovesItself()
{
    s_Calls += "r";
    s_SelfRemovingList.Unregister(&RemovesItself);
}
void RemovesA()
{
    s_Calls += "x";
    s_SelfRemovingList.Unregister(&A);
}

TEST_F(CallbackArrayTest, EntriesRemovedWhileRaisedDoNotHideTheOnesAfterThem)
{
    // The list is static and outlives the test, so it is emptied both before and after use.
    s_SelfRemovingList.Clear();
    s_SelfRemovingList.Register(&A);
    s_SelfRemovingList.Register(&RemovesItself);
    s_SelfRemovingList.Register(&B);
    s_SelfRemovingList.Register(&RemovesA); // removes an earlier entry
    s_SelfRemovingList.Register(&C);
    s_SelfRemovingList.Invoke();
    // RemovesItself shifts B into its own place, and RemovesA shifts C forward by taking out the
    // entry at the front. A walk that merely advanced an index would miss both, giving "arx" or
    // less instead of "arbxc".
    EXPECT_EQ("arbxc", s_Calls);
    s_Calls.clear();
    s_SelfRemovingList.Invoke();
    // The second round finds A and RemovesItself gone. RemovesA stays registered and now looks for
    // an A that is no longer there, which changes nothing.
    EXPECT_EQ("bxc", s_Calls);
    s_SelfRemovingList.Clear();
}

TEST_F(CallbackArrayTest, UserDataComesFirstAndMatchesOnUnregister)
{
    // The same function is registered with both arrays, so the user data is all that tells the two
    // entries apart.
    static const char kData1[] = "one:", kData2[] = "two:";
    CallbackArray1<int> list;
    list.Register(&WithData, kData1);
    list.Register(&WithoutData);
    list.Register(&WithData, kData2);
    list.Invoke(7);
    // The entry without user data is called with the scene number alone, and keeps its place
    // between the other two.
    EXPECT_EQ("one:7plain7two:7", s_Calls);
    list.Unregister(&WithData, kData2);
    list.Unregister(&WithData, nullptr); // user data differs: nothing removed
    s_Calls.clear();
    list.Invoke(1);
    EXPECT_EQ("one:1plain1", s_Calls);
}

TEST_F(CallbackArrayTest, The65thRegistrationIsRefusedWithOneMessage)
{
    CallbackArray list;
    // Fills the list to the brim with the same function; repeats are accepted and each takes a
    // place.
    for (int i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(list.Register(&A));
    LogCapture log;
    EXPECT_FALSE(list.Register(&B));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].text.find("Callback registration failed. Increase kMaxCallback.\n \n(Filename:  Line: "));
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ(64u, list.GetNumRegistered());
    list.Invoke();
    // The refused entry left no trace: 64 calls of A and no "b".
    EXPECT_EQ(std::string(64, 'a'), s_Calls);
}

TEST_F(CallbackArrayTest, TheGlobalRecordStartsEmpty)
{
    // The record is shared by the whole process, so it also holds what start-up code registered,
    // and the checks below allow for that.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(&callbacks, &GlobalCallbacks::Get());
    // The real-time GI manager's start registers its clean-up.
    EXPECT_EQ(1u, callbacks.beginCleanupAllObjects.GetNumRegistered());
    // Only the trail (5), line (6) and particle system (7) renderers build geometry after culling;
    // their classes register one callback each when they are initialised.
    for (int type = 0; type < kRendererTypeCount; ++type)
        EXPECT_EQ(type >= 5 && type <= 7 ? 1u : 0u, callbacks.rendererCullingOutputReady[type].GetNumRegistered())
            << type;
    // Unregistered again straight after the call, so the shared list is left without the test's
    // entry.
    callbacks.playerQuit.Register(&C);
    callbacks.playerQuit.Invoke();
    callbacks.playerQuit.Unregister(&C);
    EXPECT_EQ("c", s_Calls);
}
} // namespace
