// The internal calls of the managed GUI class (its state, the three native controls and the
// windows), of GUILayoutUtility's window queries and of GUISettings.
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"

namespace
{
namespace GUIScriptCalls
{
// Fetched anew by each binding rather than cached, so a call acts on whatever GetGUIState returns
// at that moment.
OnGUIState& Current()
{
    return GetGUIState().m_OnGUIState;
}

// Copies by the string's length, not up to a terminator, so zero units inside the text survive.
// Null becomes empty text.
std::u16string ToUTF16(MonoString* text)
{
    if (text == nullptr)
        return std::u16string();
    const uint16_t* units = scripting_string_chars(text);
    return std::u16string(reinterpret_cast<const char16_t*>(units), size_t(MonoStringLength(text)));
}

// No length is passed, so the terminator that c_str() guarantees is what marks the end of the
// text.
MonoString* ToScript(const std::u16string& text)
{
    return MonoStringNewUTF16(reinterpret_cast<const uint16_t*>(text.c_str()));
}

// Colours and rectangles cross to managed code by pointer: getters write their result through out,
// setters read through value. Neither tests the pointer, so the managed caller has to pass a real
// address.
void get_color(ColorRGBAf* out)
{
    *out = Current().m_Color;
}
void set_color(const ColorRGBAf* value)
{
    Current().m_Color = *value;
}
void get_backgroundColor(ColorRGBAf* out)
{
    *out = Current().m_BackgroundColor;
}
void set_backgroundColor(const ColorRGBAf* value)
{
    Current().m_BackgroundColor = *value;
}
void get_contentColor(ColorRGBAf* out)
{
    *out = Current().m_ContentColor;
}
void set_contentColor(const ColorRGBAf* value)
{
    Current().m_ContentColor = *value;
}
bool get_changed()
{
    return Current().m_Changed != 0;
}
// Stores exactly 1 or 0, while the getter takes anything other than 0 as true.
void set_changed(bool value)
{
    Current().m_Changed = value ? 1 : 0;
}
bool get_enabled()
{
    return Current().m_Enabled != 0;
}
void set_enabled(bool value)
{
    Current().m_Enabled = value ? 1 : 0;
}
// The mouse's tooltip wins over the keyboard's: with "a" under the mouse and "b" on the focused
// control the script reads "a", and with no mouse text it reads "b". With both empty it gets null,
// not an empty string.
MonoString* GetTooltip()
{
    const OnGUIState& s = Current();
    if (!s.m_MouseTooltip.empty())
        return ToScript(s.m_MouseTooltip);
    return s.m_KeyTooltip.empty() ? nullptr : ToScript(s.m_KeyTooltip);
}
// Writes both texts, so GetTooltip returns the new one whichever it picks. Null clears both.
void SetTooltip(MonoString* text)
{
    OnGUIState& s = Current();
    s.m_MouseTooltip = s.m_KeyTooltip = ToUTF16(text);
}
// Has no fallback to the keyboard text, unlike GetTooltip: null here only means that the mouse
// text is empty.
MonoString* GetMouseTooltip()
{
    const OnGUIState& s = Current();
    return s.m_MouseTooltip.empty() ? nullptr : ToScript(s.m_MouseTooltip);
}
int get_depth()
{
    return Current().m_Depth;
}
void set_depth(int value)
{
    Current().m_Depth = value;
}
// The style is resolved first because GetLiveScriptStyle may raise and not return, in which case
// nothing has been converted or drawn. The content sits in the shared temporary record, so it must
// be used before another conversion overwrites it; here it goes straight into the call.
void DoLabel(const Rectf* position, MonoObject* content, intptr_t style)
{
    GUIStyle* native = GetLiveScriptStyle(style);
    IMGUI::GUILabel(GetGUIState(), *position, MonoGUIContentToTempNative(content), *native);
}
void InitializeClipTexture()
{
    InitializeGUIClipTexture();
}
// A material that could not be had reaches the script as null, and no wrapper is asked for.
MonoObject* get_blendMaterial()
{
    Material* material = GetGUIBlendMaterial();
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}
MonoObject* get_blitMaterial()
{
    Material* material = GetGUIBlitMaterial();
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}
bool DoButton(const Rectf* position, MonoObject* content, intptr_t style)
{
    GUIStyle* native = GetLiveScriptStyle(style);
    return IMGUI::GUIButton(GetGUIState(), *position, MonoGUIContentToTempNative(content), *native);
}
// A null name is passed on as the empty string, as in FocusControl.
void SetNextControlName(MonoString* name)
{
    Current().SetNameOfNextKeyboardControl(name != nullptr ? MonoStringToCpp(name) : std::string());
}
MonoString* GetNameOfFocusedControl()
{
    return MonoStringNew(GetGUIState().GetNameOfFocusedControl());
}
void FocusControl(MonoString* name)
{
    GetGUIState().FocusKeyboardControl(name != nullptr ? MonoStringToCpp(name) : std::string());
}
// The control ID comes second from the script but goes last to the native control. Keep the
// parameters here in the managed order, since nothing checks them against the declaration.
bool DoToggle(const Rectf* position, int controlID, bool value, MonoObject* content, intptr_t style)
{
    GUIStyle* native = GetLiveScriptStyle(style);
    return IMGUI::GUIToggle(GetGUIState(), *position, value, MonoGUIContentToTempNative(content), *native, controlID);
}
// This platform has no preference for paging scroll bars: they page as when it is missing.
bool get_usePageScrollbars()
{
    return true;
}
// Bound to InternalRepaintEditorWindow, so that the managed declaration still finds a native
// function and calling it has no effect.
void Nothing()
{
}
// Differs from DoWindow in its last two arguments: the rectangle is always forced on layout, where
// DoWindow lets the script choose, and the final flag is true instead of false. The style and skin
// stay managed objects here, while the title is converted into the shared record and has to be
// consumed during the call.
void DoModalWindow(int id, const Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style,
                   MonoObject* skin, Rectf* out)
{
    *out = IMGUI::DoWindow(GetGUIState(), id, *clientRect, func, MonoGUIContentToTempNative(title), style, skin, true,
                           true);
}
void DoWindow(int id, const Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style, MonoObject* skin,
              bool forceRectOnLayout, Rectf* out)
{
    *out = IMGUI::DoWindow(GetGUIState(), id, *clientRect, func, MonoGUIContentToTempNative(title), style, skin,
                           forceRectOnLayout, false);
}
void DragWindow(const Rectf* rect)
{
    IMGUI::DragWindow(GetGUIState(), *rect);
}
void BringWindowToFront(int id)
{
    IMGUI::BringWindowToFront(GetGUIState(), id);
}
void BringWindowToBack(int id)
{
    IMGUI::BringWindowToBack(GetGUIState(), id);
}
void FocusWindow(int id)
{
    IMGUI::FocusWindow(GetGUIState(), id);
}
// Goes through the same path as FocusWindow, with -1 as the ID that stands for no window. A script
// passing -1 to FocusWindow gets the same effect.
void UnfocusWindow()
{
    IMGUI::FocusWindow(GetGUIState(), -1);
}
void BeginWindows()
{
    IMGUI::BeginWindows(GetGUIState(), false, true);
}
void EndWindows()
{
    IMGUI::EndWindows(GetGUIState(), true);
}

// The rectangle is returned through out, like the colours of the GUI class.
void GetWindowRect(int id, Rectf* out)
{
    *out = IMGUI::GetWindowRect(GetGUIState(), id);
}
void MoveWindow(int id, const Rectf* rect)
{
    IMGUI::MoveWindowFromLayout(GetGUIState(), id, *rect);
}
void GetWindowsBounds(Rectf* out)
{
    *out = IMGUI::GetWindowsBounds(GetGUIState());
}

// Blinks per second are the managed side's business.
float GetCursorFlashSpeed()
{
    return 2.0F;
}

// One row of a registration table: the full managed name in the form "Namespace.Class::Method" and
// the address of its native function.
struct Binding
{
    const char* name;
    const void* function;
};
// The cast drops the function's type, so the compiler cannot compare its parameters with the
// managed declaration: change a signature on both sides together. It also needs one unambiguous
// function per name, so the bound functions cannot be overloaded.
#define BIND(name, function)                                                                                           \
    {                                                                                                                  \
        name, reinterpret_cast<const void*>(&function)                                                                 \
    }

// Rows are registered from top to bottom, and the registration test counts them: 35 in all, with
// DoModalWindow at index 26 and Internal_EndWindows at index 34. Adding, removing or moving a row
// means updating that test.
const Binding kGUIBindings[] = {
    BIND("TavloEngine.GUI::INTERNAL_get_color", get_color),
    BIND("TavloEngine.GUI::INTERNAL_set_color", set_color),
    BIND("TavloEngine.GUI::INTERNAL_get_backgroundColor", get_backgroundColor),
    BIND("TavloEngine.GUI::INTERNAL_set_backgroundColor", set_backgroundColor),
    BIND("TavloEngine.GUI::INTERNAL_get_contentColor", get_contentColor),
    BIND("TavloEngine.GUI::INTERNAL_set_contentColor", set_contentColor),
    BIND("TavloEngine.GUI::get_changed", get_changed),
    BIND("TavloEngine.GUI::set_changed", set_changed),
    BIND("TavloEngine.GUI::get_enabled", get_enabled),
    BIND("TavloEngine.GUI::set_enabled", set_enabled),
    BIND("TavloEngine.GUI::Internal_GetTooltip", GetTooltip),
    BIND("TavloEngine.GUI::Internal_SetTooltip", SetTooltip),
    BIND("TavloEngine.GUI::Internal_GetMouseTooltip", GetMouseTooltip),
    BIND("TavloEngine.GUI::get_depth", get_depth),
    BIND("TavloEngine.GUI::set_depth", set_depth),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DoLabel", DoLabel),
    BIND("TavloEngine.GUI::InitializeGUIClipTexture", InitializeClipTexture),
    BIND("TavloEngine.GUI::get_blendMaterial", get_blendMaterial),
    BIND("TavloEngine.GUI::get_blitMaterial", get_blitMaterial),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DoButton", DoButton),
    BIND("TavloEngine.GUI::SetNextControlName", SetNextControlName),
    BIND("TavloEngine.GUI::GetNameOfFocusedControl", GetNameOfFocusedControl),
    BIND("TavloEngine.GUI::FocusControl", FocusControl),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DoToggle", DoToggle),
    BIND("TavloEngine.GUI::get_usePageScrollbars", get_usePageScrollbars),
    BIND("TavloEngine.GUI::InternalRepaintEditorWindow", Nothing),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DoModalWindow", DoModalWindow),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DoWindow", DoWindow),
    BIND("TavloEngine.GUI::INTERNAL_CALL_DragWindow", DragWindow),
    BIND("TavloEngine.GUI::BringWindowToFront", BringWindowToFront),
    BIND("TavloEngine.GUI::BringWindowToBack", BringWindowToBack),
    BIND("TavloEngine.GUI::FocusWindow", FocusWindow),
    BIND("TavloEngine.GUI::UnfocusWindow", UnfocusWindow),
    BIND("TavloEngine.GUI::Internal_BeginWindows", BeginWindows),
    BIND("TavloEngine.GUI::Internal_EndWindows", EndWindows),
};

// These three calls belong to another managed class than the table above, so they form a group of
// their own and the test sees them as a separate run.
const Binding kGUILayoutUtilityBindings[] = {
    BIND("TavloEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect", GetWindowRect),
    BIND("TavloEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", MoveWindow),
    BIND("TavloEngine.GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds", GetWindowsBounds),
};

const Binding kGUISkinBindings[] = {
    BIND("TavloEngine.GUISettings::Internal_GetCursorFlashSpeed", GetCursorFlashSpeed),
};
#undef BIND

// Taking the array by reference lets the compiler deduce N, so a new row needs no count to be kept
// in step. A table that has decayed to a pointer would not compile here.
template<size_t N>
void Register(const Binding (&table)[N])
{
    for (const Binding& binding : table)
        scripting_add_internal_call(binding.name, binding.function);
}
} // namespace GUIScriptCalls
} // namespace

void ExportGUIBindings()
{
    GUIScriptCalls::Register(GUIScriptCalls::kGUIBindings);
}

void ExportGUILayoutUtilityBindings()
{
    GUIScriptCalls::Register(GUIScriptCalls::kGUILayoutUtilityBindings);
}

// The one row of this group is a GUISettings call, so the test lists it under that class.
void ExportGUISkinBindings()
{
    GUIScriptCalls::Register(GUIScriptCalls::kGUISkinBindings);
}

void ExportGUIDebuggerBindings()
{
}
