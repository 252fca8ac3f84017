#include "Tests/Support/RuntimeStartup.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/RuntimeInitialize.h"

void RuntimeStartupTest::SetUp()
{
    // A test program's earlier use may have started pieces already; start from nothing.
    RuntimeCleanup();
    FileSystem::Shutdown(); // one started on first use
    RuntimeInitialize();
}

void RuntimeStartupTest::TearDown()
{
    RuntimeCleanup();
}

NothingStartedScope::NothingStartedScope()
{
    RuntimeCleanup();
    // Initialisers run outside a runtime start (on first use, or by the test) go too.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}

NothingStartedScope::~NothingStartedScope()
{
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}
