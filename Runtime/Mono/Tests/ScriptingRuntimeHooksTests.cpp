/*
 * Checks two pieces of state kept by the scripting layer: the mark for the behaviour a thread is
 * transferring, and the list of callbacks run before a domain unload. Both outlive a single test,
 * so each test puts its state back at the end, by clearing the mark or by unregistering what it
 * added.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Mono/ThreadAndSerializationSafeCheck.h"
#include "Runtime/Mono/UnloadDomainCallbacks.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(SerializationMarks, EachThreadSeesOnlyTheBehaviourItIsTransferring)
{
    // The two addresses are only stored and compared in this test, so made-up values are enough.
    MonoBehaviour* const mine = reinterpret_cast<MonoBehaviour*>(uintptr_t(0x1000));
    MonoBehaviour* const theirs = reinterpret_cast<MonoBehaviour*>(uintptr_t(0x2000));
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(mine);
    // Starts as non-null, so the check for null passes only if the thread really read an unset
    // mark of its own.
    MonoBehaviour* seenBefore = theirs;
    MonoBehaviour* seenAfter = nullptr;
    std::thread(
        [&]
        {
            seenBefore = ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred();
            ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(theirs);
            seenAfter = ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred();
        })
        .join();
    EXPECT_EQ(nullptr, seenBefore);
    EXPECT_EQ(theirs, seenAfter);
    EXPECT_EQ(mine, ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred());
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(nullptr);
    EXPECT_TRUE(ThreadAndSerializationSafeCheckIsRecursiveTransferAllowed());
}

int s_Unloads = 0;
void CountUnload()
{
    ++s_Unloads;
}

TEST(UnloadDomainCallbacks, RunAtUnloadAndAFullListRefusesTheNextOne)
{
    CallbackArray& list = GlobalCallbacks::Get().beforeUnloadDomain;
    // Other code may already have registered callbacks, so the cleanup is measured against this
    // count.
    const uint32_t before = list.GetNumRegistered();
    s_Unloads = 0;
    RegisterUnloadDomainCallback(&CountUnload);
    list.Invoke();
    EXPECT_EQ(1, s_Unloads);
    while (list.GetNumRegistered() < kMaxCallback)
        RegisterUnloadDomainCallback(&CountUnload);
    // Covers the first registration and those of the loop; the refused one below adds nothing.
    const uint32_t added = list.GetNumRegistered() - before;
    {
        LogCapture log;
        RegisterUnloadDomainCallback(&CountUnload);
        EXPECT_NE(std::string::npos, log.Text().find("Callback registration failed. Increase kMaxCallback."))
            << log.Text();
    }
    EXPECT_EQ(uint32_t(kMaxCallback), list.GetNumRegistered());
    for (uint32_t i = 0; i < added; ++i)
        list.Unregister(&CountUnload);
    EXPECT_EQ(before, list.GetNumRegistered());
}
} // namespace
