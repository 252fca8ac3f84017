// The internal calls of the managed Event, GUIUtility, GUIClip and GUIStyle classes: thin adapters
// over the current display's GUI state, its clip stack and the native style behind a managed one.
#include "Runtime/IMGUI/IMGUIBindings.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// One shared buffer that MonoGUIContentToTempNative overwrites on each call, so the content
// converted for one style call is good only until the next conversion. Text and tooltip are copied
// into it, so it does not point into managed strings.
GUIContent s_TempGUIContent;
// Kept apart from s_TempGUIContent so that drawing a prefix label does not replace content that
// another style call has converted there.
GUIContent s_TempPrefixLabelGUIContent;

// Gives the native event stored in a managed Event. When none is stored, the raise must not return
// to this function, because the next statement dereferences the pointer. Callers can therefore use
// the reference without testing it.
InputEvent& EventRef(MonoObject* self)
{
    InputEvent* event = GetNativeValue<InputEvent>(self);
    if (event == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *event;
}

// The GUI state comes from the event's own displayIndex, not from the current display. An event
// carrying display 2 is judged against the state of display 2 even while display 0 is being
// processed.
GUIState& EventState(MonoObject* self)
{
    return GetSpecificGUIState(EventRef(self).displayIndex);
}

// The same null check as EventRef for any native type, used here for styles and style states. It
// only asks whether the managed object holds a pointer; addresses that scripts pass as plain
// integers go through Target, LiveStateAt or LiveOffsetAt instead.
template<class T>
T& SelfRef(MonoObject* self)
{
    T* native = GetNativeValue<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *native;
}

// Copies as many UTF-16 units as the managed length says, so a zero character inside the text does
// not end it, and a character outside the basic plane counts as two units. A null string becomes
// an empty one, which lets callers pass optional text straight through.
std::u16string ToUTF16(MonoString* text)
{
    if (text == nullptr)
        return std::u16string();
    const uint16_t* units = scripting_string_chars(text);
    return std::u16string(reinterpret_cast<const char16_t*>(units), size_t(MonoStringLength(text)));
}

// Reads a reference field straight from the object's memory at the field's offset. The object must
// not be null and the field must hold a reference, since the bytes there are taken as a MonoObject
// pointer. A field that was not found reads as null, the same as an unset one.
MonoObject* ReadObjectField(MonoObject* object, MonoClassField* field)
{
    return field != nullptr
               ? *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field))
               : nullptr;
}

// ---- Event ----------------------------------------------------------------------------------

void Event_Init(MonoObject* self, int displayIndex)
{
    // Frees the event that a repeated Init would otherwise leak; on a new object the stored
    // pointer is null and delete does nothing.
    delete GetNativeValue<InputEvent>(self);
    InputEvent* event = new InputEvent();
    event->Init(displayIndex);
    // EventState picks the GUI state by this field, so it has to name the right display before the
    // event is stored in the managed object.
    event->displayIndex = displayIndex;
    SetNativeValue(self, event);
}
void Event_Cleanup(MonoObject* self)
{
    CleanupNativeValue<InputEvent>(self);
}
void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    // Makes a separate native event, so later changes to either managed event do not show in the
    // other. A source without a native event raises before anything is allocated or stored.
    SetNativeValue(self, new InputEvent(EventRef(other)));
}
void Event_InitPtr(MonoObject* self, intptr_t pointer)
{
    // Stores the address as it is, without a copy: reads and writes through self then act on the
    // very event at that address.
    SetNativeValue(self, reinterpret_cast<InputEvent*>(pointer));
}
int Event_get_rawType(MonoObject* self)
{
    // The stored type with no filtering. Compare get_type, which also asks the GUI state and so
    // can give a different answer for the same event.
    return EventRef(self).type;
}
int Event_get_type(MonoObject* self)
{
    return IMGUI::GetEventType(EventState(self), EventRef(self));
}
void Event_set_type(MonoObject* self, int type)
{
    // Writes the raw type. What get_type returns afterwards still passes through GetEventType and
    // need not be the value set here.
    EventRef(self).type = type;
}
int Event_GetTypeForControl(MonoObject* self, int controlID)
{
    return IMGUI::GetEventTypeForControl(EventState(self), EventRef(self), controlID);
}
void Event_SetMousePosition(MonoObject* self, const Vector2f* value)
{
    EventRef(self).mousePosition = *value;
}
void Event_GetMousePosition(MonoObject* self, Vector2f* out)
{
    *out = EventRef(self).mousePosition;
}
void Event_SetMouseDelta(MonoObject* self, const Vector2f* value)
{
    EventRef(self).delta = *value;
}
void Event_GetMouseDelta(MonoObject* self, Vector2f* out)
{
    *out = EventRef(self).delta;
}
int Event_get_button(MonoObject* self)
{
    return EventRef(self).button;
}
void Event_set_button(MonoObject* self, int value)
{
    EventRef(self).button = value;
}
int Event_get_modifiers(MonoObject* self)
{
    return EventRef(self).modifiers;
}
void Event_set_modifiers(MonoObject* self, int value)
{
    EventRef(self).modifiers = value;
}
float Event_get_pressure(MonoObject* self)
{
    return EventRef(self).pressure;
}
void Event_set_pressure(MonoObject* self, float value)
{
    EventRef(self).pressure = value;
}
int Event_get_clickCount(MonoObject* self)
{
    return EventRef(self).clickCount;
}
void Event_set_clickCount(MonoObject* self, int value)
{
    EventRef(self).clickCount = value;
}
uint16_t Event_get_character(MonoObject* self)
{
    return EventRef(self).character;
}
void Event_set_character(MonoObject* self, uint16_t value)
{
    EventRef(self).character = value;
}
MonoString* Event_get_commandName(MonoObject* self)
{
    // A missing command string reaches scripts as an empty string, so they can compare the result
    // without a null test.
    const char* name = EventRef(self).commandString;
    return scripting_string_new(name != nullptr ? name : "");
}
void Event_set_commandName(MonoObject* self, MonoString* value)
{
    EventRef(self).SetCommandString(value != nullptr ? scripting_cpp_string_for(value).c_str() : "");
}
int Event_get_keyCode(MonoObject* self)
{
    return EventRef(self).keyCode;
}
void Event_set_keyCode(MonoObject* self, int value)
{
    // Keeps the low 16 bits of the managed integer: 65537 (0x10001) is stored as 1, and -1 as
    // 65535.
    EventRef(self).keyCode = uint16_t(value);
}
void Event_Internal_SetNativeEvent(intptr_t pointer)
{
    // The event's displayIndex decides which display's state receives it, so that index must be
    // set before this call. A zero pointer is ignored and leaves the states' managed events as
    // they were.
    InputEvent* event = reinterpret_cast<InputEvent*>(pointer);
    if (event != nullptr)
        GetSpecificGUIState(event->displayIndex).Internal_SetManagedEvent(event);
}
int Event_get_displayIndex(MonoObject* self)
{
    return EventRef(self).displayIndex;
}
void Event_set_displayIndex(MonoObject* self, int value)
{
    EventRef(self).displayIndex = value;
}
void Event_Internal_Use(MonoObject* self)
{
    // Marks the event as consumed by overwriting its type; position, key and other fields stay
    // readable. The earlier type is lost, so rawType also reports the used type from here on.
    // IDList::GetNext answers -1 while the event is used.
    EventRef(self).type = InputEvent::kUsed;
}
bool Event_PopEvent(MonoObject* target)
{
    // The queue is handed the target's own native event, so the target must already have one; a
    // managed Event without it raises before the queue is touched.
    return GetGUIEventManager().PopEvent(EventRef(target));
}
int Event_GetEventCount()
{
    return GetGUIEventManager().GetEventCount();
}

