// Brings the object model up in the engine's start-up order before any test runs: the runtime and
// its ordered initialisers (memory pools, common strings, event manager, base-object manager), then
// RegisterAllClasses and the numbering, then the class hooks; and down again in reverse.
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"

std::vector<std::string> g_TestObjectJournal;

TAVLO_IMPLEMENT_CLASS(TestNamedObject, "TestNamedObject", "", 1001, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestDerivedObject, "TestDerivedObject", "", 1002, kClassSealed);
TAVLO_IMPLEMENT_CLASS(TestAbstractObject, "TestAbstractObject", "", 1003, kClassAbstract);

void TestNamedObject::MainThreadCleanup()
{
    g_TestObjectJournal.push_back("MainThreadCleanup " + std::string(GetName()));
}

void TestNamedObject::ThreadedCleanup()
{
    g_TestObjectJournal.push_back("ThreadedCleanup TestNamedObject");
}

void TestDerivedObject::ThreadedCleanup()
{
    g_TestObjectJournal.push_back("ThreadedCleanup TestDerivedObject");
}

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment);
} // namespace
