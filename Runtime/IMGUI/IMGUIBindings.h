#pragma once
// Registration of the GUI's internal calls and the conversion of managed GUI contents.
#include <cstdint>
#include <string>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/MonoTypes.h"

class GUIStyle;

// In the order the module registers them.
void ExportEventBindings();
void ExportGUIBindings();
void ExportGUILayoutUtilityBindings();
void ExportGUISkinBindings();
// The GUIUtility group followed by the GUIClip group.
void ExportGUIUtilityBindings();
void ExportGUIStyleBindings();
// Nothing: the player has no GUI debugger.
void ExportGUIDebuggerBindings();

// The system clipboard as the platform's shell reaches it (UTF-8); without functions scripts read
// an empty copy buffer and their copies go nowhere.
struct SystemCopyBufferFunctions
{
    std::string (*get)() = nullptr;
    void (*set)(const std::string& text) = nullptr;
};
void SetSystemCopyBufferFunctions(const SystemCopyBufferFunctions& functions);

// The native style at an address a script passed: raises the null-reference exception "GetRef"
// (and does not return) unless a managed style owns a live style there.
GUIStyle* GetLiveScriptStyle(intptr_t address);

// A null content is reported and converts to empty content.
void MonoGUIContentToNative(MonoObject* managed, GUIContent& native);
// Into one shared record: valid until the next conversion.
GUIContent& MonoGUIContentToTempNative(MonoObject* managed);