// ---- GUIUtility -----------------------------------------------------------------------------

float GUIUtility_GetPixelsPerPoint()
{
    return GetGUIState().m_PixelsPerPoint;
}
int GUIUtility_GetControlID(int hint, int focusType)
{
    return GetGUIState().GetControlID(hint, focusType);
}
int GUIUtility_GetNextControlID2(int hint, int focusType, const Rectf* rect)
{
    return GetGUIState().GetControlID(hint, focusType, *rect);
}
int GUIUtility_GetPermanentControlID()
{
    // Takes the counter of display 0 whichever display is current, so scripts drawing on different
    // displays draw from one sequence. The increment comes after the read: with the counter at
    // 100, the first call returns 100 and the next 101.
    return GetSpecificGUIState(0).m_Eternal->m_NextControlID++;
}
int GUIUtility_GetHotControl()
{
    return GetGUIState().m_Eternal->m_HotControl;
}
// Also bound as GrabMouseControl: grabbing the mouse is nothing more than becoming the hot
// control. A control that already holds it is replaced without being told.
void GUIUtility_SetHotControl(int id)
{
    GetGUIState().m_Eternal->m_HotControl = id;
}
// Stands behind UpdateUndoName and Internal_ExitGUI, so that those script calls find a function
// and have no effect.
void GUIUtility_Nothing()
{
}
void GUIUtility_ReleaseMouseControl()
{
    // Zero means that no control is hot. The release is unconditional: it does not check which
    // control held the mouse, so a caller that must not take it from another should ask
    // HasMouseControl first.
    GetGUIState().m_Eternal->m_HotControl = 0;
}
bool GUIUtility_HasMouseControl(int id)
{
    // Compares plainly with the hot control, so an id of 0 gives true whenever no control is hot.
    return GetGUIState().m_Eternal->m_HotControl == id;
}
bool GUIUtility_GetChanged()
{
    // The native flag is a number: whatever is not zero reads as true, while SetChanged writes
    // exactly 1 or 0.
    return GetGUIState().m_OnGUIState.m_Changed != 0;
}
void GUIUtility_SetChanged(bool value)
{
    GetGUIState().m_OnGUIState.m_Changed = value ? 1 : 0;
}
int GUIUtility_get_keyboardControl()
{
    return GetGUIState().m_MultiFrameGUIState.m_KeyboardControl;
}
void GUIUtility_set_keyboardControl(int id)
{
    GetGUIState().m_MultiFrameGUIState.m_KeyboardControl = id;
}
void GUIUtility_SetDidGUIWindowsEatLastEvent(bool value)
{
    // The flag belongs to the GUI manager and is kept per display, so the current display's index
    // goes with it.
    GUIManager::SetDidGUIWindowsEatLastEvent(value, GetGUIStateCurrentDisplayIndex());
}
int GUIUtility_GetGUIDepth()
{
    return GetGUIState().m_OnGUIDepth;
}
bool GUIUtility_get_mouseUsed()
{
    return GetGUIState().m_MouseUsed;
}
void GUIUtility_set_mouseUsed(bool value)
{
    GetGUIState().m_MouseUsed = value;
}
// The pair of functions that reads and writes the system clipboard, installed through
// SetSystemCopyBufferFunctions. Each pointer is tested on its own before use, so the bindings work
// with none installed, or with only one of the two.
SystemCopyBufferFunctions s_CopyBuffer;

MonoString* GUIUtility_get_systemCopyBuffer()
{
    // Without an installed reader the clipboard looks empty to scripts; they get an empty string,
    // not null.
    const std::string text = s_CopyBuffer.get != nullptr ? s_CopyBuffer.get() : std::string();
    // The length is passed along, so text with a zero character inside it reaches the script
    // whole.
    return MonoStringNewLength(text.data(), int(text.size()));
}
void GUIUtility_set_systemCopyBuffer(MonoString* text)
{
    if (s_CopyBuffer.set != nullptr)
        s_CopyBuffer.set(text != nullptr ? MonoStringToCpp(text) : std::string());
}
MonoObject* GUIUtility_GetDefaultSkin(int skinMode)
{
    // The skin may be absent; scripts then get null, because a wrapper is asked for only when
    // there is a native object to wrap.
    Object* skin = GetDefaultSkin(skinMode);
    return skin != nullptr ? Scripting::ScriptingWrapperFor(skin) : nullptr;
}
MonoObject* GUIUtility_GetBuiltinSkin(int index)
{
    Object* skin = GetBuiltinSkin(index);
    return skin != nullptr ? Scripting::ScriptingWrapperFor(skin) : nullptr;
}
bool GUIUtility_get_textFieldInput()
{
    // The input manager may not exist. Reading then gives false, and the setter below does
    // nothing, so scripts can use this property regardless.
    InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput();
}
void GUIUtility_set_textFieldInput(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(value);
}
bool GUIUtility_get_hasModalWindow()
{
    return false;
}

// ---- GUIClip --------------------------------------------------------------------------------

