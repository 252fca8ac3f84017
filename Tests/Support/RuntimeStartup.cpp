#include "Tests/Support/RuntimeStartup.h"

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
