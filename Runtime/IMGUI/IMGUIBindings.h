#pragma once
// Registration of the GUI's internal calls and the conversion of managed GUI contents.
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/MonoTypes.h"

void ExportEventBindings();
// The GUIUtility group followed by the GUIClip group.
void ExportGUIUtilityBindings();
void ExportGUIStyleBindings();

// A null content is reported and converts to empty content.
void MonoGUIContentToNative(MonoObject* managed, GUIContent& native);
// Into one shared record: valid until the next conversion.
GUIContent& MonoGUIContentToTempNative(MonoObject* managed);