GUIClipState& Clip()
{
    // Fetched afresh on each call, so that a change of the current display between two script
    // calls is followed. Nothing here should hold on to the reference across calls.
    return GetGUIState().m_ClipState;
}
InputEvent& ClipEvent()
{
    // The calls that change the clipping (push, pop, reapply and setting the matrix) hand the
    // current event to the clip state along with the change; those that only read or convert do
    // not need it.
    return GetGUIState().GetCurrentEvent();
}
void GUIClip_Push(const Rectf* screenRect, const Vector2f* scroll, const Vector2f* render, bool reset)
{
    // Both rectangles and offsets arrive by address and are dereferenced without a test. Each push
    // needs its own GUIClip_Pop, as the stack is shared by all scripts drawing on the display.
    Clip().Push(ClipEvent(), *screenRect, *scroll, *render, reset);
}
void GUIClip_Pop()
{
    Clip().Pop(ClipEvent());
}
void GUIClip_GetTopRect(Rectf* out)
{
    *out = Clip().GetTopRect();
}
bool GUIClip_get_enabled()
{
    // Despite the name, this reports whether the mouse lies inside the current clip and not a
    // setting that can be switched.
    return Clip().IsMouseInClip();
}
// The same pointer is input and output: the point is read in clip coordinates and overwritten with
// the unclipped one. The other Clip and Unclip calls work in place in the same way.
void GUIClip_Unclip_Vector2(Vector2f* point)
{
    *point = Clip().Unclip(*point);
}
void GUIClip_get_topmostRect(Rectf* out)
{
    *out = Clip().GetTopMostPhysicalRect();
}
void GUIClip_Unclip_Rect(Rectf* rect)
{
    *rect = Clip().Unclip(*rect);
}
void GUIClip_Clip_Vector2(Vector2f* point)
{
    *point = Clip().Clip(*point);
}
void GUIClip_Clip_Rect(Rectf* rect)
{
    *rect = Clip().Clip(*rect);
}
void GUIClip_Reapply()
{
    Clip().Reapply(ClipEvent());
}
// Managed matrices need not lie on the 16-byte boundary the native type asks for: copied bytewise.
void GUIClip_GetMatrix(void* out)
{
    std::memcpy(out, Clip().GetMatrix().GetPtr(), sizeof(float) * 16);
}
void GUIClip_SetMatrix(const void* matrix)
{
    // An aligned local takes the 64 bytes (16 floats) first, because SetMatrix expects a proper
    // native matrix and the managed address may not qualify as one.
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), matrix, sizeof(float) * 16);
    Clip().SetMatrix(ClipEvent(), m);
}
void GUIClip_get_visibleRect(Rectf* out)
{
    *out = Clip().GetVisibleRect();
}
void GUIClip_GetAbsoluteMousePosition(Vector2f* out)
{
    *out = Clip().GetAbsoluteMousePosition();
}

// ---- GUIStyle -------------------------------------------------------------------------------

// The native styles that managed styles own now. Raw style addresses come from scripts, which
// can pass anything: only these are used, anything else is refused as a dead object would be.
// The managed runtime's finalizer thread frees styles and states while the main thread looks
// them up: both sets are taken under one lock, and they are never destroyed, so that a finalizer
// running at exit finds them still there. Nothing raises into scripts while holding the lock.
std::recursive_mutex& StylesLock()
{
    // Created on first use, so it is ready whatever order static objects are initialised in, and
    // two threads arriving together still make only one. It is recursive because
    // GUIStyleState_Cleanup holds it while calling SetOwnedState, which takes it again.
    static std::recursive_mutex* s_Lock = new std::recursive_mutex();
    return *s_Lock;
}
std::unordered_set<const GUIStyle*>& s_LiveStyles = *new std::unordered_set<const GUIStyle*>();

// The one place where styles enter and leave the live set: it replaces the style that a managed
// object owns, or drops it when given null. The caller passes a newly allocated style and gives up
// its ownership.
void SetOwnedStyle(MonoObject* self, GUIStyle* style)
{
    std::lock_guard<std::recursive_mutex> lock(StylesLock());
    GUIStyle* old = GetNativeValue<GUIStyle>(self);
    // The old style must leave the set before it is deleted, and within the same lock: LiveStateAt
    // and LiveOffsetAt walk the set and read the styles in it, so a freed one must not be found
    // there. With no old style, both the erase and the delete do nothing.
    s_LiveStyles.erase(old);
    delete old;
    // Null is kept out of the set, which is why a zero address from a script is refused like any
    // unknown one.
    if (style != nullptr)
        s_LiveStyles.insert(style);
    SetNativeValue(self, style);
}

// Turns a style address from a script into a usable pointer, or raises. The bindings that take an
// integer target or a draw argument block go through here before they touch the style.
GUIStyle* Target(intptr_t target)
{
    return GetLiveScriptStyle(target);
}

// States allocated for a managed GUIStyleState of its own. The eight states inside a style are not
// in this set, since they are freed with their style; GUIStyleState_Cleanup relies on that
// difference.
std::unordered_set<const GUIStyleState*>& s_OwnedStates = *new std::unordered_set<const GUIStyleState*>();

// The order here is the index that scripts use: 0 is normal, 3 focused, 4 the "on" normal, 7 the
// "on" focused. Reordering the entries would silently make GetStyleStatePtr and AssignStyleState
// act on a different state.
std::array<GUIStyleState*, GUIStyle::kStateCount> StatesOf(GUIStyle& s)
{
    return {&s.m_Normal,   &s.m_Hover,   &s.m_Active,   &s.m_Focused,
            &s.m_OnNormal, &s.m_OnHover, &s.m_OnActive, &s.m_OnFocused};
}
std::array<const GUIStyleState*, GUIStyle::kStateCount> StatesOf(const GUIStyle& s)
{
    return {&s.m_Normal,   &s.m_Hover,   &s.m_Active,   &s.m_Focused,
            &s.m_OnNormal, &s.m_OnHover, &s.m_OnActive, &s.m_OnFocused};
}
// As with the states, the position is the script's index: 0 border, 1 margin, 2 padding, 3
// overflow. The two bindings that index this array check against a literal 4, which has to change
// together with its size.
std::array<RectOffset*, 4> OffsetsOf(GUIStyle& s)
{
    return {&s.m_Border, &s.m_Margin, &s.m_Padding, &s.m_Overflow};
}
std::array<const RectOffset*, 4> OffsetsOf(const GUIStyle& s)
{
    return {&s.m_Border, &s.m_Margin, &s.m_Padding, &s.m_Overflow};
}

// Accepts 0 to count - 1. For the four offsets, index 4 raises with "index 4 is outside 0..3".
// Callers index an array straight afterwards, so the raise must not return to them.
void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "index %d is outside 0..%d", index,
                                         count - 1);
}

