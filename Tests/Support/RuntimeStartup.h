#pragma once
// Brings the runtime up for one test as the player does (main thread recorded, memory manager,
// file system, ordered initialisers, asynchronous reads) and takes it down again afterwards.
#include <gtest/gtest.h>

#include <optional>

// The same for a fixture with another base: the runtime is up while the scope lives.
class RuntimeStartupScope
{
public:
    RuntimeStartupScope();
    ~RuntimeStartupScope();
    RuntimeStartupScope(const RuntimeStartupScope&) = delete;
    RuntimeStartupScope& operator=(const RuntimeStartupScope&) = delete;

private:
    // Loading a game's player settings sets the log's stack-trace modes, which outlive a clean-up;
    // they are put back so the next test's log reads as it would alone.
    int m_SavedStackTraceTypes[6] = {};
};

class RuntimeStartupTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::optional<RuntimeStartupScope> m_Runtime;
};

// For a test that starts ordered initialisers itself: nothing of the runtime is started when the
// scope begins, and what the test started is cleaned up when it ends, so a repeated run or the next
// test finds the same process state.
struct NothingStartedScope
{
    NothingStartedScope();
    ~NothingStartedScope();
};

// For a test that uses shader property names without the runtime: a name registry of its own for
// the scope. Without one every name has no number, and a name object made then is queued by address
// for the next registry, which writes it after the object is gone.
struct PropertyNameRegistryScope : NothingStartedScope
{
    PropertyNameRegistryScope();
    ~PropertyNameRegistryScope();
};
