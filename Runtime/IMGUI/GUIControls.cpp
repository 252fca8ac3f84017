/*
 * Implements the label, button and toggle as functions that are called again for each event and
 * keep nothing of their own in between. Button and toggle share one click routine, which tracks
 * the mouse through the hot control and Space through keyboard focus; the callers draw on a
 * repaint and turn a click into their return value. A press and its release arrive in separate
 * calls, linked only by the identifier stored as hot, so a control must have the same identifier
 * in both. Handled events are marked as used in the state's current event.
 */
#include "Runtime/IMGUI/GUIControls.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"

namespace IMGUI
{
namespace
{
// What a click-driven control did with one event.
enum class ClickResult
{
    kNone,
    kClicked,
    kRepaint
};

ClickResult DoClickControl(GUIState& state, const Rectf& position, int controlID)
{
    InputEvent& event = state.GetCurrentEvent();
    // The event type for a control is the event's own or an ignore: a repaint always stays one, and
    // a type that no case below takes (the layout pass, a mouse move) does nothing either way.
    switch (event.type)
    {
    case InputEvent::kRepaint:
        return ClickResult::kRepaint;
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case InputEvent::kMouseDrag:
    case InputEvent::kKeyDown:
        break;
    default:
        return ClickResult::kNone;
    }
    const bool inside = position.Contains(event.mousePosition.x, event.mousePosition.y);
    int& hot = state.m_Eternal->m_HotControl;
    switch (GetEventTypeForControl(state, event, controlID))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            // Claiming the hot control lets the later release find its owner, even when the mouse
            // has left the rectangle by then.
            hot = controlID;
            event.type = InputEvent::kUsed;
        }
        return ClickResult::kNone;
    case InputEvent::kMouseUp:
        if (hot != controlID)
            return ClickResult::kNone;
        // The release ends the hold wherever the mouse is. Outside the rectangle it is still used
        // up but counts as no click, so a press can be cancelled by dragging away.
        hot = 0;
        event.type = InputEvent::kUsed;
        if (!inside)
            return ClickResult::kNone;
        state.m_OnGUIState.m_Changed = 1;
        return ClickResult::kClicked;
    case InputEvent::kMouseDrag:
        if (hot == controlID)
            event.type = InputEvent::kUsed;
        return ClickResult::kNone;
    case InputEvent::kKeyDown:
        // There is no position test here: keyboard focus alone decides who gets the key.
        if (event.character != ' ' || state.m_MultiFrameGUIState.m_KeyboardControl != controlID)
            return ClickResult::kNone;
        event.type = InputEvent::kUsed;
        state.m_OnGUIState.m_Changed = 1;
        return ClickResult::kClicked;
    default:
        return ClickResult::kNone;
    }
}
} // namespace

void GUILabel(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style)
{
    InputEvent& event = state.GetCurrentEvent();
    if (event.type != InputEvent::kRepaint)
        return;
    style.Draw(state, position, content, false, false, false, false);
    if (content.m_Tooltip.empty())
        return;
    const Vector2f& mouse = event.mousePosition;
    // The visible rectangle is in the same local coordinates as the position and the mouse.
    const Rectf& visible = state.m_ClipState.GetVisibleRect();
    // A later label under the mouse overwrites the tooltip of an earlier one.
    if (position.Contains(mouse.x, mouse.y) && visible.Contains(mouse.x, mouse.y))
        state.m_OnGUIState.m_MouseTooltip = content.m_Tooltip;
}

bool GUIButton(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style, int controlID)
{
    const ClickResult result = DoClickControl(state, position, controlID);
    if (result == ClickResult::kRepaint)
        style.Draw(state, position, content, controlID, false);
    return result == ClickResult::kClicked;
}

bool GUIButton(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style)
{
    return GUIButton(state, position, content, style, state.GetControlID(kButtonHint, 0, position));
}

bool GUIToggle(GUIState& state, const Rectf& position, bool value, GUIContent& content, GUIStyle& style, int controlID)
{
    const ClickResult result = DoClickControl(state, position, controlID);
    if (result == ClickResult::kRepaint)
        style.Draw(state, position, content, controlID, value);
    // The flipped value is returned only in the event of the click. The caller must store it and
    // pass it back, since the next repaint draws the value it is given.
    return result == ClickResult::kClicked ? !value : value;
}

bool GUIToggle(GUIState& state, const Rectf& position, bool value, GUIContent& content, GUIStyle& style)
{
    return GUIToggle(state, position, value, content, style, state.GetControlID(kToggleHint, 0, position));
}
} // namespace IMGUI