// The script passes the address of a block with this layout, so the order and size of the fields
// must match the managed struct. The flags are full integers for that reason and are turned into
// bool by comparing with zero.
struct MonoInternal_DrawArguments
{
    // An address chosen by the script and typed as a pointer only for layout; it must pass through
    // Target before use.
    GUIStyle* target;
    Rectf position;
    int isHover, isActive, on, hasKeyboardFocus;
};
struct MonoInternal_DrawWithTextSelectionArguments
{
    // Unchecked like the target of the plain draw block, and in the same leading position, so it
    // also goes through Target first.
    GUIStyle* target;
    Rectf position;
    int firstPos, lastPos;
    ColorRGBAf cursorColor, selectionColor;
    int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

// The counterpart of SetOwnedStyle for separate states, with the same rule: take the old one out
// of the set, then delete it, all under the lock.
void SetOwnedState(MonoObject* self, GUIStyleState* state)
{
    std::lock_guard<std::recursive_mutex> lock(StylesLock());
    GUIStyleState* old = GetNativeValue<GUIStyleState>(self);
    s_OwnedStates.erase(old);
    delete old;
    if (state != nullptr)
        s_OwnedStates.insert(state);
    SetNativeValue(self, state);
}

// A state address from a script: an owned state or one of a live style's.
const GUIStyleState& LiveStateAt(intptr_t address)
{
    const GUIStyleState* state = reinterpret_cast<const GUIStyleState*>(address);
    bool live = false;
    {
        // The braces end the lock before the raise below, which does not come back through this
        // function. The style set must not change during the walk, because each style's address is
        // used to work out those of its states.
        std::lock_guard<std::recursive_mutex> lock(StylesLock());
        live = s_OwnedStates.count(state) != 0;
        for (auto style = s_LiveStyles.begin(); !live && style != s_LiveStyles.end(); ++style)
            for (const GUIStyleState* own : StatesOf(**style))
                live = live || own == state;
    }
    if (live)
        return *state;
    // No return follows, so this function depends on the raise not coming back.
    Scripting::RaiseNullException("GetRef");
}

// An offset address from a script: one of a live style's.
const RectOffset& LiveOffsetAt(intptr_t address)
{
    const RectOffset* offset = reinterpret_cast<const RectOffset*>(address);
    bool live = false;
    {
        std::lock_guard<std::recursive_mutex> lock(StylesLock());
        for (auto style = s_LiveStyles.begin(); !live && style != s_LiveStyles.end(); ++style)
            for (const RectOffset* own : OffsetsOf(**style))
                live = live || own == offset;
    }
    if (live)
        return *offset;
    Scripting::RaiseNullException("GetRef");
}

void GUIStyleState_Init(MonoObject* self)
{
    SetOwnedState(self, new GUIStyleState());
}
void GUIStyleState_Cleanup(MonoObject* self)
{
    // The lock covers both the lookup and the freeing, so that no other thread can change the set
    // between them.
    std::lock_guard<std::recursive_mutex> lock(StylesLock());
    // A managed state may refer to a state inside a style, whose memory goes with the style;
    // deleting it separately would corrupt the heap. Only addresses in the owned set are freed. A
    // second cleanup finds a null pointer, which is not in the set, and does nothing.
    if (self != nullptr && s_OwnedStates.count(GetNativeValue<GUIStyleState>(self)) != 0)
        SetOwnedState(self, nullptr);
}
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    // The background is held as an instance ID, not a pointer, and the wrapper is looked up from
    // that ID on each read.
    return Scripting::GetScriptingWrapperForInstanceID(SelfRef<GUIStyleState>(self).m_Background.GetInstanceID());
}
MonoObject* GUIStyleState_GetBackgroundInternalFromDeserialization(MonoObject* self)
{
    const int id = SelfRef<GUIStyleState>(self).m_Background.GetInstanceID();
    // Uses the transfer meant for the loading thread in place of the ordinary wrapper lookup of
    // GetBackgroundInternal. An ID of 0 means no texture and skips the transfer altogether.
    return id != 0 ? Scripting::TransferPPtrToMonoObject(id, nullptr, nullptr, kTransferLoadingThread) : nullptr;
}
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    Object* native = texture != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(texture) : nullptr;
    // A null texture, or a wrapper with no native object behind it, is stored as ID 0, which
    // clears the background.
    SelfRef<GUIStyleState>(self).m_Background.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}
