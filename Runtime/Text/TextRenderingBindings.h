#pragma once
// Registers the text-rendering module's internal calls (Font, TextGenerator, TextMesh, GUIText) with
// the scripting runtime, and keeps the managed classes and the method the text code needs.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct TextRenderingScriptingClasses
{
    MonoClass* characterInfo = nullptr;
    ScriptingMethodMono fontInvokeTextureRebuilt;
    MonoClass* textGenerator = nullptr;
    MonoClass* uiCharInfo = nullptr;
    MonoClass* uiLineInfo = nullptr;
    MonoClass* uiVertex = nullptr;
};

// Made on first use and then filled again and freed with the scripting domain.
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
void InitializeTextRenderingScriptingClasses();
void CleanupTextRenderingScriptingClasses();

void ExportTextRenderingBindings();
// The managed names ExportTextRenderingBindings registers, in its order.
constexpr int kTextRenderingIcallCount = 78;
const char* const* GetTextRenderingIcallNames(int& count);
