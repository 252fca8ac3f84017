/*
 * Keeps one heap-allocated pass context for the whole process and hands it out by reference. A
 * null pointer is the only sign that it is absent, so both set-up and tear-down test it first and
 * may be repeated.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Player/PlayerSettings.h"

ShaderPassContext* g_SharedPassContext = nullptr;

void ShaderPassContext::CopyFrom(const ShaderPassContext& source)
{
    keywords = source.keywords;
    allowStencil = source.allowStencil;
    jobifiedRendering = source.jobifiedRendering;
    properties.CopyFrom(source.properties);
}

void ShaderPassContextInitialize()
{
    if (g_SharedPassContext != nullptr)
        return;
    g_SharedPassContext = TAVLO_NEW(ShaderPassContext, kMemShader)();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing player settings leave jobified rendering off.
    g_SharedPassContext->jobifiedRendering = settings != nullptr && settings->graphicsJobs;
}

void ShaderPassContextCleanup()
{
    if (g_SharedPassContext == nullptr)
        return;
    TAVLO_DELETE(g_SharedPassContext, kMemShader);
    // Resetting the pointer lets a later initialize create a fresh context.
    g_SharedPassContext = nullptr;
}

ShaderPassContext& GetDefaultPassContext()
{
    if (g_SharedPassContext != nullptr)
        return *g_SharedPassContext;
    // Blits and the splash screen may draw in tools and tests that never start the graphics engine.
    static ShaderPassContext s_Context;
    // Changes made to this static persist between calls, but are not carried into the shared
    // context.
    return s_Context;
}