void GUIStyleState_get_textColor(MonoObject* self, ColorRGBAf* out)
{
    *out = SelfRef<GUIStyleState>(self).m_TextColor;
}
void GUIStyleState_set_textColor(MonoObject* self, const ColorRGBAf* value)
{
    SelfRef<GUIStyleState>(self).m_TextColor = *value;
}
void GUIStyle_Init(MonoObject* self)
{
    SetOwnedStyle(self, new GUIStyle());
}
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // The copy is complete before SetOwnedStyle deletes the old style, so even copying an object
    // onto itself reads from a living source. The new style's states and offsets have addresses of
    // their own.
    SetOwnedStyle(self, new GUIStyle(SelfRef<GUIStyle>(other)));
}
void GUIStyle_Cleanup(MonoObject* self)
{
    // Safe to repeat: the first call leaves a null pointer behind, and a second one then erases
    // and deletes nothing.
    if (self != nullptr)
        SetOwnedStyle(self, nullptr);
}
// Hands the script an address inside the style, valid no longer than the style itself. Passed back
// to AssignStyleState, it is recognised by LiveStateAt while the style is alive.
void GUIStyle_GetStyleStatePtr(MonoObject* self, int index, intptr_t* out)
{
    GUIStyle& style = SelfRef<GUIStyle>(self);
    CheckIndex(index, GUIStyle::kStateCount);
    *out = reinterpret_cast<intptr_t>(StatesOf(style)[size_t(index)]);
}
void GUIStyle_AssignStyleState(MonoObject* self, int index, intptr_t state)
{
    GUIStyle& style = SelfRef<GUIStyle>(self);
    CheckIndex(index, GUIStyle::kStateCount);
    // The index is checked first and the source address second, and nothing is written until both
    // have passed, so a refused call leaves the style unchanged.
    const GUIStyleState& source = LiveStateAt(state);
    GUIStyleState& target = *StatesOf(style)[size_t(index)];
    // Copies values into the state that sits in the style, so its address, which scripts may hold
    // from GetStyleStatePtr, stays the same. Source and target may be the same state; the copy
    // then changes nothing.
    target.m_Background = source.m_Background;
    target.m_TextColor = source.m_TextColor;
}
void GUIStyle_GetRectOffsetPtr(MonoObject* self, int index, intptr_t* out)
{
    GUIStyle& style = SelfRef<GUIStyle>(self);
    // The 4 is the size of the array that OffsetsOf returns.
    CheckIndex(index, 4);
    *out = reinterpret_cast<intptr_t>(OffsetsOf(style)[size_t(index)]);
}
void GUIStyle_AssignRectOffset(MonoObject* self, int index, intptr_t offset)
{
    GUIStyle& style = SelfRef<GUIStyle>(self);
    CheckIndex(index, 4);
    *OffsetsOf(style)[size_t(index)] = LiveOffsetAt(offset);
}
MonoString* GUIStyle_get_name(MonoObject* self)
{
    return MonoStringNew(SelfRef<GUIStyle>(self).m_Name.c_str());
}
void GUIStyle_set_name(MonoObject* self, MonoString* name)
{
    GUIStyle& style = SelfRef<GUIStyle>(self);
    // Null becomes an empty name. Going through c_str cuts the text at its first zero character;
    // the converted string lives until the end of this statement, long enough for the assignment.
    style.m_Name = name != nullptr ? MonoStringToCpp(name).c_str() : "";
}
void GUIStyle_get_contentOffset(MonoObject* self, Vector2f* out)
{
    *out = SelfRef<GUIStyle>(self).m_ContentOffset;
}
void GUIStyle_set_contentOffset(MonoObject* self, const Vector2f* value)
{
    SelfRef<GUIStyle>(self).m_ContentOffset = *value;
}
void GUIStyle_get_clipOffset(MonoObject* self, Vector2f* out)
{
    *out = SelfRef<GUIStyle>(self).m_ClipOffset;
}
void GUIStyle_set_clipOffset(MonoObject* self, const Vector2f* value)
{
    SelfRef<GUIStyle>(self).m_ClipOffset = *value;
}
bool GUIStyle_get_stretchWidth(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_StretchWidth;
}
void GUIStyle_set_stretchWidth(MonoObject* self, bool value)
{
    SelfRef<GUIStyle>(self).m_StretchWidth = value;
}
bool GUIStyle_get_stretchHeight(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_StretchHeight;
}
void GUIStyle_set_stretchHeight(MonoObject* self, bool value)
{
    SelfRef<GUIStyle>(self).m_StretchHeight = value;
}
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font)
{
    SelfRef<GUIStyle>(self).m_Font.SetInstanceID(Scripting::GetInstanceIDFor(font));
}
MonoObject* GUIStyle_GetFontInternal(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(SelfRef<GUIStyle>(self).m_Font.GetInstanceID());
}
MonoObject* GUIStyle_GetFontInternalDuringLoadingThread(MonoObject* self)
{
    const int id = SelfRef<GUIStyle>(self).m_Font.GetInstanceID();
    // Like the background read during deserialisation: loading goes through the transfer for the
    // loading thread, and ID 0 gives null without it.
    return id != 0 ? Scripting::TransferPPtrToMonoObject(id, nullptr, nullptr, kTransferLoadingThread) : nullptr;
}
int GUIStyle_get_fontStyle(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_FontStyle;
}
void GUIStyle_set_fontStyle(MonoObject* self, int value)
{
    SelfRef<GUIStyle>(self).m_FontStyle = value;
}
bool GUIStyle_get_richText(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_RichText;
}
void GUIStyle_set_richText(MonoObject* self, bool value)
{
    SelfRef<GUIStyle>(self).m_RichText = value;
}
void GUIStyle_SetMouseTooltip(MonoObject* self, MonoString* tooltip, const Rectf* rect)
{
    // Called only for its check: a managed style without a native one raises here, though the
    // tooltip itself is set through a static function and uses nothing from the style.
    SelfRef<GUIStyle>(self);
    // A null tooltip is passed on as empty text and a null rectangle as a default one.
    GUIStyle::SetMouseTooltip(GetGUIState(), ToUTF16(tooltip), rect != nullptr ? *rect : Rectf());
}
void GUIStyle_DrawPrefixLabel(intptr_t target, const Rectf* position, MonoObject* content, int controlID, bool on)
{
    // The address is checked before the content is converted, so a refused call leaves the shared
    // buffer untouched.
    GUIStyle* style = Target(target);
    MonoGUIContentToNative(content, s_TempPrefixLabelGUIContent);
    style->Draw(GetGUIState(), *position, s_TempPrefixLabelGUIContent, controlID, on);
}
void GUIStyle_SetDefaultFont(MonoObject* font)
{
    Object* native = font != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(font) : nullptr;
    // The cast gives null both for a null argument and for an object that is not a font, so either
    // one sets the default font to null.
    GUIStyle::SetDefaultFont(dynamic_cast<TextRendering::Font*>(native));
}
int GUIStyle_get_imagePosition(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_ImagePosition;
}
void GUIStyle_set_imagePosition(MonoObject* self, int value)
{
    SelfRef<GUIStyle>(self).m_ImagePosition = value;
}
int GUIStyle_get_alignment(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_Alignment;
}
void GUIStyle_set_alignment(MonoObject* self, int value)
{
    SelfRef<GUIStyle>(self).m_Alignment = value;
}
bool GUIStyle_get_wordWrap(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_WordWrap;
}
void GUIStyle_set_wordWrap(MonoObject* self, bool value)
{
    SelfRef<GUIStyle>(self).m_WordWrap = value;
}
int GUIStyle_get_clipping(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_TextClipping;
}
void GUIStyle_set_clipping(MonoObject* self, int value)
{
    SelfRef<GUIStyle>(self).m_TextClipping = value;
}
float GUIStyle_get_fixedWidth(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_FixedWidth;
}
void GUIStyle_set_fixedWidth(MonoObject* self, float value)
{
    SelfRef<GUIStyle>(self).m_FixedWidth = value;
}
float GUIStyle_get_fixedHeight(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_FixedHeight;
}
void GUIStyle_set_fixedHeight(MonoObject* self, float value)
{
    SelfRef<GUIStyle>(self).m_FixedHeight = value;
}
int GUIStyle_get_fontSize(MonoObject* self)
{
    return SelfRef<GUIStyle>(self).m_FontSize;
}
void GUIStyle_set_fontSize(MonoObject* self, int value)
{
    SelfRef<GUIStyle>(self).m_FontSize = value;
}
float GUIStyle_GetLineHeight(intptr_t target)
{
    return Target(target)->GetLineHeight();
}
void GUIStyle_Draw(MonoObject* content, MonoInternal_DrawArguments* arguments)
{
    GUIStyle* style = Target(reinterpret_cast<intptr_t>(arguments->target));
    // A reference to the shared temporary, not a copy: converting other content before the draw
    // below would change what is drawn.
    GUIContent& native = MonoGUIContentToTempNative(content);
    style->Draw(GetGUIState(), arguments->position, native, arguments->isHover != 0, arguments->isActive != 0,
                arguments->on != 0, arguments->hasKeyboardFocus != 0);
}
void GUIStyle_Draw2(intptr_t target, const Rectf* position, MonoObject* content, int controlID, bool on)
{
    Target(target)->Draw(GetGUIState(), *position, MonoGUIContentToTempNative(content), controlID, on);
}
void GUIStyle_DrawWithTextSelection(MonoObject* content, MonoInternal_DrawWithTextSelectionArguments* a)
{
    Target(reinterpret_cast<intptr_t>(a->target))
        ->DrawWithTextSelection(GetGUIState(), a->position, MonoGUIContentToTempNative(content), a->isHover != 0,
                                a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0,
                                a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos, a->cursorColor,
                                a->selectionColor);
}
void GUIStyle_DrawCursor(intptr_t target, const Rectf* position, MonoObject* content, int index,
                         const ColorRGBAf* color)
{
    Target(target)->DrawCursor(GetGUIState(), *position, MonoGUIContentToTempNative(content), index, *color);
}
float GUIStyle_GetCursorFlashOffset()
{
    // Needs no style: the value is kept by the GUI manager for each display, and the current
    // display's is returned.
    return GUIManager::GetCursorFlashTime(GetGUIStateCurrentDisplayIndex());
}
void GUIStyle_GetCursorPixelPosition(intptr_t target, const Rectf* position, MonoObject* content, int index,
                                     Vector2f* out)
{
    *out = Target(target)->GetCursorPixelPosition(*position, MonoGUIContentToTempNative(content), index);
}
int GUIStyle_GetCursorStringIndex(intptr_t target, const Rectf* position, MonoObject* content, const Vector2f* point)
{
    return Target(target)->GetCursorStringIndex(*position, MonoGUIContentToTempNative(content), *point);
}
int GUIStyle_GetNumCharactersThatFitWithinWidth(intptr_t target, MonoString* text, float width)
{
    return Target(target)->GetNumCharactersThatFitWithinWidth(ToUTF16(text), width);
}
// Measures through the shared temporary content, as the other Calc calls do; the result is written
// by value to the script's address.
void GUIStyle_CalcSize(intptr_t target, MonoObject* content, Vector2f* out)
{
    *out = Target(target)->CalcSize(MonoGUIContentToTempNative(content));
}
void GUIStyle_CalcSizeWithConstraints(intptr_t target, MonoObject* content, const Vector2f* constraints, Vector2f* out)
{
    *out = Target(target)->CalcSizeWithConstraints(MonoGUIContentToTempNative(content), *constraints);
}
float GUIStyle_CalcHeight(intptr_t target, MonoObject* content, float width)
{
    return Target(target)->CalcHeight(MonoGUIContentToTempNative(content), width);
}
void GUIStyle_CalcMinMaxWidth(intptr_t target, MonoObject* content, float* minWidth, float* maxWidth)
{
    Target(target)->CalcMinMaxWidth(MonoGUIContentToTempNative(content), minWidth, maxWidth);
}

