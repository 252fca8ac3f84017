#pragma once
// The keywords and global property values that render code hands to every pass it applies. The
// process-wide g_SharedPassContext is created with the graphics engine and belongs to the main
// thread; render code copies it into per-camera and per-job contexts.
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext
{
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    // When false, passes applied with this context pass on only their stencil reference.
    bool allowStencil = true;
    bool jobifiedRendering = false;

    void CopyFrom(const ShaderPassContext& source);
};

extern ShaderPassContext* g_SharedPassContext;

// Creates g_SharedPassContext (empty keywords and sheet, stencil allowed, jobified rendering from
// the player's "graphicsJobs"); a second call keeps the existing one.
void ShaderPassContextInitialize();
// Destroys it; a second call does nothing.
void ShaderPassContextCleanup();

// g_SharedPassContext, or, before graphics start-up, a context of its own with the same defaults.
ShaderPassContext& GetDefaultPassContext();
