#include "Tests/Support/RuntimeStartup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"

RuntimeStartupScope::RuntimeStartupScope()
{
    // A test program's earlier use may have started pieces already; start from nothing.
    RuntimeCleanup();
    FileSystem::Shutdown(); // one started on first use
    static_assert(sizeof(m_SavedStackTraceTypes) / sizeof(m_SavedStackTraceTypes[0]) == kLogTypeCount);
    for (int type = 0; type < kLogTypeCount; ++type)
        m_SavedStackTraceTypes[type] = GetStackTraceLogType(LogType(type));
    RuntimeInitialize();
}

RuntimeStartupScope::~RuntimeStartupScope()
{
    // The built-in textures a test's rendering made on demand: the object table goes next.
    if (builtintex::AreBuiltinTexturesGenerated())
        builtintex::CleanupBuiltinTextures();
    RuntimeCleanup();
    for (int type = 0; type < kLogTypeCount; ++type)
        SetStackTraceLogType(LogType(type), StackTraceLogType(m_SavedStackTraceTypes[type]));
}

void RuntimeStartupTest::SetUp()
{
    m_Runtime.emplace();
}

void RuntimeStartupTest::TearDown()
{
    m_Runtime.reset();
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

PropertyNameRegistryScope::PropertyNameRegistryScope()
{
    CommonPropertyNames::StaticInitialize(nullptr);
}

PropertyNameRegistryScope::~PropertyNameRegistryScope()
{
    CommonPropertyNames::StaticCleanup(nullptr);
}