// Pairs the full managed name, namespace.class::method, with the native function that serves it.
struct Binding
{
    const char* name;
    // The function's type is erased here, so the compiler cannot compare its parameters with the
    // managed declaration. Whoever changes a signature must change both sides together.
    const void* function;
};
// Takes the function's address and drops its type so that functions of every signature fit in one
// table. It is undefined after the last table to keep it out of the rest of the code.
#define BIND(name, function)                                                                                           \
    {                                                                                                                  \
        name, reinterpret_cast<const void*>(&function)                                                                 \
    }

// The names must match the managed declarations letter for letter, including prefixes such as
// INTERNAL_CALL_, since the runtime finds the functions by name.
const Binding kEventBindings[] = {
    BIND("TavloEngine.Event::Init", Event_Init),
    BIND("TavloEngine.Event::Cleanup", Event_Cleanup),
    BIND("TavloEngine.Event::InitCopy", Event_InitCopy),
    BIND("TavloEngine.Event::InitPtr", Event_InitPtr),
    BIND("TavloEngine.Event::get_rawType", Event_get_rawType),
    BIND("TavloEngine.Event::get_type", Event_get_type),
    BIND("TavloEngine.Event::set_type", Event_set_type),
    BIND("TavloEngine.Event::GetTypeForControl", Event_GetTypeForControl),
    BIND("TavloEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", Event_SetMousePosition),
    BIND("TavloEngine.Event::Internal_GetMousePosition", Event_GetMousePosition),
    BIND("TavloEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", Event_SetMouseDelta),
    BIND("TavloEngine.Event::Internal_GetMouseDelta", Event_GetMouseDelta),
    BIND("TavloEngine.Event::get_button", Event_get_button),
    BIND("TavloEngine.Event::set_button", Event_set_button),
    BIND("TavloEngine.Event::get_modifiers", Event_get_modifiers),
    BIND("TavloEngine.Event::set_modifiers", Event_set_modifiers),
    BIND("TavloEngine.Event::get_pressure", Event_get_pressure),
    BIND("TavloEngine.Event::set_pressure", Event_set_pressure),
    BIND("TavloEngine.Event::get_clickCount", Event_get_clickCount),
    BIND("TavloEngine.Event::set_clickCount", Event_set_clickCount),
    BIND("TavloEngine.Event::get_character", Event_get_character),
    BIND("TavloEngine.Event::set_character", Event_set_character),
    BIND("TavloEngine.Event::get_commandName", Event_get_commandName),
    BIND("TavloEngine.Event::set_commandName", Event_set_commandName),
    BIND("TavloEngine.Event::get_keyCode", Event_get_keyCode),
    BIND("TavloEngine.Event::set_keyCode", Event_set_keyCode),
    BIND("TavloEngine.Event::Internal_SetNativeEvent", Event_Internal_SetNativeEvent),
    BIND("TavloEngine.Event::get_displayIndex", Event_get_displayIndex),
    BIND("TavloEngine.Event::set_displayIndex", Event_set_displayIndex),
    BIND("TavloEngine.Event::Internal_Use", Event_Internal_Use),
    BIND("TavloEngine.Event::PopEvent", Event_PopEvent),
    BIND("TavloEngine.Event::GetEventCount", Event_GetEventCount),
};

// Holds the GUIClip entries as well, so ExportGUIUtilityBindings registers both classes.
// GUIUtility_SetHotControl and GUIUtility_Nothing each appear under two names.
const Binding kGUIUtilityBindings[] = {
    BIND("TavloEngine.GUIUtility::Internal_GetPixelsPerPoint", GUIUtility_GetPixelsPerPoint),
    BIND("TavloEngine.GUIUtility::GetControlID", GUIUtility_GetControlID),
    BIND("TavloEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", GUIUtility_GetNextControlID2),
    BIND("TavloEngine.GUIUtility::GetPermanentControlID", GUIUtility_GetPermanentControlID),
    BIND("TavloEngine.GUIUtility::Internal_GetHotControl", GUIUtility_GetHotControl),
    BIND("TavloEngine.GUIUtility::Internal_SetHotControl", GUIUtility_SetHotControl),
    BIND("TavloEngine.GUIUtility::UpdateUndoName", GUIUtility_Nothing),
    BIND("TavloEngine.GUIUtility::GrabMouseControl", GUIUtility_SetHotControl),
    BIND("TavloEngine.GUIUtility::ReleaseMouseControl", GUIUtility_ReleaseMouseControl),
    BIND("TavloEngine.GUIUtility::HasMouseControl", GUIUtility_HasMouseControl),
    BIND("TavloEngine.GUIUtility::GetChanged", GUIUtility_GetChanged),
    BIND("TavloEngine.GUIUtility::SetChanged", GUIUtility_SetChanged),
    BIND("TavloEngine.GUIUtility::get_keyboardControl", GUIUtility_get_keyboardControl),
    BIND("TavloEngine.GUIUtility::set_keyboardControl", GUIUtility_set_keyboardControl),
    BIND("TavloEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", GUIUtility_SetDidGUIWindowsEatLastEvent),
    BIND("TavloEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_get_systemCopyBuffer),
    BIND("TavloEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_set_systemCopyBuffer),
    BIND("TavloEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_GetDefaultSkin),
    BIND("TavloEngine.GUIUtility::Internal_GetBuiltinSkin", GUIUtility_GetBuiltinSkin),
    BIND("TavloEngine.GUIUtility::Internal_ExitGUI", GUIUtility_Nothing),
    BIND("TavloEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_GetGUIDepth),
    BIND("TavloEngine.GUIUtility::get_mouseUsed", GUIUtility_get_mouseUsed),
    BIND("TavloEngine.GUIUtility::set_mouseUsed", GUIUtility_set_mouseUsed),
    BIND("TavloEngine.GUIUtility::get_hasModalWindow", GUIUtility_get_hasModalWindow),
    BIND("TavloEngine.GUIUtility::get_textFieldInput", GUIUtility_get_textFieldInput),
    BIND("TavloEngine.GUIUtility::set_textFieldInput", GUIUtility_set_textFieldInput),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_Push", GUIClip_Push),
    BIND("TavloEngine.GUIClip::Pop", GUIClip_Pop),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_GetTopRect", GUIClip_GetTopRect),
    BIND("TavloEngine.GUIClip::get_enabled", GUIClip_get_enabled),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", GUIClip_Unclip_Vector2),
    BIND("TavloEngine.GUIClip::INTERNAL_get_topmostRect", GUIClip_get_topmostRect),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", GUIClip_Unclip_Rect),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", GUIClip_Clip_Vector2),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect", GUIClip_Clip_Rect),
    BIND("TavloEngine.GUIClip::Reapply", GUIClip_Reapply),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_GetMatrix", GUIClip_GetMatrix),
    BIND("TavloEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_SetMatrix),
    BIND("TavloEngine.GUIClip::INTERNAL_get_visibleRect", GUIClip_get_visibleRect),
    BIND("TavloEngine.GUIClip::Internal_GetAbsoluteMousePosition", GUIClip_GetAbsoluteMousePosition),
};

// Holds the GUIStyleState entries too, so one export call registers both classes.
const Binding kGUIStyleBindings[] = {
    BIND("TavloEngine.GUIStyleState::Init", GUIStyleState_Init),
    BIND("TavloEngine.GUIStyleState::Cleanup", GUIStyleState_Cleanup),
    BIND("TavloEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_SetBackgroundInternal),
    BIND("TavloEngine.GUIStyleState::GetBackgroundInternalFromDeserialization",
         GUIStyleState_GetBackgroundInternalFromDeserialization),
    BIND("TavloEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_GetBackgroundInternal),
    BIND("TavloEngine.GUIStyleState::INTERNAL_get_textColor", GUIStyleState_get_textColor),
    BIND("TavloEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_set_textColor),
    BIND("TavloEngine.GUIStyle::Init", GUIStyle_Init),
    BIND("TavloEngine.GUIStyle::InitCopy", GUIStyle_InitCopy),
    BIND("TavloEngine.GUIStyle::Cleanup", GUIStyle_Cleanup),
    BIND("TavloEngine.GUIStyle::get_name", GUIStyle_get_name),
    BIND("TavloEngine.GUIStyle::set_name", GUIStyle_set_name),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr", GUIStyle_GetStyleStatePtr),
    BIND("TavloEngine.GUIStyle::AssignStyleState", GUIStyle_AssignStyleState),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr", GUIStyle_GetRectOffsetPtr),
    BIND("TavloEngine.GUIStyle::AssignRectOffset", GUIStyle_AssignRectOffset),
    BIND("TavloEngine.GUIStyle::get_imagePosition", GUIStyle_get_imagePosition),
    BIND("TavloEngine.GUIStyle::set_imagePosition", GUIStyle_set_imagePosition),
    BIND("TavloEngine.GUIStyle::get_alignment", GUIStyle_get_alignment),
    BIND("TavloEngine.GUIStyle::set_alignment", GUIStyle_set_alignment),
    BIND("TavloEngine.GUIStyle::get_wordWrap", GUIStyle_get_wordWrap),
    BIND("TavloEngine.GUIStyle::set_wordWrap", GUIStyle_set_wordWrap),
    BIND("TavloEngine.GUIStyle::get_clipping", GUIStyle_get_clipping),
    BIND("TavloEngine.GUIStyle::set_clipping", GUIStyle_set_clipping),
    BIND("TavloEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_get_contentOffset),
    BIND("TavloEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_set_contentOffset),
    BIND("TavloEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", GUIStyle_get_clipOffset),
    BIND("TavloEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_set_clipOffset),
    BIND("TavloEngine.GUIStyle::get_fixedWidth", GUIStyle_get_fixedWidth),
    BIND("TavloEngine.GUIStyle::set_fixedWidth", GUIStyle_set_fixedWidth),
    BIND("TavloEngine.GUIStyle::get_fixedHeight", GUIStyle_get_fixedHeight),
    BIND("TavloEngine.GUIStyle::set_fixedHeight", GUIStyle_set_fixedHeight),
    BIND("TavloEngine.GUIStyle::get_stretchWidth", GUIStyle_get_stretchWidth),
    BIND("TavloEngine.GUIStyle::set_stretchWidth", GUIStyle_set_stretchWidth),
    BIND("TavloEngine.GUIStyle::get_stretchHeight", GUIStyle_get_stretchHeight),
    BIND("TavloEngine.GUIStyle::set_stretchHeight", GUIStyle_set_stretchHeight),
    BIND("TavloEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_GetLineHeight),
    BIND("TavloEngine.GUIStyle::SetFontInternal", GUIStyle_SetFontInternal),
    BIND("TavloEngine.GUIStyle::GetFontInternalDuringLoadingThread", GUIStyle_GetFontInternalDuringLoadingThread),
    BIND("TavloEngine.GUIStyle::GetFontInternal", GUIStyle_GetFontInternal),
    BIND("TavloEngine.GUIStyle::get_fontSize", GUIStyle_get_fontSize),
    BIND("TavloEngine.GUIStyle::set_fontSize", GUIStyle_set_fontSize),
    BIND("TavloEngine.GUIStyle::get_fontStyle", GUIStyle_get_fontStyle),
    BIND("TavloEngine.GUIStyle::set_fontStyle", GUIStyle_set_fontStyle),
    BIND("TavloEngine.GUIStyle::get_richText", GUIStyle_get_richText),
    BIND("TavloEngine.GUIStyle::set_richText", GUIStyle_set_richText),
    BIND("TavloEngine.GUIStyle::Internal_Draw", GUIStyle_Draw),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_Draw2),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip", GUIStyle_SetMouseTooltip),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel", GUIStyle_DrawPrefixLabel),
    BIND("TavloEngine.GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_GetCursorFlashOffset),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_DrawCursor),
    BIND("TavloEngine.GUIStyle::Internal_DrawWithTextSelection", GUIStyle_DrawWithTextSelection),
    BIND("TavloEngine.GUIStyle::SetDefaultFont", GUIStyle_SetDefaultFont),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", GUIStyle_GetCursorPixelPosition),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", GUIStyle_GetCursorStringIndex),
    BIND("TavloEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
         GUIStyle_GetNumCharactersThatFitWithinWidth),
    BIND("TavloEngine.GUIStyle::Internal_CalcSize", GUIStyle_CalcSize),
    BIND("TavloEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints", GUIStyle_CalcSizeWithConstraints),
    BIND("TavloEngine.GUIStyle::Internal_CalcHeight", GUIStyle_CalcHeight),
    BIND("TavloEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_CalcMinMaxWidth),
};
#undef BIND

// The table's length comes from its type, so an entry added to a table is registered with no count
// to update.
template<size_t N>
void Register(const Binding (&table)[N])
{
    for (const Binding& binding : table)
        scripting_add_internal_call(binding.name, binding.function);
}
} // namespace

// Replaces both functions at once; a null member turns that direction off.
void SetSystemCopyBufferFunctions(const SystemCopyBufferFunctions& functions)
{
    // The struct is copied, so the caller need not keep its own. There is no lock around this, so
    // it must not run while a script is using the clipboard.
    s_CopyBuffer = functions;
}

// The address is only looked up in the live set and not read, so even a meaningless number can be
// tested. Zero is refused because the set does not hold null.
GUIStyle* GetLiveScriptStyle(intptr_t address)
{
    GUIStyle* style = reinterpret_cast<GUIStyle*>(address);
    bool live = false;
    {
        // The lock lasts for the lookup only; the raise for an unknown address comes after its
        // release.
        std::lock_guard<std::recursive_mutex> lock(StylesLock());
        live = s_LiveStyles.count(style) != 0;
    }
    if (!live)
        Scripting::RaiseNullException("GetRef");
    return style;
}

// Fills a native content from a managed GUIContent by reading its private fields by name, so
// renaming m_Text, m_Image or m_Tooltip on the managed side would make them read as null. The
// strings are copied and the image is kept as an ID, so the result holds no managed references.
void MonoGUIContentToNative(MonoObject* managed, GUIContent& native)
{
    if (managed == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        // The target may be a shared buffer still filled by an earlier call, so it is emptied;
        // otherwise a null content would show the previous text or image.
        native = GUIContent();
        return;
    }
    MonoClass* klass = scripting_object_get_class(managed);
    MonoObject* text = ReadObjectField(managed, scripting_class_get_field_from_name(klass, "m_Text"));
    MonoObject* image = ReadObjectField(managed, scripting_class_get_field_from_name(klass, "m_Image"));
    MonoObject* tooltip = ReadObjectField(managed, scripting_class_get_field_from_name(klass, "m_Tooltip"));
    native.m_Text = ToUTF16(reinterpret_cast<MonoString*>(text));
    native.m_Tooltip = ToUTF16(reinterpret_cast<MonoString*>(tooltip));
    Object* imageObject = image != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(image) : nullptr;
    // No image, or a wrapper whose native object is gone, gives 0. Writing it explicitly also
    // removes the image left over from the last use of the buffer.
    native.m_Image = imageObject != nullptr ? imageObject->GetInstanceID() : 0;
}

// Returns the same object on each call, so two results cannot be used side by side: the second
// conversion overwrites what the first reference shows. Code that needs both should convert into
// contents of its own through MonoGUIContentToNative.
GUIContent& MonoGUIContentToTempNative(MonoObject* managed)
{
    MonoGUIContentToNative(managed, s_TempGUIContent);
    return s_TempGUIContent;
}

// The three export functions register separate tables and do not depend on each other's order;
// each has to run before scripts call into its classes.
void ExportEventBindings()
{
    Register(kEventBindings);
}

void ExportGUIUtilityBindings()
{
    Register(kGUIUtilityBindings);
}

void ExportGUIStyleBindings()
{
    Register(kGUIStyleBindings);
}
